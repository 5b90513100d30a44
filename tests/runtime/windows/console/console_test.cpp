// The console tests: tarvin.exe run in this program's own console, the way a
// BBS runs it in a console window. The screen is read back cell by cell with
// ReadConsoleOutputW and compared with the expected page; keys are typed
// into the console's input buffer with WriteConsoleInputW; Ctrl+C is sent to
// every process of the console, this one included, which ignores it with a
// handler of its own (not by ignoring Ctrl+C outright, which tarvin.exe would
// inherit). tarvin.exe stays in this program's process group, as a BBS
// starts it.
//
// Wine gives a console only to a program run in a terminal, so these run in
// a pseudo-terminal of 80x25 (run_in_console.sh), at 1 January 1996 noon
// (libfaketime), and the console is Wine's. Where it differs from Windows':
// - its screen buffer is the terminal's size, with the window at the
//   buffer's top-left corner, so a window down a tall buffer (as Windows
//   has it) is tested on an injected console (screen_test.cpp);
// - keys come from the terminal as characters, so Shift alone or a key
//   release never arrives from it: the tests write such events themselves,
//   as Windows' console would queue them;
// - Ctrl+Break can't be typed from a terminal, and Wine won't generate its
//   signal either (below).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "runtime/cp437.h"
#include "runtime/windows/file_system.h"
#include "runtime/windows/keyboard.h"
#include "runtime/windows/screen.h"
#include "support/expected_pages.h"
#include "support/expected_screen.h"

namespace {

using namespace std::chrono_literals;
using runtime::windows::wide_to_utf8;

constexpr int rows = 25;
constexpr int columns = 80;

using expected::error_page;
using expected::ExpectedScreen;

ExpectedScreen screen_page() { return expected::screen_page(expected::new_year_1996); }

// The console's input buffer and screen, whatever this program's standard
// handles are (its report goes to a file); inheritable, so that each run is
// handed them as its standard input, output and error, as a BBS hands a
// program its console.
SECURITY_ATTRIBUTES inheritable{
    .nLength = sizeof(SECURITY_ATTRIBUTES), .lpSecurityDescriptor = nullptr, .bInheritHandle = TRUE};
HANDLE console_input() {
  static const HANDLE handle = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           &inheritable, OPEN_EXISTING, 0, nullptr);
  return handle;
}
HANDLE console_output() {
  static const HANDLE handle = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           &inheritable, OPEN_EXISTING, 0, nullptr);
  return handle;
}

// The 80x25 cells from the top-left corner of the visible window.
struct ShownScreen {
  std::vector<CHAR_INFO> cells;
  [[nodiscard]] std::string glyph(int row, int column) const {
    const wchar_t c = cells[static_cast<std::size_t>((row - 1) * columns + (column - 1))].Char.UnicodeChar;
    return wide_to_utf8(std::wstring_view(&c, 1));
  }
  [[nodiscard]] int attribute(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * columns + (column - 1))].Attributes & 0xFF;
  }
  [[nodiscard]] std::string row_text(int row) const {
    std::string text;
    for (int column = 1; column <= columns; ++column) {
      text += glyph(row, column);
    }
    return text;
  }
};

ShownScreen read_screen() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(console_output(), &info);
  ShownScreen shown;
  shown.cells.resize(rows * columns);
  SMALL_RECT area{.Left = info.srWindow.Left,
                  .Top = info.srWindow.Top,
                  .Right = static_cast<SHORT>(info.srWindow.Left + columns - 1),
                  .Bottom = static_cast<SHORT>(info.srWindow.Top + rows - 1)};
  ReadConsoleOutputW(console_output(), shown.cells.data(), COORD{columns, rows}, COORD{0, 0}, &area);
  return shown;
}

void expect_rows(const ShownScreen& shown, const ExpectedScreen& expected, int first, int last) {
  for (int row = first; row <= last; ++row) {
    std::string glyphs;
    std::string want_glyphs;
    std::string attributes;
    std::string want_attributes;
    for (int column = 1; column <= columns; ++column) {
      glyphs += shown.glyph(row, column);
      want_glyphs += expected.glyph(row, column);
      attributes += ExpectedScreen::hex(shown.attribute(row, column));
      want_attributes += ExpectedScreen::hex(expected.attribute(row, column));
    }
    EXPECT_EQ(glyphs, want_glyphs) << "glyphs of row " << row;
    EXPECT_EQ(attributes, want_attributes) << "colours of row " << row;
  }
}

