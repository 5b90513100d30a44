// The error page in a terminal: every failure shows the same words, light
// grey on black, cell by cell; the run ends with status 1 on a key, or after
// the fifteen-second hold, and once the terminal is given back one line on
// standard error says what failed; no file is made and an existing one is
// left alone.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

enum class Before { screen_page, nothing };

struct FailureCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* local_time;
  const char* existing_name;  // a read-only file there before the run, or none
  Before shown_before;        // what the error page replaces
  const char* reason;         // the line on standard error
};

// Test names and failure messages show the case by its name.
void PrintTo(const FailureCase& test_case, std::ostream* out) { *out << test_case.name; }

// /dev/full takes the page like a device and refuses every write with "no
// space left": a full disk for anyone.
const FailureCase failure_cases[] = {
    {"NoName", {}, "1996-01-01 12:00:00", nullptr, Before::screen_page, "tarvin: no output file name given"},
    {"InsertedDotMakesASecondDot",
     {"BULLETIN12.BBS"},
     "1996-01-01 12:00:00",
     nullptr,
     Before::screen_page,
     "tarvin: BULLETIN12.BBS: Bad file name"},
    {"MissingDirectory",
     {"nowhere\\x.bbs"},
     "1996-01-01 12:00:00",
     nullptr,
     Before::screen_page,
     "tarvin: NOWHERE\\X.BBS: Path not found"},
    {"ReadOnlyFile",
     {"ro.bbs"},
     "1996-01-01 12:00:00",
     "RO.BBS",
     Before::screen_page,
     "tarvin: RO.BBS: Path/File access error"},
    {"FullDisk", {"/dev/full"}, "1996-01-01 12:00:00", nullptr, Before::screen_page, "tarvin: /DEV/FULL: Disk full"},
    {"ClockYear2079",
     {"HELLO1.BBS"},
     "2079-06-01 12:00:00",
     nullptr,
     Before::nothing,
     "tarvin: the clock's year is outside 1753 to 2078"},
    {"ControlBytesInTheName",
     {"\x1b[2J\x1b]0;x\x07.bbs"},
     "1996-01-01 12:00:00",
     nullptr,
     Before::screen_page,
     "tarvin: ?[2J?]0;X?.BBS: Bad file name"},
};

const std::string old_contents = "an old page\r\n";

class ErrorPageFor : public TarvinTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ErrorPageFor, ShowsTheSyntaxAndEndsOnAKey) {
  const FailureCase& failure = GetParam();
  if (failure.existing_name != nullptr) {
    write_file(dir_ / failure.existing_name, old_contents);
    ASSERT_EQ(::chmod((dir_ / failure.existing_name).c_str(), 0444), 0);
  }
  PtyRun& run = start(failure.arguments, failure.local_time);
  ASSERT_TRUE(wait_for_hold(16, "YOU MAY USE ANY LEGAL DOS FILENAME")) << run.screen().dump();

  expect_screen(run.screen(), error_page());
  EXPECT_FALSE(run.screen().cursor_visible());
  const std::string& drawn = run.output();
  const auto error_at = drawn.find("ERROR ERROR");
  ASSERT_NE(error_at, std::string::npos);
  if (failure.shown_before == Before::screen_page) {
    // The whole screen page reached the terminal before the error page.
    EXPECT_LT(drawn.find("╓──┐ ╓─╥─┐"), error_at);
    EXPECT_LT(drawn.find("@PAUSE@"), error_at);
  } else {
    for (const auto& [glyph, byte] : banner_glyph_bytes) {
      EXPECT_EQ(drawn.find(glyph), std::string::npos) << glyph << " was drawn";
    }
    EXPECT_EQ(drawn.find("@PAUSE@"), std::string::npos);
    EXPECT_EQ(drawn.find("Day"), std::string::npos);
  }

  EXPECT_EQ(drawn.find("tarvin: "), std::string::npos) << "the line came before the end";

