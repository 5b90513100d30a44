// The day counters and the day serials they are worked out from. The
// serials below were counted by hand from 30 December 1899 (day 0): 1900 is
// not a leap year, 2000 is.
#include "bulletin/day_counts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fakes/expect_raises.h"
#include "fakes/fake_platform.h"

namespace {

constexpr runtime::ErrorCode illegal_function_call = 5;

struct DayCountsTest : ::testing::Test {
  runtime::Trap trap;
  fakes::FakeClock clock;

  bulletin::DayCounts counts_at(runtime::LocalDateTime moment) {
    clock.now = moment;
    return bulletin::compute_day_counts(trap, clock);
  }
};

struct CountsCase {
  runtime::LocalDateTime clock;
  float middle_class_day;
  float rich_and_dead_day;
  float days_left;
};

const CountsCase counts_cases[] = {
    // The first day of the count, up to the rounding before midnight.
    {{1993, 1, 19, 23, 57, 11}, 0, 19, 1460},
    {{1993, 1, 19, 23, 57, 12}, 1, 20, 1459},
    {{1993, 1, 18, 12, 0, 0}, -1, 18, 1461},
    // The end date, and the day after it.
    {{1997, 1, 18, 12, 0, 0}, 1460, 1479, 0},
    {{1997, 1, 19, 0, 0, 0}, 1461, 1480, -1},
    {{1996, 1, 1, 12, 0, 0}, 1077, 1096, 383},
    {{1995, 6, 15, 23, 57, 11}, 877, 896, 583},
    {{1995, 6, 15, 23, 59, 59}, 878, 897, 582},
    // Below serial 32768 the step is half as long: the day turns at 23:58:36.
    {{1989, 9, 16, 23, 58, 35}, 32767 - 33988, 32767 - 33988 + 19, 35448 - 32767},
    {{1989, 9, 16, 23, 58, 36}, 32768 - 33988, 32768 - 33988 + 19, 35448 - 32768},
    // The last accepted day rounds into the first day of 2079 (serial 65381).
    {{2078, 12, 31, 23, 57, 11}, 65380 - 33988, 65380 - 33988 + 19, 35448 - 65380},
    {{2078, 12, 31, 23, 57, 12}, 65381 - 33988, 65381 - 33988 + 19, 35448 - 65381},
    {{2078, 12, 31, 23, 59, 59}, 65381 - 33988, 65381 - 33988 + 19, 35448 - 65381},
};

TEST_F(DayCountsTest, CountersFromOneClockReading) {
  for (const CountsCase& c : counts_cases) {
    const bulletin::DayCounts counts = counts_at(c.clock);
    const auto& t = c.clock;
    const std::string at = std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day) + " " +
                           std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" + std::to_string(t.second);
    EXPECT_EQ(counts.middle_class_day, c.middle_class_day) << at;
    EXPECT_EQ(counts.rich_and_dead_day, c.rich_and_dead_day) << at;
    EXPECT_EQ(counts.days_left, c.days_left) << at;
  }
}

TEST_F(DayCountsTest, ReadsTheClockOnce) {
  (void)counts_at({1996, 1, 1, 12, 0, 0});
  EXPECT_EQ(clock.local_readings, 1);
}

TEST_F(DayCountsTest, AClockYearOutside1753To2078FailsWithIllegalFunctionCall) {
  const runtime::LocalDateTime outside[] = {{2079, 1, 1, 0, 0, 0}, {1752, 12, 31, 23, 59, 59}};
  for (const runtime::LocalDateTime& moment : outside) {
    SCOPED_TRACE(moment.year);
    clock.now = moment;
    EXPECT_RAISES((void)bulletin::compute_day_counts(trap, clock), illegal_function_call);
    EXPECT_EQ(trap.error_code(), illegal_function_call);
  }
}

TEST_F(DayCountsTest, CurrentSerialIsTheWholeDayAndTheTimeOfDay) {
  clock.now = {1996, 1, 1, 12, 0, 0};
  EXPECT_EQ(bulletin::current_serial(trap, clock), 35065.5);
  clock.now = {1993, 1, 19, 18, 0, 0};
  EXPECT_EQ(bulletin::current_serial(trap, clock), 33988.75);
}

TEST_F(DayCountsTest, CurrentSerialRoundedToSinglePrecisionDecidesTheDay) {
  // Serials below 32768 have a step of 1/512 day: 23:58:35 stays on its
  // day, 23:58:36 is rounded up to the next whole serial.
  clock.now = {1989, 9, 16, 23, 58, 35};
  EXPECT_EQ(std::floor(static_cast<float>(bulletin::current_serial(trap, clock))), 32767.0F);
  clock.now = {1989, 9, 16, 23, 58, 36};
  EXPECT_EQ(static_cast<float>(bulletin::current_serial(trap, clock)), 32768.0F);
  // From 32768 on the step is 1/256 day.
  clock.now = {1993, 1, 19, 23, 57, 11};
  EXPECT_EQ(static_cast<float>(bulletin::current_serial(trap, clock)), 33988.0F + 255.0F / 256.0F);
  clock.now = {1993, 1, 19, 23, 57, 12};
  EXPECT_EQ(static_cast<float>(bulletin::current_serial(trap, clock)), 33989.0F);
}