INPUT_RECORD key_event(bool down, WORD virtual_key, wchar_t character) {
  INPUT_RECORD event{};
  event.EventType = KEY_EVENT;
  event.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  event.Event.KeyEvent.wRepeatCount = 1;
  event.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  event.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
  event.Event.KeyEvent.uChar.UnicodeChar = character;
  return event;
}

// A key pressed and let go.
void type_key(WORD virtual_key, wchar_t character) {
  const INPUT_RECORD events[2] = {key_event(true, virtual_key, character), key_event(false, virtual_key, character)};
  DWORD written = 0;
  ASSERT_NE(WriteConsoleInputW(console_input(), events, 2, &written), 0);
  ASSERT_EQ(written, 2U);
}

// The characters of the key-downs in the input buffer, as the next program
// would read them (keys without a character, such as Shift, left out).
std::wstring typed_ahead() {
  DWORD count = 0;
  GetNumberOfConsoleInputEvents(console_input(), &count);
  std::vector<INPUT_RECORD> events(count + 1);
  DWORD peeked = 0;
  PeekConsoleInputW(console_input(), events.data(), count, &peeked);
  std::wstring keys;
  for (DWORD i = 0; i < peeked; ++i) {
    if (events[i].EventType == KEY_EVENT && events[i].Event.KeyEvent.bKeyDown != 0 &&
        events[i].Event.KeyEvent.uChar.UnicodeChar != 0) {
      keys.push_back(events[i].Event.KeyEvent.uChar.UnicodeChar);
    }
  }
  return keys;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::wstring program_folder() {
  wchar_t path[MAX_PATH + 1]{};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\'));
}

// tarvin.exe sits at the top of the build folder, above the tests.
std::wstring tarvin_exe() { return program_folder() + L"\\..\\tarvin.exe"; }

// One run of tarvin.exe in this console. A run that is still going when the
// test ends is ended, so no test leaves a process behind.
class TarvinRun {
 public:
  TarvinRun(const std::wstring& arguments, const std::wstring& folder, HANDLE standard_output = nullptr,
            const std::wstring& program = tarvin_exe()) {
    std::wstring command_line = L"tarvin.exe" + (arguments.empty() ? std::wstring() : L" " + arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = console_input();
    startup.hStdOutput = standard_output != nullptr ? standard_output : console_output();
    startup.hStdError = console_output();
    started_ = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(),
                              &startup, &process_) != 0;
    start_ = std::chrono::steady_clock::now();
  }
  ~TarvinRun() {
    if (started_) {
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 99);
        WaitForSingleObject(process_.hProcess, 5000);
      }
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
  }
  TarvinRun(const TarvinRun&) = delete;
  TarvinRun& operator=(const TarvinRun&) = delete;

  [[nodiscard]] bool started() const { return started_; }
  // Waits up to the limit; true when the run has ended.
  bool ended_within(std::chrono::milliseconds limit) {
    return WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
  }
  [[nodiscard]] DWORD exit_status() const {
    DWORD status = 0;
    GetExitCodeProcess(process_.hProcess, &status);
    return status;
  }
  [[nodiscard]] double seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
  std::chrono::steady_clock::time_point start_;
};

// Wine says who it is through an export of its ntdll that Windows' lacks.
bool on_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

