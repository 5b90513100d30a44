// The Windows file system against Wine's real one, in a folder of its own:
// the open that never cuts, the cut with SetEndOfFile, the read-only
// attribute, a file that another program holds, devices; a full disk and a
// short write on an injected WriteFile. The Win32 error tables by hand.
#include "runtime/windows/file_system.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "runtime/windows/output.h"

namespace {

using runtime::Refusal;
using runtime::windows::refusal_at_create;
using runtime::windows::refusal_at_open;
using runtime::windows::refusal_at_write;
using runtime::windows::wide_to_utf8;
using runtime::windows::WinApi;
using runtime::windows::WindowsFileSystem;

TEST(WindowsRefusals, AtTheOpen) {
  struct Case {
    DWORD error;
    Refusal refusal;
  };
  const Case cases[] = {
      {ERROR_SUCCESS, Refusal::None},
      {ERROR_FILE_NOT_FOUND, Refusal::FileNotFound},
      {ERROR_PATH_NOT_FOUND, Refusal::PathNotFound},
      {ERROR_BAD_PATHNAME, Refusal::PathNotFound},
      {ERROR_DIRECTORY, Refusal::PathNotFound},
      {ERROR_ACCESS_DENIED, Refusal::AccessDenied},
      {ERROR_SHARING_VIOLATION, Refusal::Locked},
      {ERROR_LOCK_VIOLATION, Refusal::Locked},
      {ERROR_WRITE_PROTECT, Refusal::Locked},
      {ERROR_TOO_MANY_OPEN_FILES, Refusal::NoRoom},
      {ERROR_INVALID_DRIVE, Refusal::NoDevice},
      {ERROR_BAD_UNIT, Refusal::NoDevice},
      {ERROR_BAD_NETPATH, Refusal::NoDevice},
      {ERROR_NOT_READY, Refusal::NotReady},
      {ERROR_UNRECOGNIZED_MEDIA, Refusal::UnknownMedia},
      {ERROR_WRITE_FAULT, Refusal::WriteFault},
      {ERROR_CRC, Refusal::DeviceIo},
      {ERROR_GEN_FAILURE, Refusal::DeviceIo},
      {ERROR_IO_DEVICE, Refusal::DeviceIo},
      {ERROR_NOT_ENOUGH_MEMORY, Refusal::NoRoom},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal_at_open(c.error), c.refusal) << c.error;
  }
}

TEST(WindowsRefusals, AtTheCreate) {
  struct Case {
    DWORD error;
    Refusal refusal;
  };
  const Case cases[] = {
      {ERROR_FILE_EXISTS, Refusal::None},
      {ERROR_ALREADY_EXISTS, Refusal::None},
      {ERROR_FILE_NOT_FOUND, Refusal::PathNotFound},
      {ERROR_PATH_NOT_FOUND, Refusal::PathNotFound},
      {ERROR_DISK_FULL, Refusal::NoRoom},
      {ERROR_HANDLE_DISK_FULL, Refusal::NoRoom},
      {ERROR_ACCESS_DENIED, Refusal::AccessDenied},
      {ERROR_WRITE_PROTECT, Refusal::Locked},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal_at_create(c.error), c.refusal) << c.error;
  }
}

TEST(WindowsRefusals, AtAWrite) {
  struct Case {
    DWORD error;
    Refusal refusal;
  };
  const Case cases[] = {
      {ERROR_SUCCESS, Refusal::None},
      {ERROR_DISK_FULL, Refusal::DiskFull},
      {ERROR_HANDLE_DISK_FULL, Refusal::DiskFull},
      {ERROR_FILE_TOO_LARGE, Refusal::DiskFull},
      {ERROR_LOCK_VIOLATION, Refusal::Locked},
      {ERROR_SHARING_VIOLATION, Refusal::Locked},
      {ERROR_WRITE_PROTECT, Refusal::Locked},
      {ERROR_WRITE_FAULT, Refusal::WriteFault},
      {ERROR_NOT_READY, Refusal::NotReady},
      {ERROR_CRC, Refusal::DeviceIo},
      {ERROR_ACCESS_DENIED, Refusal::AccessDenied},
      {ERROR_INVALID_HANDLE, Refusal::AccessDenied},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal_at_write(c.error), c.refusal) << c.error;
  }
}

