// The number print form of a count value: a sign position, up to seven
// significant digits in plain or exponent form, and one trailing blank.
//
// The digits are taken from the value's exact decimal expansion, never from
// a binary approximation of it. A finite float is a whole number m of at
// most 24 bits times a power of two 2^k. For k >= 0 that is the whole number
// m * 2^k (below 2^128); for k < 0 it is m * 2^k = (m * 5^-k) / 10^-k, the
// whole number m * 5^-k (below 2^370, since -k <= 149) with the decimal point
// -k places from its right. Both whole numbers are computed exactly with a
// small fixed-size unsigned integer and turned into decimal digits by exact
// division. Rounding to seven significant digits then only looks at those
// digits: a half rounds up (away from zero) exactly when the eighth
// significant digit is 5 or more, whatever follows it. No floating-point
// operation touches the value after its bits have been read.
//
// Count values of the program are always finite. An infinity is written
// " INF " or "-INF " and a not-a-number value " NAN " (its sign bit is
// meaningless and is ignored), keeping the sign position and the trailing
// blank so that such an item still lines up like a number.
#include "runtime/number_form.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace runtime {
namespace {

constexpr int significant_digits = 7;

// A whole number of up to 384 bits, in 32-bit limbs from the least
// significant one up. The largest number it ever holds is below
// 2^24 * 5^149 < 2^370.
class WholeNumber {
 public:
  explicit WholeNumber(std::uint32_t value) { limbs_[0] = value; }

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < used_; ++i) {
      const std::uint64_t product = std::uint64_t{limbs_[i]} * factor + carry;
      limbs_[i] = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) {
      // The callers' bound keeps the number inside the limbs; this check
      // only guards the array.
      if (used_ < limbs_.size()) {
        limbs_[used_++] = static_cast<std::uint32_t>(carry);
      }
    }
  }

  // Divides in place and returns the remainder.
  std::uint32_t divide(std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (std::size_t i = used_; i-- > 0;) {
      const std::uint64_t part = (remainder << 32) | limbs_[i];
      limbs_[i] = static_cast<std::uint32_t>(part / divisor);
      remainder = part % divisor;
    }
    while (used_ > 1 && limbs_[used_ - 1] == 0) {
      --used_;
    }
    return static_cast<std::uint32_t>(remainder);
  }

  [[nodiscard]] bool is_zero() const { return used_ == 1 && limbs_[0] == 0; }

 private:
  std::array<std::uint32_t, 12> limbs_{};
  std::size_t used_ = 1;
};

// A non-negative value as a digit string read as a whole number times ten
// to the power of `exponent`, the power of its last digit. The digits are
// held most significant first, without leading zeros.
struct DecimalValue {
  // A float's exact expansion has at most 112 significant digits.
  std::array<char, 120> digits{};
  std::size_t count = 0;
  int exponent = 0;
};

// Writes the decimal digits of a whole number into `value`.
void set_decimal_digits(WholeNumber number, DecimalValue& value) {
  // Nine digits at a time are taken off the low end, so the digits are
  // written from the back of the buffer forwards, then moved to its front.
  constexpr std::uint32_t chunk = 1'000'000'000;
  std::size_t start = value.digits.size();
  do {
    std::uint32_t part = number.divide(chunk);
    const bool last = number.is_zero();
    for (int i = 0; i < 9 && (!last || part != 0) && start > 0; ++i) {
      value.digits[--start] = static_cast<char>('0' + part % 10);
      part /= 10;
    }
  } while (!number.is_zero());
  if (start == value.digits.size()) {
    value.digits[--start] = '0';
  }
  value.count = value.digits.size() - start;
  std::copy(value.digits.begin() + static_cast<std::ptrdiff_t>(start), value.digits.end(), value.digits.begin());
}

