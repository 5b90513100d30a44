// The printer behind the echo: PRN, false (error 57 above the seam) when it
// can't be opened or written, tried afresh after a failure.
#include "runtime/windows/printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/windows/file_system.h"

namespace {

using runtime::windows::PrnPrinter;
using runtime::windows::WinApi;

int opens = 0;
int failing_writes = 0;

HANDLE WINAPI counting_create_file(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                   DWORD disposition, DWORD flags, HANDLE template_file) {
  ++opens;
  return CreateFileW(name, access, share, security, disposition, flags, template_file);
}

BOOL WINAPI refusing_write(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
  ++failing_writes;
  *written = 0;
  SetLastError(ERROR_NOT_READY);
  return FALSE;
}

std::wstring temp_file(const wchar_t* name) {
  wchar_t directory[MAX_PATH + 1]{};
  GetTempPathW(MAX_PATH + 1, directory);
  return std::wstring(directory) + name;
}

std::string contents(const std::wstring& path) {
  std::ifstream in(runtime::windows::wide_to_utf8(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PrnPrinter, ADeviceThatCantBeOpenedIsAFailureEveryTime) {
  PrnPrinter printer(WinApi{}, L"\\\\.\\TARVIN_NO_SUCH_PRINTER");
  EXPECT_FALSE(printer.write("A"));
  EXPECT_FALSE(printer.write("B"));
}

TEST(PrnPrinter, WritesEveryByteToTheDeviceAndKeepsItOpen) {
  const std::wstring path = temp_file(L"tarvin_printer_test.prn");
  const HANDLE made = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  WinApi api;
  api.create_file = &counting_create_file;
  opens = 0;
  {
    PrnPrinter printer(api, path);
    EXPECT_EQ(opens, 0);  // nothing is opened before the first echo
    EXPECT_TRUE(printer.write("DAY\r\n"));
    EXPECT_TRUE(printer.write(std::string("\xc4\xba", 2)));
    EXPECT_EQ(opens, 1);
  }
  EXPECT_EQ(contents(path), "DAY\r\n\xc4\xba");
  DeleteFileW(path.c_str());
}

TEST(PrnPrinter, AFailedWriteClosesTheDeviceSoTheNextWriteOpensItAgain) {
  const std::wstring path = temp_file(L"tarvin_printer_fail.prn");
  const HANDLE made = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  WinApi api;
  api.create_file = &counting_create_file;
  api.write_file = &refusing_write;
  opens = 0;
  failing_writes = 0;
  {
    PrnPrinter printer(api, path);
    EXPECT_FALSE(printer.write("X"));
    EXPECT_FALSE(printer.write("Y"));
  }
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(failing_writes, 2);
  DeleteFileW(path.c_str());
}

}  // namespace
