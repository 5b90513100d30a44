// The output file on a shared machine, with the real program and real
// objects: links planted by another user and the sysop's own links, a FIFO
// with and without a reader, a block device node, a lock held by another
// program, a umask without write bits, the system calls that name the file,
// and two runs writing one file at the same moment.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/held_descriptor.h"

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

// The exit status of a run that ended on the error page, for every test in
// this file.
constexpr int status_after_error_page = 1;

const std::string error_page_last_row = "YOU MAY USE ANY LEGAL DOS FILENAME";

// The counters of 2 January 1996, a day after new_year_1996: 1078, 1097 and
// 382.
const CounterTexts second_of_january_1996{" 1078 ", " 1097 ", " 382 "};

// The counters of 11 October 1996, 284 days later: 1361, 1380 and 99, so
// that its page is one byte shorter.
const CounterTexts eleventh_of_october_1996{" 1361 ", " 1380 ", " 99 "};

bool strace_works() { return std::system("strace -qq -o /dev/null true > /dev/null 2>&1") == 0; }

// The start of a command line that runs the program under strace. A
// sanitized program's leak check can't run under a tracer, so it is left
// out there.
std::vector<std::string> under_strace(std::vector<std::string> options) {
  std::string asan_options;
  for (const auto& [name, value] : at_local_time(new_year_1996_noon)) {
    if (name == "ASAN_OPTIONS") {
      asan_options = value;
    }
  }
  std::vector<std::string> argv = {"strace", "-qq", "-E", "ASAN_OPTIONS=" + asan_options + ":detect_leaks=0"};
  argv.insert(argv.end(), options.begin(), options.end());
  return argv;
}

// Whether the run's program (the process itself, or the one child of a
// tracer) sleeps in its hold with the screen page shown.
bool in_page_hold(PtyRun& run) {
  pid_t program = run.pid();
  std::ifstream children("/proc/" + std::to_string(run.pid()) + "/task/" + std::to_string(run.pid()) + "/children");
  if (pid_t child = 0; children >> child) {
    program = child;
  }
  return asleep_in_wait(program) && run.screen().row_text(19).find("@PAUSE@") != std::string::npos;
}

bool running_as_root() { return ::geteuid() == 0; }

uid_t nobody() {
  const passwd* entry = ::getpwnam("nobody");
  return entry != nullptr ? entry->pw_uid : 65534;
}

class FileSafety : public TarvinTest {
 protected:
  // The run shows the screen page and holds it (the file is written and
  // closed by then); a key ends it.
  void expect_page_run(PtyRun& run) {
    ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();
    const auto [status, seconds] = end_with_key("k");
    EXPECT_EQ(describe(status), "exit status 0");
  }

  // The run ends on the error page, within its fifteen-second hold; a key
  // ends it, and standard error names the failure.
  void expect_error_page_run(PtyRun& run, const std::string& reason) {
    ASSERT_TRUE(wait_for_hold(16, error_page_last_row)) << run.screen().dump();
    expect_screen(run.screen(), error_page());
    const auto [status, seconds] = end_with_key("k");
    EXPECT_EQ(describe(status), "exit status " + std::to_string(status_after_error_page));
    expect_error_page_and_reason(run, reason);
    expect_settings_restored();
  }

  [[nodiscard]] std::string page_1996() const { return display_file_bytes(new_year_1996); }
};

TEST_F(FileSafety, TheRunningUsersOwnLinksAreFollowedToFileAndDirectory) {
  std::filesystem::create_directory(dir_ / "real");
  write_file(dir_ / "real" / "page.bbs", "yesterday's page, which was longer than today's");
  std::filesystem::create_symlink("real/page.bbs", dir_ / "hello1.bbs");
  std::filesystem::create_directory_symlink("real", dir_ / "upload");

  struct Case {
    std::string typed;
    std::string written;  // where the page lands
  };
  const Case cases[] = {
      {"HELLO1.BBS", "real/page.bbs"},
      {"UPLOAD\\PAGE.BBS", "real/page.bbs"},
      {"UPLOAD\\NEW.BBS", "real/NEW.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    write_file(dir_ / "real" / "page.bbs", "yesterday's page, which was longer than today's");
    expect_page_run(start({c.typed}));
    EXPECT_EQ(read_file(dir_ / c.written), page_1996());
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "hello1.bbs"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "upload"));
}

