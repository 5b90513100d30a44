// Standard output on Windows: code page 437 text as its Unicode characters
// on a console, whatever the console's code page; the raw bytes, CR LF and
// all, on a file.
#include "runtime/windows/output.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "runtime/windows/file_system.h"

namespace {

using runtime::windows::ConsoleOutput;
using runtime::windows::cp437_to_wide;
using runtime::windows::WinApi;

TEST(Cp437ToWide, GlyphsAsTheirCharactersAndTheLineEndsAsControls) {
  EXPECT_EQ(cp437_to_wide("*Break*"), L"*Break*");
  EXPECT_EQ(cp437_to_wide("\r\nPress"), L"\r\nPress");
  EXPECT_EQ(cp437_to_wide("\xC4\xB3\xDA\xBF\xBA\xD6"), L"\u2500\u2502\u250C\u2510\u2551\u2553");
  EXPECT_EQ(cp437_to_wide("\x82\xE1\xF9\xFA"), L"\u00E9\u00DF\u2219\u00B7");
  EXPECT_EQ(cp437_to_wide("\x01\x7F"), L"\u263A\u2302");
  EXPECT_EQ(cp437_to_wide(""), L"");
}

HANDLE given_handle = INVALID_HANDLE_VALUE;
std::wstring console_text;
int console_writes = 0;

BOOL WINAPI is_console(HANDLE, LPDWORD mode) {
  *mode = ENABLE_PROCESSED_OUTPUT;
  return TRUE;
}
BOOL WINAPI not_console(HANDLE, LPDWORD) { return FALSE; }
BOOL WINAPI capture_console(HANDLE, const VOID* text, DWORD length, LPDWORD written, LPVOID) {
  ++console_writes;
  console_text.append(static_cast<const wchar_t*>(text), length);
  *written = length;
  return TRUE;
}

TEST(ConsoleOutput, OnAConsoleTheTextIsWrittenAsCharacters) {
  WinApi api;
  api.get_std_handle = [](DWORD) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x3333)); };
  api.get_console_mode = &is_console;
  api.write_console = &capture_console;
  console_text.clear();
  console_writes = 0;
  ConsoleOutput output(api);
  EXPECT_TRUE(output.is_console());
  output.write("\r\nDay\xC4\r\n");
  output.write("");
  EXPECT_EQ(console_text, L"\r\nDay\u2500\r\n");
  EXPECT_EQ(console_writes, 1);
}

TEST(ConsoleOutput, RedirectedToAFileTheBytesGoOutAsTheyAre) {
  wchar_t temp[MAX_PATH + 1]{};
  GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring path = std::wstring(temp) + L"tarvin_output_" + std::to_wstring(GetCurrentProcessId());
  given_handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(given_handle, INVALID_HANDLE_VALUE);
  {
    WinApi api;
    api.get_std_handle = [](DWORD) { return given_handle; };
    api.get_console_mode = &not_console;
    ConsoleOutput output(api);
    EXPECT_FALSE(output.is_console());
    output.write("@PAUSE@\r\n\xC4\xBA");
    // A NUL byte too: nothing is made of the bytes.
    output.write(std::string_view("\x00\r\n", 3));
  }
  CloseHandle(given_handle);
  std::ifstream in(runtime::windows::wide_to_utf8(path), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();
  EXPECT_EQ(bytes, std::string("@PAUSE@\r\n\xC4\xBA") + std::string("\x00\r\n", 3));
  DeleteFileW(path.c_str());
}

}  // namespace
