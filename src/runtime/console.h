// The console services: the screen model with its colours and cursor, the
// terminal it is drawn on, the timed wait, and the line check that acts on
// the operator's break, pause and printer-echo requests.
//
// When standard output is the console screen, the model is handed to the
// screen device, which brings the real screen to it, before each line
// check, each wait and at the end. When it is not, the screen operations
// change the model only, and characters of the console channel go to
// standard output as raw code page 437 bytes with CR LF line ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/platform.h"
#include "runtime/screen.h"
#include "runtime/trap.h"

namespace runtime {

// The timer ticks (18.2065 a second) that a wait of n seconds lasts: 18n plus
// n/5 rounded; none for n outside 1 to 131071, which waits for a key only.
[[nodiscard]] std::optional<std::int64_t> wait_ticks(std::int32_t seconds);
// The length of that many ticks of 65536/1193182 s, in nanoseconds.
[[nodiscard]] std::int64_t ticks_to_ns(std::int64_t ticks);

class Console {
 public:
  Console(Platform& platform, Trap& trap);

  [[nodiscard]] const Screen& screen() const { return screen_; }
  [[nodiscard]] bool stdin_is_console() const { return stdin_is_console_; }
  [[nodiscard]] bool stdout_is_console() const { return stdout_is_console_; }
  [[nodiscard]] std::uint8_t attribute() const { return attribute_; }
  [[nodiscard]] bool printer_echo() const { return printer_echo_; }

  void start_console();
  void restore_console();

  void clear_screen();
  void set_colour(std::optional<int> foreground, std::optional<int> background);
  void place_cursor(std::optional<int> row, std::optional<int> column);

  // The console channel of the print statements: one character at the
  // cursor (printer echo first), the line end, and the column that decides
  // whether an item fits on the row.
  void write_character(std::uint8_t byte);
  void line_end();
  [[nodiscard]] int column() const;

  void wait_seconds_or_key(std::int32_t seconds);
  // Takes the operator's requests; throws BreakEnd on a break.
  void line_check();

  // Text that goes through standard output rather than the print statements
  // ("*Break*", the end prompt, the fatal report): at the cursor when the
  // screen is the terminal, raw bytes otherwise. CR and LF act as on a
  // teletype.
  void write_standard_output(std::string_view bytes);

  // Writes what is buffered for standard output and brings the screen to
  // the model.
  void flush();

 private:
  void take_screen();
  void echo_to_printer(std::string_view bytes);
  void hold_paused(std::size_t baseline);

  Keyboard& keyboard_;
  StandardOutput& standard_output_;
  ScreenDevice& screen_device_;
  PrinterDevice& printer_;
  Clock& clock_;
  Trap& trap_;
  const bool stdin_is_console_;
  const bool stdout_is_console_;

  Screen screen_;
  std::string pending_;        // text for standard output, not yet written
  bool screen_taken_ = false;  // a screen operation has happened
  int foreground_ = 7;
  int background_ = 0;
  std::uint8_t attribute_ = 0x07;
  bool printer_echo_ = false;
  bool paused_ = false;
  int raw_column_ = 1;  // the column on a standard output that is not the screen
};

}  // namespace runtime
