// Fuzz target for the number print form: any four bytes, read as the bits
// of a count value (least significant byte first), must give a well-formed
// print form that reads back as the value rounded to seven significant
// digits, a half rounding up. The rounded value comes from the C library's
// exact decimal expansion of the value, not from the code under test.
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/number_form.h"

namespace {

[[noreturn]] void fail(const char* what, float value, const std::string& form) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  std::fprintf(stderr, "format_count(bits 0x%08x) = \"%s\": %s\n", static_cast<unsigned>(bits), form.c_str(), what);
  std::abort();
}

// The magnitude rounded to seven significant digits, a half rounding up,
// from the library's exact expansion (a float has at most 112 significant
// digits, so 121 hold all of them).
double rounded_to_seven_digits(float magnitude) {
  char exact[160];
  std::snprintf(exact, sizeof exact, "%.120e", static_cast<double>(magnitude));
  // exact: d.ddd...e+XX with 120 digits after the point.
  char digits[8] = {exact[0], exact[2], exact[3], exact[4], exact[5], exact[6], exact[7], '\0'};
  int power = std::atoi(exact + 2 + 120 + 1);
  if (exact[8] >= '5') {
    int i = 6;
    while (i >= 0 && digits[i] == '9') {
      digits[i--] = '0';
    }
    if (i >= 0) {
      ++digits[i];
    } else {
      digits[0] = '1';
      ++power;
    }
  }
  char text[32];
  std::snprintf(text, sizeof text, "%c.%se%d", digits[0], digits + 1, power);
  return std::strtod(text, nullptr);
}

// Checks the form of a finite value's print form: sign position, number,
// one blank; at most seven significant digits, no needless zeros, and the
// plain form exactly when the first digit's power of ten is at most 6 and
// the last one's at least -7.
void check_finite(float value, const std::string& form) {
  if (form.size() < 3 || form.size() > 14) {
    fail("length out of range", value, form);
  }
  if (form[0] != (value < 0 ? '-' : ' ')) {
    fail("wrong sign position", value, form);
  }
  if (form.back() != ' ') {
    fail("no trailing blank", value, form);
  }
  const std::string body = form.substr(1, form.size() - 2);
  if (body == "0") {
    if (value != 0) {
      fail("zero form for a value that is not zero", value, form);
    }
    return;
  }

  // Split into mantissa digits, the place of the point and the exponent.
  std::string digits;
  std::size_t point = std::string::npos;  // digits before the point
  std::size_t i = 0;
  for (; i < body.size() && body[i] != 'E'; ++i) {
    if (body[i] == '.') {
      if (point != std::string::npos) {
        fail("two points", value, form);
      }
      point = digits.size();
    } else if (std::isdigit(static_cast<unsigned char>(body[i])) != 0) {
      digits += body[i];
    } else {
      fail("stray character", value, form);
    }
  }
  const bool exponent_form = i < body.size();
  if (digits.empty() || point == digits.size()) {
    fail("no digits, or nothing after the point", value, form);
  }
  int first_power = 0;  // power of ten of the first significant digit
  std::size_t leading_zeros = 0;
  if (exponent_form) {
    const std::string exponent = body.substr(i + 1);
    if (exponent.size() != 3 || (exponent[0] != '+' && exponent[0] != '-') ||
        std::isdigit(static_cast<unsigned char>(exponent[1])) == 0 ||
        std::isdigit(static_cast<unsigned char>(exponent[2])) == 0) {
      fail("exponent is not a sign and two digits", value, form);
    }
    if (digits[0] == '0' || (digits.size() > 1 && point != 1) || (digits.size() == 1 && point != std::string::npos)) {
      fail("mantissa is not one digit, then a point and the others", value, form);
    }
    first_power = std::atoi(exponent.c_str());
  } else {
    if (point == std::string::npos) {
      if (digits[0] == '0') {
        fail("leading zero in a whole number", value, form);
      }
      first_power = static_cast<int>(digits.size()) - 1;
    } else if (point > 0) {
      if (digits[0] == '0') {
        fail("leading zero before the point", value, form);
      }
      first_power = static_cast<int>(point) - 1;
    } else {
      leading_zeros = digits.find_first_not_of('0');
      first_power = -static_cast<int>(leading_zeros) - 1;
    }
  }
  std::string significant = digits.substr(leading_zeros);
  if (point != std::string::npos || exponent_form) {
    if (significant.back() == '0') {
      fail("trailing zero after the point", value, form);
    }
  } else {
    significant.erase(significant.find_last_not_of('0') + 1);
  }
  if (significant.size() > 7) {
    fail("more than seven significant digits", value, form);
  }
  const int last_power = first_power - static_cast<int>(significant.size()) + 1;
  if (exponent_form == (first_power <= 6 && last_power >= -7)) {
    fail("wrong choice between plain and exponent form", value, form);
  }

  const double read_back = std::strtod(form.c_str(), nullptr);
  const double wanted = rounded_to_seven_digits(std::fabs(value));
  if (read_back != (value < 0 ? -wanted : wanted)) {
    fail("does not read back as the value rounded to seven digits", value, form);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size != 4) {
    return 0;
  }
  const std::uint32_t bits = std::uint32_t{data[0]} | (std::uint32_t{data[1]} << 8) | (std::uint32_t{data[2]} << 16) |
                             (std::uint32_t{data[3]} << 24);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  const std::string form = runtime::format_count(value);
  if (std::isnan(value)) {
    if (form != " NAN ") {
      fail("not-a-number form", value, form);
    }
  } else if (std::isinf(value)) {
    if (form != (value < 0 ? "-INF " : " INF ")) {
      fail("infinity form", value, form);
    }
  } else {
    check_finite(value, form);
  }
  return 0;
}
