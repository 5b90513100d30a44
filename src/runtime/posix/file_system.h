// The host's file system behind the output file. This is the one place where
// errno is turned into a refusal; the run-time services turn the refusal into
// an error code.
//
// The errno mappings are pure functions so that they can be checked as
// tables, apart from the system calls that produce them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/platform.h"

namespace runtime::posix {

// Why a step of the walk to the file, or opening the file found, failed.
// ENOENT and ENOTDIR are a directory of the path missing (a missing file
// itself is created instead); ELOOP is a link put in the file's place.
[[nodiscard]] runtime::Refusal refusal_at_open(int error_number);
// Why the exclusive create of a missing file failed.
[[nodiscard]] runtime::Refusal refusal_at_create(int error_number);
// Why taking the lock failed. EWOULDBLOCK is another run holding it; a
// file system that has no locks at all is no refusal: the file is written
// without one.
[[nodiscard]] runtime::Refusal refusal_at_lock(int error_number);
// Why a write (or the cut that precedes the first one) failed.
[[nodiscard]] runtime::Refusal refusal_at_write(int error_number);
// Why close reported a failure. EINTR is none: Linux has closed the handle
// anyway, and trying again could close another file's handle.
[[nodiscard]] runtime::Refusal refusal_at_close(int error_number);

// The most links followed on the way to one file; one more is a missing path.
inline constexpr int link_limit = 40;

class HostFileSystem final : public runtime::FileSystem {
 public:
  std::optional<std::string> current_directory() override;
  // Walks the path from "/" one component at a time, each reached from its
  // directory's descriptor (openat with O_PATH and O_NOFOLLOW) and told
  // apart by the fstat of that descriptor; a typed component missing under
  // its exact name is matched in a listing read through the same
  // descriptor. A link is followed only when it belongs to the user running
  // the program or to root, by reading it (readlinkat) and walking its
  // target the same way. The file is opened relative to its directory: a
  // regular file or a character device as it is, a FIFO without blocking
  // (none reading it is "no such unit"); a block device, a socket or a
  // directory is refused. A missing file is created exclusively, mode 0666
  // less the umask, and written through that same descriptor.
  Opened open(const runtime::BuiltPath& path) override;
  // flock on a regular file or a FIFO, tried again for up to a second.
  Refusal lock(Handle handle) override;
  Refusal cut(Handle handle) override;
  Written write(Handle handle, std::string_view bytes) override;
  Refusal seek_end(Handle handle) override;
  Refusal close(Handle handle) override;
};

}  // namespace runtime::posix
