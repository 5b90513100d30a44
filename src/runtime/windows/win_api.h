// The Win32 calls that the Windows adapters make, gathered in one struct of
// function pointers. A default-made `WinApi` is the system itself; a test
// copies it and replaces one call to put in a failure that Wine can't make
// (a printer that refuses a write, a full disk, a link owned by someone
// else). The adapters call nothing of the system except through it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

namespace runtime::windows {

struct WinApi {
  // Handles and files.
  decltype(&::GetStdHandle) get_std_handle = &::GetStdHandle;
  decltype(&::CreateFileW) create_file = &::CreateFileW;
  decltype(&::WriteFile) write_file = &::WriteFile;
  decltype(&::CloseHandle) close_handle = &::CloseHandle;
  decltype(&::GetFileType) get_file_type = &::GetFileType;
  decltype(&::GetFileInformationByHandle) get_file_information_by_handle = &::GetFileInformationByHandle;
  decltype(&::SetEndOfFile) set_end_of_file = &::SetEndOfFile;
  decltype(&::SetFilePointerEx) set_file_pointer_ex = &::SetFilePointerEx;
  decltype(&::GetCurrentDirectoryW) get_current_directory = &::GetCurrentDirectoryW;
  decltype(&::GetFullPathNameW) get_full_path_name = &::GetFullPathNameW;
  decltype(&::GetLastError) get_last_error = &::GetLastError;
  decltype(&::Sleep) sleep = &::Sleep;
  decltype(&::GetLogicalDrives) get_logical_drives = &::GetLogicalDrives;
  decltype(&::LockFileEx) lock_file_ex = &::LockFileEx;
  // The owner of a file or directory, for the rule on links.
  decltype(&::GetSecurityInfo) get_security_info = &::GetSecurityInfo;

  // The console.
  decltype(&::GetConsoleMode) get_console_mode = &::GetConsoleMode;
  decltype(&::SetConsoleMode) set_console_mode = &::SetConsoleMode;
  decltype(&::GetNumberOfConsoleInputEvents) get_number_of_console_input_events = &::GetNumberOfConsoleInputEvents;
  decltype(&::PeekConsoleInputW) peek_console_input = &::PeekConsoleInputW;
  decltype(&::ReadConsoleInputW) read_console_input = &::ReadConsoleInputW;
  decltype(&::WriteConsoleInputW) write_console_input = &::WriteConsoleInputW;
  decltype(&::FlushConsoleInputBuffer) flush_console_input_buffer = &::FlushConsoleInputBuffer;
  decltype(&::SetConsoleCtrlHandler) set_console_ctrl_handler = &::SetConsoleCtrlHandler;
  decltype(&::WriteConsoleW) write_console = &::WriteConsoleW;
  decltype(&::GetConsoleScreenBufferInfo) get_console_screen_buffer_info = &::GetConsoleScreenBufferInfo;
  decltype(&::WriteConsoleOutputW) write_console_output = &::WriteConsoleOutputW;
  decltype(&::GetConsoleCursorInfo) get_console_cursor_info = &::GetConsoleCursorInfo;
  decltype(&::SetConsoleCursorInfo) set_console_cursor_info = &::SetConsoleCursorInfo;
  decltype(&::SetConsoleCursorPosition) set_console_cursor_position = &::SetConsoleCursorPosition;
  decltype(&::SetConsoleTextAttribute) set_console_text_attribute = &::SetConsoleTextAttribute;
  decltype(&::FillConsoleOutputCharacterW) fill_console_output_character = &::FillConsoleOutputCharacterW;
  decltype(&::FillConsoleOutputAttribute) fill_console_output_attribute = &::FillConsoleOutputAttribute;

  // Waiting.
  decltype(&::WaitForMultipleObjects) wait_for_multiple_objects = &::WaitForMultipleObjects;

  // The clocks.
  decltype(&::GetLocalTime) get_local_time = &::GetLocalTime;
  decltype(&::QueryPerformanceCounter) query_performance_counter = &::QueryPerformanceCounter;
  decltype(&::QueryPerformanceFrequency) query_performance_frequency = &::QueryPerformanceFrequency;
};

}  // namespace runtime::windows
