// Preloaded into the program by the benchmark, this notes every call that
// writes to a file inside one watched directory: one line per call in a log,
// "<call> <path> <bytes asked> <bytes written>". The call itself is passed on
// unchanged, and writes to anything else (the terminal) are not noted.
//
// The directory comes from TARVIN_BENCH_WATCH_DIR and the log's path from
// TARVIN_BENCH_WRITE_LOG, both read once when the library is loaded. A
// descriptor is matched by what /proc/self/fd says it names, so it does not
// matter how the program opened or created the file.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char watched_dir[4096];
std::size_t watched_dir_length = 0;
char log_path[4096];

void copy_setting(const char* name, char* into, std::size_t capacity) {
  const char* value = std::getenv(name);
  if (value == nullptr || std::strlen(value) >= capacity) {
    into[0] = '\0';
    return;
  }
  std::strcpy(into, value);
}

__attribute__((constructor)) void load_settings() {
  copy_setting("TARVIN_BENCH_WATCH_DIR", watched_dir, sizeof watched_dir);
  copy_setting("TARVIN_BENCH_WRITE_LOG", log_path, sizeof log_path);
  watched_dir_length = std::strlen(watched_dir);
}

// The path the descriptor names when it lies in the watched directory;
// otherwise false.
bool watched_path(int fd, char* path, std::size_t capacity) {
  if (watched_dir_length == 0 || log_path[0] == '\0') {
    return false;
  }
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = ::readlink(link, path, capacity - 1);
  if (length <= 0) {
    return false;
  }
  path[length] = '\0';
  return static_cast<std::size_t>(length) > watched_dir_length &&
         std::strncmp(path, watched_dir, watched_dir_length) == 0 && path[watched_dir_length] == '/';
}

// The log is written with the system call itself, so that noting a write
// is not itself a write that passes through here.
void note(const char* call, const char* path, std::size_t asked, ssize_t written) {
  const int log =
      static_cast<int>(::syscall(SYS_openat, AT_FDCWD, log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (log < 0) {
    return;
  }
  char line[4200];
  const int length = std::snprintf(line, sizeof line, "%s %s %zu %zd\n", call, path, asked, written);
  if (length > 0) {
    ::syscall(SYS_write, log, line, static_cast<std::size_t>(length));
  }
  ::syscall(SYS_close, log);
}

template <typename Function>
Function next(const char* name) {
  void* found = ::dlsym(RTLD_NEXT, name);
  Function function = nullptr;
  static_assert(sizeof function == sizeof found);
  std::memcpy(&function, &found, sizeof function);
  return function;
}

template <typename Call>
ssize_t noted(const char* call, int fd, std::size_t asked, Call&& pass_on) {
  char path[4096];
  const bool watched = watched_path(fd, path, sizeof path);
  const ssize_t written = pass_on();
  if (watched) {
    const int saved_errno = errno;
    note(call, path, asked, written);
    errno = saved_errno;
  }
  return written;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* bytes, size_t count) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  return noted("write", fd, count, [&] { return real(fd, bytes, count); });
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return noted("pwrite", fd, count, [&] { return real(fd, bytes, count, offset); });
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off64_t offset) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  return noted("pwrite64", fd, count, [&] { return real(fd, bytes, count, offset); });
}

ssize_t writev(int fd, const iovec* pieces, int piece_count) {
  static const auto real = next<ssize_t (*)(int, const iovec*, int)>("writev");
  std::size_t asked = 0;
  for (int i = 0; i < piece_count; ++i) {
    asked += pieces[i].iov_len;
  }
  return noted("writev", fd, asked, [&] { return real(fd, pieces, piece_count); });
}

}  // extern "C"
