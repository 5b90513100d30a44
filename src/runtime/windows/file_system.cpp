// The output file on Windows: found by walking the built path from its
// drive's root, opened for writing and never cut at the open, created when
// missing and written through the handle of that create, locked against a
// second run, cut at its first write-out with SetEndOfFile, written in whole
// blocks and closed. Every Win32 error is mapped here.
#include "runtime/windows/file_system.h"

#include <array>
#include <vector>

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

std::optional<std::wstring> device_path(std::string_view typed_component) {
  const std::string_view name = typed_component.substr(0, typed_component.find('.'));
  if (name == "CON") {
    return std::wstring(L"CONOUT$");
  }
  const bool numbered = name.size() == 4 && (name.substr(0, 3) == "COM" || name.substr(0, 3) == "LPT") &&
                        name[3] >= '1' && name[3] <= '9';
  if (name == "NUL" || name == "PRN" || name == "AUX" || numbered) {
    return L"\\\\.\\" + std::wstring(name.begin(), name.end());
  }
  return std::nullopt;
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

namespace {

bool is_drive_letter(char drive) { return drive >= 'A' && drive <= 'Z'; }

// What the walk opens to look at a directory or a file: its attributes and
// its owner, the link itself rather than what it points to.
constexpr DWORD look_access = FILE_READ_ATTRIBUTES | READ_CONTROL;
constexpr DWORD look_flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// The SID of the user running the program, read once.
PSID running_user() {
  static const std::vector<BYTE> user = [] {
    std::vector<BYTE> buffer;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) {
      return buffer;
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer.resize(size);
    if (size == 0 || GetTokenInformation(token, TokenUser, buffer.data(), size, &size) == 0) {
      buffer.clear();
    }
    CloseHandle(token);
    return buffer;
  }();
  return user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
}

// Opens a directory or file of the walk to look at it. Without the right to
// read its owner, its attributes alone: a link is then refused, since its
// owner can't be known.
HANDLE look_at(const WinApi& api, const std::wstring& path) {
  HANDLE handle = api.create_file(path.c_str(), look_access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  look_flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE && api.get_last_error() == ERROR_ACCESS_DENIED) {
    handle = api.create_file(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, look_flags, nullptr);
  }
  return handle;
}

// Closes the directories held on the way when the walk is over.
class HeldHandles {
 public:
  explicit HeldHandles(const WinApi& api) : api_(api) {}
  ~HeldHandles() {
    for (HANDLE handle : handles_) {
      api_.close_handle(handle);
    }
  }
  HeldHandles(const HeldHandles&) = delete;
  HeldHandles& operator=(const HeldHandles&) = delete;
  void hold(HANDLE handle) { handles_.push_back(handle); }

 private:
  const WinApi& api_;
  std::vector<HANDLE> handles_;
};

}  // namespace

WindowsFileSystem::WindowsFileSystem(const WinApi& api) : api_(api) {}

WindowsFileSystem::~WindowsFileSystem() {
  for (const auto& [handle, native] : handles_) {
    api_.close_handle(native);
  }
}

std::optional<std::string> WindowsFileSystem::current_directory() { return drive_directory(current_drive()); }

char WindowsFileSystem::current_drive() {
  wchar_t buffer[MAX_PATH + 1]{};
  const DWORD length = api_.get_current_directory(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH || buffer[1] != L':') {
    return '\0';
  }
  const wchar_t letter = buffer[0] >= L'a' && buffer[0] <= L'z' ? buffer[0] - L'a' + L'A' : buffer[0];
  return letter >= L'A' && letter <= L'Z' ? static_cast<char>(letter) : '\0';
}

bool WindowsFileSystem::drive_exists(char drive) {
  return is_drive_letter(drive) && (api_.get_logical_drives() & (DWORD{1} << (drive - 'A'))) != 0;
}

std::optional<std::string> WindowsFileSystem::drive_directory(char drive) {
  if (!drive_exists(drive)) {
    return std::nullopt;
  }
  const wchar_t named[3] = {static_cast<wchar_t>(drive), L':', L'\0'};
  std::array<wchar_t, 1024> buffer{};
  const DWORD length = api_.get_full_path_name(named, static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  if (length < 3 || length >= buffer.size() || buffer[1] != L':' || buffer[2] != L'\\') {
    return std::nullopt;
  }
  std::string components = wide_to_utf8(std::wstring_view(buffer.data() + 2, length - 2));
  for (char& c : components) {
    if (c == '\\') {
      c = '/';
    }
  }
  if (components.size() > 1 && components.back() == '/') {
    components.pop_back();
  }
  return components;
}

bool WindowsFileSystem::owner_allowed(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (api_.get_security_info(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                             &descriptor) != ERROR_SUCCESS ||
      owner == nullptr) {
    LocalFree(descriptor);
    return false;
  }
  const PSID user = running_user();
  const bool allowed = (user != nullptr && EqualSid(owner, user) != 0) ||
                       IsWellKnownSid(owner, WinLocalSystemSid) != 0 ||
                       IsWellKnownSid(owner, WinBuiltinAdministratorsSid) != 0;
  LocalFree(descriptor);
  return allowed;
}

FileSystem::Handle WindowsFileSystem::keep(HANDLE file) {
  const Handle handle = next_handle_++;
  handles_[handle] = file;
  return handle;
}

HANDLE WindowsFileSystem::native_handle(Handle handle) const {
  const auto found = handles_.find(handle);
  return found == handles_.end() ? INVALID_HANDLE_VALUE : found->second;
}

FileSystem::Opened WindowsFileSystem::open_existing(const std::wstring& path) {
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD waited_ms = 0;
  for (;;) {
    // Others may read the file while it is written, but not write it.
    file = api_.create_file(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      break;
    }
    const DWORD error = api_.get_last_error();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) || waited_ms >= sharing_wait_ms) {
      return {.handle = -1, .refusal = refusal_at_open(error), .host_path = {}};
    }
    api_.sleep(sharing_retry_ms);
    waited_ms += sharing_retry_ms;
  }
  if (api_.get_file_type(file) == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (api_.get_file_information_by_handle(file, &information) == 0 ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      api_.close_handle(file);
      return {.handle = -1, .refusal = Refusal::AccessDenied, .host_path = {}};
    }
  }
  return {.handle = keep(file), .refusal = Refusal::None, .host_path = wide_to_utf8(path)};
}

