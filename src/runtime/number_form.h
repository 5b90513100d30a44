// The number print form of a count value: a sign position (blank or "-"),
// up to seven significant digits in plain or exponent form, and one
// trailing blank, as in " 1460 " or "-5 ".
#pragma once

#include <string>

namespace runtime {

[[nodiscard]] std::string format_count(float value);

}  // namespace runtime
