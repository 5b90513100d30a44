// The output file on the host: found by a walk from "/" that no link of
// another user and no swapped-in name can divert, opened write-only and never
// truncated at the open, created exclusively when missing, locked against a
// second run, cut at its first write-out, written in whole blocks and
// closed. Every errno is mapped here, at the boundary.
#include "runtime/posix/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/dos_path.h"

namespace runtime::posix {

using runtime::Refusal;

Refusal refusal_at_open(int error_number) {
  switch (error_number) {
    case 0: return Refusal::None;
    case ENOENT:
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
    case ENOSPC:
    case EDQUOT:
    case EMFILE:
    case ENFILE: return Refusal::NoRoom;
    default: return refusal_at_open(error_number);
  }
}

Refusal refusal_at_lock(int error_number) {
  switch (error_number) {
    case 0:
    case ENOLCK:
    case EOPNOTSUPP:
    case EINVAL: return Refusal::None;
    case EWOULDBLOCK: return Refusal::Locked;
    default: return Refusal::AccessDenied;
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

namespace {

// A descriptor, closed when it goes unless handed on.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
  }

  [[nodiscard]] int get() const { return descriptor_; }
  [[nodiscard]] bool valid() const { return descriptor_ >= 0; }
  int release() { return std::exchange(descriptor_, -1); }

 private:
  void reset() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
      descriptor_ = -1;
    }
  }
  int descriptor_ = -1;
};

// One name still to walk.
struct Component {
  std::string name;
  bool typed = false;  // typed by the sysop: looked up without regard to case
};

FileSystem::Opened refused(Refusal refusal) { return {.handle = -1, .refusal = refusal, .host_path = {}}; }

Descriptor open_root() { return Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)); }

std::string host_path_of(const std::vector<std::string>& directories, const std::string& name) {
  std::string path;
  for (const std::string& directory : directories) {
    path += '/';
    path += directory;
  }
  return path + '/' + name;
}

// The names in a directory, read through its descriptor, in byte order,
// without "." and ".."; empty when it can't be read.
std::vector<std::string> names_in(int directory) {
  std::vector<std::string> names;
  const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) {
    return names;
  }
  DIR* stream = ::fdopendir(listing);
  if (stream == nullptr) {
    ::close(listing);
    return names;
  }
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      names.emplace_back(name);
    }
  }
  ::closedir(stream);
  // The first of several names that differ only in case is taken; byte
  // order makes that choice the same on every file system.
  std::sort(names.begin(), names.end());
  return names;
}

// What a link holds, read through its own O_PATH descriptor.
std::optional<std::string> link_target(int link, off_t size_hint) {
  std::string target(std::max<std::size_t>(static_cast<std::size_t>(std::max<off_t>(size_hint, 0)) + 1, 256), '\0');
  for (;;) {
    const ssize_t got = ::readlinkat(link, "", target.data(), target.size());
    if (got < 0) {
      return std::nullopt;
    }
    if (static_cast<std::size_t>(got) < target.size()) {
      target.resize(static_cast<std::size_t>(got));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

std::vector<std::string> split_target(std::string_view target) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < target.size()) {
    const std::size_t end = std::min(target.find('/', start), target.size());
    if (end > start) {
      parts.emplace_back(target.substr(start, end - start));
    }
    start = end + 1;
  }
  return parts;
}

// A link is followed only when the user running the program, or root, made
// it: another user's link could point a run of root's anywhere.
bool may_follow(const struct stat& link) { return link.st_uid == ::geteuid() || link.st_uid == 0; }

// Opens the file found in `directory`, whose O_PATH descriptor gave
// `found`, for writing.
FileSystem::Opened open_found(int directory, const std::string& name, const struct stat& found, std::string host) {
  const mode_t kind = found.st_mode & S_IFMT;
  if (kind == S_IFREG) {
    // A regular file without any write bit is read-only, as the DOS
    // read-only attribute was: refused for root too, and left untouched.
    if ((found.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      return refused(Refusal::AccessDenied);
    }
  } else if (kind != S_IFCHR && kind != S_IFIFO) {
    // A directory, a socket, or a block device (a disk: never written
    // over).
    return refused(Refusal::AccessDenied);
  }
  // Never O_TRUNC: an existing file keeps its contents until the first
  // write-out cuts it, so a failure before then leaves it as it was.
  // O_NONBLOCK keeps a FIFO that nobody reads from holding the run for
  // ever (it is "no such unit" then); it is cleared once the file is open.
  Descriptor file(::openat(directory, name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!file.valid()) {
    return refused(refusal_at_open(errno));
  }
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) {
    return refused(refusal_at_open(errno));
  }
  if (opened.st_dev != found.st_dev || opened.st_ino != found.st_ino) {
    // Something else was put under the name between the look and the open.
    return refused(Refusal::AccessDenied);
  }
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return refused(refusal_at_open(errno));
  }
  return {.handle = file.release(), .refusal = Refusal::None, .host_path = std::move(host)};
}

}  // namespace

