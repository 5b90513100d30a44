// The standard printer behind the console's printer echo: the PRN device of
// Windows, as it was the printer of DOS.
#pragma once

#include <string>
#include <string_view>

#include "runtime/platform.h"
#include "runtime/windows/win_api.h"

namespace runtime::windows {

class PrnPrinter final : public runtime::PrinterDevice {
 public:
  // The device is opened on the first write, not here: a run that never
  // echoes never touches the printer.
  explicit PrnPrinter(const WinApi& api = WinApi{}, std::wstring device = L"PRN");
  ~PrnPrinter() override;
  PrnPrinter(const PrnPrinter&) = delete;
  PrnPrinter& operator=(const PrnPrinter&) = delete;

  // Writes all of the bytes; false when the device can't be opened or
  // written. After a failure the device is closed, so the next write tries
  // it afresh (a printer that was off line may be back).
  bool write(std::string_view bytes) override;
  // The device's name, as a failure names it on standard error.
  [[nodiscard]] std::string_view name() const override { return name_; }

 private:
  WinApi api_;
  std::wstring device_;
  std::string name_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace runtime::windows
