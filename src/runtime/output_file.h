// The output files: opening, the 512-byte buffer of each open file, its
// write-outs, and closing.
//
// A file reaches the file system only through write-outs: one write for
// each full buffer and one for the rest at the close, never a line at a
// time. An existing file is not cut when it is opened but at its first
// write-out, so a failed open, or a run that fails before writing, leaves it
// as it was. From the open to the close the file is locked against a second
// run, so two runs at once never mix their pages in one file.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "runtime/platform.h"
#include "runtime/trap.h"

namespace runtime {

inline constexpr std::size_t buffer_size = 512;
inline constexpr int highest_file_number = 255;

// The error code that a refusal of the file system is reported with.
[[nodiscard]] ErrorCode refusal_error(Refusal refusal);

struct FileRecord {
  int file_number = 0;
  std::string full_path;  // the built DOS path
  std::string host_path;  // where it is on the host
  FileSystem::Handle handle = -1;
  std::array<char, buffer_size> buffer{};
  std::size_t held = 0;
  bool empty_pending = true;
};

class OutputFiles {
 public:
  OutputFiles(FileSystem& file_system, Trap& trap) : file_system_(file_system), trap_(trap) {}

  void open_output(std::string_view name, int file_number);
  [[nodiscard]] bool is_open(int file_number) const { return records_.contains(file_number); }
  // Appends bytes to the buffer of an open file, writing it out whenever a
  // byte comes to a full buffer.
  void append(int file_number, std::string_view bytes);
  // Closes the files named; an empty list closes every open file. A number
  // under which nothing is open is passed over.
  void close_output(std::span<const int> file_numbers);

 private:
  void write_out(FileRecord& record);
  void close_one(int file_number);
  void discard(int file_number);

  FileSystem& file_system_;
  Trap& trap_;
  std::map<int, FileRecord> records_;
};

}  // namespace runtime