// A BBS upload directory where another user planted links, and root runs
// the event: whether the planted link is the file or a directory on the
// way, nothing is opened through it and its target is left alone.
TEST_F(FileSafety, APlantedLinkOfAnotherUserIsRefusedAndItsTargetUnchanged) {
  if (!running_as_root()) GTEST_SKIP() << "needs root to give a link to another user";
  const std::string secret = "root:x:0:0:root:/root:/bin/sh\n";
  std::filesystem::create_directory(dir_ / "etc");
  write_file(dir_ / "etc" / "passwd", secret);
  std::filesystem::create_symlink((dir_ / "etc" / "passwd").string(), dir_ / "hello1.bbs");
  std::filesystem::create_directory_symlink((dir_ / "etc").string(), dir_ / "upload");
  ASSERT_EQ(::lchown((dir_ / "hello1.bbs").c_str(), nobody(), static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(::lchown((dir_ / "upload").c_str(), nobody(), static_cast<gid_t>(-1)), 0);

  for (const std::string typed : {"hello1.bbs", "upload\\passwd", "upload\\new.bbs"}) {
    SCOPED_TRACE(typed);
    std::string shown = typed;
    std::transform(shown.begin(), shown.end(), shown.begin(), [](unsigned char c) { return std::toupper(c); });
    expect_error_page_run(start({typed}), "tarvin: " + shown + ": Path/File access error");
    EXPECT_EQ(read_file(dir_ / "etc" / "passwd"), secret);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "etc" / "NEW.BBS"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "hello1.bbs"));
  }
}

// The system calls of a run under strace that name the output file.
class NamedCalls : public FileSafety {
 protected:
  void SetUp() override {
    if (!strace_works()) {
      GTEST_SKIP() << "strace can't trace here";
    }
  }

  // Runs `tarvin hello1.bbs` under strace to the end of its hold, and gives
  // the calls that open, create or remove something and name HELLO1.BBS.
  std::vector<std::string> calls_naming_the_file() {
    const std::string log = dir_.path().string() + ".strace";
    PtyRun& run = start_command(under_strace({"-e", "trace=open,openat,openat2,creat,truncate,unlink,unlinkat,rename",
                                              "-o", log, tarvin_binary, "hello1.bbs"}));
    EXPECT_TRUE(run.wait_for([&] { return in_page_hold(run); }, 20s)) << run.screen().dump();
    run.send("k");
    EXPECT_EQ(describe(run.wait_exit(10s)), "exit status 0");

    std::vector<std::string> calls;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.find("HELLO1.BBS") != std::string::npos) {
        calls.push_back(line);
      }
    }
    std::filesystem::remove(log);
    return calls;
  }

  // The calls that open the file for writing.
  static std::vector<std::string> opens_for_writing(const std::vector<std::string>& calls) {
    std::vector<std::string> writing;
    for (const std::string& call : calls) {
      if (call.find("O_WRONLY") != std::string::npos || call.find("O_RDWR") != std::string::npos ||
          call.find("creat(") == 0) {
        writing.push_back(call);
      }
    }
    return writing;
  }

  // Every call names the file by itself, relative to its directory's
  // descriptor: never by a path that the kernel would look up again.
  static void expect_relative_to_a_directory(const std::vector<std::string>& calls) {
    for (const std::string& call : calls) {
      // openat(DIGITS, "HELLO1.BBS", ...
      const std::string_view opening = "openat(";
      const std::size_t digits_end = call.find_first_not_of("0123456789", opening.size());
      const bool relative = call.compare(0, opening.size(), opening) == 0 && digits_end != std::string::npos &&
                            digits_end > opening.size() && call.compare(digits_end, 15, ", \"HELLO1.BBS\",") == 0;
      EXPECT_TRUE(relative) << call;
    }
  }
};

