// The three day counters, worked out from one reading of the clock against
// the two anchor dates in single precision.
//
// The current moment is a day serial (days since 30 December 1899, the time
// of day as the fraction) rounded to single precision before its whole-day
// part is taken. From 17 September 1989 on the step is 1/256 day, so from
// 23:57:12 the counters are already those of the next day; the BBS's
// callers have always seen them change then, so the rounding is kept.
#pragma once

#include <string_view>

#include "runtime/platform.h"
#include "runtime/trap.h"

namespace bulletin {

inline constexpr std::string_view end_anchor = "01/18/97";
inline constexpr std::string_view start_anchor = "01/19/93";
inline constexpr float retroactive_offset = 19.0F;

inline constexpr int first_year = 1753;
inline constexpr int last_year = 2078;

struct DayCounts {
  float middle_class_day = 0;
  float rich_and_dead_day = 0;
  float days_left = 0;
};

// The day serial of a date and time of day; error 5 outside 1753 to 2078.
[[nodiscard]] double serial_from_parts(runtime::Trap& trap, int year, int month, int day, int hour, int minute,
                                       int second);
// The whole-day serial of a date text "MM/DD/YY" ("-" or "." may separate;
// a year of 0 to 99 is 1900 to 1999); error 5 when it is not a valid date.
[[nodiscard]] double date_text_serial(runtime::Trap& trap, std::string_view text);
// The current local moment as a day serial, from one reading of the clock.
[[nodiscard]] double current_serial(runtime::Trap& trap, runtime::Clock& clock);

[[nodiscard]] DayCounts compute_day_counts(runtime::Trap& trap, runtime::Clock& clock);

}  // namespace bulletin