BOOL WINAPI ignore_break(DWORD type) { return type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT ? TRUE : FALSE; }

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(console_input(), INVALID_HANDLE_VALUE) << "no console: run this in a terminal";
    SetConsoleCtrlHandler(&ignore_break, TRUE);
    FlushConsoleInputBuffer(console_input());
    // A screen that shows none of the page: dots in white on blue.
    const DWORD cells = rows * columns;
    DWORD done = 0;
    FillConsoleOutputCharacterW(console_output(), L'.', cells, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(console_output(), 0x1F, cells, COORD{0, 0}, &done);
    CONSOLE_CURSOR_INFO cursor{.dwSize = 25, .bVisible = TRUE};
    SetConsoleCursorInfo(console_output(), &cursor);
    GetConsoleMode(console_input(), &input_mode_);

    wchar_t temp[MAX_PATH + 1]{};
    GetTempPathW(MAX_PATH + 1, temp);
    folder_ = std::wstring(temp) + L"tarvin_console_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
              std::to_wstring(++runs_);
    CreateDirectoryW(folder_.c_str(), nullptr);
  }
  void TearDown() override {
    for (const wchar_t* name : {L"HELLO1.BBS", L"PAGE.TXT"}) {
      DeleteFileW((folder_ + L"\\" + name).c_str());
    }
    RemoveDirectoryW(folder_.c_str());
    FlushConsoleInputBuffer(console_input());
  }

  [[nodiscard]] std::string file(const wchar_t* name) const {
    std::ifstream in(wide_to_utf8(folder_ + L"\\" + name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The page is drawn and the display file written: the run is about to
  // hold, and after a moment it holds.
  bool wait_for_screen_page_hold() {
    const bool shown = wait_until(
        [&] {
          return read_screen().row_text(19).starts_with("@PAUSE@") &&
                 file(L"HELLO1.BBS") == expected::display_file_bytes(expected::new_year_1996);
        },
        8000ms);
    std::this_thread::sleep_for(400ms);
    return shown;
  }

  void expect_console_given_back() {
    CONSOLE_CURSOR_INFO cursor{};
    GetConsoleCursorInfo(console_output(), &cursor);
    EXPECT_TRUE(cursor.bVisible);
    EXPECT_EQ(cursor.dwSize, 25U);
    DWORD mode = 0;
    GetConsoleMode(console_input(), &mode);
    EXPECT_EQ(mode, input_mode_);
  }

  std::wstring folder_;
  DWORD input_mode_ = 0;
  static inline int runs_ = 0;
};

TEST_F(ConsoleTest, ThePageIsShownCellByCellAndAKeyEndsTheHoldAndStaysInTheBuffer) {
  TarvinRun run(L"hello1.bbs", folder_);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(wait_for_screen_page_hold()) << read_screen().row_text(2);
  const ShownScreen shown = read_screen();
  expect_rows(shown, screen_page(), 1, rows);
  // While the run holds, the cursor is hidden.
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleCursorInfo(console_output(), &cursor);
  EXPECT_FALSE(cursor.bVisible);

  type_key('Q', L'q');
  ASSERT_TRUE(run.ended_within(3000ms));
  EXPECT_EQ(run.exit_status(), 0U);
  EXPECT_LT(run.seconds(), 9.0);
  EXPECT_EQ(typed_ahead(), L"q");
  EXPECT_EQ(file(L"HELLO1.BBS"), expected::display_file_bytes(expected::new_year_1996));
  // The page stays.
  expect_rows(read_screen(), screen_page(), 1, rows);
  expect_console_given_back();
}

TEST_F(ConsoleTest, KeysTypedBeforeTheHoldDoNotEndItAndShiftAloneIsNoKey) {
  type_key('A', L'a');
  TarvinRun run(L"hello1.bbs", folder_);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(wait_for_screen_page_hold());
  // Shift pressed alone, and a key let go, are no key presses.
  const INPUT_RECORD not_keys[3] = {key_event(true, VK_SHIFT, 0), key_event(false, VK_SHIFT, 0),
                                    key_event(false, 'Z', L'z')};
  DWORD written = 0;
  ASSERT_NE(WriteConsoleInputW(console_input(), not_keys, 3, &written), 0);
  EXPECT_FALSE(run.ended_within(1500ms)) << "the hold ended without a key";
  type_key('B', L'b');
  ASSERT_TRUE(run.ended_within(3000ms));
  EXPECT_EQ(run.exit_status(), 0U);
  EXPECT_EQ(typed_ahead(), L"ab");
}

TEST_F(ConsoleTest, WithoutAKeyTheHoldRunsItsTenSeconds) {
  TarvinRun run(L"hello1.bbs", folder_);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.ended_within(20000ms));
  EXPECT_EQ(run.exit_status(), 0U);
  // 182 ticks of the PC timer are 9.996 s, after a start of Wine's own.
  EXPECT_GT(run.seconds(), 9.9);
  EXPECT_LT(run.seconds(), 14.0);
  expect_rows(read_screen(), screen_page(), 1, rows);
}

TEST_F(ConsoleTest, CtrlCBreaksTheRunWithBreakAndThePrompt) {
  TarvinRun run(L"hello1.bbs", folder_);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(wait_for_screen_page_hold());
  // Every process of the console gets it; this one ignores it.
  ASSERT_NE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0), 0);
  // "*Break*" at the cursor, which the page left at row 20, column 1; the
  // prompt on the next row; then the program waits for a key.
  ASSERT_TRUE(
      wait_until([] { return read_screen().row_text(21).starts_with("Press any key to return to system"); }, 5000ms))
      << read_screen().row_text(20) << "\n"
      << read_screen().row_text(21);
  const ShownScreen shown = read_screen();
  EXPECT_EQ(shown.row_text(20), "*Break*" + std::string(columns - 7, ' '));
  expect_rows(shown, screen_page(), 1, 19);
  EXPECT_FALSE(run.ended_within(500ms)) << "the prompt did not wait for a key";
  type_key('X', L'x');
  ASSERT_TRUE(run.ended_within(3000ms));
  EXPECT_EQ(run.exit_status(), 0U);
  // The key that answered the prompt was read, not left for the next program.
  EXPECT_EQ(typed_ahead(), L"");
  EXPECT_EQ(file(L"HELLO1.BBS"), expected::display_file_bytes(expected::new_year_1996));
  expect_console_given_back();
}

