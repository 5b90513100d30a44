// The message table.
#include "runtime/messages.h"

#include <array>
#include <utility>

namespace runtime {
namespace {

constexpr std::array<std::pair<ErrorCode, std::string_view>, 17> messages = {{
    {error::illegal_function_call, "Illegal function call"},
    {error::device_fault, "Device fault"},
    {error::bad_file_name_or_number, "Bad file name or number"},
    {error::file_not_found, "File not found"},
    {error::bad_file_mode, "Bad file mode"},
    {error::file_already_open, "File already open"},
    {error::device_io_error, "Device I/O error"},
    {error::disk_full, "Disk full"},
    {error::bad_record_number, "Bad record number"},
    {error::bad_file_name, "Bad file name"},
    {error::too_many_files, "Too many files"},
    {error::device_unavailable, "Device unavailable"},
    {error::permission_denied, "Permission denied"},
    {error::disk_not_ready, "Disk not ready"},
    {error::disk_media_error, "Disk-media error"},
    {error::path_file_access_error, "Path/File access error"},
    {error::path_not_found, "Path not found"},
}};

}  // namespace

std::string_view message_for(ErrorCode code) {
  for (const auto& [known, text] : messages) {
    if (known == code) {
      return text;
    }
  }
  return "Unprintable error";
}

}  // namespace runtime