TEST_F(NamedCalls, AMissingFileIsCreatedOnceAndWrittenThroughThatDescriptor) {
  const std::vector<std::string> calls = calls_naming_the_file();
  ASSERT_FALSE(calls.empty());
  expect_relative_to_a_directory(calls);
  const std::vector<std::string> writing = opens_for_writing(calls);
  ASSERT_EQ(writing.size(), 1U) << ::testing::PrintToString(calls);
  EXPECT_NE(writing[0].find("O_CREAT|O_EXCL"), std::string::npos) << writing[0];
  EXPECT_EQ(read_file(dir_ / "HELLO1.BBS"), page_1996());
}

TEST_F(NamedCalls, AnExistingFileIsOpenedOnceWithoutFollowingALink) {
  write_file(dir_ / "HELLO1.BBS", "an old page");
  const std::vector<std::string> calls = calls_naming_the_file();
  ASSERT_FALSE(calls.empty());
  expect_relative_to_a_directory(calls);
  const std::vector<std::string> writing = opens_for_writing(calls);
  ASSERT_EQ(writing.size(), 1U) << ::testing::PrintToString(calls);
  EXPECT_NE(writing[0].find("O_NOFOLLOW"), std::string::npos) << writing[0];
  EXPECT_EQ(writing[0].find("O_CREAT"), std::string::npos) << writing[0];
  EXPECT_EQ(writing[0].find("O_TRUNC"), std::string::npos) << writing[0];
  EXPECT_EQ(read_file(dir_ / "HELLO1.BBS"), page_1996());
}

TEST_F(FileSafety, AUmaskWithoutWriteBitsStillGivesAFullFile) {
  expect_page_run(start_command({"/bin/sh", "-c", "umask 0222; exec \"$0\" hello1.bbs", tarvin_binary}));
  EXPECT_EQ(read_file(dir_ / "HELLO1.BBS"), page_1996());
  struct stat status {};
  ASSERT_EQ(::stat((dir_ / "HELLO1.BBS").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0444U);
}

TEST_F(FileSafety, AFifoWithoutAReaderEndsOnTheErrorPage) {
  ASSERT_EQ(::mkfifo((dir_ / "HELLO1.BBS").c_str(), 0644), 0);
  expect_error_page_run(start({"hello1.bbs"}), "tarvin: HELLO1.BBS: Device unavailable");
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"HELLO1.BBS"});
}