TEST_F(ConsoleTest, CtrlSHoldsTheRunPastItsTimeUntilTheNextKeyWhichIsSwallowed) {
  TarvinRun run(L"hello1.bbs", folder_);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(wait_for_screen_page_hold());
  const INPUT_RECORD ctrl_s[2] = {key_event(true, 'S', 0x13), key_event(false, 'S', 0x13)};
  DWORD written = 0;
  ASSERT_NE(WriteConsoleInputW(console_input(), ctrl_s, 2, &written), 0);
  // Held beyond the ten seconds of the hold.
  EXPECT_FALSE(run.ended_within(11000ms)) << "the pause did not hold the run";
  EXPECT_EQ(typed_ahead(), L"");
  type_key('K', L'k');
  ASSERT_TRUE(run.ended_within(3000ms));
  EXPECT_EQ(run.exit_status(), 0U);
  // Nothing was queued when the pause began, so the key that ended it is
  // taken, and Ctrl+S never reached the type-ahead.
  EXPECT_EQ(typed_ahead(), L"");
}

TEST_F(ConsoleTest, NoNameShowsTheErrorPage) {
  TarvinRun run(L"", folder_);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(wait_until([] { return read_screen().row_text(2).starts_with("ERROR ERROR"); }, 8000ms));
  std::this_thread::sleep_for(400ms);
  expect_rows(read_screen(), error_page(), 1, rows);
  type_key(VK_RETURN, L'\r');
  ASSERT_TRUE(run.ended_within(3000ms));
  EXPECT_EQ(run.exit_status(), 1U);
  EXPECT_EQ(typed_ahead(), L"\r");
}

// The options come from the command line's leading words, as on Linux:
// without the hold the run ends as soon as the error page is shown, with
// status 1 and the reason on standard error, which is this console.
TEST_F(ConsoleTest, NoHoldEndsAtTheErrorPageWithTheReason) {
  TarvinRun run(L"--no-hold", folder_);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.ended_within(3000ms));
  EXPECT_EQ(run.exit_status(), 1U);
  const auto shown = read_screen();
  expect_rows(shown, error_page(), 1, 16);
  EXPECT_EQ(shown.row_text(17).substr(0, 33), "tarvin: no output file name given");
}

