// The DOS name rules, as the sysop types names, and the choice of a host
// entry that matches a name ignoring case.
#include "runtime/dos_path.h"

#include <gtest/gtest.h>

namespace {

using runtime::build_full_path;

const std::optional<std::string> working_directory = std::string("/bbs/display");

TEST(DosPath, NamesThatBuild) {
  struct Case {
    std::string name;
    std::string host;
    std::string full_path;
  };
  const Case cases[] = {
      {"HELLO1.BBS", "/bbs/display/HELLO1.BBS", "C:\\HELLO1.BBS"},
      {"hello1.bbs", "/bbs/display/HELLO1.BBS", "C:\\HELLO1.BBS"},
      {"HELLO1.BBS   ", "/bbs/display/HELLO1.BBS", "C:\\HELLO1.BBS"},
      {"HELLO1   ", "/bbs/display/HELLO1", "C:\\HELLO1"},  // no extension to hide the trim
      {"HELLO1.BBS EXTRA", "/bbs/display/HELLO1.BBS", "C:\\HELLO1.BBS"},
      {"BULLETIN1", "/bbs/display/BULLETIN.1", "C:\\BULLETIN.1"},
      {"HELLO.BBSX", "/bbs/display/HELLO.BBS", "C:\\HELLO.BBS"},
      {"MY FILE.BBS", "/bbs/display/MY FILE.BBS", "C:\\MY FILE.BBS"},
      {"HELLO.", "/bbs/display/HELLO", "C:\\HELLO"},
      {"..\\BULLETIN\\BULL01.BBS", "/bbs/BULLETIN/BULL01.BBS", "C:\\BULLETIN\\BULL01.BBS"},
      {"../BULLETIN/BULL01.BBS", "/bbs/BULLETIN/BULL01.BBS", "C:\\BULLETIN\\BULL01.BBS"},
      {"..\\..\\X.BBS", "/X.BBS", "C:\\X.BBS"},
      {".\\X.BBS", "/bbs/display/X.BBS", "C:\\X.BBS"},
      {"SUB\\..\\X.BBS", "/bbs/display/X.BBS", "C:\\X.BBS"},
      {"C:X.BBS", "/bbs/display/X.BBS", "C:\\X.BBS"},
      {"c:\\bbs\\x.bbs", "/BBS/X.BBS", "C:\\BBS\\X.BBS"},
      {"\\TMP\\X.BBS", "/TMP/X.BBS", "C:\\TMP\\X.BBS"},
      {"\\\\SERVER\\X.BBS", "/SERVER/X.BBS", "\\\\SERVER\\X.BBS"},
      {"C:", "/bbs/display", "C:\\"},
      {"NUL", "/bbs/display/NUL", "C:\\NUL"},                                     // no DOS devices here
      {"\x81\xE9.BBS", "/bbs/display/\xC3\xBC\xCE\x98.BBS", "C:\\\x81\xE9.BBS"},  // CP437 as UTF-8
  };
  for (const Case& c : cases) {
    const runtime::PathOutcome outcome = build_full_path(c.name, working_directory);
    ASSERT_EQ(outcome.error, 0) << c.name;
    EXPECT_EQ(runtime::plain_host_path(outcome.path), c.host) << c.name;
    EXPECT_EQ(outcome.path.full_path, c.full_path) << c.name;
  }
}

TEST(DosPath, NamesThatFail) {
  struct Case {
    std::string name;
    runtime::ErrorCode code;
  };
  const Case cases[] = {
      {"BULLETIN12.BBS", 64},  // the inserted "." makes the typed one the second
      {"*.BBS", 64},
      {"HELLO?.BBS", 64},
      {".BBS", 64},
      {"...", 64},
      {"A.B.C", 64},
      {"C:\\..\\X.BBS", 64},
      {"..\\..\\..\\X.BBS", 64},  // above "/"
      {"\tHELLO", 64},
      {"HEL\x01LO", 64},
      {"SCRN:", 64},
      {"LPT1:", 64},
      {"\\ X.BBS", 64},  // a component may not begin with a blank
      {"DIR\\", 64},
      {"A\\\\B", 64},
      {"D:X.BBS", 68},
      {"a:x", 68},
      {"1:X", 68},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_full_path(c.name, working_directory).error, c.code) << c.name;
  }
  for (char reserved : std::string("\"+,:;<=>[]|")) {
    const std::string name = std::string("AB") + reserved + "C.BBS";
    EXPECT_EQ(build_full_path(name, working_directory).error, 64) << name;
  }
}

