// With standard input not the console the keyboard is not taken, yet Ctrl+C
// and Ctrl+\ at the controlling terminal still reach the program as signals.
// The run then ends by that signal, but only after the drawn screen has been
// given back: cursor shown, scroll region reset, settings untouched.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/pty_run.h"

namespace {

using namespace std::chrono_literals;

struct Case {
  const char* key_name;
  const char* key;
  int signal;
};

class InterruptWithoutKeyboard : public ::testing::TestWithParam<Case> {};

TEST_P(InterruptWithoutKeyboard, EndsByTheSignalWithTheTerminalGivenBack) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarvin-interrupt-" + std::string(GetParam().key_name));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);

  PtyRun run({.argv = {"/bin/sh", "-c", std::string("exec ") + TARVIN_BINARY + " HELLO1.BBS </dev/null"},
              .working_directory = folder.string()});
  const termios before = run.terminal_settings();
  // The page is drawn first, then the display file is written and closed;
  // once the file holds the whole page the run is at its hold.
  ASSERT_TRUE(run.wait_for_text(19, "@PAUSE@", 10s)) << run.output();
  const auto written = [&] {
    std::error_code error;
    return std::filesystem::file_size(folder / "HELLO1.BBS", error) > 900;
  };
  ASSERT_TRUE(run.wait_for(written, 10s));
  EXPECT_FALSE(run.screen().cursor_visible());

  run.send(GetParam().key);
  const auto status = run.wait_exit(5s);
  ASSERT_TRUE(status.has_value()) << "the run did not end on " << GetParam().key_name;
  EXPECT_TRUE(status->signalled);
  EXPECT_EQ(status->signal, GetParam().signal);
  EXPECT_TRUE(run.screen().cursor_visible());
  EXPECT_NE(run.output().rfind("\x1b[r"), std::string::npos) << "scroll region not reset";
  EXPECT_TRUE(termios_differences(before, run.terminal_settings()).empty());
  std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Keys, InterruptWithoutKeyboard,
                         ::testing::Values(Case{"CtrlC", "\x03", SIGINT}, Case{"CtrlBackslash", "\x1c", SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.key_name); });

}  // namespace