TEST_F(ConsoleTest, RedirectedOutputGetsTheRawPageWhileTheKeyboardStaysTheConsoles) {
  const HANDLE page = CreateFileW((folder_ + L"\\PAGE.TXT").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(page, INVALID_HANDLE_VALUE);
  {
    TarvinRun run(L"hello1.bbs", folder_, page);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(wait_until([&] { return file(L"HELLO1.BBS") == expected::display_file_bytes(expected::new_year_1996); },
                           8000ms));
    std::this_thread::sleep_for(400ms);
    type_key('Q', L'q');
    ASSERT_TRUE(run.ended_within(3000ms));
    EXPECT_EQ(run.exit_status(), 0U);
  }
  CloseHandle(page);
  EXPECT_EQ(file(L"PAGE.TXT"), expected::screen_page_bytes(expected::new_year_1996));
  // Nothing was drawn: the screen still shows what it showed before.
  EXPECT_EQ(read_screen().row_text(2), std::string(columns, '.'));
  EXPECT_EQ(typed_ahead(), L"q");
}

// Windows ends a crashed program with no dialog once it has asked for none
// (SEM_NOGPFAULTERRORBOX); Wine starts its own debugger anyway, which writes
// a few lines to standard error and lets the program end.
TEST_F(ConsoleTest, ACrashGivesTheConsoleBackAndShowsNoDialog) {
  CONSOLE_CURSOR_INFO found{.dwSize = 60, .bVisible = TRUE};
  ASSERT_NE(SetConsoleCursorInfo(console_output(), &found), 0);
  TarvinRun run(L"", folder_, nullptr, program_folder() + L"\\crashing_run.exe");
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.ended_within(10000ms)) << "the crash waits on something";
  EXPECT_EQ(run.exit_status(), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleCursorInfo(console_output(), &cursor);
  EXPECT_TRUE(cursor.bVisible);
  EXPECT_EQ(cursor.dwSize, 60U);
  DWORD mode = 0;
  GetConsoleMode(console_input(), &mode);
  EXPECT_EQ(mode, input_mode_);
}

// The keyboard adapter on this console's real input buffer.
TEST_F(ConsoleTest, TheKeyboardPeeksAtTheRealBufferAndTakesOutOnlyCtrlSAndCtrlP) {
  runtime::windows::ConsoleKeyboard keyboard;
  ASSERT_TRUE(keyboard.is_console());
  keyboard.start();
  EXPECT_EQ(keyboard.queued(), 0U);
  type_key('A', L'a');
  EXPECT_EQ(keyboard.queued(), 1U);
  const INPUT_RECORD ctrl_s[2] = {key_event(true, 'S', 0x13), key_event(false, 'S', 0x13)};
  DWORD written = 0;
  ASSERT_NE(WriteConsoleInputW(console_input(), ctrl_s, 2, &written), 0);
  type_key('B', L'b');
  EXPECT_EQ(keyboard.queued(), 2U);
  const runtime::Requests requests = keyboard.take_requests();
  EXPECT_TRUE(requests.pause);
  EXPECT_FALSE(requests.break_request);
  EXPECT_EQ(typed_ahead(), L"ab");
  // Ctrl+C from the console: the break, and a sleeping wait ends at once.
  std::thread later([] {
    std::this_thread::sleep_for(200ms);
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  });
  const auto start = std::chrono::steady_clock::now();
  while (!keyboard.requests_pending() && std::chrono::steady_clock::now() - start < 5s) {
    keyboard.sleep_until_key(2, 5'000'000'000);
  }
  later.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_TRUE(keyboard.take_requests().break_request);
  // Ctrl+Break: Windows sends CTRL_BREAK_EVENT to every process of the
  // console as it does Ctrl+C. Wine's console can't be made to: it can't be
  // typed from a terminal, and Wine's GenerateConsoleCtrlEvent refuses it;
  // there the handler's answer to it is tested on the injected console
  // (keyboard_test.cpp).
  if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0) != 0) {
    EXPECT_TRUE(wait_until([&] { return keyboard.requests_pending(); }, 2000ms));
    EXPECT_TRUE(keyboard.take_requests().break_request);
  } else {
    EXPECT_TRUE(on_wine()) << "Windows refused to send Ctrl+Break";
  }
  keyboard.restore();
  DWORD mode = 0;
  GetConsoleMode(console_input(), &mode);
  EXPECT_EQ(mode, input_mode_);
}

}  // namespace

// The screen device on this console: the model's cells from the window's
// top-left corner, the cursor hidden while the screen is taken and given
// back in its shape where the model has it.
TEST_F(ConsoleTest, TheScreenDeviceWritesTheModelAndGivesTheCursorBack) {
  CONSOLE_CURSOR_INFO found{.dwSize = 40, .bVisible = TRUE};
  ASSERT_NE(SetConsoleCursorInfo(console_output(), &found), 0);
  runtime::Screen model;
  model.clear(0x07);
  model.place(3, 5);
  model.put(0xC9, 0x1E);  // a double top-left corner, yellow on blue
  model.put('A', 0x8C);   // light red with the blink bit
  {
    // This program's own standard output is its report; the device is given
    // the console's screen instead.
    runtime::windows::WinApi api;
    api.get_std_handle = [](DWORD) { return console_output(); };
    runtime::windows::ConsoleScreen screen(api);
    screen.show(model);
    CONSOLE_CURSOR_INFO cursor{};
    GetConsoleCursorInfo(console_output(), &cursor);
    EXPECT_FALSE(cursor.bVisible);
    EXPECT_EQ(cursor.dwSize, 40U);
    const ShownScreen shown = read_screen();
    EXPECT_EQ(shown.glyph(3, 5), "╔");
    EXPECT_EQ(shown.attribute(3, 5), 0x1E);
    EXPECT_EQ(shown.glyph(3, 6), "A");
    EXPECT_EQ(shown.attribute(3, 6), 0x0C);  // no blink on a console cell
    EXPECT_EQ(shown.row_text(1), std::string(columns, ' '));
    EXPECT_EQ(shown.attribute(1, 1), 0x07);
    screen.release(model);
  }
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleCursorInfo(console_output(), &cursor);
  EXPECT_TRUE(cursor.bVisible);
  EXPECT_EQ(cursor.dwSize, 40U);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(console_output(), &info);
  EXPECT_EQ(info.dwCursorPosition.X, info.srWindow.Left + 6);
  EXPECT_EQ(info.dwCursorPosition.Y, info.srWindow.Top + 2);
}
