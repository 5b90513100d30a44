// The console keyboard on an input buffer held by the test (the console API
// injected): what counts as a key, the pause and echo keys taken out with
// everything else left in its order, the waits on the input handle, and the
// input mode given back. The same keyboard against Wine's real console is
// tested by the console tests, which run in a pseudo-terminal.
#include "runtime/windows/keyboard.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

using runtime::windows::ConsoleKeyboard;
using runtime::windows::input_kind;
using runtime::windows::InputKind;
using runtime::windows::run_input_mode;
using runtime::windows::WinApi;

INPUT_RECORD key(bool down, WORD virtual_key, wchar_t character = 0, DWORD state = 0) {
  INPUT_RECORD event{};
  event.EventType = KEY_EVENT;
  event.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  event.Event.KeyEvent.wRepeatCount = 1;
  event.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  event.Event.KeyEvent.uChar.UnicodeChar = character;
  event.Event.KeyEvent.dwControlKeyState = state;
  return event;
}

INPUT_RECORD other(WORD type) {
  INPUT_RECORD event{};
  event.EventType = type;
  return event;
}

TEST(InputKind, KeyDownsCountAndEverythingElseDoesNot) {
  struct Case {
    const char* what;
    INPUT_RECORD event;
    InputKind kind;
  };
  const Case cases[] = {
      {"A down", key(true, 'A', L'a'), InputKind::Key},
      {"A up", key(false, 'A', L'a'), InputKind::Other},
      {"Enter", key(true, VK_RETURN, L'\r'), InputKind::Key},
      {"F1", key(true, VK_F1), InputKind::Key},
      {"Escape", key(true, VK_ESCAPE, 27), InputKind::Key},
      {"Caps Lock", key(true, VK_CAPITAL, 0, CAPSLOCK_ON), InputKind::Key},
      {"Shift alone", key(true, VK_SHIFT, 0, SHIFT_PRESSED), InputKind::Other},
      {"Ctrl alone", key(true, VK_CONTROL, 0, LEFT_CTRL_PRESSED), InputKind::Other},
      {"right Ctrl alone", key(true, VK_CONTROL, 0, RIGHT_CTRL_PRESSED | ENHANCED_KEY), InputKind::Other},
      {"Alt alone", key(true, VK_MENU, 0, LEFT_ALT_PRESSED), InputKind::Other},
      {"Shift+A", key(true, 'A', L'A', SHIFT_PRESSED), InputKind::Key},
      {"Ctrl+A", key(true, 'A', 1, LEFT_CTRL_PRESSED), InputKind::Key},
      {"Ctrl+S", key(true, 'S', 0x13, LEFT_CTRL_PRESSED), InputKind::Pause},
      {"right Ctrl+S", key(true, 'S', 0x13, RIGHT_CTRL_PRESSED), InputKind::Pause},
      {"Ctrl+S without a character", key(true, 'S', 0, LEFT_CTRL_PRESSED), InputKind::Pause},
      {"Ctrl+S from a terminal, no key code", key(true, 0, 0x13), InputKind::Pause},
      {"Ctrl+S up", key(false, 'S', 0x13, LEFT_CTRL_PRESSED), InputKind::Other},
      {"Ctrl+P", key(true, 'P', 0x10, LEFT_CTRL_PRESSED), InputKind::EchoToggle},
      {"Ctrl+P from a terminal, no key code", key(true, 0, 0x10), InputKind::EchoToggle},
      {"S", key(true, 'S', L's'), InputKind::Key},
      {"Ctrl+Alt+S (AltGr)", key(true, 'S', 0, LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED), InputKind::Key},
      {"Ctrl+Alt+P", key(true, 'P', 0, LEFT_CTRL_PRESSED | LEFT_ALT_PRESSED), InputKind::Key},
      {"Ctrl+Break's trace", key(true, VK_CANCEL, 3, LEFT_CTRL_PRESSED), InputKind::Other},
      {"mouse", other(MOUSE_EVENT), InputKind::Other},
      {"focus", other(FOCUS_EVENT), InputKind::Other},
      {"window size", other(WINDOW_BUFFER_SIZE_EVENT), InputKind::Other},
      {"menu", other(MENU_EVENT), InputKind::Other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(input_kind(c.event), c.kind) << c.what;
  }
}

TEST(RunInputMode, ProcessesCtrlCAndDropsMouseWindowAndTerminalInput) {
  struct Case {
    DWORD found;
    DWORD run;
  };
  const Case cases[] = {
      {0, ENABLE_PROCESSED_INPUT},
      {ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT,
       ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT},
      {ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS,
       ENABLE_PROCESSED_INPUT | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS},
      {ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_INSERT_MODE, ENABLE_PROCESSED_INPUT | ENABLE_INSERT_MODE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_input_mode(c.found), c.run) << std::hex << c.found;
  }
}

// The console input buffer of the tests.
struct Console {
  std::deque<INPUT_RECORD> buffer;
  DWORD mode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT;
  std::vector<DWORD> modes_set;
  PHANDLER_ROUTINE handler = nullptr;
  int handler_calls = 0;
  bool fail_count = false;
  int reads = 0;
  int writes = 0;
  int flushes = 0;
  std::vector<DWORD> wait_counts;
  std::vector<DWORD> wait_ms;
};
Console console;
const HANDLE input_handle = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x4711));

