// The error page: whatever failed, the operator is told that no usable
// output file was named and is shown the command-line syntax. It is drawn
// in the colours current at the failure.
#include <array>

#include "bulletin/pages.h"

namespace bulletin {
namespace {

// Rows 2 to 16; the leading blanks are part of each text.
constexpr std::array<std::string_view, 15> error_page_lines = {
    "ERROR ERROR ERROR ERROR ERROR ERROR ERROR ERROR ERROR ERROR ERROR ERROR ERROR",
    "",
    "                  NO OUTPUT FILE SPECIFIED ON COMMAND LINE!",
    "",
    "                         PLEASE CORRECT AND RESTART!",
    "",
    "CORRECT COMMAND LINE SYNTAX IS...",
    "",
    "                      C:\\WC30\\DISPLAY>TARVIN HELLOx.BBS",
    "",
    "                                      or",
    "",
    "                      C:\\WC30\\BULLETIN>TARVIN BULLxx.BBS",
    "",
    "              YOU MAY USE ANY LEGAL DOS FILENAME ON THE COMMAND LINE.",
};

}  // namespace

void show_error_page(runtime::Runtime& rt) {
  runtime::Console& console = rt.console();
  console.line_check();
  console.clear_screen();
  console.place_cursor(2, 1);
  for (std::string_view text : error_page_lines) {
    console.line_check();
    rt.print().print_text_eol(text);
  }
  rt.trap().resume_at();
}

void hold_error_page(runtime::Runtime& rt) { rt.console().wait_seconds_or_key(error_page_hold_seconds); }

}  // namespace bulletin
