// A file descriptor that a test opened, closed when the test ends however
// it ends.
#pragma once

#include <unistd.h>

class HeldDescriptor {
 public:
  explicit HeldDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~HeldDescriptor() {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
  }
  HeldDescriptor(const HeldDescriptor&) = delete;
  HeldDescriptor& operator=(const HeldDescriptor&) = delete;
  [[nodiscard]] int get() const { return descriptor_; }

 private:
  int descriptor_;
};
