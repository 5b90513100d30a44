// Building a DOS path from a typed file name, and the pieces of finding it
// on the host.
//
// The host has one drive, C:, rooted at "/", whose current directory is the
// working directory as it is. A typed name is held to the DOS rules: 8.3
// components, upper case, no wildcards or reserved characters, "." and ".."
// resolved, at most 128 characters for drive, separators and typed
// components. The working directory's own components are taken as they
// are and are not counted.
//
// On the host, the file system walks the built path (FileSystem::open in
// platform.h): each typed component is looked up without regard to ASCII
// case, an exact match first, otherwise the first entry in byte order that
// matches ignoring case (pick_entry). A name with no match keeps its
// upper-case form, so a new file is created upper-case.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/messages.h"

namespace runtime {

inline constexpr std::size_t full_path_limit = 128;

struct BuiltPath {
  // The working directory's components that remain, as the host has them.
  std::vector<std::string> host_components;
  // The typed components after the rules, upper-case code page 437.
  std::vector<std::string> typed_components;
  // Drive, separators and typed components: what the 128 limit counts.
  std::string full_path;
  // The drive letter, upper-case.
  char drive = 'C';
};

struct PathOutcome {
  ErrorCode error = error::none;  // 64, 68, or none
  BuiltPath path;
};

// Applies the DOS name rules. `working_directory` is the host's absolute
// working directory, or none when it can't be had (a relative name then
// fails with 68).
[[nodiscard]] PathOutcome build_full_path(std::string_view name, const std::optional<std::string>& working_directory);

// What the name rules need to know of a host with drives of its own: the
// current drive, whether a drive exists, and a drive's current directory as
// a host path ("/" and its components), none when it can't be had.
struct Drives {
  char current = 'C';
  std::function<bool(char drive)> exists;
  std::function<std::optional<std::string>(char drive)> directory;
};

// The same rules on such a host: a named drive that does not exist fails
// with 68, as does a relative name on a drive whose current directory can't
// be had. The one-drive form above is this with C: alone.
[[nodiscard]] PathOutcome build_full_path(std::string_view name, const Drives& drives);

// The entry of `entries` that `name` (UTF-8) names: exactly, or else the
// first in byte order that equals it ignoring ASCII case.
[[nodiscard]] std::optional<std::string> pick_entry(std::string_view name, const std::vector<std::string>& entries);

// A typed component as the host names it: code page 437 in UTF-8.
[[nodiscard]] std::string host_name(std::string_view typed_component);

// The host path of a built path where nothing on the host matches it
// otherwise: the working directory's components, then the typed components
// in UTF-8, as they are.
[[nodiscard]] std::string plain_host_path(const BuiltPath& path);

}  // namespace runtime