FileSystem::Opened WindowsFileSystem::open(const runtime::BuiltPath& path) {
  auto refused = [](Refusal refusal) { return Opened{.handle = -1, .refusal = refusal, .host_path = {}}; };
  if (!is_drive_letter(path.drive)) {
    return refused(Refusal::NoDevice);
  }
  if (path.typed_components.empty()) {
    // The name is a directory (the root, or "." itself).
    return refused(Refusal::AccessDenied);
  }
  if (const std::optional<std::wstring> device = device_path(path.typed_components.back())) {
    const HANDLE file = api_.create_file(device->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = api_.get_last_error();
      return refused(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Refusal::NoDevice
                                                                                    : refusal_at_open(error));
    }
    return {.handle = keep(file), .refusal = Refusal::None, .host_path = wide_to_utf8(*device)};
  }

  std::vector<std::wstring> components;
  for (const std::string& component : path.host_components) {
    components.push_back(utf8_to_wide(component));
  }
  for (const std::string& component : path.typed_components) {
    components.push_back(utf8_to_wide(runtime::host_name(component)));
  }
  std::wstring walked{static_cast<wchar_t>(path.drive), L':', L'\\'};
  HeldHandles held(api_);
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    walked += components[i];
    const HANDLE directory = look_at(api_, walked);
    if (directory == INVALID_HANDLE_VALUE) {
      const DWORD error = api_.get_last_error();
      return refused(error == ERROR_FILE_NOT_FOUND ? Refusal::PathNotFound : refusal_at_open(error));
    }
    held.hold(directory);
    BY_HANDLE_FILE_INFORMATION information{};
    if (api_.get_file_information_by_handle(directory, &information) == 0) {
      return refused(Refusal::PathNotFound);
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !owner_allowed(directory)) {
      return refused(Refusal::AccessDenied);
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return refused(Refusal::PathNotFound);
    }
    walked += L'\\';
  }
  walked += components.back();

  // The file itself, looked at before it is opened for writing: a link of
  // someone else is not followed, and a directory is not a file.
  const HANDLE look = look_at(api_, walked);
  if (look == INVALID_HANDLE_VALUE) {
    const DWORD error = api_.get_last_error();
    if (error != ERROR_FILE_NOT_FOUND) {
      return refused(refusal_at_open(error));
    }
    // Missing: created, and that same handle is the open file. Others may
    // read it while it is written, but not write it.
    const HANDLE file = api_.create_file(walked.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      return {.handle = keep(file), .refusal = Refusal::None, .host_path = wide_to_utf8(walked)};
    }
    const DWORD create_error = api_.get_last_error();
    if (create_error != ERROR_FILE_EXISTS && create_error != ERROR_ALREADY_EXISTS) {
      return refused(refusal_at_create(create_error));
    }
    // Made by someone else in between: opened as an existing file.
    return open_existing(walked);
  }
  BY_HANDLE_FILE_INFORMATION information{};
  const bool looked = api_.get_file_information_by_handle(look, &information) != 0;
  const bool link = looked && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const bool allowed = !link || owner_allowed(look);
  api_.close_handle(look);
  if (!looked || !allowed) {
    return refused(Refusal::AccessDenied);
  }
  return open_existing(walked);
}

Refusal WindowsFileSystem::lock(Handle handle) {
  const HANDLE file = native_handle(handle);
  if (api_.get_file_type(file) != FILE_TYPE_DISK) {
    // A device is shared by nature.
    return Refusal::None;
  }
  DWORD waited_ms = 0;
  for (;;) {
    OVERLAPPED whole{};
    if (api_.lock_file_ex(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole) !=
        0) {
      return Refusal::None;
    }
    const DWORD error = api_.get_last_error();
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
      // A file system without locks: the file is written without one.
      return Refusal::None;
    }
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      return refusal_at_write(error);
    }
    if (waited_ms >= sharing_wait_ms) {
      return Refusal::Locked;
    }
    api_.sleep(sharing_retry_ms);
    waited_ms += sharing_retry_ms;
  }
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
