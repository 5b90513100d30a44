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

// The trap's catch: the error page when the trap takes the failure,
// otherwise the failure goes on.
void handle_failure(runtime::Runtime& rt) {
  if (!rt.trap().enter_handler()) {
    throw;
  }
  show_error_page(rt);
}

}  // namespace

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
  } catch (const runtime::RunError&) {
    handle_failure(rt);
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
    } catch (const runtime::RunError&) {
      handle_failure(rt);
    }
  }
  enter(rt, Phase::EndAfterError);
  return rt.end_program();
}

int run_program(runtime::Platform& platform, const RunOptions& options) {
  runtime::Runtime rt(platform);
  rt.start();
  try {
    return run_main_line(rt, options);
  } catch (const runtime::RunError& failure) {
    return rt.end_fatally(failure.code());
  } catch (const runtime::BreakEnd&) {
    return rt.end_on_break();
  }
}

}  // namespace bulletin
