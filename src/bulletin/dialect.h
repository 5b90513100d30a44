// The dialects of the display file: the families of codes that BBS packages
// read for clearing the caller's screen, setting colours and pausing.
#pragma once

namespace bulletin {

enum class Dialect {
  At,     // @-codes: "@CLS@", "@0C@", "@PAUSE@"; the file's own form
  Ansi,   // ANSI escape sequences, for any BBS that passes ANSI through
  Pipe,   // pipe codes: "|CL", "|12", "|PA"
  CtrlA,  // Ctrl-A codes: Ctrl-A L, Ctrl-A H, Ctrl-A P
  Plain,  // no codes at all: the text alone
};

}  // namespace bulletin
