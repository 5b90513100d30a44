// The command tail as Windows hands it over: the program's name cut off as
// Windows reads it, and the rest in code page 437 through the system's own
// conversion, without best-fit look-alikes.
#include "runtime/windows/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using runtime::windows::after_program_name;
using runtime::windows::command_tail_of;
using runtime::windows::cut_to_limit;
using runtime::windows::split_options;
using runtime::windows::to_cp437;

TEST(AfterProgramName, CutsTheNameAsWindowsReadsItAndTheBlanksAfterIt) {
  struct Case {
    std::wstring line;
    std::wstring tail;
  };
  const Case cases[] = {
      {L"tarvin.exe hello1.bbs", L"hello1.bbs"},
      {L"tarvin.exe", L""},
      {L"tarvin.exe   ", L""},
      {L"TARVIN   my file.bbs  ", L"my file.bbs  "},
      {L"\"C:\\Program Files\\TARVIN\\tarvin.exe\" hello1.bbs", L"hello1.bbs"},
      {L"\"C:\\BBS\\tarvin.exe\"hello1.bbs", L"hello1.bbs"},
      {L"\"C:\\BBS DOOR\\tarvin.exe", L""},
      // Only blanks are dropped: a tab after the name is the tail's own.
      {L"tarvin.exe\thello1.bbs", L"\thello1.bbs"},
      {L"tarvin.exe \thello1.bbs", L"\thello1.bbs"},
      // Quotes and backslashes in the tail are the operator's characters.
      {L"tarvin.exe \"a b\" c:\\x\\", L"\"a b\" c:\\x\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(after_program_name(c.line), c.tail) << "line: " << std::string(c.line.begin(), c.line.end());
  }
}

TEST(ToCp437, GivesEachCharacterItsCodePageByte) {
  EXPECT_EQ(to_cp437(L"HELLO1.BBS"), "HELLO1.BBS");
  EXPECT_EQ(to_cp437(L""), "");
  // e acute, box-drawing light horizontal, double vertical, a with ring.
  EXPECT_EQ(to_cp437(L"\u00e9\u2500\u2551\u00e5"), "\x82\xc4\xba\x86");
  // A blank and a tab stay as they are.
  EXPECT_EQ(to_cp437(L"MY FILE\t"), "MY FILE\t");
}

TEST(ToCp437, GivesAQuestionMarkForACharacterTheCodePageLacksNeverALookAlike) {
  // Best fit would make a fullwidth backslash "\", a fullwidth full stop
  // ".", a fullwidth colon ":" and A with macron "A": the name would walk
  // the path or change its drive.
  EXPECT_EQ(to_cp437(L"\uff3c"), "?");
  EXPECT_EQ(to_cp437(L"\uff0e\uff0e"), "??");
  EXPECT_EQ(to_cp437(L"D\uff1aX"), "D?X");
  EXPECT_EQ(to_cp437(L"\u0100BC"), "?BC");
  // A character beyond the basic plane is a surrogate pair: whatever it
  // becomes is made of question marks only.
  const std::string emoji = to_cp437(L"\U0001F600");
  ASSERT_FALSE(emoji.empty());
  EXPECT_EQ(emoji.find_first_not_of('?'), std::string::npos) << emoji;
}

TEST(CommandTailOf, IsTheTailAfterTheNameInCodePage437) {
  EXPECT_EQ(command_tail_of(L"tarvin.exe hello1.bbs"), "hello1.bbs");
  EXPECT_EQ(command_tail_of(L"tarvin.exe \uff0e\uff0e\uff3cX.BBS"), "???X.BBS");
  EXPECT_EQ(command_tail_of(L"\"C:\\\u00c9T\u00c9\\tarvin.exe\" caf\u00e9.bbs"), "caf\x82.bbs");
  EXPECT_EQ(command_tail_of(L"tarvin.exe"), "");
}

// The options are the tail's leading words that begin with "--", as they
// are the leading arguments on Linux; the rest of the tail is kept exactly
// as typed for the name rules.
TEST(SplitOptions, TakesTheLeadingOptionWordsAndKeepsTheRestAsTyped) {
  struct Case {
    std::string tail;
    std::vector<std::string> options;
    std::string rest;
  };
  const Case cases[] = {
      {"hello1.bbs", {}, "hello1.bbs"},
      {"", {}, ""},
      {"--no-hold hello1.bbs", {"--no-hold"}, "hello1.bbs"},
      {"--format=pipe  --no-hold   my  file.bbs ", {"--format=pipe", "--no-hold"}, "my  file.bbs "},
      {"--no-hold", {"--no-hold"}, ""},
      {"-- --help", {}, "--help"},
      {"--no-hold -- --x.bbs", {"--no-hold"}, "--x.bbs"},
      {"x.bbs --no-hold", {}, "x.bbs --no-hold"},
      // A tab is not a blank: the word is the name's, not an option.
      {"\t--no-hold", {}, "\t--no-hold"},
      {"--no-hold\tx.bbs", {"--no-hold\tx.bbs"}, ""},
      {"-x.bbs", {}, "-x.bbs"},
  };
  for (const Case& c : cases) {
    const auto split = split_options(c.tail);
    EXPECT_EQ(split.options, c.options) << "tail: " << c.tail;
    EXPECT_EQ(split.tail, c.rest) << "tail: " << c.tail;
  }
}

TEST(CutToLimit, KeepsTheFirst126Characters) {
  EXPECT_EQ(cut_to_limit(std::string(126, 'A')), std::string(126, 'A'));
  EXPECT_EQ(cut_to_limit(std::string(127, 'A') + "B"), std::string(126, 'A'));
  EXPECT_EQ(cut_to_limit("X.BBS"), "X.BBS");
}

}  // namespace