// The exact decimal expansion of a finite, non-negative float.
DecimalValue exact_decimal(float magnitude) {
  const auto bits = std::bit_cast<std::uint32_t>(magnitude);
  const auto exponent_field = static_cast<int>((bits >> 23) & 0xFF);
  std::uint32_t whole = bits & 0x7F'FFFF;
  if (exponent_field != 0) {
    whole |= 0x80'0000;  // the implicit leading bit of a normal number
  }
  // A subnormal number has the exponent of the smallest normal one.
  int power_of_two = (exponent_field == 0 ? 1 : exponent_field) - 150;

  WholeNumber number(whole);
  DecimalValue result;
  if (power_of_two >= 0) {
    for (; power_of_two >= 31; power_of_two -= 31) {
      number.multiply(std::uint32_t{1} << 31);
    }
    number.multiply(std::uint32_t{1} << power_of_two);
  } else {
    // m * 2^k = m * 5^-k * 10^k.
    result.exponent = power_of_two;
    constexpr std::uint32_t five_to_13 = 1'220'703'125;
    int power_of_five = -power_of_two;
    for (; power_of_five >= 13; power_of_five -= 13) {
      number.multiply(five_to_13);
    }
    std::uint32_t rest = 1;
    for (; power_of_five > 0; --power_of_five) {
      rest *= 5;
    }
    number.multiply(rest);
  }
  set_decimal_digits(number, result);
  return result;
}

// Rounds to seven significant digits, a half rounding up, and drops
// trailing zeros. A zero stays the single digit 0 with exponent 0.
void round_to_print_digits(DecimalValue& value) {
  auto& digits = value.digits;
  if (value.count > significant_digits) {
    const bool round_up = digits[significant_digits] >= '5';
    value.exponent += static_cast<int>(value.count) - significant_digits;
    value.count = significant_digits;
    if (round_up) {
      std::size_t i = value.count;
      while (i > 0 && digits[i - 1] == '9') {
        digits[--i] = '0';
      }
      if (i > 0) {
        ++digits[i - 1];
      } else {
        // 9999999 rounded up is 10000000, that is 1000000 one place higher;
        // the zeros go with the trailing zeros below.
        digits[0] = '1';
        ++value.exponent;
      }
    }
  }
  while (value.count > 1 && digits[value.count - 1] == '0') {
    --value.count;
    ++value.exponent;
  }
  if (value.count == 1 && digits[0] == '0') {
    value.exponent = 0;
  }
}

// The number without its sign position and trailing blank.
std::string number_text(const DecimalValue& value) {
  const char* digits = value.digits.data();
  const int n = static_cast<int>(value.count);
  const int e = value.exponent;
  std::string text;
  if (e > significant_digits || e < -significant_digits || e + n > significant_digits) {
    text.push_back(digits[0]);
    if (n > 1) {
      text.push_back('.');
      text.append(digits + 1, value.count - 1);
    }
    const int power = e + n - 1;
    const int size = power < 0 ? -power : power;
    text.push_back('E');
    text.push_back(power < 0 ? '-' : '+');
    text.push_back(static_cast<char>('0' + size / 10));  // below 100: |power| <= 45
    text.push_back(static_cast<char>('0' + size % 10));
  } else if (e >= 0) {
    text.append(digits, value.count);
    text.append(static_cast<std::size_t>(e), '0');
  } else if (e + n > 0) {
    const int point_at = e + n;
    const auto point = static_cast<std::size_t>(point_at);
    text.append(digits, point);
    text.push_back('.');
    text.append(digits + point, value.count - point);
  } else {
    text.push_back('.');
    text.append(static_cast<std::size_t>(-(e + n)), '0');
    text.append(digits, value.count);
  }
  return text;
}

}  // namespace

std::string format_count(float value) {
  if (std::isnan(value)) {
    return " NAN ";
  }
  // Negative zero takes the blank, like zero: the comparison is false for it.
  std::string form(1, value < 0 ? '-' : ' ');
  if (std::isinf(value)) {
    form += "INF";
  } else if (value == 0) {
    form += '0';
  } else {
    DecimalValue decimal = exact_decimal(std::fabs(value));
    round_to_print_digits(decimal);
    form += number_text(decimal);
  }
  form += ' ';
  return form;
}

}  // namespace runtime
