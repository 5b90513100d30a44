// Standard output on Windows. On a console the run's text arrives in UTF-8
// and is written as characters (WriteConsoleW), whatever the console's code
// page; redirected to a file or pipe, the bytes go out as they are: code
// page 437 with CR LF, as on Linux.
#pragma once

#include <string>
#include <string_view>

#include "runtime/platform.h"
#include "runtime/windows/win_api.h"

namespace runtime::windows {

// UTF-8 to UTF-16; a malformed byte becomes U+FFFD.
[[nodiscard]] std::wstring utf8_to_wide(std::string_view text);

class ConsoleOutput final : public runtime::StandardOutput {
 public:
  explicit ConsoleOutput(const WinApi& api = WinApi{});

  [[nodiscard]] bool is_console() const override { return console_; }
  // Writes everything; an output that has gone away is ignored.
  void write(std::string_view bytes) override;
  // Kept for an end by the console's closing, when nothing else can run.
  void set_restore_bytes(std::string_view bytes) override { restore_bytes_ = bytes; }

 private:
  WinApi api_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool console_ = false;
  std::string restore_bytes_;
};

}  // namespace runtime::windows
