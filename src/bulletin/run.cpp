// The main line. No phase tests for failure: every failure arrives here as
// a RunError from the trap, and the one catch below hands it to the error
// page or lets it go on to the fatal path.
#include "bulletin/run.h"

#include <array>

#include "bulletin/day_counts.h"
#include "bulletin/pages.h"

namespace bulletin {
namespace {

// Before every phase: the phase is noted for a fatal report, and the
// operator's requests are taken.
void enter(runtime::Runtime& rt, Phase phase) {
  rt.trap().set_phase(static_cast<int>(phase));
  rt.console().line_check();
}

constexpr std::string_view no_name_reason = "no output file name given";
constexpr std::string_view clock_reason = "the clock's year is outside 1753 to 2078";

// The trap's catch: the error page when the trap takes the failure,
// otherwise the failure goes on. The failure taken is noted first, so that
// the last one is the one the run reports.
void handle_failure(runtime::Runtime& rt, const runtime::RunError& failure, std::string_view output_path) {
  if (!rt.trap().enter_handler()) {
    throw;
  }
  rt.note_failure(
      failure_reason(static_cast<Phase>(rt.trap().phase()), failure.code(), output_path, rt.printer_name()));
  show_error_page(rt);
}

}  // namespace

std::string failure_reason(Phase phase, runtime::ErrorCode code, std::string_view output_path,
                           std::string_view printer) {
  switch (phase) {
    case Phase::OpenFile:
    case Phase::WriteFile:
    case Phase::CloseFile:
      return output_path.empty() ? runtime::failure_line(no_name_reason) : runtime::failure_line(output_path, code);
    case Phase::ComputeCounts: return runtime::failure_line(clock_reason);
    default:
      // The console phases: besides the screen, they write only to the
      // printer, when the console is echoed there.
      return code == runtime::error::device_io_error ? runtime::failure_line(printer, code)
                                                     : runtime::failure_line(runtime::message_for(code));
  }
}

int run_main_line(runtime::Runtime& rt, const RunOptions& options) {
  enter(rt, Phase::TakeName);
  const std::string output_path = rt.command_tail();
  enter(rt, Phase::ArmTrap);
  rt.trap().arm_error_trap();
  try {
    enter(rt, Phase::PrepareScreen);
    prepare_screen(rt);
    enter(rt, Phase::ComputeCounts);
    const DayCounts counts = compute_day_counts(rt.trap(), rt.clock());
    enter(rt, Phase::ShowScreenPage);
    show_screen_page(rt, counts);
    enter(rt, Phase::OpenFile);
    rt.open_output(output_path, display_file_number);
    enter(rt, Phase::WriteFile);
    write_display_file(rt, counts, options.format);
    enter(rt, Phase::CloseFile);
    rt.close_output(std::array{display_file_number});
    enter(rt, Phase::HoldScreenPage);
    if (options.hold == Hold::Keep) {
      hold_screen_page(rt);
    }
    enter(rt, Phase::EndRun);
    return rt.end_program();
  } catch (const runtime::RunError& failure) {
    handle_failure(rt, failure, output_path);
  }
  // The after-error point. The trap stays armed here, as everywhere after
  // the error page has resumed.
  for (;;) {
    try {
      enter(rt, Phase::HoldErrorPage);
      if (options.hold == Hold::Keep) {
        hold_error_page(rt);
      }
      break;
    } catch (const runtime::RunError& failure) {
      handle_failure(rt, failure, output_path);
    }
  }
  enter(rt, Phase::EndAfterError);
  return rt.end_program();
}

RunResult run_program(runtime::Platform& platform, const RunOptions& options) {
  runtime::Runtime rt(platform);
  rt.start();
  RunResult result;
  try {
    result.exit_status = run_main_line(rt, options);
  } catch (const runtime::RunError& failure) {
    result.exit_status = rt.end_fatally(failure.code());
  } catch (const runtime::BreakEnd&) {
    result.exit_status = rt.end_on_break();
  }
  result.reason = rt.failure_reason();
  return result;
}

}  // namespace bulletin
