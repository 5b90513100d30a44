// Day serials and the counters.
#include "bulletin/day_counts.h"

#include <cmath>

#include "runtime/messages.h"

namespace bulletin {
namespace {

constexpr bool is_leap(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

constexpr int days_in_month(long year, int month) {
  constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : lengths[month - 1];
}

// Days from 1 March of year 0 of the proleptic Gregorian calendar.
constexpr long days_from_civil(long year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long year_of_era = year - era * 400;
  const long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era;
}

// Day 0 of the serials: 30 December 1899.
constexpr long serial_epoch = days_from_civil(1899, 12, 30);

static_assert(days_from_civil(1993, 1, 19) - serial_epoch == 33988);
static_assert(days_from_civil(1997, 1, 18) - serial_epoch == 35448);

// An unsigned decimal number at `text[at]`; false when there is no digit.
bool read_number(std::string_view text, std::size_t& at, long& value) {
  value = 0;
  const std::size_t start = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    if (value < 1'000'000) {  // far beyond any valid part; stops an overflow
      value = value * 10 + (text[at] - '0');
    }
    ++at;
  }
  return at != start;
}

bool read_separator(std::string_view text, std::size_t& at) {
  if (at < text.size() && (text[at] == '/' || text[at] == '-' || text[at] == '.')) {
    ++at;
    return true;
  }
  return false;
}

}  // namespace

double serial_from_parts(runtime::Trap& trap, int year, int month, int day, int hour, int minute, int second) {
  if (year < first_year || year > last_year) {
    trap.raise_error(runtime::error::illegal_function_call);
  }
  const double whole_days = static_cast<double>(days_from_civil(year, month, day) - serial_epoch);
  const double fraction = ((second / 60.0 + minute) / 60.0 + hour) / 24.0;
  return whole_days + fraction;
}

double date_text_serial(runtime::Trap& trap, std::string_view text) {
  std::size_t at = 0;
  long month = 0;
  long day = 0;
  long year = 0;
  const bool parsed = read_number(text, at, month) && read_separator(text, at) && read_number(text, at, day) &&
                      read_separator(text, at) && read_number(text, at, year);
  while (at < text.size() && text[at] == ' ') {
    ++at;
  }
  if (!parsed || at != text.size()) {
    trap.raise_error(runtime::error::illegal_function_call);
  }
  if (year <= 99) {
    year += 1900;
  }
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, static_cast<int>(month))) {
    trap.raise_error(runtime::error::illegal_function_call);
  }
  return std::trunc(
      serial_from_parts(trap, static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), 0, 0, 0));
}

double current_serial(runtime::Trap& trap, runtime::Clock& clock) {
  const runtime::LocalDateTime now = clock.local_now();
  return serial_from_parts(trap, now.year, now.month, now.day, now.hour, now.minute, now.second);
}

DayCounts compute_day_counts(runtime::Trap& trap, runtime::Clock& clock) {
  // Every value is a single-precision count value; each result is stored
  // back into one, rounding to nearest.
  const float now_serial = static_cast<float>(current_serial(trap, clock));
  const float today_serial = std::floor(now_serial);
  const float end_serial = static_cast<float>(date_text_serial(trap, end_anchor));
  const float days_left = end_serial - today_serial;
  const float start_serial = static_cast<float>(date_text_serial(trap, start_anchor));
  const float since_start = now_serial - start_serial;
  const float middle_class_day = std::floor(since_start);
  const float rich_and_dead_day = middle_class_day + retroactive_offset;
  return DayCounts{middle_class_day, rich_and_dead_day, days_left};
}

}  // namespace bulletin
