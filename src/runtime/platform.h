// The seam between the run-time services and the machine they run on.
//
// Each interface is small and is passed by reference: the POSIX adapters in
// runtime/posix implement them for a Linux terminal, and the tests implement
// them with fakes (a clock that jumps ahead, an in-memory file system, a
// keyboard that plays a script). Nothing in here knows about errno, termios
// or file descriptors; the adapters turn those into the kinds below at the
// boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/screen.h"

namespace runtime {

// One reading of the wall clock as local date and time, seconds truncated.
struct LocalDateTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  int hour = 0;   // 0 to 23
  int minute = 0;
  int second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime local_now() = 0;
  // A clock that only moves forward, for timed waits; nanoseconds from any origin.
  virtual std::int64_t monotonic_ns() = 0;
};

// The operator's requests, recorded by the keyboard the moment their keys are
// typed and taken by the console's line check.
struct Requests {
  bool break_request = false;
  bool pause = false;
  bool echo_toggle = false;

  [[nodiscard]] bool any() const { return break_request || pause || echo_toggle; }
};

// The console keyboard. A key press is noticed without being read: the count
// of bytes queued grows. Whatever is queued stays for the next program.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Standard input is the console keyboard for this run.
  [[nodiscard]] virtual bool is_console() const = 0;
  // Takes the keyboard over for the run, and gives it back exactly as found.
  virtual void start() = 0;
  virtual void restore() = 0;
  // Bytes typed and not yet read.
  virtual std::size_t queued() = 0;
  // The pending requests, which are cleared by taking them.
  virtual Requests take_requests() = 0;
  [[nodiscard]] virtual bool requests_pending() = 0;
  // Sleeps until more than `baseline` bytes are queued, a request is pending,
  // or `timeout_ns` has passed (none: no limit). May return early; the caller
  // checks what it waits for and calls again. On a keyboard that has gone a
  // timed sleep lasts its time and one without a limit returns at once.
  virtual void sleep_until_key(std::size_t baseline, std::optional<std::int64_t> timeout_ns) = 0;
  // Reads and drops the bytes queued now (one key and its sequence).
  virtual void read_queued() = 0;
  // Drops everything typed ahead.
  virtual void discard_typeahead() = 0;
  // The keyboard has gone (a terminal that hung up): no key can come any
  // more, so a wait without a time limit must not wait for one. A keyboard
  // that can't go away keeps this default.
  [[nodiscard]] virtual bool gone() const { return false; }
};

// Standard output of the process.
class StandardOutput {
 public:
  virtual ~StandardOutput() = default;
  // Standard output is the console screen: the screen device draws the
  // model on it.
  [[nodiscard]] virtual bool is_console() const = 0;
  // Writes text that is not drawn on the model: code page 437 bytes with CR
  // and LF, written as they are to a file or a pipe and shown as their
  // glyphs on a screen. A standard output that has gone away is ignored.
  virtual void write(std::string_view text) = 0;
};

// The console screen: makes the real screen show the 80x25 model.
class ScreenDevice {
 public:
  virtual ~ScreenDevice() = default;
  // Brings the real screen to the model: cells, the cursor's place, the
  // cursor hidden. Only what changed since the last call need be sent;
  // the first call takes the screen over.
  virtual void show(const Screen& screen) = 0;
  // Gives the screen back: the cursor where the model has it and shown,
  // every mode as found; the page stays. Nothing when never taken.
  virtual void release(const Screen& screen) = 0;
};

// What the console page is sent to a terminal as.
enum class Charset { Utf8, Cp437 };

// The standard printer, behind the console's printer echo.
class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  // Writes all of the bytes; false when the printer can't be opened or written.
  virtual bool write(std::string_view bytes) = 0;
  // The printer as the operator knows it, for the line that reports its failure.
  [[nodiscard]] virtual std::string_view name() const = 0;
};

// Why the file system refused an operation. Each kind is one error code of
// the run-time services (see refusal_error in output_file.h).
enum class Refusal {
  None,
  PathNotFound,  // a directory on the path does not exist, or too many links
  FileNotFound,  // the file does not exist where it must
  AccessDenied,  // read-only, a directory or device that can't take a file, a link of another user
  Locked,        // shared or locked by another program; write-protected
  NoRoom,        // no handle free, no room in the directory, other open failures
  NoDevice,      // no such unit; a pipe that nobody reads
  NotReady,      // the drive is not ready
  UnknownMedia,  // a medium the system does not recognise
  DeviceIo,      // another disk or device condition
  DiskFull,      // the write did not write everything, or no space
  WriteFault,    // a write fault
  SeekFailed,    // moving to the end of the file failed
};

// A DOS path built from a typed name (dos_path.h).
struct BuiltPath;

class FileSystem {
 public:
  using Handle = int;

  struct Opened {
    Handle handle = -1;
    Refusal refusal = Refusal::None;
    // Where the file was found or made on the host, with its names as the
    // host has them; empty on a refusal.
    std::string host_path;
  };
  struct Written {
    std::size_t count = 0;
    Refusal refusal = Refusal::None;
  };

  virtual ~FileSystem() = default;
  // The absolute host path of the working directory; none when it can't be had.
  virtual std::optional<std::string> current_directory() = 0;
  // The drives of the host. Unless the host has drive letters of its own
  // there is one drive, C:, and its current directory is the working
  // directory.
  virtual char current_drive() { return 'C'; }
  virtual bool drive_exists(char drive) { return drive == 'C'; }
  // A drive's current directory as a host path; none when it can't be had.
  virtual std::optional<std::string> drive_directory(char drive) {
    return drive_exists(drive) ? current_directory() : std::nullopt;
  }
  // Finds the built path on the host and opens the file for writing. The
  // working directory's components are taken as they are; each typed
  // component is looked up without regard to ASCII case: an exact match
  // first, otherwise the first entry in byte order that equals it ignoring
  // case. An existing file is opened write-only and not cut; a missing one
  // is created exclusively under its upper-case name, and that same handle
  // is the open file. Each directory and the file are reached from the one
  // before, so nothing can be put in their place between the look and the
  // open. On a refusal nothing is left open and nothing is changed.
  virtual Opened open(const BuiltPath& path) = 0;
  // Keeps a second run off an open file until it is closed: an exclusive
  // lock on a file or a pipe (a device is not locked), waiting up to a
  // second for a run that holds it; Locked when that run does not let go.
  virtual Refusal lock(Handle handle) = 0;
  // Cuts the file at its current position.
  virtual Refusal cut(Handle handle) = 0;
  // One write of all the bytes given; says how many were written.
  virtual Written write(Handle handle, std::string_view bytes) = 0;
  virtual Refusal seek_end(Handle handle) = 0;
  virtual Refusal close(Handle handle) = 0;
};

// Everything a run needs from the machine.
struct Platform {
  Clock& clock;
  Keyboard& keyboard;
  StandardOutput& standard_output;
  ScreenDevice& screen_device;
  FileSystem& file_system;
  PrinterDevice& printer;
  // The command tail as the system hands it over: the arguments after the
  // program's name joined by single blanks, at most 126 characters.
  std::string command_line;
};

}  // namespace runtime
