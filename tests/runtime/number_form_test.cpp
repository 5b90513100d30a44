// Tests of the number print form of a count value.
//
// The tables hold hand-worked cases: each expected text was worked out from
// the value's exact binary magnitude (noted beside the case where it matters),
// rounded to seven significant digits with a half rounding up. The sweeps
// then compare every checked bit pattern with a reference built on the C
// library's own decimal conversion, which rounds exact halves to even; the
// reference finds those halves in the library's exact expansion and rounds
// them up instead.
#include "runtime/number_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using runtime::format_count;

struct Case {
  float value;
  const char* form;
};

float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

void expect_forms(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(format_count(c->value), c->form)
        << "value " << c->value << " (bits 0x" << std::hex << std::bit_cast<std::uint32_t>(c->value) << ")";
  }
}

template <std::size_t N>
void expect_forms(const Case (&cases)[N]) {
  expect_forms(cases, cases + N);
}

TEST(NumberFormCount, ExamplesOfTheRequiredForm) {
  const Case cases[] = {
      {0.0F, " 0 "},
      {1460.0F, " 1460 "},
      {-5.0F, "-5 "},
      {9999999.0F, " 9999999 "},
      {10000000.0F, " 1E+07 "},
      {12345678.0F, " 1.234568E+07 "},
      {1234568.5F, " 1234569 "},  // exactly representable: a half, rounded up
      {0.5F, " .5 "},
      {-0.5F, "-.5 "},
      {1234.5678F, " 1234.568 "},         // 1234.5677490234375
      {0.0000001F, " .0000001 "},         // 1.00000001168...E-7
      {0.00000012F, " 1.2E-07 "},         // 1.19999995717...E-7
      {0.01234567F, " 1.234567E-02 "},    // 0.0123456697911...
      {3.4028235e38F, " 3.402823E+38 "},  // 340282346638528859811704183484516925440
  };
  expect_forms(cases);
}

TEST(NumberFormCount, ZerosTakeTheBlank) {
  EXPECT_EQ(format_count(0.0F), " 0 ");
  EXPECT_EQ(format_count(-0.0F), " 0 ");
}

TEST(NumberFormCount, CounterSizedWholeNumbers) {
  const Case cases[] = {
      {1.0F, " 1 "},          {10.0F, " 10 "},           {100.0F, " 100 "},         {7.0F, " 7 "},
      {19.0F, " 19 "},        {1479.0F, " 1479 "},       {99999.0F, " 99999 "},     {-1.0F, "-1 "},
      {-99999.0F, "-99999 "}, {1000000.0F, " 1000000 "}, {1500000.0F, " 1500000 "}, {1234567.0F, " 1234567 "},
  };
  expect_forms(cases);
}

// The rounding is of the exact binary value, not of the decimal literal that
// named it.
TEST(NumberFormCount, RoundsTheExactBinaryValue) {
  const Case cases[] = {
      {0.1F, " .1 "},               // 0.100000001490116...
      {0.001F, " .001 "},           // 0.00100000004749745...
      {1.0F / 3.0F, " .3333333 "},  // 0.3333333432674407958984375
      {2.0F / 3.0F, " .6666667 "},  // 0.666666686534881591796875
      {0.00000095F, " 9.5E-07 "},   // 9.50000014654...E-7: 95 at 10^-8
      {0.0000012F, " .0000012 "},   // 1.20000004244...E-6
      {0.1234567F, " .1234567 "},   // 0.123456701636...
      {123456.7F, " 123456.7 "},    // 123456.703125
      {16777216.0F, " 1.677722E+07 "},
      {99999992.0F, " 9.999999E+07 "},
      {9.999999e-8F, " 9.999999E-08 "},  // 9.99999869577...E-8
      {0.9999999F, " .9999999 "},        // 0.99999988079071044921875
      {0.99999994F, " .9999999 "},       // 0.999999940395355224609375
      {2.5F, " 2.5 "},
  };
  expect_forms(cases);
}

// Seven nines followed by enough to round up carry into one more digit.
TEST(NumberFormCount, RoundingCarriesIntoANewDigit) {
  const Case cases[] = {
      {0.00000001F, " 1E-08 "},  // 9.99999993922529...E-9
      {0.000001F, " .000001 "},  // 9.99999997475242...E-7
      {1e-10F, " 1E-10 "},       // 1.00000001335...E-10
      {1e38F, " 1E+38 "},        // 99999996802856924650656260769173209088
  };
  expect_forms(cases);
}

// Exact halves, where the eighth significant digit is a 5 and nothing
// follows it: always rounded up, also when rounding to even would go down.
TEST(NumberFormCount, ExactHalvesRoundUp) {
  const Case cases[] = {
      {8388606.5F, " 8388607 "},       {8388607.5F, " 8388608 "},
      {1234567.5F, " 1234568 "},       {123456.75F, " 123456.8 "},
      {12345.125F, " 12345.13 "},      {0.00048828125F, " 4.882813E-04 "},  // two to the power -11
      {10000005.0F, " 1.000001E+07 "}, {10000015.0F, " 1.000002E+07 "},
      {16777215.0F, " 1.677722E+07 "}, {-8388606.5F, "-8388607 "},
      {-12345.125F, "-12345.13 "},
  };
  expect_forms(cases);
}