struct PartsCase {
  int year, month, day, hour, minute, second;
  double serial;
};

// clang-format off
const PartsCase parts_cases[] = {
    {1899, 12, 30,  0, 0, 0, 0},
    {1899, 12, 30, 12, 0, 0, 0.5},
    {1899, 12, 29, 18, 0, 0, -0.25},  // negative before day 0, the fraction added
    {1900,  1,  1,  0, 0, 0, 2},
    {1900,  2, 28,  0, 0, 0, 60},
    {1900,  3,  1,  0, 0, 0, 61},     // no 29 February 1900
    {1993,  1, 19,  0, 0, 0, 33988},
    {1993,  1, 19,  6, 0, 0, 33988.25},
    {1997,  1, 18,  0, 0, 0, 35448},
    {2000,  2, 29,  0, 0, 0, 36585},
    {1753,  1,  1,  0, 0, 0, -53688},
    {2078, 12, 31,  0, 0, 0, 65380},
};
// clang-format on

TEST_F(DayCountsTest, SerialFromParts) {
  for (const PartsCase& c : parts_cases) {
    EXPECT_EQ(bulletin::serial_from_parts(trap, c.year, c.month, c.day, c.hour, c.minute, c.second), c.serial)
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute;
  }
}

TEST_F(DayCountsTest, SerialFromPartsCarriesTheSecondsInTheFraction) {
  EXPECT_DOUBLE_EQ(bulletin::serial_from_parts(trap, 1993, 1, 19, 23, 59, 59), 33988.0 + 86399.0 / 86400.0);
  EXPECT_DOUBLE_EQ(bulletin::serial_from_parts(trap, 1993, 1, 19, 0, 0, 1), 33988.0 + 1.0 / 86400.0);
  // The seconds are folded into the minutes, those into the hours, and the
  // hours into the day, in that order; on day 0 the serial is that fraction.
  EXPECT_EQ(bulletin::serial_from_parts(trap, 1899, 12, 30, 0, 0, 5), ((5 / 60.0 + 0) / 60.0 + 0) / 24.0);
  EXPECT_EQ(bulletin::serial_from_parts(trap, 1899, 12, 30, 0, 0, 20), ((20 / 60.0 + 0) / 60.0 + 0) / 24.0);
}

TEST_F(DayCountsTest, SerialFromPartsAcceptsOnly1753To2078) {
  EXPECT_RAISES((void)bulletin::serial_from_parts(trap, 1752, 12, 31, 0, 0, 0), illegal_function_call);
  EXPECT_RAISES((void)bulletin::serial_from_parts(trap, 2079, 1, 1, 0, 0, 0), illegal_function_call);
  EXPECT_RAISES((void)bulletin::serial_from_parts(trap, 0, 1, 1, 0, 0, 0), illegal_function_call);
}

struct TextCase {
  const char* text;
  double serial;
};

// clang-format off
const TextCase valid_texts[] = {
    {"01/18/97", 35448},
    {"01/19/93", 33988},
    {"01-18-97", 35448},
    {"01.18.97", 35448},
    {"01/18/97   ", 35448},  // spaces may follow the year
    {"1/18/1997", 35448},    // a year of 100 or more is taken as written
    {"01/18/05", 1845},      // two digits are 1900 to 1999
    {"1/1/0", 2},
    {"01/01/99", 36161},
    {"02/29/96", 35124},
    {"02/29/2000", 36585},
    {"02/28/00", 60},
    {"02/28/97", 35489},
    {"1/1/1753", -53688},
    {"12/31/2078", 65380},
};
// clang-format on

TEST_F(DayCountsTest, DateTextSerial) {
  for (const TextCase& c : valid_texts) {
    EXPECT_EQ(bulletin::date_text_serial(trap, c.text), c.serial) << '"' << c.text << '"';
  }
}

// clang-format off
const char* const invalid_texts[] = {
    "",
    "01/18",
    "01/18/",
    "/18/97",
    "01//97",
    "01:18:97",
    "01 18 97",
    "01/18/97x",
    "01/18/97 x",
    "01/18/97/",
    "-1/18/97",
    "13/01/93",
    "00/10/93",
    "01/00/93",
    "01/32/93",
    "04/31/93",
    "02/29/97",
    "02/29/00",    // 1900 is not a leap year
    "02/29/1900",
    "01/01/100",   // the year 100, outside the accepted range
    "12/31/1752",
    "01/01/2079",
};
// clang-format on

TEST_F(DayCountsTest, DateTextSerialRejectsWhatIsNotAValidDate) {
  for (const char* text : invalid_texts) {
    SCOPED_TRACE(std::string("\"") + text + "\"");
    EXPECT_RAISES((void)bulletin::date_text_serial(trap, text), illegal_function_call);
  }
}

}  // namespace
