// The command tail on Windows: the command line as the process got it
// (GetCommandLineW), without the program's own name and the blanks after it,
// in code page 437 as DOS handed it to a program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace runtime::windows {

// The longest command tail that DOS handed a program.
inline constexpr std::size_t command_line_limit = 126;

// What follows the program's name: the name is quoted (up to the closing
// double quote) or runs to the first blank or tab, as Windows itself reads
// it; the blanks after it are dropped too. Nothing else is touched: quotes
// and backslashes in the rest are the operator's own characters.
[[nodiscard]] std::wstring_view after_program_name(std::wstring_view command_line);

// The text in code page 437, one byte per character. A character that the
// code page lacks becomes "?", which the name rules refuse; it is never
// mapped to a look-alike (WC_NO_BEST_FIT_CHARS), so a fullwidth backslash or
// full stop can't turn into a separator or a dot and walk the path.
[[nodiscard]] std::string to_cp437(std::wstring_view text);

// The command tail of `command_line`, in code page 437 and not yet cut.
[[nodiscard]] std::string command_tail_of(std::wstring_view command_line);

// The tail split into its leading option words and the rest. Words are
// separated by blanks; every leading word that begins with "--" is an
// option, up to the first that does not, or a lone "--", which is dropped.
// The rest is the tail from there on exactly as typed (inner blanks and tabs
// kept), which the name rules then judge as without options.
struct OptionsAndTail {
  std::vector<std::string> options;
  std::string tail;
};
[[nodiscard]] OptionsAndTail split_options(std::string_view tail);

// The tail cut to the 126 characters that DOS handed a program.
[[nodiscard]] std::string cut_to_limit(std::string tail);

}  // namespace runtime::windows