TEST(DosPath, TheLimitCountsDriveSeparatorsAndTypedComponents) {
  std::string fits;  // "C:" and 14 times "\ABCDEFGH": 128 characters
  for (int i = 0; i < 14; ++i) {
    if (i > 0) {
      fits += '\\';
    }
    fits += "ABCDEFGH";
  }
  const runtime::PathOutcome at_limit = build_full_path(fits, working_directory);
  ASSERT_EQ(at_limit.error, 0);
  EXPECT_EQ(at_limit.path.full_path.size(), 128U);
  EXPECT_EQ(build_full_path(fits + "\\A", working_directory).error, 64);
  // The host's working directory does not count, however long it is.
  EXPECT_EQ(build_full_path(fits, "/" + std::string(300, 'w')).error, 0);
}

TEST(DosPath, ARelativeNameNeedsTheWorkingDirectory) {
  EXPECT_EQ(build_full_path("X.BBS", std::nullopt).error, 68);
  EXPECT_EQ(build_full_path("\\X.BBS", std::nullopt).error, 0);
}

// A host with drives of its own: C: current in /bbs/display, D: whose
// current directory is /files/upload, E: whose current directory can't be
// had, and no other.
TEST(DosPath, OnAHostWithDrivesEachDriveHasItsOwnCurrentDirectory) {
  const runtime::Drives drives{.current = 'C',
                               .exists = [](char drive) { return drive == 'C' || drive == 'D' || drive == 'E'; },
                               .directory = [](char drive) -> std::optional<std::string> {
                                 if (drive == 'C') {
                                   return "/bbs/display";
                                 }
                                 if (drive == 'D') {
                                   return "/files/upload";
                                 }
                                 return std::nullopt;
                               }};
  struct Case {
    std::string name;
    runtime::ErrorCode error;
    char drive;
    std::string host;
    std::string full_path;
  };
  const Case cases[] = {
      {"HELLO1.BBS", 0, 'C', "/bbs/display/HELLO1.BBS", "C:\\HELLO1.BBS"},
      {"d:hello1.bbs", 0, 'D', "/files/upload/HELLO1.BBS", "D:\\HELLO1.BBS"},
      {"D:..\\BULL01.BBS", 0, 'D', "/files/BULL01.BBS", "D:\\BULL01.BBS"},
      {"D:\\X.BBS", 0, 'D', "/X.BBS", "D:\\X.BBS"},
      {"E:\\X.BBS", 0, 'E', "/X.BBS", "E:\\X.BBS"},  // the root needs no current directory
      {"E:X.BBS", 68, 'C', "", ""},
      {"F:X.BBS", 68, 'C', "", ""},
      {"F:\\X.BBS", 68, 'C', "", ""},
      {"D:\\..\\X.BBS", 64, 'C', "", ""},
      {"D:BULLETIN12.BBS", 64, 'C', "", ""},
      {"\\\\SERVER\\X.BBS", 0, 'C', "/SERVER/X.BBS", "\\\\SERVER\\X.BBS"},
  };
  for (const Case& c : cases) {
    const runtime::PathOutcome outcome = build_full_path(c.name, drives);
    EXPECT_EQ(outcome.error, c.error) << c.name;
    if (c.error == 0) {
      EXPECT_EQ(outcome.path.drive, c.drive) << c.name;
      EXPECT_EQ(runtime::plain_host_path(outcome.path), c.host) << c.name;
      EXPECT_EQ(outcome.path.full_path, c.full_path) << c.name;
    }
  }
  // With D: current, a relative name is D:'s.
  runtime::Drives on_d = drives;
  on_d.current = 'D';
  const runtime::PathOutcome relative = build_full_path("X.BBS", on_d);
  ASSERT_EQ(relative.error, 0);
  EXPECT_EQ(runtime::plain_host_path(relative.path), "/files/upload/X.BBS");
  EXPECT_EQ(relative.path.full_path, "D:\\X.BBS");
}

TEST(DosPath, PickEntryPrefersAnExactMatchThenTheFirstInByteOrder) {
  const std::vector<std::string> entries = {"hello1.bbs", "Hello1.bbs", "HELLO1.BBS", "other"};
  EXPECT_EQ(runtime::pick_entry("HELLO1.BBS", entries), "HELLO1.BBS");
  EXPECT_EQ(runtime::pick_entry("HELLO1.bbS", entries), "HELLO1.BBS");  // 'H' < 'h' in byte order
  EXPECT_EQ(runtime::pick_entry("OTHER", entries), "other");
  EXPECT_EQ(runtime::pick_entry("NONE", entries), std::nullopt);
  EXPECT_EQ(runtime::pick_entry("\xC3\xBC", {"\xC3\x9C"}), std::nullopt);  // only ASCII folds
}

}  // namespace
