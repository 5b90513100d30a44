// The Windows file system behind the output file. This is the one place
// where a Win32 error is turned into a refusal; the run-time services turn
// the refusal into an error code.
//
// The drive letters are the real drives, and each drive's current directory
// is Windows' own (GetFullPathNameW of "D:"). Names are looked up as the
// file system itself does, without regard to case. The read-only attribute
// is checked by the adapter on what it opens, because a system that lets
// its administrator write anyway (Wine run as root) must still refuse it,
// as DOS did. NUL, CON, PRN, AUX, COM1 to COM9 and LPT1 to LPT9 (with any
// extension, in any directory) are the devices they were on DOS.
//
// A reparse point on the way (a junction or a symbolic link: a directory of
// the path or the file itself) is followed only when it belongs to the user
// running the program, to SYSTEM or to the Administrators group; any other
// fails with "Path/File access error" and nothing is opened through it.
// Every directory on the way is opened and held, without leave to delete or
// rename it, until the file is open, so none can be put in another's place
// between the look and the open.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/dos_path.h"
#include "runtime/platform.h"
#include "runtime/windows/win_api.h"

namespace runtime::windows {

// How long a run waits for a file that another program holds (a second run
// on the same file) before it gives up with "Permission denied".
inline constexpr DWORD sharing_wait_ms = 1000;
inline constexpr DWORD sharing_retry_ms = 50;

// Why a step of the walk to the file, or opening the file found, failed.
// ERROR_FILE_NOT_FOUND on the file itself is no refusal: it is created.
[[nodiscard]] runtime::Refusal refusal_at_open(DWORD error);
// Why the create of a missing file failed.
[[nodiscard]] runtime::Refusal refusal_at_create(DWORD error);
// Why a write, or the cut that precedes the first one, failed.
[[nodiscard]] runtime::Refusal refusal_at_write(DWORD error);

// The device that a typed file name stands for ("NUL", "LPT1.BBS" ...) as
// Windows opens it ("\\.\NUL"; CON is the console's output), or none.
[[nodiscard]] std::optional<std::wstring> device_path(std::string_view typed_component);

// UTF-16 to UTF-8.
[[nodiscard]] std::string wide_to_utf8(std::wstring_view text);

class WindowsFileSystem final : public runtime::FileSystem {
 public:
  explicit WindowsFileSystem(const WinApi& api = WinApi{});
  ~WindowsFileSystem() override;
  WindowsFileSystem(const WindowsFileSystem&) = delete;
  WindowsFileSystem& operator=(const WindowsFileSystem&) = delete;

  // The current directory of the current drive.
  std::optional<std::string> current_directory() override;
  // The drive of the process's current directory; none ('\0') when that is
  // a network share.
  char current_drive() override;
  bool drive_exists(char drive) override;
  // "/" and the components of the drive's current directory, without the
  // drive, in UTF-8.
  std::optional<std::string> drive_directory(char drive) override;

  Opened open(const runtime::BuiltPath& path) override;
  // A lock of the whole file, tried again for up to a second; devices are
  // not locked.
  Refusal lock(Handle handle) override;
  Refusal cut(Handle handle) override;
  Written write(Handle handle, std::string_view bytes) override;
  Refusal seek_end(Handle handle) override;
  Refusal close(Handle handle) override;

 private:
  // Opens an existing file for writing, waiting up to a second while
  // another program has it open; its attributes are checked on the handle.
  [[nodiscard]] Opened open_existing(const std::wstring& path);
  // The reparse point held by `handle` may be followed.
  [[nodiscard]] bool owner_allowed(HANDLE handle);
  [[nodiscard]] Handle keep(HANDLE file);
  [[nodiscard]] HANDLE native_handle(Handle handle) const;

  WinApi api_;
  std::map<Handle, HANDLE> handles_;
  Handle next_handle_ = 1;
};

}  // namespace runtime::windows
