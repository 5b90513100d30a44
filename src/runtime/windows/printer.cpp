// The printer device, opened lazily and kept open for the rest of the run.
#include "runtime/windows/printer.h"

#include <algorithm>
#include <utility>

namespace runtime::windows {

PrnPrinter::PrnPrinter(const WinApi& api, std::wstring device)
    : api_(api), device_(std::move(device)), name_(device_.begin(), device_.end()) {}

PrnPrinter::~PrnPrinter() {
  if (handle_ != INVALID_HANDLE_VALUE) {
    api_.close_handle(handle_);
  }
}

bool PrnPrinter::write(std::string_view bytes) {
  if (handle_ == INVALID_HANDLE_VALUE) {
    handle_ = api_.create_file(device_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
      return false;
    }
  }
  while (!bytes.empty()) {
    const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 65536));
    DWORD written = 0;
    if (api_.write_file(handle_, bytes.data(), size, &written, nullptr) == 0 || written == 0) {
      api_.close_handle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace runtime::windows
