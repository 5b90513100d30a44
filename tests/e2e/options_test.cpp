// The options of the real program: refused command lines end with status 2
// and a complaint on standard error, drawing and writing nothing; --help and
// --version answer without touching the terminal's settings or any file; an
// option after the name is part of the name, and "--" lets a name begin with
// "--"; --format writes the dialect's file; --no-hold ends the run at once
// after the screen page and after the error page.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

// The exit status after the error page.
constexpr int exit_status_after_error_page = 1;

// How soon after the page's last line reaches the terminal a run without
// the hold has ended.
constexpr auto no_hold_end = 100ms;

std::string fixture(const std::string& name) { return read_file(std::string(TARVIN_FIXTURES_DIR) + "/" + name); }

std::string refusal(const std::string& problem) { return "tarvin: " + problem + "\nTry 'tarvin --help'.\n"; }

// ---------------------------------------------------------------------------
// Refused command lines, with no terminal: standard output stays empty.

struct RefusalCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string complaint;
};

void PrintTo(const RefusalCase& test_case, std::ostream* out) { *out << test_case.name; }

const RefusalCase refusal_cases[] = {
    {"UnknownOption", {"--foo"}, refusal("unknown option '--foo'")},
    {"UnknownOptionBeforeAName", {"--foo", "hello1.bbs"}, refusal("unknown option '--foo'")},
    {"Abbreviation", {"--no", "hello1.bbs"}, refusal("unknown option '--no'")},
    {"BadFormat", {"--format=wildcat", "hello1.bbs"}, refusal("unknown format 'wildcat'")},
    {"FormatValueAfterABlank",
     {"--format", "pipe", "hello1.bbs"},
     refusal("option '--format' needs a value, as in '--format=pipe'")},
    {"BadCharset", {"--charset=latin1", "hello1.bbs"}, refusal("unknown charset 'latin1'")},
    {"ValueToAFlag", {"--no-hold=1", "hello1.bbs"}, refusal("option '--no-hold' takes no value")},
    {"BadOptionAfterGoodOnes",
     {"--no-hold", "--format=pipe", "--bogus", "hello1.bbs"},
     refusal("unknown option '--bogus'")},
};

class RefusedCommandLine : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedCommandLine, EndsWithStatusTwoAndWritesNothing) {
  const RefusalCase& refused = GetParam();
  ScratchDir dir;
  const DetachedRun run = run_detached(refused.arguments, dir, new_year_1996_noon, StdoutTo::pipe);
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 2);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(run.standard_error, refused.complaint);
  EXPECT_EQ(dir.names(), std::vector<std::string>{});
  EXPECT_LT(run.seconds, at_once_seconds);
}

INSTANTIATE_TEST_SUITE_P(Options, RefusedCommandLine, ::testing::ValuesIn(refusal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Answers in a terminal, between two `stty -g` of the shell that runs them.

struct AnswerCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::vector<std::string> first_lines;  // what the program writes begins so
  std::size_t line_count;
};

void PrintTo(const AnswerCase& test_case, std::ostream* out) { *out << test_case.name; }

const AnswerCase answer_cases[] = {
    {"Help", {"--help"}, 0, {"Usage: tarvin [OPTION]... [--] NAME"}, 13},
    {"HelpWithAName", {"--help", "hello1.bbs"}, 0, {"Usage: tarvin [OPTION]... [--] NAME"}, 13},
    {"Version", {"--version"}, 0, {std::string("tarvin ") + TARVIN_VERSION}, 1},
    {"VersionWithOtherOptions",
     {"--no-hold", "--version", "--format=ansi"},
     0,
     {std::string("tarvin ") + TARVIN_VERSION},
     1},
    {"Refused", {"--format=ansii", "hello1.bbs"}, 2, {"tarvin: unknown format 'ansii'", "Try 'tarvin --help'."}, 2},
};

class AnswerInATerminal : public TarvinTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerInATerminal, LeavesTheTerminalsModeAndTheFilesAlone) {
  const AnswerCase& answer = GetParam();
  std::vector<std::string> argv = {"/bin/sh", "-c", "stty -g; \"$0\" \"$@\"; echo \"status $?\"; stty -g",
                                   tarvin_binary};
  argv.insert(argv.end(), answer.arguments.begin(), answer.arguments.end());
  PtyRun& run = start_command(argv);
  ASSERT_EQ(describe(run.wait_exit(10s)), "exit status 0");

  // The terminal turns each line end into CR LF.
  std::vector<std::string> lines;
  const std::string& output = run.output();
  for (std::size_t at = 0; at < output.size();) {
    const std::size_t end = output.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a last line without its line end: " << output.substr(at);
    lines.push_back(output.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), answer.line_count + 3) << output;
  EXPECT_FALSE(lines.front().empty());
  EXPECT_EQ(lines.back(), lines.front()) << "stty -g before and after";
  EXPECT_EQ(lines[lines.size() - 2], "status " + std::to_string(answer.status));
  for (std::size_t i = 0; i < answer.first_lines.size(); ++i) {
    EXPECT_EQ(lines[1 + i], answer.first_lines[i]);
  }
  EXPECT_EQ(output.find('\x1B'), std::string::npos) << "an escape sequence was sent";
  EXPECT_EQ(dir_.names(), std::vector<std::string>{});
  expect_settings_restored();
}

