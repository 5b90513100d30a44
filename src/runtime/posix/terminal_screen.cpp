// The terminal's screen device.
#include "runtime/posix/terminal_screen.h"

#include <string>

namespace runtime::posix {

TerminalScreen::TerminalScreen(TerminalOutput& output) : output_(output) {}

void TerminalScreen::show(const runtime::Screen& screen) {
  std::string bytes;
  renderer_.update(screen, bytes);
  if (!renderer_.taken()) {
    return;
  }
  std::string restore;
  renderer_.release(screen, restore);
  output_.set_restore_bytes(restore);
  if (!bytes.empty()) {
    output_.write_bytes(bytes);
  }
}

void TerminalScreen::release(const runtime::Screen& screen) {
  std::string bytes;
  renderer_.release(screen, bytes);
  if (bytes.empty()) {
    return;
  }
  // A signal in the middle of this writes the restore bytes once more,
  // which does no harm; cleared first, it could leave the screen half given
  // back.
  output_.write_bytes(bytes);
  output_.set_restore_bytes({});
}

}  // namespace runtime::posix
