// Taking the command tail.
#include "runtime/command_tail.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandTail, LeadingBlanksGoLettersAreUpperCasedTheRestIsKept) {
  struct Case {
    std::string raw;
    std::string tail;
  };
  const Case cases[] = {
      {"", ""},
      {"    ", ""},
      {" hello1.bbs", "HELLO1.BBS"},
      {"hello1.bbs  ", "HELLO1.BBS  "},  // trailing blanks stay for the path rules
      {"my file.bbs", "MY FILE.BBS"},    // inner blank kept
      {"\thello", "\tHELLO"},            // a tab is not skipped
      {"  \t x", "\t X"},
      {"a\rb", "A"},                  // a carriage return ends the tail
      {std::string("a\0b", 3), "A"},  // so does a NUL
      {"..\\bulletin\\bull01.bbs", "..\\BULLETIN\\BULL01.BBS"},
      {"\x81z\xE9", "\x81Z\xE9"},  // bytes from 128 up pass unchanged
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runtime::command_tail(c.raw), c.tail) << c.raw;
  }
}

TEST(CommandTail, OnlyTheFirst126CharactersReachTheProgram) {
  const std::string raw = std::string(120, 'a') + "bcdefghij";
  EXPECT_EQ(runtime::command_tail(raw), std::string(120, 'A') + "BCDEFG");
}

}  // namespace