  const auto [status, seconds] = end_with_key("k");
  EXPECT_EQ(describe(status), "exit status 1");
  EXPECT_LT(seconds, at_once_seconds);
  EXPECT_EQ(run.read_by_next_program(), "k");
  expect_error_page_and_reason(run, failure.reason);
  EXPECT_TRUE(run.screen().cursor_visible());
  expect_settings_restored();

  if (failure.existing_name == nullptr) {
    EXPECT_EQ(dir_.names(), std::vector<std::string>{});
  } else {
    EXPECT_EQ(dir_.names(), std::vector<std::string>{failure.existing_name});
    EXPECT_EQ(read_file(dir_ / failure.existing_name), old_contents);
    struct stat file {};
    ASSERT_EQ(::stat((dir_ / failure.existing_name).c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0444u);
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, ErrorPageFor, ::testing::ValuesIn(failure_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A real disk that fills up during the write-out: a small file system of
// its own, mounted in a mount namespace of this test's own (so nothing is
// seen outside it, and it goes when the test ends) and filled to the last
// byte. Mounting needs root; elsewhere the case is skipped.
class FullFileSystem {
 public:
  explicit FullFileSystem(std::filesystem::path folder) : folder_(std::move(folder)) {
    if (::geteuid() != 0) {
      why_ = "mounting a file system needs root";
      return;
    }
    std::filesystem::create_directory(folder_);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tarvin-full", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0777") != 0) {
      why_ = std::string("can't mount a tmpfs here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    // Big blocks first, then single bytes, until nothing more fits.
    const int filler = ::open((folder_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (filler < 0) {
      why_ = "can't create the filler";
      return;
    }
    const std::string block(4096, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    while (::write(filler, "f", 1) > 0) {
    }
    ::close(filler);
    full_ = true;
  }
  ~FullFileSystem() {
    if (mounted_) {
      ::umount2(folder_.c_str(), MNT_DETACH);
    }
  }
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

  [[nodiscard]] bool full() const { return full_; }
  [[nodiscard]] const std::string& why_not() const { return why_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  bool full_ = false;
  std::string why_;
};

using FullDisk = TarvinTest;

TEST_F(FullDisk, AFileSystemThatFillsUpEndsWith1AndDiskFull) {
  const FullFileSystem disk(dir_ / "full");
  if (!disk.full()) {
    GTEST_SKIP() << disk.why_not();
  }
  PtyRun& run = start({"full/hello1.bbs"});
  ASSERT_TRUE(wait_for_hold(16, "YOU MAY USE ANY LEGAL DOS FILENAME")) << run.screen().dump();
  expect_screen(run.screen(), error_page());
  const auto [status, seconds] = end_with_key("k");
  EXPECT_EQ(describe(status), "exit status 1");
  EXPECT_LT(seconds, at_once_seconds);
  expect_error_page_and_reason(run, "tarvin: FULL/HELLO1.BBS: Disk full");
  // The file was made, and nothing of the page reached the disk.
  EXPECT_EQ(read_file(dir_ / "full" / "HELLO1.BBS"), "");
  expect_settings_restored();
}

using ErrorPageHold = TarvinTest;

// With no key pressed during it, the hold lasts its 273 timer ticks; a key
// typed before the program started does not end it and is left for the next
// program.
TEST_F(ErrorPageHold, LastsFifteenSecondsAndIgnoresAKeyTypedBefore) {
  PtyRun& run = start({"BULLETIN12.BBS"}, new_year_1996_noon, "x");
  ASSERT_TRUE(wait_for_hold(16, "YOU MAY USE ANY LEGAL DOS FILENAME")) << run.screen().dump();
  const auto began = Clock::now();
  const auto status = run.wait_exit(20s);
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  EXPECT_EQ(describe(status), "exit status 1");
  EXPECT_NEAR(seconds, error_hold_seconds, hold_tolerance_seconds);
  EXPECT_EQ(run.read_by_next_program(), "x");
  expect_error_page_and_reason(run, "tarvin: BULLETIN12.BBS: Bad file name");
  expect_settings_restored();
}

}  // namespace
}  // namespace e2e