// A fresh folder under the temporary folder, made the current directory for
// the test, and removed with what is in it afterwards.
class WindowsFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1]{};
    GetTempPathW(MAX_PATH + 1, temp);
    folder_ = std::wstring(temp) + L"tarvin_fs_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder_.c_str(), nullptr);
    wchar_t previous[MAX_PATH + 1]{};
    GetCurrentDirectoryW(MAX_PATH + 1, previous);
    previous_ = previous;
    ASSERT_NE(SetCurrentDirectoryW(folder_.c_str()), 0);
    const std::optional<std::string> directory = file_system_.current_directory();
    ASSERT_TRUE(directory.has_value());
    directory_ = *directory;
  }
  void TearDown() override {
    SetCurrentDirectoryW(previous_.c_str());
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder_ + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring path = folder_ + L"\\" + found.cFileName;
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          RemoveDirectoryW(path.c_str());
        } else {
          DeleteFileW(path.c_str());
        }
      } while (FindNextFileW(search, &found) != 0);
      FindClose(search);
    }
    RemoveDirectoryW(folder_.c_str());
  }

  // The host path of a name in the folder, as the file system takes it.
  [[nodiscard]] std::string host(const std::string& name) const { return directory_ + "/" + name; }
  [[nodiscard]] std::wstring native(const wchar_t* name) const { return folder_ + L"\\" + name; }

  void put(const wchar_t* name, const std::string& bytes) const {
    std::ofstream out(wide_to_utf8(native(name)), std::ios::binary);
    out << bytes;
  }
  [[nodiscard]] std::string contents(const wchar_t* name) const {
    std::ifstream in(wide_to_utf8(native(name)), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  WindowsFileSystem file_system_;
  std::wstring folder_;
  std::wstring previous_;
  std::string directory_;
};

TEST_F(WindowsFileSystemTest, TheCurrentDirectoryIsTheFolderWithoutItsDrive) {
  std::string expected = wide_to_utf8(folder_.substr(2));
  for (char& c : expected) {
    c = c == '\\' ? '/' : c;
  }
  EXPECT_EQ(directory_, expected);
}

TEST_F(WindowsFileSystemTest, AMissingFileIsCreatedAndAnExistingOneIsNotCutAtTheOpen) {
  EXPECT_EQ(file_system_.open_write(host("HELLO1.BBS")).refusal, Refusal::FileNotFound);
  EXPECT_EQ(file_system_.create(host("HELLO1.BBS")), Refusal::None);
  // A file that is there already is a lost race, not a refusal.
  EXPECT_EQ(file_system_.create(host("HELLO1.BBS")), Refusal::None);
  EXPECT_EQ(contents(L"HELLO1.BBS"), "");

  put(L"OLD.BBS", "OLD CONTENTS, LONGER THAN THE NEW");
  const auto opened = file_system_.open_write(host("OLD.BBS"));
  ASSERT_EQ(opened.refusal, Refusal::None);
  EXPECT_EQ(contents(L"OLD.BBS"), "OLD CONTENTS, LONGER THAN THE NEW");
  EXPECT_EQ(file_system_.cut(opened.handle), Refusal::None);
  const auto written = file_system_.write(opened.handle, "NEW\r\n");
  EXPECT_EQ(written.refusal, Refusal::None);
  EXPECT_EQ(written.count, 5U);
  EXPECT_EQ(file_system_.seek_end(opened.handle), Refusal::None);
  EXPECT_EQ(file_system_.close(opened.handle), Refusal::None);
  EXPECT_EQ(contents(L"OLD.BBS"), "NEW\r\n");
}

TEST_F(WindowsFileSystemTest, NamesAreFoundWithoutRegardToCase) {
  put(L"hello1.bbs", "x");
  const auto opened = file_system_.open_write(host("HELLO1.BBS"));
  ASSERT_EQ(opened.refusal, Refusal::None);
  EXPECT_EQ(file_system_.cut(opened.handle), Refusal::None);
  EXPECT_EQ(file_system_.close(opened.handle), Refusal::None);
  EXPECT_EQ(contents(L"hello1.bbs"), "");
}

TEST_F(WindowsFileSystemTest, AReadOnlyFileOrADirectoryIsRefusedAndLeftAsItWas) {
  put(L"LOCKED.BBS", "KEEP");
  ASSERT_NE(SetFileAttributesW(native(L"LOCKED.BBS").c_str(), FILE_ATTRIBUTE_READONLY), 0);
  EXPECT_EQ(file_system_.open_write(host("LOCKED.BBS")).refusal, Refusal::AccessDenied);
  EXPECT_EQ(contents(L"LOCKED.BBS"), "KEEP");

  ASSERT_NE(CreateDirectoryW(native(L"SUBDIR").c_str(), nullptr), 0);
  EXPECT_EQ(file_system_.open_write(host("SUBDIR")).refusal, Refusal::AccessDenied);
}

TEST_F(WindowsFileSystemTest, ADirectoryThatIsNotThereIsPathNotFound) {
  EXPECT_EQ(file_system_.create(host("NODIR/X.BBS")), Refusal::PathNotFound);
  EXPECT_EQ(file_system_.open_write(host("NODIR/X.BBS")).refusal, Refusal::PathNotFound);
}

DWORD slept_ms = 0;
void WINAPI counting_sleep(DWORD ms) { slept_ms += ms; }

TEST_F(WindowsFileSystemTest, AFileAnotherProgramHoldsIsWaitedForASecondThenLocked) {
  put(L"BUSY.BBS", "THEIRS");
  const HANDLE theirs = CreateFileW(native(L"BUSY.BBS").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(theirs, INVALID_HANDLE_VALUE);
  WinApi api;
  api.sleep = &counting_sleep;
  WindowsFileSystem file_system(api);
  (void)file_system.current_directory();
  slept_ms = 0;
  EXPECT_EQ(file_system.open_write(host("BUSY.BBS")).refusal, Refusal::Locked);
  EXPECT_EQ(slept_ms, runtime::windows::sharing_wait_ms);
  CloseHandle(theirs);
  EXPECT_EQ(contents(L"BUSY.BBS"), "THEIRS");
  // Once it is let go, the open takes it at once.
  slept_ms = 0;
  const auto opened = file_system.open_write(host("BUSY.BBS"));
  EXPECT_EQ(opened.refusal, Refusal::None);
  EXPECT_EQ(slept_ms, 0U);
  EXPECT_EQ(file_system.close(opened.handle), Refusal::None);
}

TEST_F(WindowsFileSystemTest, TheNulDeviceTakesEverythingAndHasNothingToCut) {
  const auto opened = file_system_.open_write(host("NUL"));
  ASSERT_EQ(opened.refusal, Refusal::None);
  EXPECT_EQ(file_system_.cut(opened.handle), Refusal::None);
  EXPECT_EQ(file_system_.write(opened.handle, "PAGE").count, 4U);
  EXPECT_EQ(file_system_.seek_end(opened.handle), Refusal::None);
  EXPECT_EQ(file_system_.close(opened.handle), Refusal::None);
}

BOOL WINAPI disk_full_write(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
  *written = 0;
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}
BOOL WINAPI short_write(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  return WriteFile(file, data, size / 2, written, overlapped);
}

TEST_F(WindowsFileSystemTest, AFullDiskAndAShortWriteAreToldAsTheyHappen) {
  put(L"FULL.BBS", "");
  {
    WinApi api;
    api.write_file = &disk_full_write;
    WindowsFileSystem file_system(api);
    (void)file_system.current_directory();
    const auto opened = file_system.open_write(host("FULL.BBS"));
    ASSERT_EQ(opened.refusal, Refusal::None);
    const auto written = file_system.write(opened.handle, "0123456789");
    EXPECT_EQ(written.refusal, Refusal::DiskFull);
    EXPECT_EQ(written.count, 0U);
    EXPECT_EQ(file_system.close(opened.handle), Refusal::None);
  }
  {
    WinApi api;
    api.write_file = &short_write;
    WindowsFileSystem file_system(api);
    (void)file_system.current_directory();
    const auto opened = file_system.open_write(host("FULL.BBS"));
    ASSERT_EQ(opened.refusal, Refusal::None);
    const auto written = file_system.write(opened.handle, "0123456789");
    EXPECT_EQ(written.refusal, Refusal::None);
    EXPECT_EQ(written.count, 5U);
    EXPECT_EQ(file_system.close(opened.handle), Refusal::None);
  }
  EXPECT_EQ(contents(L"FULL.BBS"), "01234");
}

}  // namespace
