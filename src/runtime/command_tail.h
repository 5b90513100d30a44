// The command tail: the text the program was started with after its name.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// At most this many characters of the tail reach the program.
inline constexpr std::size_t command_tail_limit = 126;

// The tail with its leading blanks removed and a to z upper-cased, up to a
// carriage return or NUL. Only blanks are skipped: a tab is an ordinary
// character, and inner and trailing blanks are kept.
[[nodiscard]] std::string command_tail(std::string_view raw_tail);

}  // namespace runtime
