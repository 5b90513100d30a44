// The console services over the screen model, the screen device and the
// keyboard.
#include "runtime/console.h"

namespace runtime {
namespace {

// The PC timer: 1193182 Hz divided by 65536.
constexpr std::int64_t timer_hz_numerator = 1193182;
constexpr std::int64_t timer_divisor = 65536;
constexpr std::int64_t ns_per_second = 1'000'000'000;

constexpr bool in_range(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

std::optional<std::int64_t> wait_ticks(std::int32_t seconds) {
  if (seconds < 1 || seconds > 131071) {
    return std::nullopt;
  }
  const std::int64_t rounded_fifth = seconds / 5 + (seconds % 5 >= 3 ? 1 : 0);
  return 18 * std::int64_t{seconds} + rounded_fifth;
}

std::int64_t ticks_to_ns(std::int64_t ticks) {
  // Whole seconds first, then the remainder, so nothing overflows.
  const std::int64_t scaled = ticks * timer_divisor;
  return scaled / timer_hz_numerator * ns_per_second + scaled % timer_hz_numerator * ns_per_second / timer_hz_numerator;
}

Console::Console(Platform& platform, Trap& trap)
    : keyboard_(platform.keyboard),
      standard_output_(platform.standard_output),
      screen_device_(platform.screen_device),
      printer_(platform.printer),
      clock_(platform.clock),
      trap_(trap),
      stdin_is_console_(platform.keyboard.is_console()),
      stdout_is_console_(platform.standard_output.is_console()) {}

void Console::start_console() { keyboard_.start(); }

void Console::restore_console() {
  flush();
  if (stdout_is_console_) {
    screen_device_.release(screen_);
  }
  keyboard_.restore();
}

void Console::take_screen() { screen_taken_ = true; }

void Console::clear_screen() {
  take_screen();
  screen_.clear(attribute_);
}

void Console::set_colour(std::optional<int> foreground, std::optional<int> background) {
  if (!foreground && !background) {
    trap_.raise_error(error::illegal_function_call);
  }
  if ((foreground && !in_range(*foreground, 0, 31)) || (background && !in_range(*background, 0, 15))) {
    trap_.raise_error(error::illegal_function_call);
  }
  take_screen();
  foreground_ = foreground.value_or(foreground_);
  background_ = background.value_or(background_);
  attribute_ = static_cast<std::uint8_t>((background_ % 8) * 16 + foreground_ % 16 + (foreground_ >= 16 ? 128 : 0));
}

void Console::place_cursor(std::optional<int> row, std::optional<int> column) {
  if ((row && !in_range(*row, 1, Screen::rows)) || (column && !in_range(*column, 1, Screen::columns))) {
    trap_.raise_error(error::illegal_function_call);
  }
  take_screen();
  screen_.place(row.value_or(screen_.cursor_row()), column.value_or(screen_.cursor_column()));
}

void Console::echo_to_printer(std::string_view bytes) {
  if (printer_echo_ && !printer_.write(bytes)) {
    trap_.raise_error(error::device_io_error);
  }
}

void Console::write_character(std::uint8_t byte) {
  // On the printer a line feed follows each carriage return.
  if (byte == '\r') {
    echo_to_printer("\r\n");
  } else {
    const char c = static_cast<char>(byte);
    echo_to_printer(std::string_view(&c, 1));
  }
  if (!stdout_is_console_) {
    pending_.push_back(static_cast<char>(byte));
    ++raw_column_;
    return;
  }
  take_screen();
  screen_.put(byte, attribute_);
}

void Console::line_end() {
  echo_to_printer("\r\n");
  if (!stdout_is_console_) {
    pending_ += "\r\n";
    raw_column_ = 1;
    return;
  }
  take_screen();
  screen_.line_end(attribute_);
}

int Console::column() const { return stdout_is_console_ ? screen_.cursor_column() : raw_column_; }

void Console::write_standard_output(std::string_view bytes) {
  if (!stdout_is_console_ || !screen_taken_) {
    // Not drawn on the model: a file or pipe takes the bytes, a screen that
    // the run has not taken over shows them as text.
    for (char c : bytes) {
      pending_.push_back(c);
      raw_column_ = (c == '\r' || c == '\n') ? 1 : raw_column_ + 1;
    }
    return;
  }
  for (char c : bytes) {
    if (c == '\r') {
      screen_.carriage_return();
    } else if (c == '\n') {
      screen_.line_end(attribute_);
    } else {
      screen_.put(static_cast<std::uint8_t>(c), attribute_);
    }
  }
}

void Console::flush() {
  // Text written before the screen was taken comes first.
  if (!pending_.empty()) {
    standard_output_.write(pending_);
    pending_.clear();
  }
  if (stdout_is_console_ && screen_taken_) {
    screen_device_.show(screen_);
  }
}

void Console::wait_seconds_or_key(std::int32_t seconds) {
  flush();
  const std::optional<std::int64_t> ticks = wait_ticks(seconds);
  if (!ticks && !stdin_is_console_) {
    // No keyboard could ever end a wait without a limit.
    return;
  }
  // Keys typed before the wait began stay queued and do not end it.
  const std::size_t baseline = keyboard_.queued();
  const std::int64_t deadline = ticks ? clock_.monotonic_ns() + ticks_to_ns(*ticks) : 0;
  for (;;) {
    if (keyboard_.requests_pending() || keyboard_.queued() > baseline) {
      return;
    }
    std::optional<std::int64_t> remaining;
    if (ticks) {
      const std::int64_t now = clock_.monotonic_ns();
      if (now >= deadline) {
        return;
      }
      remaining = deadline - now;
    }
    keyboard_.sleep_until_key(baseline, remaining);
  }
}

void Console::hold_paused(std::size_t baseline) {
  // The run is held until a key or a further request. The key that ends the
  // pause is swallowed when nothing else was queued; otherwise it stays.
  while (!keyboard_.requests_pending()) {
    if (keyboard_.queued() > baseline) {
      if (baseline == 0) {
        keyboard_.read_queued();
      }
      paused_ = false;
      return;
    }
    keyboard_.sleep_until_key(baseline, std::nullopt);
  }
}

void Console::line_check() {
  flush();
  if (!keyboard_.requests_pending()) {
    return;
  }
  bool break_noted = false;
  std::size_t pause_baseline = 0;
  for (;;) {
    // An echo toggle first, then a pause, then a break.
    const Requests requests = keyboard_.take_requests();
    if (requests.echo_toggle) {
      printer_echo_ = !printer_echo_;
    }
    if (requests.pause) {
      paused_ = !paused_;
      if (paused_) {
        pause_baseline = keyboard_.queued();
      }
    }
    if (requests.break_request) {
      paused_ = false;
      break_noted = true;
      break;
    }
    if (!paused_) {
      break;
    }
    hold_paused(pause_baseline);
    if (!paused_) {
      break;
    }
  }
  if (break_noted) {
    throw BreakEnd{};
  }
}

}  // namespace runtime