HANDLE WINAPI fake_std_handle(DWORD which) { return which == STD_INPUT_HANDLE ? input_handle : nullptr; }
BOOL WINAPI fake_get_mode(HANDLE handle, LPDWORD mode) {
  if (handle != input_handle) {
    return FALSE;
  }
  *mode = console.mode;
  return TRUE;
}
BOOL WINAPI fake_set_mode(HANDLE, DWORD mode) {
  console.mode = mode;
  console.modes_set.push_back(mode);
  return TRUE;
}
BOOL WINAPI fake_count(HANDLE, LPDWORD count) {
  if (console.fail_count) {
    return FALSE;
  }
  *count = static_cast<DWORD>(console.buffer.size());
  return TRUE;
}
BOOL WINAPI fake_peek(HANDLE, PINPUT_RECORD events, DWORD length, LPDWORD peeked) {
  DWORD n = 0;
  for (; n < length && n < console.buffer.size(); ++n) {
    events[n] = console.buffer[n];
  }
  *peeked = n;
  return TRUE;
}
BOOL WINAPI fake_read(HANDLE, PINPUT_RECORD events, DWORD length, LPDWORD read) {
  ++console.reads;
  DWORD n = 0;
  for (; n < length && !console.buffer.empty(); ++n) {
    events[n] = console.buffer.front();
    console.buffer.pop_front();
  }
  *read = n;
  return TRUE;
}
BOOL WINAPI fake_write(HANDLE, const INPUT_RECORD* events, DWORD length, LPDWORD written) {
  ++console.writes;
  for (DWORD i = 0; i < length; ++i) {
    console.buffer.push_back(events[i]);
  }
  *written = length;
  return TRUE;
}
BOOL WINAPI fake_flush(HANDLE) {
  ++console.flushes;
  console.buffer.clear();
  return TRUE;
}
BOOL WINAPI fake_ctrl_handler(PHANDLER_ROUTINE routine, BOOL add) {
  ++console.handler_calls;
  console.handler = add != 0 ? routine : nullptr;
  return TRUE;
}
DWORD WINAPI fake_wait(DWORD count, const HANDLE*, BOOL, DWORD ms) {
  console.wait_counts.push_back(count);
  console.wait_ms.push_back(ms);
  return WAIT_TIMEOUT;
}

WinApi fake_api() {
  WinApi api;
  api.get_std_handle = &fake_std_handle;
  api.get_console_mode = &fake_get_mode;
  api.set_console_mode = &fake_set_mode;
  api.get_number_of_console_input_events = &fake_count;
  api.peek_console_input = &fake_peek;
  api.read_console_input = &fake_read;
  api.write_console_input = &fake_write;
  api.flush_console_input_buffer = &fake_flush;
  api.set_console_ctrl_handler = &fake_ctrl_handler;
  api.wait_for_multiple_objects = &fake_wait;
  return api;
}

class ConsoleKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { console = Console{}; }
  void TearDown() override { keyboard_.restore(); }

  ConsoleKeyboard keyboard_{fake_api()};
};