INSTANTIATE_TEST_SUITE_P(Options, AnswerInATerminal, ::testing::ValuesIn(answer_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Where the options end.

using OptionsEnd = TarvinTest;

// "tarvin X.BBS --no-hold" names X.BBS --NO-HOLD, which the name rules cut
// to X.BBS; the page is held as without options.
TEST_F(OptionsEnd, AnOptionAfterTheNameIsPartOfTheName) {
  PtyRun& run = start({"X.BBS", "--no-hold"});
  ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"X.BBS"});
  EXPECT_EQ(read_file(dir_ / "X.BBS"), display_file_bytes(new_year_1996));
  const auto [status, seconds] = end_with_key("q");
  EXPECT_EQ(describe(status), "exit status 0");
  EXPECT_LT(seconds, at_once_seconds);
}

// A lone "--" ends the options, so a name may begin with "--".
TEST_F(OptionsEnd, ALoneDoubleDashLetsANameBeginWithDashes) {
  struct Case {
    std::vector<std::string> arguments;
    const char* file;
  };
  const Case cases[] = {
      {{"--no-hold", "--", "--help"}, "--HELP"},
      {{"--no-hold", "--", "--", "x.bbs"}, "-- X.BBS"},
      {{"--no-hold", "./--x.bbs"}, "--X.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ScratchDir dir;
    const DetachedRun run = run_detached(c.arguments, dir, new_year_1996_noon, StdoutTo::pipe);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.names(), std::vector<std::string>{c.file});
    EXPECT_EQ(read_file(dir / c.file), display_file_bytes(new_year_1996));
    EXPECT_EQ(run.standard_error, "");
  }
}

// ---------------------------------------------------------------------------
// --format: the dialect's file, the same page on the screen.

TEST(Format, EachDialectWritesItsFile) {
  const char* const dialects[] = {"at", "ansi", "pipe", "ctrl-a", "plain"};
  for (const char* dialect : dialects) {
    SCOPED_TRACE(dialect);
    ScratchDir dir;
    const DetachedRun run = run_detached({std::string("--format=") + dialect, "--no-hold", "hello1.bbs"}, dir,
                                         new_year_1996_noon, StdoutTo::file);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"HELLO1.BBS"});
    EXPECT_EQ(read_file(dir / "HELLO1.BBS"), fixture(std::string("display-1996-01-01.") + dialect));
    EXPECT_EQ(run.standard_output, screen_page_bytes(new_year_1996));
  }
}

using FormatInATerminal = TarvinTest;

TEST_F(FormatInATerminal, LeavesTheScreenPageAsItIs) {
  PtyRun& run = start({"--format=ctrl-a", "hello1.bbs"});
  ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();
  expect_screen(run.screen(), screen_page(new_year_1996));
  EXPECT_EQ(read_file(dir_ / "HELLO1.BBS"), fixture("display-1996-01-01.ctrl-a"));
  run.send("q");
  EXPECT_EQ(describe(run.wait_exit(5s)), "exit status 0");
}

// ---------------------------------------------------------------------------
// --no-hold.

using NoHold = TarvinTest;

// Pumps the terminal until the row shows the text, then until the program
// has ended; gives how long after the text the end came, or none when either
// did not come within ten seconds.
std::optional<Clock::duration> end_after_text(PtyRun& run, int row, std::string_view text) {
  const auto deadline = Clock::now() + 10s;
  while (run.screen().row_text(row).find(text) == std::string::npos) {
    if (Clock::now() > deadline) {
      return std::nullopt;
    }
    run.pump(1);
  }
  const auto shown = Clock::now();
  while (!run.exited()) {
    if (Clock::now() > deadline) {
      return std::nullopt;
    }
    run.pump(1);
  }
  return Clock::now() - shown;
}

TEST_F(NoHold, TheRunEndsAtOnceAfterTheScreenPage) {
  PtyRun& run = start({"--no-hold", "hello1.bbs"});
  const auto after = end_after_text(run, 19, "@PAUSE@");
  ASSERT_TRUE(after.has_value()) << run.screen().dump();
  EXPECT_LT(*after, no_hold_end) << std::chrono::duration<double>(*after).count() << " s";
  EXPECT_EQ(describe(run.wait_exit(5s)), "exit status 0");
  expect_screen(run.screen(), screen_page(new_year_1996));
  EXPECT_TRUE(run.screen().cursor_visible());
  EXPECT_EQ(read_file(dir_ / "HELLO1.BBS"), display_file_bytes(new_year_1996));
  expect_settings_restored();
}

TEST_F(NoHold, TheRunEndsAtOnceAfterTheErrorPage) {
  struct Case {
    std::vector<std::string> arguments;
    const char* name;
    std::string reason;
  };
  const Case cases[] = {
      {{"--no-hold"}, "no name", "tarvin: no output file name given"},
      {{"--no-hold", "BULLETIN12.BBS"}, "a bad name", "tarvin: BULLETIN12.BBS: Bad file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyRun& run = start(c.arguments);
    const auto after = end_after_text(run, 16, "YOU MAY USE ANY LEGAL DOS FILENAME");
    ASSERT_TRUE(after.has_value()) << run.screen().dump();
    EXPECT_LT(*after, no_hold_end) << std::chrono::duration<double>(*after).count() << " s";
    EXPECT_EQ(describe(run.wait_exit(5s)), "exit status " + std::to_string(exit_status_after_error_page));
    expect_error_page_and_reason(run, c.reason);
    EXPECT_TRUE(run.screen().cursor_visible());
    EXPECT_EQ(dir_.names(), std::vector<std::string>{});
    expect_settings_restored();
  }
}

}  // namespace
}  // namespace e2e
