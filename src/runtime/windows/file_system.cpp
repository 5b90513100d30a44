// The output file on Windows: opened for writing and never cut at the open,
// created when missing, cut at its first write-out with SetEndOfFile,
// written in whole blocks and closed. Every Win32 error is mapped here.
#include "runtime/windows/file_system.h"

#include "runtime/windows/output.h"

namespace runtime::windows {

using runtime::Refusal;

Refusal refusal_at_open(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS: return Refusal::None;
    case ERROR_FILE_NOT_FOUND: return Refusal::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_NAME:
    case ERROR_CANT_RESOLVE_FILENAME: return Refusal::PathNotFound;
    case ERROR_ACCESS_DENIED: return Refusal::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return Refusal::Locked;
    case ERROR_TOO_MANY_OPEN_FILES: return Refusal::NoRoom;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return Refusal::NoDevice;
    case ERROR_NOT_READY: return Refusal::NotReady;
    case ERROR_WRONG_DISK:
    case ERROR_UNRECOGNIZED_MEDIA: return Refusal::UnknownMedia;
    case ERROR_WRITE_FAULT: return Refusal::WriteFault;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: return Refusal::DeviceIo;
    default:
      // Whatever else keeps a file from opening is reported as the catch-all
      // of the open, "too many files".
      return Refusal::NoRoom;
  }
}

Refusal refusal_at_create(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return Refusal::None;
    case ERROR_FILE_NOT_FOUND:
      // At the create a missing name can only be a missing directory.
      return Refusal::PathNotFound;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return Refusal::NoRoom;
    default: return refusal_at_open(error);
  }
}

Refusal refusal_at_write(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS: return Refusal::None;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE: return Refusal::DiskFull;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return Refusal::Locked;
    case ERROR_WRITE_FAULT: return Refusal::WriteFault;
    case ERROR_NOT_READY: return Refusal::NotReady;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: return Refusal::DeviceIo;
    default: return Refusal::AccessDenied;
  }
}

std::string wide_to_utf8(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    return {};
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, bytes.data(), size, nullptr, nullptr);
  return bytes;
}

WindowsFileSystem::WindowsFileSystem(const WinApi& api) : api_(api) {}

WindowsFileSystem::~WindowsFileSystem() {
  for (const auto& [handle, native] : handles_) {
    api_.close_handle(native);
  }
}

std::optional<std::string> WindowsFileSystem::current_directory() {
  wchar_t buffer[MAX_PATH + 1]{};
  const DWORD length = api_.get_current_directory(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) {
    return std::nullopt;
  }
  std::wstring_view directory(buffer, length);
  if (directory.size() < 2 || directory[1] != L':') {
    // Not on a drive (a network share): no current directory of a drive.
    return std::nullopt;
  }
  drive_ = std::wstring(directory.substr(0, 2));
  std::string components = wide_to_utf8(directory.substr(2));
  for (char& c : components) {
    if (c == '\\') {
      c = '/';
    }
  }
  return components.empty() ? std::string("/") : components;
}

std::vector<std::string> WindowsFileSystem::entries(const std::string& /*directory*/) { return {}; }

std::wstring WindowsFileSystem::native_path(const std::string& path) const {
  std::wstring native = drive_ + utf8_to_wide(path);
  for (wchar_t& c : native) {
    if (c == L'/') {
      c = L'\\';
    }
  }
  return native;
}

HANDLE WindowsFileSystem::native_handle(Handle handle) const {
  const auto found = handles_.find(handle);
  return found == handles_.end() ? INVALID_HANDLE_VALUE : found->second;
}

FileSystem::Opened WindowsFileSystem::open_write(const std::string& path) {
  const std::wstring native = native_path(path);
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD waited_ms = 0;
  for (;;) {
    // Others may read the file while it is written, but not write it: a
    // second run on the same file waits here for the first one.
    file = api_.create_file(native.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      break;
    }
    const DWORD error = api_.get_last_error();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) || waited_ms >= sharing_wait_ms) {
      return {.handle = -1, .refusal = refusal_at_open(error)};
    }
    api_.sleep(sharing_retry_ms);
    waited_ms += sharing_retry_ms;
  }
  if (api_.get_file_type(file) == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (api_.get_file_information_by_handle(file, &information) == 0 ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      api_.close_handle(file);
      return {.handle = -1, .refusal = Refusal::AccessDenied};
    }
  }
  const Handle handle = next_handle_++;
  handles_[handle] = file;
  return {.handle = handle, .refusal = Refusal::None};
}

Refusal WindowsFileSystem::create(const std::string& path) {
  const std::wstring native = native_path(path);
  const HANDLE file =
      api_.create_file(native.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return refusal_at_create(api_.get_last_error());
  }
  api_.close_handle(file);
  return Refusal::None;
}

Refusal WindowsFileSystem::cut(Handle handle) {
  const HANDLE file = native_handle(handle);
  if (api_.get_file_type(file) != FILE_TYPE_DISK) {
    // A device has nothing to cut.
    return Refusal::None;
  }
  if (api_.set_end_of_file(file) == 0) {
    return refusal_at_write(api_.get_last_error());
  }
  return Refusal::None;
}

FileSystem::Written WindowsFileSystem::write(Handle handle, std::string_view bytes) {
  const HANDLE file = native_handle(handle);
  DWORD written = 0;
  if (api_.write_file(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) == 0) {
    return {.count = written, .refusal = refusal_at_write(api_.get_last_error())};
  }
  // Never retried by splitting: fewer bytes than given is a full disk.
  return {.count = written, .refusal = Refusal::None};
}

Refusal WindowsFileSystem::seek_end(Handle handle) {
  const HANDLE file = native_handle(handle);
  if (api_.get_file_type(file) != FILE_TYPE_DISK) {
    return Refusal::None;
  }
  if (api_.set_file_pointer_ex(file, LARGE_INTEGER{}, nullptr, FILE_END) == 0) {
    return Refusal::SeekFailed;
  }
  return Refusal::None;
}

Refusal WindowsFileSystem::close(Handle handle) {
  const auto found = handles_.find(handle);
  if (found == handles_.end()) {
    return Refusal::None;
  }
  const HANDLE file = found->second;
  handles_.erase(found);
  return api_.close_handle(file) != 0 ? Refusal::None : Refusal::AccessDenied;
}

}  // namespace runtime::windows