bool same_event(const INPUT_RECORD& a, const INPUT_RECORD& b) {
  return a.EventType == b.EventType && a.Event.KeyEvent.bKeyDown == b.Event.KeyEvent.bKeyDown &&
         a.Event.KeyEvent.wVirtualKeyCode == b.Event.KeyEvent.wVirtualKeyCode &&
         a.Event.KeyEvent.uChar.UnicodeChar == b.Event.KeyEvent.uChar.UnicodeChar;
}

void expect_buffer(const std::vector<INPUT_RECORD>& expected) {
  ASSERT_EQ(console.buffer.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(same_event(console.buffer[i], expected[i])) << "event " << i;
  }
}

TEST_F(ConsoleKeyboardTest, StartTakesTheRunModeAndTheHandlerAndRestoreGivesThemBackOnce) {
  const DWORD found = console.mode;
  EXPECT_TRUE(keyboard_.is_console());
  keyboard_.start();
  EXPECT_EQ(console.mode, run_input_mode(found));
  EXPECT_NE(console.handler, nullptr);
  keyboard_.restore();
  EXPECT_EQ(console.mode, found);
  EXPECT_EQ(console.handler, nullptr);
  keyboard_.restore();
  EXPECT_EQ(console.modes_set.size(), 2U);
  EXPECT_EQ(console.handler_calls, 2);
}

TEST_F(ConsoleKeyboardTest, CountsKeyDownsOnlyAndReadsNothing) {
  keyboard_.start();
  console.buffer = {key(true, 'A', L'a'), key(false, 'A', L'a'),
                    other(FOCUS_EVENT),   key(true, VK_SHIFT, 0, SHIFT_PRESSED),
                    other(MOUSE_EVENT),   key(true, VK_F5)};
  EXPECT_EQ(keyboard_.queued(), 2U);
  EXPECT_EQ(keyboard_.queued(), 2U);
  EXPECT_EQ(console.buffer.size(), 6U);
  EXPECT_EQ(console.reads, 0);
  EXPECT_FALSE(keyboard_.requests_pending());
}

TEST_F(ConsoleKeyboardTest, CtrlSIsTakenOutAsThePauseAndTheOtherEventsStayInTheirOrder) {
  keyboard_.start();
  const INPUT_RECORD a_down = key(true, 'A', L'a');
  const INPUT_RECORD a_up = key(false, 'A', L'a');
  const INPUT_RECORD ctrl_down = key(true, VK_CONTROL, 0, LEFT_CTRL_PRESSED);
  const INPUT_RECORD s_down = key(true, 'S', 0x13, LEFT_CTRL_PRESSED);
  const INPUT_RECORD s_up = key(false, 'S', 0x13, LEFT_CTRL_PRESSED);
  const INPUT_RECORD b_down = key(true, 'B', L'b');
  console.buffer = {a_down, a_up, ctrl_down, s_down, s_up, b_down};
  EXPECT_EQ(keyboard_.queued(), 2U);
  expect_buffer({a_down, a_up, ctrl_down, s_up, b_down});
  EXPECT_TRUE(keyboard_.requests_pending());
  const runtime::Requests taken = keyboard_.take_requests();
  EXPECT_TRUE(taken.pause);
  EXPECT_FALSE(taken.echo_toggle);
  EXPECT_FALSE(taken.break_request);
  EXPECT_FALSE(keyboard_.take_requests().pause);
}

TEST_F(ConsoleKeyboardTest, CtrlPIsTakenOutAsTheEchoToggleEvenAsTheOnlyEvent) {
  keyboard_.start();
  console.buffer = {key(true, 'P', 0x10, RIGHT_CTRL_PRESSED)};
  EXPECT_EQ(keyboard_.queued(), 0U);
  EXPECT_TRUE(console.buffer.empty());
  EXPECT_EQ(console.writes, 0);  // nothing to write back
  const runtime::Requests taken = keyboard_.take_requests();
  EXPECT_TRUE(taken.echo_toggle);
  EXPECT_FALSE(taken.pause);
}

