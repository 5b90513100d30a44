// The run-time services of one run, and the ends of the program.
//
// Every end goes through the same end steps: close every open file (writing
// out what its buffer holds), show the end prompt when a failure or break is
// being reported and both standard input and output are the console, give
// the console back, and return the exit status. Nothing here calls exit:
// the status travels back to main.
#pragma once

#include <string>

#include "runtime/console.h"
#include "runtime/output_file.h"
#include "runtime/platform.h"
#include "runtime/print.h"
#include "runtime/trap.h"

namespace runtime {

// How long the end prompt lets the keyboard settle before it waits.
inline constexpr std::int64_t end_prompt_settle_ns = 250'000'000;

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
  [[nodiscard]] int exit_code() const { return exit_code_; }

  // Notes the console and prepares it, before the first phase.
  void start();

  [[nodiscard]] std::string command_tail() const;
  void open_output(std::string_view name, int file_number) { files_.open_output(name, file_number); }
  void close_output(std::span<const int> file_numbers);

  // The normal end of the run; returns the exit status.
  [[nodiscard]] int end_program();
  // The operator's break: type-ahead discarded, "*Break*" at the cursor, the
  // end steps with the prompt; exit status 0.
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
  int exit_code_ = 0;
};

}  // namespace runtime
