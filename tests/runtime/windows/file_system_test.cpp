// The Windows file system against Wine's real one, in a folder of its own:
// drive letters and the current directory of another drive, the open that
// never cuts, the create whose handle is the open file, the cut with
// SetEndOfFile, the read-only attribute, a file that another program holds
// or locks, the DOS devices. Wine makes no links and gives every file one
// owner, so the rule on reparse points runs on an injected API, as do a
// full disk and a short write. The Win32 error tables by hand.
#include "runtime/windows/file_system.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "runtime/dos_path.h"

#include "runtime/windows/output.h"

namespace {

using runtime::Refusal;
using runtime::windows::device_path;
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

TEST(DevicePath, TheDosDevicesWithAnyExtension) {
  struct Case {
    std::string typed;
    std::optional<std::wstring> device;
  };
  const Case cases[] = {
      {"NUL", L"\\\\.\\NUL"},       {"NUL.BBS", L"\\\\.\\NUL"},   {"PRN", L"\\\\.\\PRN"},
      {"AUX.TXT", L"\\\\.\\AUX"},   {"CON", L"CONOUT$"},          {"COM1", L"\\\\.\\COM1"},
      {"COM9.X", L"\\\\.\\COM9"},   {"LPT3", L"\\\\.\\LPT3"},     {"COM0", std::nullopt},
      {"LPT", std::nullopt},        {"COM10", std::nullopt},      {"NULL", std::nullopt},
      {"CONFIG.SYS", std::nullopt}, {"HELLO1.BBS", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(device_path(c.typed), c.device) << c.typed;
  }
}

// Builds a typed name with the file system's own drives, as the output file
// does, and opens it.
struct Built {
  runtime::ErrorCode error = 0;
  runtime::FileSystem::Opened opened;
};
Built open_name(runtime::FileSystem& file_system, const std::string& name) {
  const runtime::PathOutcome built = runtime::build_full_path(
      name, runtime::Drives{.current = file_system.current_drive(),
                            .exists = [&](char d) { return file_system.drive_exists(d); },
                            .directory = [&](char d) { return file_system.drive_directory(d); }});
  if (built.error != 0) {
    return {.error = built.error, .opened = {}};
  }
  return {.error = 0, .opened = file_system.open(built.path)};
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
  }
  void TearDown() override {
    SetCurrentDirectoryW(previous_.c_str());
    remove_tree(folder_);
  }

  static void remove_tree(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") {
          continue;
        }
        const std::wstring path = folder + L"\\" + name;
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          remove_tree(path);
        } else {
          DeleteFileW(path.c_str());
        }
      } while (FindNextFileW(search, &found) != 0);
      FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
  }

  [[nodiscard]] std::wstring native(const wchar_t* name) const { return folder_ + L"\\" + name; }

  void put(const wchar_t* name, const std::string& bytes) const {
    std::ofstream out(wide_to_utf8(native(name)), std::ios::binary);
    out << bytes;
  }
  [[nodiscard]] std::string contents(const wchar_t* name) const {
    std::ifstream in(wide_to_utf8(native(name)), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  [[nodiscard]] bool exists(const wchar_t* name) const {
    return GetFileAttributesW(native(name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  WindowsFileSystem file_system_;
  std::wstring folder_;
  std::wstring previous_;
};

TEST_F(WindowsFileSystemTest, TheDrivesAreTheRealDrives) {
  const char current = file_system_.current_drive();
  EXPECT_EQ(current, static_cast<char>(folder_[0] & ~0x20));
  EXPECT_TRUE(file_system_.drive_exists(current));
  const DWORD drives = GetLogicalDrives();
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    EXPECT_EQ(file_system_.drive_exists(drive), (drives & (DWORD{1} << (drive - 'A'))) != 0) << drive;
  }
  EXPECT_FALSE(file_system_.drive_exists('1'));
  EXPECT_FALSE(file_system_.drive_exists('\0'));
  std::string expected = wide_to_utf8(folder_.substr(2));
  for (char& c : expected) {
    c = c == '\\' ? '/' : c;
  }
  EXPECT_EQ(file_system_.current_directory(), expected);
  EXPECT_EQ(file_system_.drive_directory(current), expected);
}

TEST_F(WindowsFileSystemTest, ANameOnAnotherDriveGoesToThatDrivesCurrentDirectory) {
  // Wine has C: and Z: (the host's "/"); the test folder is on C:. Each
  // drive's current directory is kept in the "=Z:" variable, as cmd.exe
  // keeps it.
  ASSERT_EQ(folder_.substr(0, 2), L"C:");
  ASSERT_TRUE(file_system_.drive_exists('Z'));
  const std::wstring other = L"Z:\\tmp\\tarvin_fs_z" + std::to_wstring(GetCurrentProcessId());
  ASSERT_NE(CreateDirectoryW(other.c_str(), nullptr), 0);
  ASSERT_NE(SetEnvironmentVariableW(L"=Z:", other.c_str()), 0);
  const std::string other_components = "/tmp/tarvin_fs_z" + std::to_string(GetCurrentProcessId());
  EXPECT_EQ(file_system_.drive_directory('Z'), other_components);
  // The current drive stays C:, and its directory the folder.
  EXPECT_EQ(file_system_.current_drive(), 'C');

  const Built built = open_name(file_system_, "z:hello1.bbs");
  ASSERT_EQ(built.error, 0);
  ASSERT_EQ(built.opened.refusal, Refusal::None);
  EXPECT_EQ(file_system_.write(built.opened.handle, "Z").count, 1U);
  EXPECT_EQ(file_system_.close(built.opened.handle), Refusal::None);
  std::ifstream in(wide_to_utf8(other + L"\\HELLO1.BBS"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "Z");
  in.close();
  EXPECT_FALSE(exists(L"HELLO1.BBS"));
  SetEnvironmentVariableW(L"=Z:", nullptr);
  remove_tree(other);

  // A drive letter that is no drive: "Device unavailable".
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    if (!file_system_.drive_exists(drive)) {
      EXPECT_EQ(open_name(file_system_, std::string(1, drive) + ":\\X.BBS").error, 68) << drive;
      break;
    }
  }
}

TEST_F(WindowsFileSystemTest, AMissingFileIsCreatedAndWrittenThroughTheHandleOfTheCreate) {
  const Built built = open_name(file_system_, "hello1.bbs");
  ASSERT_EQ(built.error, 0);
  ASSERT_EQ(built.opened.refusal, Refusal::None);
  EXPECT_EQ(built.opened.host_path, wide_to_utf8(native(L"HELLO1.BBS")));
  EXPECT_TRUE(exists(L"HELLO1.BBS"));
  // While it is open no other program can write it.
  const HANDLE theirs = CreateFileW(native(L"HELLO1.BBS").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(theirs, INVALID_HANDLE_VALUE);
  EXPECT_EQ(file_system_.lock(built.opened.handle), Refusal::None);
  EXPECT_EQ(file_system_.cut(built.opened.handle), Refusal::None);
  EXPECT_EQ(file_system_.write(built.opened.handle, "PAGE\r\n").count, 6U);
  EXPECT_EQ(file_system_.seek_end(built.opened.handle), Refusal::None);
  EXPECT_EQ(file_system_.close(built.opened.handle), Refusal::None);
  EXPECT_EQ(contents(L"HELLO1.BBS"), "PAGE\r\n");
}

TEST_F(WindowsFileSystemTest, AnExistingFileIsFoundWithoutRegardToCaseAndCutOnlyByTheCut) {
  put(L"old.bbs", "OLD CONTENTS, LONGER THAN THE NEW");
  const Built built = open_name(file_system_, "OLD.BBS");
  ASSERT_EQ(built.opened.refusal, Refusal::None);
  EXPECT_EQ(contents(L"old.bbs"), "OLD CONTENTS, LONGER THAN THE NEW");
  EXPECT_EQ(file_system_.cut(built.opened.handle), Refusal::None);
  EXPECT_EQ(contents(L"old.bbs"), "");
  EXPECT_EQ(file_system_.write(built.opened.handle, "NEW\r\n").count, 5U);
  EXPECT_EQ(file_system_.seek_end(built.opened.handle), Refusal::None);
  EXPECT_EQ(file_system_.close(built.opened.handle), Refusal::None);
  EXPECT_EQ(contents(L"old.bbs"), "NEW\r\n");
}

TEST_F(WindowsFileSystemTest, ReadOnlyFilesDirectoriesAndMissingDirectoriesAreRefused) {
  put(L"LOCKED.BBS", "KEEP");
  ASSERT_NE(SetFileAttributesW(native(L"LOCKED.BBS").c_str(), FILE_ATTRIBUTE_READONLY), 0);
  EXPECT_EQ(open_name(file_system_, "LOCKED.BBS").opened.refusal, Refusal::AccessDenied);
  EXPECT_EQ(contents(L"LOCKED.BBS"), "KEEP");

  ASSERT_NE(CreateDirectoryW(native(L"SUBDIR").c_str(), nullptr), 0);
  EXPECT_EQ(open_name(file_system_, "SUBDIR").opened.refusal, Refusal::AccessDenied);
  EXPECT_EQ(open_name(file_system_, ".").opened.refusal, Refusal::AccessDenied);
  EXPECT_EQ(open_name(file_system_, "NODIR\\X.BBS").opened.refusal, Refusal::PathNotFound);
  EXPECT_EQ(open_name(file_system_, "LOCKED.BBS\\X.BBS").opened.refusal, Refusal::PathNotFound);
  EXPECT_FALSE(exists(L"NODIR"));

  const Built below = open_name(file_system_, "subdir\\..\\subdir\\in.bbs");
  ASSERT_EQ(below.opened.refusal, Refusal::None);
  EXPECT_EQ(file_system_.close(below.opened.handle), Refusal::None);
  EXPECT_TRUE(exists(L"SUBDIR\\IN.BBS"));
}

DWORD slept_ms = 0;
void WINAPI counting_sleep(DWORD ms) { slept_ms += ms; }

TEST_F(WindowsFileSystemTest, AFileAnotherProgramHoldsOrLocksIsWaitedForASecondThenRefused) {
  WinApi api;
  api.sleep = &counting_sleep;
  WindowsFileSystem file_system(api);

  put(L"BUSY.BBS", "THEIRS");
  const HANDLE holder = CreateFileW(native(L"BUSY.BBS").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  slept_ms = 0;
  EXPECT_EQ(open_name(file_system, "BUSY.BBS").opened.refusal, Refusal::Locked);
  EXPECT_EQ(slept_ms, runtime::windows::sharing_wait_ms);
  CloseHandle(holder);
  EXPECT_EQ(contents(L"BUSY.BBS"), "THEIRS");

  // A program that shares the file for writing but locks it.
  const HANDLE locker = CreateFileW(native(L"BUSY.BBS").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locker, INVALID_HANDLE_VALUE);
  OVERLAPPED whole{};
  ASSERT_NE(LockFileEx(locker, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole), 0);
  const Built built = open_name(file_system, "BUSY.BBS");
  ASSERT_EQ(built.opened.refusal, Refusal::None);
  slept_ms = 0;
  EXPECT_EQ(file_system.lock(built.opened.handle), Refusal::Locked);
  EXPECT_EQ(slept_ms, runtime::windows::sharing_wait_ms);
  EXPECT_EQ(file_system.close(built.opened.handle), Refusal::None);
  CloseHandle(locker);

  // Once let go, the open and the lock take it at once.
  slept_ms = 0;
  const Built free = open_name(file_system, "BUSY.BBS");
  ASSERT_EQ(free.opened.refusal, Refusal::None);
  EXPECT_EQ(file_system.lock(free.opened.handle), Refusal::None);
  EXPECT_EQ(slept_ms, 0U);
  EXPECT_EQ(file_system.close(free.opened.handle), Refusal::None);
  EXPECT_EQ(contents(L"BUSY.BBS"), "THEIRS");
}

// Windows 11 no longer takes "NUL.BBS" in a folder for the device, while
// older Windows and Wine do; the adapter names the device itself, so the
// names are devices on all of them, as on DOS.
TEST_F(WindowsFileSystemTest, TheDosDevicesAreDevicesWithNothingToCutOrLock) {
  for (const char* name : {"NUL", "nul.bbs", "SUBDIR\\NUL"}) {
    const Built built = open_name(file_system_, name);
    ASSERT_EQ(built.error, 0) << name;
    ASSERT_EQ(built.opened.refusal, Refusal::None) << name;
    EXPECT_EQ(file_system_.lock(built.opened.handle), Refusal::None) << name;
    EXPECT_EQ(file_system_.cut(built.opened.handle), Refusal::None) << name;
    EXPECT_EQ(file_system_.write(built.opened.handle, "PAGE").count, 4U) << name;
    EXPECT_EQ(file_system_.seek_end(built.opened.handle), Refusal::None) << name;
    EXPECT_EQ(file_system_.close(built.opened.handle), Refusal::None) << name;
  }
  // No file of any of those names was made: the folder is empty.
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(native(L"*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  do {
    const std::wstring name = found.cFileName;
    EXPECT_TRUE(name == L"." || name == L"..") << wide_to_utf8(name);
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
}

// Reparse points on an injected API: the handles of the walk are told
// apart by the path they were opened with; a path that ends in LINK is a
// reparse point, owned by whoever the test names.
std::map<HANDLE, std::wstring> opened_paths;
std::vector<BYTE> owner_sid;

HANDLE WINAPI recording_create_file(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                    DWORD disposition, DWORD flags, HANDLE template_file) {
  const HANDLE handle = CreateFileW(name, access, share, security, disposition, flags, template_file);
  if (handle != INVALID_HANDLE_VALUE) {
    opened_paths[handle] = name;
  }
  return handle;
}
BOOL WINAPI linking_information(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION information) {
  if (GetFileInformationByHandle(handle, information) == 0) {
    return FALSE;
  }
  const std::wstring& path = opened_paths[handle];
  if (path.size() >= 4 && path.substr(path.size() - 4) == L"LINK") {
    information->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  }
  return TRUE;
}
DWORD WINAPI chosen_owner(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID* owner, PSID*, PACL*, PACL*,
                          PSECURITY_DESCRIPTOR* descriptor) {
  *owner = owner_sid.data();
  *descriptor = nullptr;
  return ERROR_SUCCESS;
}

std::vector<BYTE> well_known(WELL_KNOWN_SID_TYPE type) {
  std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  EXPECT_NE(CreateWellKnownSid(type, nullptr, sid.data(), &size), 0);
  sid.resize(size);
  return sid;
}

std::vector<BYTE> running_user_sid() {
  HANDLE token = nullptr;
  EXPECT_NE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token), 0);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  EXPECT_NE(GetTokenInformation(token, TokenUser, buffer.data(), size, &size), 0);
  CloseHandle(token);
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const auto* bytes = static_cast<const BYTE*>(sid);
  return {bytes, bytes + GetLengthSid(sid)};
}

TEST_F(WindowsFileSystemTest, AReparsePointIsFollowedOnlyWhenItsOwnerIsTheUserSystemOrAdministrators) {
  WinApi api;
  api.create_file = &recording_create_file;
  api.get_file_information_by_handle = &linking_information;
  api.get_security_info = &chosen_owner;
  ASSERT_NE(CreateDirectoryW(native(L"DIRLINK").c_str(), nullptr), 0);
  put(L"FILELINK", "TARGET");

  struct Case {
    const char* owner;
    std::vector<BYTE> sid;
    bool followed;
  };
  const Case cases[] = {
      {"the running user", running_user_sid(), true},
      {"SYSTEM", well_known(WinLocalSystemSid), true},
      {"Administrators", well_known(WinBuiltinAdministratorsSid), true},
      {"Everyone", well_known(WinWorldSid), false},
      {"Users", well_known(WinBuiltinUsersSid), false},
      {"a guest", well_known(WinBuiltinGuestsSid), false},
  };
  for (const Case& c : cases) {
    owner_sid = c.sid;
    opened_paths.clear();
    WindowsFileSystem file_system(api);
    const Built in_directory = open_name(file_system, "DIRLINK\\NEW.BBS");
    EXPECT_EQ(in_directory.opened.refusal, c.followed ? Refusal::None : Refusal::AccessDenied) << c.owner;
    EXPECT_EQ(exists(L"DIRLINK\\NEW.BBS"), c.followed) << c.owner;
    if (c.followed) {
      EXPECT_EQ(file_system.close(in_directory.opened.handle), Refusal::None);
      DeleteFileW(native(L"DIRLINK\\NEW.BBS").c_str());
    }
    const Built file = open_name(file_system, "FILELINK");
    EXPECT_EQ(file.opened.refusal, c.followed ? Refusal::None : Refusal::AccessDenied) << c.owner;
    if (c.followed) {
      EXPECT_EQ(file_system.close(file.opened.handle), Refusal::None);
    }
    EXPECT_EQ(contents(L"FILELINK"), "TARGET") << c.owner;
  }
}

BOOL WINAPI disk_full_write(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
  *written = 0;
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}
BOOL WINAPI short_write(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  return WriteFile(file, data, size / 2, written, overlapped);
}
BOOL WINAPI disk_full_cut(HANDLE) {
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

TEST_F(WindowsFileSystemTest, AFullDiskAndAShortWriteAreToldAsTheyHappen) {
  put(L"FULL.BBS", "");
  {
    WinApi api;
    api.write_file = &disk_full_write;
    api.set_end_of_file = &disk_full_cut;
    WindowsFileSystem file_system(api);
    const Built built = open_name(file_system, "FULL.BBS");
    ASSERT_EQ(built.opened.refusal, Refusal::None);
    EXPECT_EQ(file_system.cut(built.opened.handle), Refusal::DiskFull);
    const auto written = file_system.write(built.opened.handle, "0123456789");
    EXPECT_EQ(written.refusal, Refusal::DiskFull);
    EXPECT_EQ(written.count, 0U);
    EXPECT_EQ(file_system.close(built.opened.handle), Refusal::None);
  }
  {
    WinApi api;
    api.write_file = &short_write;
    WindowsFileSystem file_system(api);
    const Built built = open_name(file_system, "FULL.BBS");
    ASSERT_EQ(built.opened.refusal, Refusal::None);
    const auto written = file_system.write(built.opened.handle, "0123456789");
    EXPECT_EQ(written.refusal, Refusal::None);
    EXPECT_EQ(written.count, 5U);
    EXPECT_EQ(file_system.close(built.opened.handle), Refusal::None);
  }
  EXPECT_EQ(contents(L"FULL.BBS"), "01234");
}

}  // namespace