TEST(NumberFormCount, NegativeValuesTakeTheMinusSign) {
  const Case cases[] = {
      {-1460.0F, "-1460 "},         {-0.0000001F, "-.0000001 "}, {-12345678.0F, "-1.234568E+07 "},
      {-10000000.0F, "-1E+07 "},    {-0.00000012F, "-1.2E-07 "}, {-3.4028235e38F, "-3.402823E+38 "},
      {-1.0F / 3.0F, "-.3333333 "}, {-1234.5678F, "-1234.568 "},
  };
  expect_forms(cases);
}

TEST(NumberFormCount, SubnormalAndExtremeMagnitudes) {
  const Case cases[] = {
      // 1.40129846432481707...E-45
      {from_bits(0x0000'0001), " 1.401298E-45 "},
      {from_bits(0x8000'0001), "-1.401298E-45 "},
      // 5.60519385729926828...E-45
      {from_bits(0x0000'0004), " 5.605194E-45 "},
      // the largest subnormal, 1.17549421069244107...E-38
      {from_bits(0x007F'FFFF), " 1.175494E-38 "},
      // the smallest normal number, 1.17549435082228750...E-38
      {from_bits(0x0080'0000), " 1.175494E-38 "},
      {std::numeric_limits<float>::max(), " 3.402823E+38 "},
      {std::numeric_limits<float>::lowest(), "-3.402823E+38 "},
  };
  expect_forms(cases);
}

// The exponent form is taken when the last digit's power of ten is above 7
// or below -7, or when the number would need more than seven places before
// the point.
TEST(NumberFormCount, ChoiceBetweenPlainAndExponentForm) {
  const Case cases[] = {
      {9999999.0F, " 9999999 "},  // seven places before the point
      {10000000.0F, " 1E+07 "},   // eight
      {12345680.0F, " 1.234568E+07 "}, {100000000.0F, " 1E+08 "}, {1.5e9F, " 1.5E+09 "}, {1e10F, " 1E+10 "},
      {0.0000001F, " .0000001 "},       // last digit at 10^-7
      {0.00000001F, " 1E-08 "},         // at 10^-8
      {0.00000005F, " 5E-08 "},         // 5.00000005843...E-8
      {0.01234567F, " 1.234567E-02 "},  // last digit at 10^-8
      {0.1234567F, " .1234567 "},       // last digit at 10^-7
      {123456.7F, " 123456.7 "},
  };
  expect_forms(cases);
}

// Count values are always finite; these forms were chosen for the rest.
TEST(NumberFormCount, InfinityAndNotANumber) {
  const float infinity = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(format_count(infinity), " INF ");
  EXPECT_EQ(format_count(-infinity), "-INF ");
  EXPECT_EQ(format_count(nan), " NAN ");
  EXPECT_EQ(format_count(-nan), " NAN ");
  EXPECT_EQ(format_count(from_bits(0x7F80'0001)), " NAN ");  // a signalling one
}

// ---------------------------------------------------------------------------
// The reference for the sweeps.

// Seven significant digits and the power of ten of the first, "d.dddddd"
// times ten to the power `power`.
struct SevenDigits {
  std::string digits;
  int power = 0;
};

// The C library's rounding to seven significant digits, with its exact
// halves (rounded to even) turned into halves rounded up. The conversion to
// double is exact, and the library prints exact decimal expansions.
SevenDigits library_seven_digits(float magnitude) {
  const double value = magnitude;
  char rounded[32];
  std::snprintf(rounded, sizeof rounded, "%.6e", value);  // d.dddddde+XX
  SevenDigits result;
  result.digits.assign(rounded, 1);
  result.digits.append(rounded + 2, 6);
  result.power = std::atoi(rounded + 9);

  char eight[32];
  std::snprintf(eight, sizeof eight, "%.7e", value);
  if (eight[8] != '5') {
    return result;
  }
  // A float has at most 112 significant decimal digits, so 121 show all of
  // them.
  char exact[160];
  std::snprintf(exact, sizeof exact, "%.120e", value);
  const char* tail = exact + 9;
  const char* tail_end = exact + 2 + 120;
  if (exact[8] != '5' || !std::all_of(tail, tail_end, [](char c) { return c == '0'; })) {
    return result;
  }
  std::string digits(exact, 1);
  digits.append(exact + 2, 6);
  int power = std::atoi(exact + 2 + 120 + 1);
  int i = 6;
  while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') {
    digits[static_cast<std::size_t>(i--)] = '0';
  }
  if (i >= 0) {
    ++digits[static_cast<std::size_t>(i)];
  } else {
    digits[0] = '1';  // the others are zeros already
    ++power;
  }
  return {digits, power};
}

// The print form from seven digits, written independently of the unit under
// test: in terms of the power of the first digit.
std::string reference_form(float value) {
  if (value == 0) {
    return " 0 ";
  }
  const SevenDigits seven = library_seven_digits(std::fabs(value));
  std::string digits = seven.digits;
  digits.erase(digits.find_last_not_of('0') + 1);
  const int n = static_cast<int>(digits.size());
  const int first = seven.power;
  const int last = first - n + 1;
  std::string form(1, value < 0 ? '-' : ' ');
  if (first <= 6 && last >= -7) {
    if (first < 0) {
      form.push_back('.');
      form.append(static_cast<std::size_t>(-first - 1), '0');
    }
    for (int i = 0; i < std::max(n, first + 1); ++i) {
      if (first >= 0 && i == first + 1) {
        form.push_back('.');
      }
      form.push_back(i < n ? digits[static_cast<std::size_t>(i)] : '0');
    }
  } else {
    for (int i = 0; i < n; ++i) {
      form.push_back(digits[static_cast<std::size_t>(i)]);
      if (i == 0 && n > 1) {
        form.push_back('.');
      }
    }
    char exponent[8];
    std::snprintf(exponent, sizeof exponent, "E%+03d", first);
    form.append(exponent);
  }
  form.push_back(' ');
  return form;
}

TEST(NumberFormCount, ReferenceAgreesWithHandWorkedHalves) {
  // The reference itself must settle halves upwards, or the sweeps would
  // check nothing at them.
  EXPECT_EQ(reference_form(8388606.5F), " 8388607 ");
  EXPECT_EQ(reference_form(0.00048828125F), " 4.882813E-04 ");
  EXPECT_EQ(reference_form(12345.125F), " 12345.13 ");
  EXPECT_EQ(reference_form(0.00000001F), " 1E-08 ");
  EXPECT_EQ(reference_form(123456.7F), " 123456.7 ");
  EXPECT_EQ(reference_form(-0.0000001F), "-.0000001 ");
}

// Checks the bit patterns first, first + stride, ... below `end` and returns
// how many of them gave a different form; the first few are reported.
std::uint64_t sweep(std::uint64_t first, std::uint64_t end, std::uint64_t stride, std::atomic<int>& reports) {
  std::uint64_t mismatches = 0;
  for (std::uint64_t bits = first; bits < end; bits += stride) {
    const float value = from_bits(static_cast<std::uint32_t>(bits));
    if (!std::isfinite(value)) {
      continue;
    }
    const std::string got = format_count(value);
    const std::string want = reference_form(value);
    if (got != want) {
      ++mismatches;
      if (reports.fetch_add(1) < 10) {
        ADD_FAILURE() << "bits 0x" << std::hex << bits << ": got \"" << got << "\", want \"" << want << "\"";
      }
    }
  }
  return mismatches;
}

// The same patterns as `sweep`, shared out among worker threads so that the
// sweeps stay quick in unoptimised and sanitised builds.
std::uint64_t parallel_sweep(std::uint64_t first, std::uint64_t end, std::uint64_t stride) {
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1U, 16U);
  std::atomic<int> reports{0};
  std::vector<std::uint64_t> mismatches(threads, 0);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] { mismatches[t] = sweep(first + t * stride, end, stride * threads, reports); });
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  std::uint64_t total = 0;
  for (std::uint64_t m : mismatches) {
    total += m;
  }
  return total;
}

constexpr std::uint64_t all_patterns = std::uint64_t{1} << 32;

// About four million patterns spread evenly over both signs and all
// exponents; the stride is odd, so the low mantissa bits take every value.
TEST(NumberFormCount, MatchesReferenceOverStridedBitPatterns) { EXPECT_EQ(parallel_sweep(0, all_patterns, 1021), 0U); }

// Every pattern in stretches where halves and carries are common: the whole
// numbers from just below 10000000 up (every tenth of them a half), the
// sixteenths just above a million and the halves around 8388608 (where the
// halves with an even seventh digit would round down to even), and the
// smallest subnormals of both signs.
TEST(NumberFormCount, MatchesReferenceOverDenseStretches) {
  const std::uint32_t ten_million = std::bit_cast<std::uint32_t>(10000000.0F);
  const std::uint32_t million = std::bit_cast<std::uint32_t>(1000000.0F);
  const std::uint32_t eight_million = std::bit_cast<std::uint32_t>(8388606.0F);
  EXPECT_EQ(parallel_sweep(ten_million - 1000, ten_million + 200000, 1), 0U);
  EXPECT_EQ(parallel_sweep(million, million + 100000, 1), 0U);
  EXPECT_EQ(parallel_sweep(eight_million - 100000, eight_million + 100000, 1), 0U);
  EXPECT_EQ(parallel_sweep(0, 100000, 1), 0U);
  EXPECT_EQ(parallel_sweep(0x8000'0000U, 0x8000'0000U + 10000, 1), 0U);
}

// All 2^32 patterns: several minutes of work even when optimised, so only on
// request.
TEST(NumberFormCount, MatchesReferenceOverEveryBitPattern) {
  const char* request = std::getenv("TARVIN_EXHAUSTIVE");
  if (request == nullptr || std::string(request) != "1") {
    GTEST_SKIP() << "set TARVIN_EXHAUSTIVE=1 to check every bit pattern";
  }
  EXPECT_EQ(parallel_sweep(0, all_patterns, 1), 0U);
}

}  // namespace