TEST_F(ConsoleKeyboardTest, TheControlHandlerTakesCtrlCAndCtrlBreakAsTheBreak) {
  keyboard_.start();
  ASSERT_NE(console.handler, nullptr);
  EXPECT_EQ(console.handler(CTRL_C_EVENT), TRUE);
  EXPECT_TRUE(keyboard_.requests_pending());
  EXPECT_TRUE(keyboard_.take_requests().break_request);
  EXPECT_FALSE(keyboard_.requests_pending());
  EXPECT_EQ(console.handler(CTRL_BREAK_EVENT), TRUE);
  EXPECT_TRUE(keyboard_.take_requests().break_request);
  // The console closing is left to the system, which ends the process.
  EXPECT_EQ(console.handler(CTRL_CLOSE_EVENT), FALSE);
  EXPECT_FALSE(keyboard_.requests_pending());
}

TEST_F(ConsoleKeyboardTest, WaitsOnTheInputHandleOnlyWhileTheBufferIsEmpty) {
  keyboard_.start();
  // Empty: the wake event and the input handle, for the whole time, rounded
  // up to the next millisecond.
  keyboard_.sleep_until_key(0, 1'500'000);
  // Only a release queued: the handle is signalled, so peek again in 5 ms.
  console.buffer = {key(false, 'A', L'a')};
  keyboard_.sleep_until_key(0, 1'000'000'000);
  // A wait without a limit while a focus event is queued.
  console.buffer = {other(FOCUS_EVENT)};
  keyboard_.sleep_until_key(0, std::nullopt);
  // Empty again, without a limit.
  console.buffer.clear();
  keyboard_.sleep_until_key(0, std::nullopt);
  EXPECT_EQ(console.wait_counts, (std::vector<DWORD>{2, 1, 1, 2}));
  EXPECT_EQ(console.wait_ms, (std::vector<DWORD>{2, 5, 5, INFINITE}));
}

TEST_F(ConsoleKeyboardTest, DoesNotSleepOnceAKeyBeyondTheBaselineOrARequestIsThere) {
  keyboard_.start();
  console.buffer = {key(true, 'A', L'a'), key(true, 'B', L'b')};
  keyboard_.sleep_until_key(1, 1'000'000'000);
  console.buffer.push_back(key(true, 'S', 0x13, LEFT_CTRL_PRESSED));
  keyboard_.sleep_until_key(2, 1'000'000'000);
  EXPECT_TRUE(console.wait_counts.empty());
  // With two keys and a baseline of two, it sleeps.
  (void)keyboard_.take_requests();
  keyboard_.sleep_until_key(2, 1'000'000'000);
  EXPECT_EQ(console.wait_counts.size(), 1U);
}

TEST_F(ConsoleKeyboardTest, ReadQueuedTakesWhatIsThereAndDiscardFlushesTheBuffer) {
  keyboard_.start();
  console.buffer = {key(true, 'A', L'a'), key(false, 'A', L'a')};
  keyboard_.read_queued();
  EXPECT_TRUE(console.buffer.empty());
  console.buffer = {key(true, 'B', L'b')};
  keyboard_.discard_typeahead();
  EXPECT_TRUE(console.buffer.empty());
  EXPECT_EQ(console.flushes, 1);
}

TEST_F(ConsoleKeyboardTest, AConsoleThatHasGoneCountsNothingAndAWaitWithoutLimitEnds) {
  keyboard_.start();
  console.buffer = {key(true, 'A', L'a')};
  console.fail_count = true;
  EXPECT_EQ(keyboard_.queued(), 0U);
  keyboard_.sleep_until_key(0, std::nullopt);
  EXPECT_TRUE(console.wait_counts.empty());
  // A timed wait still sleeps out its time, on the wake event alone.
  keyboard_.sleep_until_key(0, 3'000'000);
  EXPECT_EQ(console.wait_counts, (std::vector<DWORD>{1}));
  EXPECT_EQ(console.wait_ms, (std::vector<DWORD>{3}));
}

TEST(ConsoleKeyboard, WithoutAConsoleItIsNoConsoleAndHoldsNothing) {
  WinApi api = fake_api();
  api.get_console_mode = [](HANDLE, LPDWORD) -> BOOL { return FALSE; };
  console = Console{};
  console.buffer = {key(true, 'A', L'a')};
  ConsoleKeyboard keyboard(api);
  EXPECT_FALSE(keyboard.is_console());
  keyboard.start();
  EXPECT_EQ(keyboard.queued(), 0U);
  EXPECT_TRUE(console.modes_set.empty());
  keyboard.restore();
}

}  // namespace
