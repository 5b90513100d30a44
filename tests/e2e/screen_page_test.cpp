// The successful run in a terminal: at chosen local times the program shows
// the screen page cell by cell in its colours with the cursor hidden, writes
// the display file byte for byte, and on a key leaves the page on the screen,
// the cursor shown and the terminal's settings as the operator had them.
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

struct DateCase {
  const char* name;
  const char* local_time;
  CounterTexts counters;
};

// Test names and failure messages show the case by its name.
void PrintTo(const DateCase& test_case, std::ostream* out) { *out << test_case.name; }

// The counters worked out by hand: day 0 is 19 January 1993 (serial 33988),
// the end date 18 January 1997 (serial 35448); from 23:57:12 on, the moment
// rounds into the next day.
const DateCase date_cases[] = {
    {"NewYear1996", "1996-01-01 12:00:00", {" 1077 ", " 1096 ", " 383 "}},
    {"DayZeroLastCountedSecond", "1993-01-19 23:57:11", {" 0 ", " 19 ", " 1460 "}},
    {"DayZeroRoundedIntoDayOne", "1993-01-19 23:57:12", {" 1 ", " 20 ", " 1459 "}},
    {"FiveDaysAfterTheEndDate", "1997-01-23 12:00:00", {" 1465 ", " 1484 ", "-5 "}},
};

class ScreenPageAtDate : public TarvinTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(ScreenPageAtDate, ShowsThePageWritesTheFileAndEndsOnAKey) {
  const DateCase& date = GetParam();
  PtyRun& run = start({"hello1.bbs"}, date.local_time);
  ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();

  expect_screen(run.screen(), screen_page(date.counters));
  EXPECT_FALSE(run.screen().cursor_visible());
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"HELLO1.BBS"});
  EXPECT_EQ(read_file(dir_ / "HELLO1.BBS"), display_file_bytes(date.counters));

  const auto [status, seconds] = end_with_key("q");
  EXPECT_EQ(describe(status), "exit status 0");
  EXPECT_LT(seconds, at_once_seconds);
  EXPECT_EQ(run.read_by_next_program(), "q");
  expect_screen(run.screen(), screen_page(date.counters));
  EXPECT_TRUE(run.screen().cursor_visible());
  EXPECT_EQ(run.screen().cursor_row(), 20);
  EXPECT_EQ(run.screen().cursor_column(), 1);
  expect_settings_restored();
  EXPECT_EQ(run.screen().answers(), "");
}

INSTANTIATE_TEST_SUITE_P(Dates, ScreenPageAtDate, ::testing::ValuesIn(date_cases),
                         [](const auto& info) { return std::string(info.param.name); });

using DisplayFile = TarvinTest;

// The file's lines against the lengths that the format fixes and, for the
// first banner line, its code page 437 bytes written out one by one,
// independently of how the fixture composes the file.
TEST_F(DisplayFile, LinesHaveTheirFixedLengthsAndBannerBytes) {
  PtyRun& run = start({"hello1.bbs"});
  ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();
  const std::string file = read_file(dir_ / "HELLO1.BBS");
  std::vector<std::size_t> lengths;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < file.size();) {
    const std::size_t end = file.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a last line without CR LF";
    lines.push_back(file.substr(at, end - at));
    lengths.push_back(end - at);
    at = end + 2;
  }
  // 58, 66 and 58 plus the number forms " 1077 ", " 1096 " and " 383 ".
  const std::vector<std::size_t> fixed = {5, 1, 77, 77, 77, 73, 67, 69, 67, 73, 0, 64, 1, 72, 1, 63, 1, 75, 1, 11};
  EXPECT_EQ(lengths, fixed);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2].substr(0, 22), "        @0C@\xD6\xC4\xC4\xBF \xD6\xC4\xD2\xC4\xBF");
  for (const char byte : file) {
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 0x80) {
      EXPECT_NE(std::string("\xC4\xB3\xDA\xBF\xD9\xB4\xC2\xBA\xD6\xD3\xC7\xD2\xD0\xC1").find(byte), std::string::npos)
          << "byte " << static_cast<int>(value) << " is not a banner glyph";
    } else {
      EXPECT_TRUE(value >= 0x20 || value == '\r' || value == '\n') << "control byte " << static_cast<int>(value);
    }
  }
  run.send("q");
  EXPECT_EQ(describe(run.wait_exit(5s)), "exit status 0");
}

struct ExistingCase {
  const char* name;
  const char* typed_name;
  const char* existing_name;  // the file as it is on the disk before the run
};

// Test names and failure messages show the case by its name.
void PrintTo(const ExistingCase& test_case, std::ostream* out) { *out << test_case.name; }

const ExistingCase existing_cases[] = {
    {"SameName", "hello1.bbs", "HELLO1.BBS"},
    {"LowerCaseOnDisk", "HELLO1.BBS", "hello1.bbs"},
};

class ExistingFile : public TarvinTest, public ::testing::WithParamInterface<ExistingCase> {};

// An existing file, found whatever the case of its name, loses its old and
// longer contents and holds exactly the new page.
TEST_P(ExistingFile, IsReplacedByExactlyTheNewPage) {
  const ExistingCase& existing = GetParam();
  write_file(dir_ / existing.existing_name, std::string(3000, 'x') + "\r\n");
  PtyRun& run = start({existing.typed_name});
  ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();
  EXPECT_EQ(dir_.names(), std::vector<std::string>{existing.existing_name});
  EXPECT_EQ(read_file(dir_ / existing.existing_name), display_file_bytes(new_year_1996));
  run.send(" ");
  EXPECT_EQ(describe(run.wait_exit(5s)), "exit status 0");
}

INSTANTIATE_TEST_SUITE_P(Names, ExistingFile, ::testing::ValuesIn(existing_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
