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
#include <vector>

#include "runtime/platform.h"

namespace runtime::posix {

// Why opening an existing file write-only failed. ENOENT is the file missing
// (the caller then creates it); after the create it means the file vanished.
[[nodiscard]] runtime::Refusal refusal_at_open(int error_number);
// Why an exclusive create failed. EEXIST is a lost race, not a refusal: the
// file is there, and the open that follows takes it.
[[nodiscard]] runtime::Refusal refusal_at_create(int error_number);
// Why a write (or the cut that precedes the first one) failed.
[[nodiscard]] runtime::Refusal refusal_at_write(int error_number);
// Why close reported a failure. EINTR is none: Linux has closed the handle
// anyway, and trying again could close another file's handle.
[[nodiscard]] runtime::Refusal refusal_at_close(int error_number);

class HostFileSystem final : public runtime::FileSystem {
 public:
  std::optional<std::string> current_directory() override;
  // The names in byte order, without "." and "..".
  std::vector<std::string> entries(const std::string& directory) override;
  Opened open_write(const std::string& path) override;
  Refusal create(const std::string& path) override;
  Refusal cut(Handle handle) override;
  Written write(Handle handle, std::string_view bytes) override;
  Refusal seek_end(Handle handle) override;
  Refusal close(Handle handle) override;
};

}  // namespace runtime::posix
