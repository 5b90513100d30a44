// The printer device, opened lazily and kept open for the rest of the run.
#include "runtime/posix/printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace runtime::posix {

LinePrinter::LinePrinter(std::string device_path) : device_path_(std::move(device_path)) {}

LinePrinter::~LinePrinter() {
  if (handle_ >= 0) {
    ::close(handle_);
  }
}

bool LinePrinter::write(std::string_view bytes) {
  if (handle_ < 0) {
    handle_ = ::open(device_path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (handle_ < 0) {
      return false;
    }
  }
  while (!bytes.empty()) {
    const ssize_t written = ::write(handle_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    ::close(handle_);
    handle_ = -1;
    return false;
  }
  return true;
}

}  // namespace runtime::posix
