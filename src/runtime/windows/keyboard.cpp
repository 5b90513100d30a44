// The console input buffer as the keyboard, and the break keys.
#include "runtime/windows/keyboard.h"

#include <atomic>
#include <vector>

namespace runtime::windows {

namespace {

// The break request, set by the control handler on its own thread.
std::atomic<bool> break_mark{false};

// Wakes a sleeping wait when the break keys are pressed. Made once and kept
// for the life of the process, since the handler may run at any moment.
HANDLE wake_event() {
  static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event;
}

BOOL WINAPI on_control(DWORD type) {
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
    break_mark.store(true);
    SetEvent(wake_event());
    return TRUE;
  }
  // Closing the console, logging off, shutting down: the default handler
  // ends the process.
  return FALSE;
}

constexpr DWORD ctrl_pressed = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
constexpr DWORD alt_pressed = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;

// The character codes of Ctrl+S and Ctrl+P.
constexpr wchar_t ctrl_s = 0x13;
constexpr wchar_t ctrl_p = 0x10;

bool is_modifier(WORD virtual_key) {
  switch (virtual_key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU: return true;
    default: return false;
  }
}

DWORD milliseconds_up(std::int64_t ns) {
  if (ns <= 0) {
    return 0;
  }
  const std::int64_t ms = (ns + 999'999) / 1'000'000;
  return ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
}

}  // namespace

InputKind input_kind(const INPUT_RECORD& event) {
  if (event.EventType != KEY_EVENT) {
    return InputKind::Other;
  }
  const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
  if (key.bKeyDown == 0 || is_modifier(key.wVirtualKeyCode)) {
    return InputKind::Other;
  }
  // Ctrl+Break reaches the control handler; a trace of it in the buffer is
  // not a key of its own.
  if (key.wVirtualKeyCode == VK_CANCEL) {
    return InputKind::Other;
  }
  const bool ctrl = (key.dwControlKeyState & ctrl_pressed) != 0;
  const bool alt = (key.dwControlKeyState & alt_pressed) != 0;
  if (!alt) {
    // The character code decides when there is one (a console fed from a
    // terminal may give no key code); otherwise the key with Ctrl held.
    const wchar_t c = key.uChar.UnicodeChar;
    if (c == ctrl_s || (c == 0 && ctrl && key.wVirtualKeyCode == 'S')) {
      return InputKind::Pause;
    }
    if (c == ctrl_p || (c == 0 && ctrl && key.wVirtualKeyCode == 'P')) {
      return InputKind::EchoToggle;
    }
  }
  return InputKind::Key;
}

DWORD run_input_mode(DWORD found) {
  DWORD mode = found | ENABLE_PROCESSED_INPUT;
  mode &= ~static_cast<DWORD>(ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
  return mode;
}

ConsoleKeyboard::ConsoleKeyboard(const WinApi& api) : api_(api) {
  input_ = api_.get_std_handle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  console_ = input_ != nullptr && input_ != INVALID_HANDLE_VALUE && api_.get_console_mode(input_, &mode) != 0;
  if (console_) {
    mode_found_ = mode;
  }
}

ConsoleKeyboard::~ConsoleKeyboard() { restore(); }

void ConsoleKeyboard::start() {
  if (started_) {
    return;
  }
  started_ = true;
  break_mark.store(false);
  (void)wake_event();
  api_.set_console_ctrl_handler(&on_control, TRUE);
  if (console_) {
    api_.set_console_mode(input_, run_input_mode(mode_found_));
  }
}

void ConsoleKeyboard::restore() {
  if (!started_) {
    return;
  }
  started_ = false;
  if (console_) {
    api_.set_console_mode(input_, mode_found_);
  }
  api_.set_console_ctrl_handler(&on_control, FALSE);
}

void ConsoleKeyboard::scan() {
  if (!console_ || gone_) {
    keys_ = 0;
    events_ = 0;
    return;
  }
  DWORD count = 0;
  if (api_.get_number_of_console_input_events(input_, &count) == 0) {
    // A console that has gone away: no key can come any more.
    gone_ = true;
    keys_ = 0;
    events_ = 0;
    return;
  }
  events_ = count;
  keys_ = 0;
  if (count == 0) {
    return;
  }
  std::vector<INPUT_RECORD> events(count);
  DWORD peeked = 0;
  if (api_.peek_console_input(input_, events.data(), count, &peeked) == 0) {
    gone_ = true;
    events_ = 0;
    return;
  }
  events.resize(peeked);
  bool requests = false;
  for (const INPUT_RECORD& event : events) {
    switch (input_kind(event)) {
      case InputKind::Key: ++keys_; break;
      case InputKind::Pause:
      case InputKind::EchoToggle: requests = true; break;
      case InputKind::Other: break;
    }
  }
  if (requests) {
    take_out_requests(events);
  }
}

void ConsoleKeyboard::take_out_requests(std::span<const INPUT_RECORD> events) {
  // The events are read up to the last one peeked, so that the ones queued
  // behind a request key go back in the order they came.
  std::vector<INPUT_RECORD> taken(events.size());
  DWORD read = 0;
  if (api_.read_console_input(input_, taken.data(), static_cast<DWORD>(taken.size()), &read) == 0) {
    gone_ = true;
    return;
  }
  taken.resize(read);
  std::vector<INPUT_RECORD> kept;
  kept.reserve(taken.size());
  for (const INPUT_RECORD& event : taken) {
    switch (input_kind(event)) {
      case InputKind::Pause: pause_ = true; break;
      case InputKind::EchoToggle: echo_toggle_ = true; break;
      default: kept.push_back(event); break;
    }
  }
  if (!kept.empty()) {
    DWORD written = 0;
    api_.write_console_input(input_, kept.data(), static_cast<DWORD>(kept.size()), &written);
  }
  keys_ = 0;
  for (const INPUT_RECORD& event : kept) {
    if (input_kind(event) == InputKind::Key) {
      ++keys_;
    }
  }
  events_ = kept.size();
}

std::size_t ConsoleKeyboard::queued() {
  scan();
  return keys_;
}

runtime::Requests ConsoleKeyboard::take_requests() {
  scan();
  runtime::Requests taken;
  taken.break_request = break_mark.exchange(false);
  taken.pause = pause_;
  taken.echo_toggle = echo_toggle_;
  pause_ = false;
  echo_toggle_ = false;
  if (taken.break_request) {
    ResetEvent(wake_event());
  }
  return taken;
}

bool ConsoleKeyboard::requests_pending() {
  scan();
  return break_mark.load() || pause_ || echo_toggle_;
}

void ConsoleKeyboard::sleep_until_key(std::size_t baseline, std::optional<std::int64_t> timeout_ns) {
  scan();
  if (break_mark.load() || pause_ || echo_toggle_ || keys_ > baseline) {
    return;
  }
  DWORD wait_ms = timeout_ns ? milliseconds_up(*timeout_ns) : INFINITE;
  HANDLE handles[2] = {wake_event(), input_};
  DWORD count = 1;
  if (console_ && !gone_) {
    if (events_ == 0) {
      // The input handle is signalled as soon as anything is queued.
      count = 2;
    } else if (wait_ms > busy_buffer_poll_ms) {
      wait_ms = busy_buffer_poll_ms;
    }
  } else if (!timeout_ns && gone_) {
    // A wait without a limit on a keyboard that has gone ends.
    return;
  }
  api_.wait_for_multiple_objects(count, handles, FALSE, wait_ms);
}

void ConsoleKeyboard::read_queued() {
  if (!console_ || gone_) {
    return;
  }
  DWORD count = 0;
  if (api_.get_number_of_console_input_events(input_, &count) == 0 || count == 0) {
    return;
  }
  std::vector<INPUT_RECORD> events(count);
  DWORD read = 0;
  api_.read_console_input(input_, events.data(), count, &read);
}

void ConsoleKeyboard::discard_typeahead() {
  if (console_ && !gone_) {
    api_.flush_console_input_buffer(input_);
  }
}

}  // namespace runtime::windows
