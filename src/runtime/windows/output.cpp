// Standard output as console characters or raw bytes.
#include "runtime/windows/output.h"

#include <algorithm>

#include "runtime/cp437.h"

namespace runtime::windows {

std::wstring utf8_to_wide(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (size <= 0) {
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
  return wide;
}

std::wstring cp437_to_wide(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      wide.push_back(static_cast<wchar_t>(c));
    } else {
      wide.push_back(static_cast<wchar_t>(runtime::cp437_code_point(static_cast<std::uint8_t>(c))));
    }
  }
  return wide;
}

ConsoleOutput::ConsoleOutput(const WinApi& api) : api_(api) {
  handle_ = api_.get_std_handle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && api_.get_console_mode(handle_, &mode) != 0;
}

void ConsoleOutput::write(std::string_view text) {
  std::string_view bytes = text;
  if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE || bytes.empty()) {
    return;
  }
  if (console_) {
    const std::wstring characters = cp437_to_wide(bytes);
    std::wstring_view rest = characters;
    while (!rest.empty()) {
      DWORD written = 0;
      const auto size = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
      if (api_.write_console(handle_, rest.data(), size, &written, nullptr) == 0 || written == 0) {
        return;
      }
      rest.remove_prefix(written);
    }
    return;
  }
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 65536));
    if (api_.write_file(handle_, bytes.data(), size, &written, nullptr) == 0 || written == 0) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

}  // namespace runtime::windows
