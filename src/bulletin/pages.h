// The three pages of the run: the screen page, the display file and the
// error page, each a fixed sequence of print statements and console
// operations.
#pragma once

#include "bulletin/day_counts.h"
#include "bulletin/dialect.h"
#include "runtime/runtime.h"

namespace bulletin {

inline constexpr int screen_page_hold_seconds = 10;
inline constexpr int error_page_hold_seconds = 15;
inline constexpr int display_file_number = 1;

// Clears the screen before the counters are worked out.
void prepare_screen(runtime::Runtime& rt);
// Clears the screen again and prints the page on rows 1 to 19.
void show_screen_page(runtime::Runtime& rt, const DayCounts& counts);
void hold_screen_page(runtime::Runtime& rt);

// The twenty lines of the display file, to file number 1, with the codes of
// the dialect.
void write_display_file(runtime::Runtime& rt, const DayCounts& counts, Dialect dialect = Dialect::At);

// The trap's handler: the page with the command-line syntax. Ends by
// resuming the run at its after-error point.
void show_error_page(runtime::Runtime& rt);
void hold_error_page(runtime::Runtime& rt);

}  // namespace bulletin
