// The output file on the host: opened write-only and never truncated at the
// open, created exclusively when missing, cut at its first write-out, written
// in whole blocks and closed. Every errno is mapped here, at the boundary.
#include "runtime/posix/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace runtime::posix {

using runtime::Refusal;

Refusal refusal_at_open(int error_number) {
  switch (error_number) {
    case 0: return Refusal::None;
    case ENOENT: return Refusal::FileNotFound;
    case ENOTDIR:
    case ELOOP: return Refusal::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return Refusal::AccessDenied;
    case EROFS:
    case ETXTBSY:
    case EBUSY:
    case EAGAIN: return Refusal::Locked;
    case EMFILE:
    case ENFILE: return Refusal::NoRoom;
    case ENXIO:
    case ENODEV: return Refusal::NoDevice;
    case ENOMEDIUM: return Refusal::NotReady;
    case EMEDIUMTYPE: return Refusal::UnknownMedia;
    case EIO: return Refusal::DeviceIo;
    default:
      // Whatever else keeps a file from opening is reported as the catch-all
      // of the open, "too many files".
      return Refusal::NoRoom;
  }
}

Refusal refusal_at_create(int error_number) {
  switch (error_number) {
    case EEXIST: return Refusal::None;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      // At the create a missing name can only be a missing directory.
      return Refusal::PathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EMFILE:
    case ENFILE: return Refusal::NoRoom;
    default: return refusal_at_open(error_number);
  }
}

Refusal refusal_at_write(int error_number) {
  switch (error_number) {
    case 0: return Refusal::None;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return Refusal::DiskFull;
    case EAGAIN: return Refusal::Locked;
    case EIO: return Refusal::WriteFault;
    default: return Refusal::AccessDenied;
  }
}

Refusal refusal_at_close(int error_number) {
  switch (error_number) {
    case 0:
    case EINTR: return Refusal::None;
    case ENOSPC:
    case EDQUOT: return Refusal::DiskFull;
    default: return Refusal::AccessDenied;
  }
}

std::optional<std::string> HostFileSystem::current_directory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(buffer.find('\0'));
      return buffer;
    }
    if (errno != ERANGE) {
      return std::nullopt;
    }
    buffer.assign(buffer.size() * 2, '\0');
  }
}

std::vector<std::string> HostFileSystem::entries(const std::string& directory) {
  std::vector<std::string> names;
  DIR* stream = opendir(directory.c_str());
  if (stream == nullptr) {
    return names;
  }
  while (const dirent* entry = readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    names.emplace_back(name);
  }
  closedir(stream);
  // The path builder takes the first of several names that differ only in
  // case; byte order makes that choice the same on every file system.
  std::sort(names.begin(), names.end());
  return names;
}

FileSystem::Opened HostFileSystem::open_write(const std::string& path) {
  // A regular file without any write bit is read-only, as the DOS read-only
  // attribute was: refused for root too, and left untouched.
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return {.handle = -1, .refusal = Refusal::AccessDenied};
  }
  // Never O_TRUNC: an existing file keeps its contents until the first
  // write-out cuts it, so a failure before then leaves it as it was.
  const int handle = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (handle < 0) {
    return {.handle = -1, .refusal = refusal_at_open(errno)};
  }
  return {.handle = handle, .refusal = Refusal::None};
}

Refusal HostFileSystem::create(const std::string& path) {
  const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  if (handle < 0) {
    return refusal_at_create(errno);
  }
  // The create only makes the empty file; the caller opens it again.
  ::close(handle);
  return Refusal::None;
}

Refusal HostFileSystem::cut(Handle handle) {
  struct stat status {};
  if (fstat(handle, &status) != 0) {
    return refusal_at_write(errno);
  }
  // A device such as /dev/null has no length to cut.
  if (!S_ISREG(status.st_mode)) {
    return Refusal::None;
  }
  const off_t position = lseek(handle, 0, SEEK_CUR);
  if (position < 0) {
    return refusal_at_write(errno);
  }
  if (ftruncate(handle, position) != 0) {
    return refusal_at_write(errno);
  }
  return Refusal::None;
}

FileSystem::Written HostFileSystem::write(Handle handle, std::string_view bytes) {
  if (bytes.empty()) {
    return {.count = 0, .refusal = Refusal::None};
  }
  // Exactly one write: a write that writes fewer bytes than given is a full
  // disk, and is never made up for by writing the rest separately.
  ssize_t written = 0;
  do {
    written = ::write(handle, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) {
    return {.count = 0, .refusal = refusal_at_write(errno)};
  }
  const auto count = static_cast<std::size_t>(written);
  return {.count = count, .refusal = count < bytes.size() ? Refusal::DiskFull : Refusal::None};
}

Refusal HostFileSystem::seek_end(Handle handle) {
  if (lseek(handle, 0, SEEK_END) >= 0) {
    return Refusal::None;
  }
  // A pipe or a terminal named as the output file has no end to move to,
  // just as it has no length to cut; only a file that can't be positioned
  // is a failure.
  struct stat status {};
  if (errno == ESPIPE && fstat(handle, &status) == 0 && !S_ISREG(status.st_mode)) {
    return Refusal::None;
  }
  return Refusal::SeekFailed;
}

Refusal HostFileSystem::close(Handle handle) {
  if (::close(handle) == 0) {
    return Refusal::None;
  }
  return refusal_at_close(errno);
}

}  // namespace runtime::posix
