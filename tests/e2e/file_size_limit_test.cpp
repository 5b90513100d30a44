// A file-size limit (RLIMIT_FSIZE, as `prlimit --fsize` or a BBS's ulimit
// sets it) that the display file runs into. The run does not ignore SIGXFSZ
// because the test did: the limit is set in the run's own process, whose
// signals start at their default actions. The write that passes the limit
// fails as a full disk: the error page follows, the part of the page that
// fitted stays in the file, and the run ends as usual with the terminal
// given back, not killed by SIGXFSZ.
#include <sys/resource.h>

#include <string>

#include <gtest/gtest.h>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

using FileSizeLimit = TarvinTest;

TEST_F(FileSizeLimit, MakesTheWriteAFullDiskAndTheErrorPageInsteadOfKillingTheRun) {
  write_file(dir_ / "HELLO1.BBS", std::string(2000, 'o'));
  limits_ = {{RLIMIT_FSIZE, 512}};
  PtyRun& run = start({"hello1.bbs"});
  ASSERT_TRUE(wait_for_hold(16, "YOU MAY USE ANY LEGAL DOS FILENAME")) << run.screen().dump();
  expect_screen(run.screen(), error_page());

  const auto [status, seconds] = end_with_key("k");
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(describe(status), "exit status 1");
  EXPECT_LT(seconds, at_once_seconds);
  expect_error_page_and_reason(run, "tarvin: HELLO1.BBS: Disk full");
  // The first block of 512 bytes fitted; the rest of the page did not.
  EXPECT_EQ(read_file(dir_ / "HELLO1.BBS"), display_file_bytes(new_year_1996).substr(0, 512));
  EXPECT_TRUE(run.screen().cursor_visible());
  expect_settings_restored();
}

}  // namespace
}  // namespace e2e