FileSystem::Opened HostFileSystem::open(const runtime::BuiltPath& path) {
  std::deque<Component> pending;
  for (const std::string& name : path.host_components) {
    pending.push_back({.name = name, .typed = false});
  }
  for (const std::string& name : path.typed_components) {
    pending.push_back({.name = runtime::host_name(name), .typed = true});
  }
  if (pending.empty()) {
    return refused(Refusal::AccessDenied);  // the root, a directory
  }
  Descriptor directory = open_root();
  if (!directory.valid()) {
    return refused(refusal_at_open(errno));
  }
  std::vector<std::string> walked;  // the host names of `directory`'s path
  int links = 0;
  int lost_creates = 0;

  while (!pending.empty()) {
    Component component = std::move(pending.front());
    pending.pop_front();
    const bool last = pending.empty();

    // Only a link's target holds "." and "..".
    if (component.name == "." || component.name == "..") {
      if (last) {
        return refused(Refusal::AccessDenied);  // names a directory
      }
      if (component.name == "..") {
        Descriptor parent(::openat(directory.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent.valid()) {
          return refused(refusal_at_open(errno));
        }
        directory = std::move(parent);
        if (!walked.empty()) {
          walked.pop_back();
        }
      }
      continue;
    }

    Descriptor entry(::openat(directory.get(), component.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry.valid() && errno == ENOENT && component.typed) {
      const std::optional<std::string> match = runtime::pick_entry(component.name, names_in(directory.get()));
      if (match && *match != component.name) {
        component.name = *match;
        entry = Descriptor(::openat(directory.get(), component.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      } else {
        errno = ENOENT;
      }
    }
    if (!entry.valid()) {
      if (errno != ENOENT || !last) {
        return refused(refusal_at_open(errno));
      }
      // The file is missing: created exclusively, so that nothing that
      // appeared meanwhile (a link among them) is followed, and kept open.
      Descriptor created(::openat(directory.get(), component.name.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
      if (created.valid()) {
        return {
            .handle = created.release(), .refusal = Refusal::None, .host_path = host_path_of(walked, component.name)};
      }
      if (errno == EEXIST && ++lost_creates <= link_limit) {
        // Another program made it first: look again at what is there now.
        pending.push_front(std::move(component));
        continue;
      }
      return refused(refusal_at_create(errno));
    }

    struct stat status {};
    if (::fstat(entry.get(), &status) != 0) {
      return refused(refusal_at_open(errno));
    }
    if (S_ISLNK(status.st_mode)) {
      if (!may_follow(status)) {
        return refused(Refusal::AccessDenied);
      }
      if (++links > link_limit) {
        return refused(Refusal::PathNotFound);
      }
      const std::optional<std::string> target = link_target(entry.get(), status.st_size);
      if (!target) {
        return refused(refusal_at_open(errno));
      }
      if (target->empty()) {
        return refused(Refusal::PathNotFound);
      }
      if (target->front() == '/') {
        directory = open_root();
        if (!directory.valid()) {
          return refused(refusal_at_open(errno));
        }
        walked.clear();
      }
      const std::vector<std::string> parts = split_target(*target);
      if (parts.empty() && last) {
        return refused(Refusal::AccessDenied);  // a link to "/"
      }
      // The target's own names are the host's: taken exactly as they are.
      for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        pending.push_front({.name = *part, .typed = false});
      }
      continue;
    }
    if (!last) {
      if (!S_ISDIR(status.st_mode)) {
        return refused(Refusal::PathNotFound);
      }
      directory = std::move(entry);
      walked.push_back(component.name);
      continue;
    }
    return open_found(directory.get(), component.name, status, host_path_of(walked, component.name));
  }
  return refused(Refusal::AccessDenied);
}

Refusal HostFileSystem::lock(Handle handle) {
  struct stat status {};
  if (::fstat(handle, &status) != 0) {
    return refusal_at_lock(errno);
  }
  // A device is shared by nature: a lock on /dev/null or a printer would
  // shut a second run out for nothing.
  if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode)) {
    return Refusal::None;
  }
  using std::chrono::steady_clock;
  const steady_clock::time_point deadline = steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    if (::flock(handle, LOCK_EX | LOCK_NB) == 0) {
      return Refusal::None;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno != EWOULDBLOCK) {
      return refusal_at_lock(errno);
    }
    const steady_clock::time_point now = steady_clock::now();
    if (now >= deadline) {
      return Refusal::Locked;
    }
    std::this_thread::sleep_for(std::min<steady_clock::duration>(deadline - now, std::chrono::milliseconds(10)));
  }
}

Refusal HostFileSystem::cut(Handle handle) {
  struct stat status {};
  if (fstat(handle, &status) != 0) {
    return refusal_at_write(errno);
  }
  // A device such as /dev/null, or a FIFO, has no length to cut.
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
