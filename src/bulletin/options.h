// The options before the name on the command line.
//
// Arguments that begin with "--" are options, up to the first that does not
// or a lone "--", which is dropped; the words from there on are the command
// tail, taken exactly as without options, so a name a sysop would use never
// changes its meaning. A value follows "=" in the same argument; names are
// matched whole, never abbreviated; an option given twice counts as its
// last. Any option that is not known, or a value that is not, refuses the
// run before anything is done.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bulletin/run.h"
#include "runtime/platform.h"

namespace bulletin {

// What the command line asks for.
enum class Request {
  Run,      // the bulletin run, with the settings, on the words
  Help,     // the usage on standard output, nothing else
  Version,  // the version on standard output, nothing else
  Refuse,   // the complaint on standard error, exit status 2, nothing else
};

// The exit status of a refused command line.
inline constexpr int refused_exit_status = 2;

struct CommandLine {
  Request request = Request::Run;
  RunOptions run;
  runtime::Charset charset = runtime::Charset::Utf8;
  // The arguments after the options, which make the command tail.
  std::span<const std::string_view> words;
  // For Request::Refuse: the lines for standard error, each ended by '\n'.
  std::string complaint;
};

// Sorts the arguments after the program's name into options and words. Pure:
// it reads nothing else and does nothing; the words refer to the arguments.
[[nodiscard]] CommandLine parse_command_line(std::span<const std::string_view> arguments);

// The text of --help, lines ended by '\n'.
[[nodiscard]] std::string_view help_text();
// The text of --version: "tarvin ", the version, '\n'.
[[nodiscard]] std::string version_text();

// Answers a command line that asks for no run: the usage or the version on
// standard output, or the complaint on standard error; gives the exit status.
// None when the command line asks for the run. Nothing else is touched.
[[nodiscard]] std::optional<int> answer_without_run(const CommandLine& command_line);

// The end of the program, once the run has given the terminal back: the
// reason of a failure as one line on standard error, and the exit status.
[[nodiscard]] int report_result(const RunResult& result);

}  // namespace bulletin
