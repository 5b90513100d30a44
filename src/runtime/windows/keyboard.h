// The console keyboard on Windows: the console input buffer, watched and
// never read, and the console control handler for the break keys.
//
// A key press is a key-down event that arrives in the input buffer beyond
// what was there when the wait began; it is only peeked at, so it stays in
// the buffer for whatever reads the console after the run. Mouse, focus,
// menu and size events, key releases and key-downs of Shift, Ctrl or Alt on
// their own are not keys: otherwise the Ctrl of a Ctrl+C would end a hold.
//
// Ctrl+C and Ctrl+Break are the break request; the system hands them to the
// console control handler, never to the buffer. Ctrl+S (the pause request)
// and Ctrl+P (the printer-echo toggle) do reach the buffer: they are taken
// out of it the moment they are seen, and the events queued with them are
// written back, so they never stay in the type-ahead.
//
// The control handler runs on a thread of its own and is process-wide, so
// the break mark and the event that wakes a sleeping wait are process-wide
// too: one keyboard is started at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "runtime/platform.h"
#include "runtime/windows/win_api.h"

namespace runtime::windows {

// What an input event is to the run.
enum class InputKind {
  Other,       // not a key: a release, a modifier alone, mouse, focus ...
  Key,         // a key press, which ends a wait
  Pause,       // Ctrl+S, taken out of the buffer
  EchoToggle,  // Ctrl+P, taken out of the buffer
};
[[nodiscard]] InputKind input_kind(const INPUT_RECORD& event);

// The input mode for the run, made from the mode as found: Ctrl+C processed
// by the system (so it is a signal, never a key in the buffer), no mouse or
// window events, keys as key events rather than virtual-terminal sequences.
[[nodiscard]] DWORD run_input_mode(DWORD found);

// The longest sleep while events are queued: the input handle stays
// signalled then, so the buffer is peeked at this pace instead.
inline constexpr DWORD busy_buffer_poll_ms = 5;

class ConsoleKeyboard final : public runtime::Keyboard {
 public:
  // Notes whether standard input is a console input buffer.
  explicit ConsoleKeyboard(const WinApi& api = WinApi{});
  // Gives the keyboard back if it is still taken.
  ~ConsoleKeyboard() override;
  ConsoleKeyboard(const ConsoleKeyboard&) = delete;
  ConsoleKeyboard& operator=(const ConsoleKeyboard&) = delete;

  [[nodiscard]] bool is_console() const override { return console_; }
  // Installs the control handler and, on a console, puts the input buffer in
  // the run's mode, keeping the mode as found. Nothing typed ahead is lost.
  void start() override;
  // Puts the input mode back as found and removes the control handler; the
  // queued events stay for the next program. Idempotent.
  void restore() override;
  // Key presses queued now (see InputKind).
  std::size_t queued() override;
  runtime::Requests take_requests() override;
  [[nodiscard]] bool requests_pending() override;
  // Waits on the input handle while the buffer is empty, otherwise peeks
  // again after at most 5 ms; a break request wakes it at once.
  void sleep_until_key(std::size_t baseline, std::optional<std::int64_t> timeout_ns) override;
  void read_queued() override;
  void discard_typeahead() override;

 private:
  // Peeks at the buffer: counts the keys and takes out Ctrl+S and Ctrl+P.
  void scan();
  // Takes the request keys out of `events` (the whole buffer as peeked):
  // reads them all and writes back the others, in their order.
  void take_out_requests(std::span<const INPUT_RECORD> events);

  WinApi api_;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  bool console_ = false;
  bool started_ = false;
  bool gone_ = false;  // the input buffer can no longer be read
  DWORD mode_found_ = 0;
  std::size_t keys_ = 0;
  std::size_t events_ = 0;
  bool pause_ = false;
  bool echo_toggle_ = false;
};

}  // namespace runtime::windows
