// The ends of the program.
#include "runtime/runtime.h"

#include <cstdio>
#include <utility>

#include "runtime/command_tail.h"

namespace runtime {
namespace {

constexpr std::string_view program_name = "tarvin: ";

// A control byte: below 32, or DEL.
constexpr bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }
// The two bytes that send a C1 control (such as CSI) to a UTF-8 terminal.
constexpr bool is_c1_control(unsigned char byte, unsigned char next) {
  return byte == 0xC2 && next >= 0x80 && next <= 0x9F;
}

}  // namespace

std::string failure_line(std::string_view what_failed, ErrorCode code) {
  std::string line(program_name);
  for (std::size_t i = 0; i < what_failed.size(); ++i) {
    const auto byte = static_cast<unsigned char>(what_failed[i]);
    if (is_control(byte)) {
      line += '?';
    } else if (i + 1 < what_failed.size() && is_c1_control(byte, static_cast<unsigned char>(what_failed[i + 1]))) {
      line += '?';
      ++i;
    } else {
      line += what_failed[i];
    }
  }
  line += ": ";
  line += message_for(code);
  return line;
}

std::string failure_line(std::string_view text) { return std::string(program_name) + std::string(text); }

Runtime::Runtime(Platform& platform)
    : platform_(platform),
      console_(platform, trap_),
      files_(platform.file_system, trap_),
      print_(console_, files_, trap_) {
  trap_.on_raise([this] { print_.reset_channel(); });
}

void Runtime::start() { console_.start_console(); }

void Runtime::note_failure(std::string reason) {
  exit_code_ = failure_exit_code;
  failure_reason_ = std::move(reason);
}

std::string Runtime::command_tail() const { return runtime::command_tail(platform_.command_line); }

void Runtime::close_output(std::span<const int> file_numbers) {
  files_.close_output(file_numbers);
  print_.reset_channel();
}

int Runtime::end_program() {
  trap_.begin_ending();
  return end_steps();
}

int Runtime::end_on_break() {
  trap_.begin_ending();
  trap_.set_error_code(error::break_request);
  platform_.keyboard.discard_typeahead();
  console_.write_standard_output("*Break*");
  return end_steps();
}

int Runtime::end_fatally(ErrorCode code) {
  trap_.begin_ending();
  trap_.set_error_code(code);
  report_fatal(code);
  return end_steps();
}

void Runtime::report_fatal(ErrorCode code) {
  exit_code_ = fatal_exit_code;
  // The place is the phase of the main line that was running.
  char place[16];
  std::snprintf(place, sizeof place, "%04X:%04X", 0, static_cast<unsigned>(trap_.phase()) & 0xFFFFU);
  std::string report = "\r\n";
  report += message_for(code);
  report += " in module TARVIN at address ";
  report += place;
  report += "\r\n";
  console_.write_standard_output(report);
}

int Runtime::end_steps() {
  // A file that fails to close is freed before its failure is reported, so
  // this comes to an end with every file closed.
  for (;;) {
    try {
      files_.close_output({});
      break;
    } catch (const RunError& failure) {
      trap_.set_error_code(failure.code());
      report_fatal(failure.code());
    }
  }
  print_.reset_channel();
  if (trap_.error_code() != error::none && console_.stdin_is_console() && console_.stdout_is_console()) {
    end_prompt();
  }
  console_.restore_console();
  return exit_code_;
}

void Runtime::end_prompt() {
  Keyboard& keyboard = platform_.keyboard;
  console_.write_standard_output("\r\nPress any key to return to system");
  console_.flush();
  const std::int64_t settled = platform_.clock.monotonic_ns() + end_prompt_settle_ns;
  for (std::int64_t now = platform_.clock.monotonic_ns(); now < settled; now = platform_.clock.monotonic_ns()) {
    // A request would end every sleep at once; during the settling it is
    // dropped like the typed-ahead keys.
    (void)keyboard.take_requests();
    keyboard.sleep_until_key(SIZE_MAX, settled - now);
  }
  keyboard.discard_typeahead();
  (void)keyboard.take_requests();
  // Any key, the operator's request keys included, answers the prompt; a
  // keyboard that has gone (a terminal that hung up) ends it at once.
  while (keyboard.queued() == 0 && !keyboard.requests_pending() && !keyboard.gone()) {
    keyboard.sleep_until_key(0, std::nullopt);
    console_.flush();
  }
  (void)keyboard.take_requests();
  keyboard.read_queued();
  keyboard.discard_typeahead();
  console_.write_standard_output("\r\n");
  console_.flush();
}

}  // namespace runtime
