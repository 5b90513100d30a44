// A run that crashes while it has the console, for the console tests: the
// Windows platform takes the keyboard and the screen, and then the program
// meets an access violation that nothing handles.
#include "runtime/screen.h"
#include "runtime/windows/platform.h"

int main() {
  runtime::windows::WindowsPlatform platform("");
  runtime::Platform& run = platform.platform();
  run.keyboard.start();
  runtime::Screen model;
  model.clear(0x07);
  run.screen_device.show(model);
  RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  return 0;
}
