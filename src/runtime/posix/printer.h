// The standard printer behind the console's printer echo: the parallel
// printer device of the host.
#pragma once

#include <string>
#include <string_view>

#include "runtime/platform.h"

namespace runtime::posix {

class LinePrinter final : public runtime::PrinterDevice {
 public:
  static constexpr const char* default_device = "/dev/lp0";

  // The device is opened on the first write, not here: a run that never
  // echoes never touches the printer.
  explicit LinePrinter(std::string device_path = default_device);
  ~LinePrinter() override;
  LinePrinter(const LinePrinter&) = delete;
  LinePrinter& operator=(const LinePrinter&) = delete;

  // Writes all of the bytes; false when the device can't be opened or
  // written. After a failure the device is closed, so the next write tries
  // it afresh (a printer that was off line may be back).
  bool write(std::string_view bytes) override;
  [[nodiscard]] std::string_view name() const override { return device_path_; }

 private:
  std::string device_path_;
  int handle_ = -1;
};

}  // namespace runtime::posix
