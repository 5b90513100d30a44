// Error codes of the run-time services and their messages, each held once.
#pragma once

#include <cstdint>
#include <string_view>

namespace runtime {

using ErrorCode = std::uint16_t;

namespace error {
inline constexpr ErrorCode none = 0;
inline constexpr ErrorCode illegal_function_call = 5;
inline constexpr ErrorCode no_resume = 20;
inline constexpr ErrorCode device_fault = 25;
inline constexpr ErrorCode bad_file_name_or_number = 52;
inline constexpr ErrorCode file_not_found = 53;
inline constexpr ErrorCode bad_file_mode = 54;
inline constexpr ErrorCode file_already_open = 55;
inline constexpr ErrorCode device_io_error = 57;
inline constexpr ErrorCode disk_full = 61;
inline constexpr ErrorCode bad_record_number = 63;
inline constexpr ErrorCode bad_file_name = 64;
inline constexpr ErrorCode too_many_files = 67;
inline constexpr ErrorCode device_unavailable = 68;
inline constexpr ErrorCode permission_denied = 70;
inline constexpr ErrorCode disk_not_ready = 71;
inline constexpr ErrorCode disk_media_error = 72;
inline constexpr ErrorCode path_file_access_error = 75;
inline constexpr ErrorCode path_not_found = 76;
// Codes from here up are internal conditions that the trap never takes.
inline constexpr ErrorCode first_internal = 32768;
inline constexpr ErrorCode break_request = 32768;
}  // namespace error

// The message of a code; "Unprintable error" for a code without one.
[[nodiscard]] std::string_view message_for(ErrorCode code);

}  // namespace runtime
