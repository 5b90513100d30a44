// The POSIX platform: the command tail and what it sets up while it lives.
#include "runtime/posix/platform.h"

#include <signal.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace runtime::posix {
namespace {

std::string joined(std::vector<const char*> arguments) {
  const int argc = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  return join_arguments(argc, arguments.data());
}

TEST(JoinArguments, JoinsTheArgumentsAfterTheProgramNameWithSingleBlanks) {
  const std::string long_name(200, 'A');
  const std::string name_125(125, 'B');
  struct Case {
    std::vector<const char*> arguments;
    std::string expected;
  };
  const Case cases[] = {
      {{}, ""},
      {{"tarvin"}, ""},
      {{"tarvin", "hello1.bbs"}, "hello1.bbs"},
      {{"tarvin", "my", "file.bbs"}, "my file.bbs"},
      {{"tarvin", " hello1.bbs "}, " hello1.bbs "},
      {{"tarvin", "a", "", "b"}, "a  b"},
      {{"tarvin", "\tx"}, "\tx"},
      {{"tarvin", "\xC3\x84.BBS"}, "\xC3\x84.BBS"},
      // At most 126 characters, as DOS handed over.
      {{"tarvin", long_name.c_str()}, std::string(126, 'A')},
      {{"tarvin", name_125.c_str(), "CD"}, std::string(125, 'B') + " "},
      {{"tarvin", name_125.c_str(), "", "X"}, std::string(125, 'B') + " "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(joined(c.arguments), c.expected) << c.arguments.size() << " arguments";
  }
}

struct sigaction action_of(int signal_number) {
  struct sigaction action {};
  sigaction(signal_number, nullptr, &action);
  return action;
}

TEST(PosixPlatform, HandsOverTheCommandLineAndWorkingAdapters) {
  const char* argv[] = {"tarvin", "my", "file.bbs", nullptr};
  PosixPlatform posix(join_arguments(3, argv), runtime::Charset::Utf8);
  runtime::Platform& platform = posix.platform();
  EXPECT_EQ(platform.command_line, "my file.bbs");
  EXPECT_TRUE(platform.file_system.current_directory().has_value());
  const std::int64_t first = platform.clock.monotonic_ns();
  EXPECT_GE(platform.clock.monotonic_ns(), first);
  EXPECT_FALSE(platform.keyboard.requests_pending());
}

TEST(PosixPlatform, IgnoresSigpipeAndTakesTheEndingSignalsWhileItLives) {
  const int ending[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
  std::vector<void (*)(int)> before;
  for (const int signal_number : ending) before.push_back(action_of(signal_number).sa_handler);
  const auto sigpipe_before = action_of(SIGPIPE).sa_handler;
  ASSERT_NE(sigpipe_before, SIG_IGN);
  {
    PosixPlatform posix("", runtime::Charset::Utf8);
    EXPECT_EQ(action_of(SIGPIPE).sa_handler, SIG_IGN);
    for (std::size_t i = 0; i < std::size(ending); ++i) {
      const auto handler = action_of(ending[i]).sa_handler;
      EXPECT_NE(handler, before[i]) << ending[i];
      EXPECT_NE(handler, SIG_IGN) << ending[i];
    }
  }
  EXPECT_EQ(action_of(SIGPIPE).sa_handler, sigpipe_before);
  for (std::size_t i = 0; i < std::size(ending); ++i) {
    EXPECT_EQ(action_of(ending[i]).sa_handler, before[i]) << ending[i];
  }
}

}  // namespace
}  // namespace runtime::posix