TEST_F(FileSafety, AFifoWithAReaderReceivesThePage) {
  ASSERT_EQ(::mkfifo((dir_ / "HELLO1.BBS").c_str(), 0644), 0);
  const HeldDescriptor reader(::open((dir_ / "HELLO1.BBS").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_GE(reader.get(), 0);
  expect_page_run(start({"hello1.bbs"}));
  std::string received;
  char buffer[4096];
  for (ssize_t got = 0; (got = ::read(reader.get(), buffer, sizeof buffer)) > 0;) {
    received.append(buffer, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(received, page_1996());
}

TEST_F(FileSafety, ABlockDeviceNodeIsRefused) {
  // A node of no disk at all: the program refuses it by its kind, before
  // any open (which would say "no such device").
  if (!running_as_root()) GTEST_SKIP() << "needs root to make a device node";
  ASSERT_EQ(::mknod((dir_ / "LOOP0").c_str(), S_IFBLK | 0666, makedev(0, 0)), 0);
  expect_error_page_run(start({"loop0"}), "tarvin: LOOP0: Path/File access error");
}

TEST_F(FileSafety, AFileLockedByAnotherRunEndsOnTheErrorPageAndIsLeftAlone) {
  write_file(dir_ / "HELLO1.BBS", "the other node's page");
  const HeldDescriptor other(::open((dir_ / "HELLO1.BBS").c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_GE(other.get(), 0);
  ASSERT_EQ(::flock(other.get(), LOCK_EX), 0);
  expect_error_page_run(start({"hello1.bbs"}), "tarvin: HELLO1.BBS: Permission denied");
  EXPECT_EQ(read_file(dir_ / "HELLO1.BBS"), "the other node's page");
}

// Two nodes run the event at the same moment on one display file, a day
// apart in their clocks: the file is always one whole page, never a mix.
TEST(TwoRuns, OnOneFileLeaveOneWholePage) {
  const std::string first_page = display_file_bytes(new_year_1996);
  const std::string second_page = display_file_bytes(second_of_january_1996);
  ASSERT_NE(first_page, second_page);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const ScratchDir dir;
    if (round % 2 == 1) {
      write_file(dir / "HELLO1.BBS", std::string(3000, 'o'));  // an older, longer page
    }
    // Both wait for the word to go, so that they start as nearly together
    // as two programs can.
    const std::string go = dir.path().string() + ".go";
    auto node = [&](const std::string& when) {
      return std::make_unique<PtyRun>(PtyRun::Options{
          .argv = {"/bin/sh", "-c", "while [ ! -e \"$1\" ]; do :; done; exec \"$0\" hello1.bbs", tarvin_binary, go},
          .working_directory = dir.path().string(),
          .environment = at_local_time(when),
          .settings = operator_settings()});
    };
    const std::unique_ptr<PtyRun> first = node(new_year_1996_noon);
    const std::unique_ptr<PtyRun> second = node("1996-01-02 12:00:00");
    write_file(go, "");
    for (PtyRun* run : {first.get(), second.get()}) {
      EXPECT_TRUE(run->wait_for([&] { return in_page_hold(*run); }, 20s)) << run->screen().dump();
      run->send("k");
      EXPECT_EQ(describe(run->wait_exit(10s)), "exit status 0");
    }
    std::filesystem::remove(go);
    const std::string left = read_file(dir / "HELLO1.BBS");
    EXPECT_TRUE(left == first_page || left == second_page) << left;
  }
}

// The same, with the first run held up for 0.4 s in the cut of its file, so
// that the second certainly comes while the first is writing: the second
// waits for the first to close the file and then writes its whole page.
TEST(TwoRuns, TheSecondWaitsForTheFirstToCloseTheFile) {
  if (!strace_works()) GTEST_SKIP() << "strace can't trace here";
  const ScratchDir dir;
  auto node = [&](std::vector<std::string> argv, const std::string& when) {
    return std::make_unique<PtyRun>(PtyRun::Options{.argv = std::move(argv),
                                                    .working_directory = dir.path().string(),
                                                    .environment = at_local_time(when),
                                                    .settings = operator_settings()});
  };
  const std::unique_ptr<PtyRun> first =
      node(under_strace({"-o", "/dev/null", "-e", "trace=ftruncate", "-e", "inject=ftruncate:delay_exit=400000",
                         tarvin_binary, "hello1.bbs"}),
           "1996-10-11 12:00:00");
  // The first has the file once it is there: it is created at the open.
  ASSERT_TRUE(first->wait_for([&] { return std::filesystem::exists(dir / "HELLO1.BBS"); }, 20s))
      << first->screen().dump();
  const std::unique_ptr<PtyRun> second = node({tarvin_binary, "hello1.bbs"}, new_year_1996_noon);
  for (PtyRun* run : {first.get(), second.get()}) {
    EXPECT_TRUE(run->wait_for([&] { return in_page_hold(*run); }, 20s)) << run->screen().dump();
    run->send("k");
    EXPECT_EQ(describe(run->wait_exit(10s)), "exit status 0");
  }
  EXPECT_EQ(read_file(dir / "HELLO1.BBS"), display_file_bytes(new_year_1996));
  EXPECT_NE(display_file_bytes(eleventh_of_october_1996).size(), display_file_bytes(new_year_1996).size());
}

}  // namespace
}  // namespace e2e
