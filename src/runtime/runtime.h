// The run-time services of one run, and the ends of the program.
//
// Every end goes through the same end steps: close every open file (writing
// out what its buffer holds), show the end prompt when a failure or break is
// being reported and both standard input and output are the console, give
// the console back, and return the exit status. Nothing here calls exit:
// the status travels back to main.
#pragma once

#include <string>
#include <string_view>

#include "runtime/console.h"
#include "runtime/output_file.h"
#include "runtime/platform.h"
#include "runtime/print.h"
#include "runtime/trap.h"

namespace runtime {

// How long the end prompt lets the keyboard settle before it waits.
inline constexpr std::int64_t end_prompt_settle_ns = 250'000'000;

// The exit statuses: a normal end or a break; a failure shown on the error
// page; the fatal path.
inline constexpr int success_exit_code = 0;
inline constexpr int failure_exit_code = 1;
inline constexpr int fatal_exit_code = 255;

// The line that tells standard error why a run failed: "tarvin: ", what
// failed, ": " and the message of the code. What failed is shown with each
// control byte as "?", so that no escape reaches a terminal raw.
[[nodiscard]] std::string failure_line(std::string_view what_failed, ErrorCode code);
// The same line with a text of its own after "tarvin: ".
[[nodiscard]] std::string failure_line(std::string_view text);

class Runtime {
 public:
  explicit Runtime(Platform& platform);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  [[nodiscard]] Trap& trap() { return trap_; }
  [[nodiscard]] Console& console() { return console_; }
  [[nodiscard]] PrintStatements& print() { return print_; }
  [[nodiscard]] OutputFiles& files() { return files_; }
  [[nodiscard]] Clock& clock() { return platform_.clock; }
  [[nodiscard]] std::string_view printer_name() const { return platform_.printer.name(); }
  [[nodiscard]] int exit_code() const { return exit_code_; }

  // The trap has taken a failure: the run has failed, and every end but the
  // fatal path returns 1 from here on. `reason` is the line for standard
  // error; a later failure replaces it.
  void note_failure(std::string reason);
  // Empty while nothing has failed.
  [[nodiscard]] const std::string& failure_reason() const { return failure_reason_; }

  // Notes the console and prepares it, before the first phase.
  void start();

  [[nodiscard]] std::string command_tail() const;
  void open_output(std::string_view name, int file_number) { files_.open_output(name, file_number); }
  void close_output(std::span<const int> file_numbers);

  // The normal end of the run; returns the exit status.
  [[nodiscard]] int end_program();
  // The operator's break: type-ahead discarded, "*Break*" at the cursor, the
  // end steps with the prompt; exit status 0, or 1 when a failure was shown
  // before it.
  [[nodiscard]] int end_on_break();
  // A failure the trap does not take: the report on standard output, the end
  // steps with the prompt; exit status 255.
  [[nodiscard]] int end_fatally(ErrorCode code);

 private:
  int end_steps();
  void report_fatal(ErrorCode code);
  void end_prompt();

  Platform& platform_;
  Trap trap_;
  Console console_;
  OutputFiles files_;
  PrintStatements print_;
  int exit_code_ = success_exit_code;
  std::string failure_reason_;
};

}  // namespace runtime
