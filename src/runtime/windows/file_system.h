// The Windows file system behind the output file. This is the one place
// where a Win32 error is turned into a refusal; the run-time services turn
// the refusal into an error code.
//
// Names are looked up as the file system itself does (without regard to
// case), so the adapter lists no directory. The read-only attribute is
// checked on the opened handle by the adapter itself, because a system that
// lets its administrator write anyway (Wine run as root) must still refuse
// it, as DOS did. Devices (NUL, CON, PRN, AUX, COMn, LPTn) are opened as
// Windows opens them and have nothing to cut.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/platform.h"
#include "runtime/windows/win_api.h"

namespace runtime::windows {

// How long an open waits for a file that another program has open (a
// second run on the same file) before it gives up with "Permission denied".
inline constexpr DWORD sharing_wait_ms = 1000;
inline constexpr DWORD sharing_retry_ms = 50;

// Why opening an existing file for writing failed. ERROR_FILE_NOT_FOUND is
// the file missing (the caller then creates it).
[[nodiscard]] runtime::Refusal refusal_at_open(DWORD error);
// Why a create of a new file failed. An existing file (a lost race) is not a
// refusal: the open that follows takes it.
[[nodiscard]] runtime::Refusal refusal_at_create(DWORD error);
// Why a write, or the cut that precedes the first one, failed.
[[nodiscard]] runtime::Refusal refusal_at_write(DWORD error);

// UTF-16 to UTF-8.
[[nodiscard]] std::string wide_to_utf8(std::wstring_view text);

class WindowsFileSystem final : public runtime::FileSystem {
 public:
  explicit WindowsFileSystem(const WinApi& api = WinApi{});
  ~WindowsFileSystem() override;
  WindowsFileSystem(const WindowsFileSystem&) = delete;
  WindowsFileSystem& operator=(const WindowsFileSystem&) = delete;

  // The current directory of the current drive, as "/" and its components;
  // the host paths given back are taken on that drive.
  std::optional<std::string> current_directory() override;
  // Nothing: the file system looks names up without regard to case itself.
  std::vector<std::string> entries(const std::string& directory) override;
  Opened open_write(const std::string& path) override;
  Refusal create(const std::string& path) override;
  Refusal cut(Handle handle) override;
  Written write(Handle handle, std::string_view bytes) override;
  Refusal seek_end(Handle handle) override;
  Refusal close(Handle handle) override;

 private:
  [[nodiscard]] std::wstring native_path(const std::string& path) const;
  [[nodiscard]] HANDLE native_handle(Handle handle) const;

  WinApi api_;
  std::wstring drive_ = L"C:";
  std::map<Handle, HANDLE> handles_;
  Handle next_handle_ = 1;
};

}  // namespace runtime::windows
