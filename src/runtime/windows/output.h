// Standard output on Windows, for the text that is not drawn on the model.
// On a console the code page 437 text is written as its Unicode characters
// (WriteConsoleW), whatever the console's code page; redirected to a file or
// pipe, the bytes go out as they are: code page 437 with CR LF, as on Linux.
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
  void write(std::string_view text) override;

 private:
  WinApi api_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool console_ = false;
};

// The Unicode characters of code page 437 text; CR and LF stay controls.
[[nodiscard]] std::wstring cp437_to_wide(std::string_view text);

}  // namespace runtime::windows
