// Fakes of the platform seam: a clock that moves on every reading, a
// keyboard that plays a script against that clock, a standard output and a
// screen device that keep what they got, a printer that can fail, and an
// in-memory file system that can refuse a chosen call. `FakePlatform` owns
// one of each.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runtime/platform.h"

namespace fakes {

class FakeClock : public runtime::Clock {
 public:
  runtime::LocalDateTime now{1996, 1, 1, 12, 0, 0};
  std::int64_t monotonic = 1'000'000'000;
  int local_readings = 0;

  runtime::LocalDateTime local_now() override {
    ++local_readings;
    return now;
  }
  // Every reading moves the clock on a little, so no loop can stand still.
  std::int64_t monotonic_ns() override { return monotonic += 1000; }
};

// What the operator does, at a moment of the monotonic clock.
struct KeyEvent {
  std::int64_t at_ns = 0;
  std::string bytes;           // typed keys, queued
  runtime::Requests requests;  // or requests recorded
};

class FakeKeyboard : public runtime::Keyboard {
 public:
  explicit FakeKeyboard(FakeClock& clock) : clock_(clock) {}

  bool console = true;
  std::string queue;      // typed and not read
  std::string read;       // what the run read (and swallowed)
  std::string discarded;  // what the run threw away
  runtime::Requests pending;
  std::vector<KeyEvent> script;  // in time order
  bool started = false;
  bool restored = false;
  int sleeps = 0;

  // Queues keys or requests `after_ns` from now.
  void type_at(std::int64_t at_ns, std::string bytes) { script.push_back({at_ns, std::move(bytes), {}}); }
  void request_at(std::int64_t at_ns, runtime::Requests requests) { script.push_back({at_ns, {}, requests}); }

  [[nodiscard]] bool is_console() const override { return console; }
  void start() override { started = true; }
  void restore() override { restored = true; }
  std::size_t queued() override {
    play();
    return queue.size();
  }
  runtime::Requests take_requests() override {
    play();
    const runtime::Requests taken = pending;
    pending = {};
    return taken;
  }
  bool requests_pending() override {
    play();
    return pending.any();
  }
  void sleep_until_key(std::size_t baseline, std::optional<std::int64_t> timeout_ns) override;
  void read_queued() override {
    read += queue;
    queue.clear();
  }
  void discard_typeahead() override {
    discarded += queue;
    queue.clear();
  }

 private:
  void play();
  FakeClock& clock_;
  std::size_t next_ = 0;
};

class FakeOutput : public runtime::StandardOutput {
 public:
  bool console = true;
  std::string written;
  int writes = 0;

  [[nodiscard]] bool is_console() const override { return console; }
  void write(std::string_view text) override {
    written += text;
    ++writes;
  }
};

// A screen device that keeps the model as it was last shown and as it was
// given back, and counts the calls.
class FakeScreen : public runtime::ScreenDevice {
 public:
  int shows = 0;
  int releases = 0;
  std::optional<runtime::Screen> shown;
  std::optional<runtime::Screen> released;

  void show(const runtime::Screen& screen) override {
    ++shows;
    shown = screen;
  }
  void release(const runtime::Screen& screen) override {
    ++releases;
    released = screen;
  }
};

class FakePrinter : public runtime::PrinterDevice {
 public:
  std::string printed;
  bool fail = false;
  bool write(std::string_view bytes) override {
    if (fail) {
      return false;
    }
    printed += bytes;
    return true;
  }
};

// Files and directories in memory. Paths are absolute host paths. The
// built path is looked up as the host's file system does it: the working
// directory's components as they are, each typed one without regard to case.
class MemoryFileSystem : public runtime::FileSystem {
 public:
  enum class Call { Open, Lock, Cut, Write, SeekEnd, Close };

  struct File {
    std::string data;
    bool read_only = false;
  };

  std::optional<std::string> working_directory = std::string("/bbs/display");
  std::map<std::string, File> files;
  std::set<std::string> directories{"/", "/bbs", "/bbs/display"};
  std::vector<std::size_t> write_sizes;  // every write, in bytes
  std::optional<std::size_t> space;      // bytes that still fit on the disk
  std::vector<Call> calls;

  // Makes the nth call (from 1) of that kind fail with the refusal.
  void refuse(Call call, int nth, runtime::Refusal refusal) { refusals_[{call, nth}] = refusal; }
  [[nodiscard]] int open_handles() const { return static_cast<int>(handles_.size()); }

  std::optional<std::string> current_directory() override { return working_directory; }
  Opened open(const runtime::BuiltPath& path) override;
  runtime::Refusal lock(Handle handle) override;
  runtime::Refusal cut(Handle handle) override;
  Written write(Handle handle, std::string_view bytes) override;
  runtime::Refusal seek_end(Handle handle) override;
  runtime::Refusal close(Handle handle) override;

 private:
  struct Open {
    std::string path;
    std::size_t position = 0;
  };
  std::optional<runtime::Refusal> refused(Call call);
  [[nodiscard]] std::vector<std::string> entries(const std::string& directory) const;
  std::map<std::pair<Call, int>, runtime::Refusal> refusals_;
  std::map<Call, int> counts_;
  std::map<Handle, Open> handles_;
  Handle next_handle_ = 3;
};

struct FakePlatform {
  FakeClock clock;
  FakeKeyboard keyboard{clock};
  FakeOutput output;
  FakeScreen screen;
  MemoryFileSystem file_system;
  FakePrinter printer;
  runtime::Platform platform{clock, keyboard, output, screen, file_system, printer, std::string(" hello1.bbs")};
};

}  // namespace fakes
