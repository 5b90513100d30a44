// The options before the name, as a table of argument lists: what each
// asks for, the settings it gives, the words left for the command tail, and
// the complaint of a refused one.
#include "bulletin/options.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using bulletin::Dialect;
using bulletin::Hold;
using bulletin::Request;
using runtime::Charset;

std::string refusal(std::string_view problem) { return "tarvin: " + std::string(problem) + "\nTry 'tarvin --help'.\n"; }

TEST(ParseCommandLine, OptionsWordsAndRefusals) {
  struct Case {
    std::vector<std::string_view> arguments;
    Request request;
    Dialect format = Dialect::At;
    Hold hold = Hold::Keep;
    Charset charset = Charset::Utf8;
    std::vector<std::string_view> words = {};
    std::string complaint = {};
  };
  const Case cases[] = {
      // No options: every argument is a word, as without options.
      {{}, Request::Run},
      {{"hello1.bbs"}, Request::Run, Dialect::At, Hold::Keep, Charset::Utf8, {"hello1.bbs"}},
      {{"my", "file.bbs"}, Request::Run, Dialect::At, Hold::Keep, Charset::Utf8, {"my", "file.bbs"}},
      {{""}, Request::Run, Dialect::At, Hold::Keep, Charset::Utf8, {""}},
      // Each option and each value.
      {{"--format=at", "x"}, Request::Run, Dialect::At, Hold::Keep, Charset::Utf8, {"x"}},
      {{"--format=ansi", "x"}, Request::Run, Dialect::Ansi, Hold::Keep, Charset::Utf8, {"x"}},
      {{"--format=pipe", "x"}, Request::Run, Dialect::Pipe, Hold::Keep, Charset::Utf8, {"x"}},
      {{"--format=ctrl-a", "x"}, Request::Run, Dialect::CtrlA, Hold::Keep, Charset::Utf8, {"x"}},
      {{"--format=plain", "x"}, Request::Run, Dialect::Plain, Hold::Keep, Charset::Utf8, {"x"}},
      {{"--no-hold", "x"}, Request::Run, Dialect::At, Hold::Skip, Charset::Utf8, {"x"}},
      {{"--charset=cp437", "x"}, Request::Run, Dialect::At, Hold::Keep, Charset::Cp437, {"x"}},
      {{"--charset=utf-8", "x"}, Request::Run, Dialect::At, Hold::Keep, Charset::Utf8, {"x"}},
      {{"--charset=cp437", "--no-hold", "--format=pipe", "a", "b"},
       Request::Run,
       Dialect::Pipe,
       Hold::Skip,
       Charset::Cp437,
       {"a", "b"}},
      // Options without a name: the run goes on to the error page.
      {{"--no-hold"}, Request::Run, Dialect::At, Hold::Skip},
      // An option given twice counts as its last.
      {{"--format=pipe", "--format=ansi", "x"}, Request::Run, Dialect::Ansi, Hold::Keep, Charset::Utf8, {"x"}},
      {{"--charset=cp437", "--charset=utf-8", "x"}, Request::Run, Dialect::At, Hold::Keep, Charset::Utf8, {"x"}},
      {{"--no-hold", "--no-hold", "x"}, Request::Run, Dialect::At, Hold::Skip, Charset::Utf8, {"x"}},
      // A lone "--" ends the options and is dropped; what follows is words.
      {{"--", "--help"}, Request::Run, Dialect::At, Hold::Keep, Charset::Utf8, {"--help"}},
      {{"--no-hold", "--", "--", "x"}, Request::Run, Dialect::At, Hold::Skip, Charset::Utf8, {"--", "x"}},
      {{"--"}, Request::Run},
      {{"--", "--foo"}, Request::Run, Dialect::At, Hold::Keep, Charset::Utf8, {"--foo"}},
      // The first argument that does not begin with "--" ends them too: an
      // option after the name is part of the name.
      {{"X.BBS", "--no-hold"}, Request::Run, Dialect::At, Hold::Keep, Charset::Utf8, {"X.BBS", "--no-hold"}},
      {{"--format=pipe", "X.BBS", "--format=ansi"},
       Request::Run,
       Dialect::Pipe,
       Hold::Keep,
       Charset::Utf8,
       {"X.BBS", "--format=ansi"}},
      {{"X.BBS", "--foo"}, Request::Run, Dialect::At, Hold::Keep, Charset::Utf8, {"X.BBS", "--foo"}},
      // One dash is no option.
      {{"-h"}, Request::Run, Dialect::At, Hold::Keep, Charset::Utf8, {"-h"}},
      {{"-"}, Request::Run, Dialect::At, Hold::Keep, Charset::Utf8, {"-"}},
      {{" --help"}, Request::Run, Dialect::At, Hold::Keep, Charset::Utf8, {" --help"}},
      // Help and version, which win over a run, help over version.
      {{"--help"}, Request::Help},
      {{"--version"}, Request::Version},
      {{"--help", "hello1.bbs"}, Request::Help, Dialect::At, Hold::Keep, Charset::Utf8, {"hello1.bbs"}},
      {{"--version", "--help"}, Request::Help},
      {{"--help", "--version"}, Request::Help},
      {{"--no-hold", "--version"}, Request::Version, Dialect::At, Hold::Skip},
      // Unknown options, abbreviations and other cases included.
      {{"--foo"}, Request::Refuse, Dialect::At, Hold::Keep, Charset::Utf8, {}, refusal("unknown option '--foo'")},
      {{"--foo=bar", "x"},
       Request::Refuse,
       Dialect::At,
       Hold::Keep,
       Charset::Utf8,
       {},
       refusal("unknown option '--foo=bar'")},
      {{"--form=pipe"},
       Request::Refuse,
       Dialect::At,
       Hold::Keep,
       Charset::Utf8,
       {},
       refusal("unknown option '--form=pipe'")},
      {{"--no"}, Request::Refuse, Dialect::At, Hold::Keep, Charset::Utf8, {}, refusal("unknown option '--no'")},
      {{"--hel"}, Request::Refuse, Dialect::At, Hold::Keep, Charset::Utf8, {}, refusal("unknown option '--hel'")},
      {{"--FORMAT=pipe"},
       Request::Refuse,
       Dialect::At,
       Hold::Keep,
       Charset::Utf8,
       {},
       refusal("unknown option '--FORMAT=pipe'")},
      {{"--no_hold"},
       Request::Refuse,
       Dialect::At,
       Hold::Keep,
       Charset::Utf8,
       {},
       refusal("unknown option '--no_hold'")},
      {{"---"}, Request::Refuse, Dialect::At, Hold::Keep, Charset::Utf8, {}, refusal("unknown option '---'")},
      {{"--=pipe"}, Request::Refuse, Dialect::At, Hold::Keep, Charset::Utf8, {}, refusal("unknown option '--=pipe'")},
      // A control byte is shown as '?', so the complaint can't upset the terminal.
      {{"--x\x1B[2J"},
       Request::Refuse,
       Dialect::At,
       Hold::Keep,
       Charset::Utf8,
       {},
       refusal("unknown option '--x?[2J'")},
      // Bad values, a value only after "=", and no value where none is taken.
      {{"--format=PIPE"},
       Request::Refuse,
       Dialect::At,
       Hold::Keep,
       Charset::Utf8,
       {},
       refusal("unknown format 'PIPE'")},
      {{"--format=pip"}, Request::Refuse, Dialect::At, Hold::Keep, Charset::Utf8, {}, refusal("unknown format 'pip'")},
      {{"--format=ctrl_a"},
       Request::Refuse,
       Dialect::At,
       Hold::Keep,
       Charset::Utf8,
       {},
       refusal("unknown format 'ctrl_a'")},
      {{"--format="}, Request::Refuse, Dialect::At, Hold::Keep, Charset::Utf8, {}, refusal("unknown format ''")},
      {{"--format=at=ansi"},
       Request::Refuse,
       Dialect::At,
       Hold::Keep,
       Charset::Utf8,
       {},
       refusal("unknown format 'at=ansi'")},
      {{"--charset=latin1"},
       Request::Refuse,
       Dialect::At,
       Hold::Keep,
       Charset::Utf8,
       {},
       refusal("unknown charset 'latin1'")},
      {{"--charset=utf8"},
       Request::Refuse,
       Dialect::At,
       Hold::Keep,
       Charset::Utf8,
       {},
       refusal("unknown charset 'utf8'")},
      {{"--charset=UTF-8"},
       Request::Refuse,
       Dialect::At,
       Hold::Keep,
       Charset::Utf8,
       {},
       refusal("unknown charset 'UTF-8'")},
      {{"--format", "pipe", "x"},
       Request::Refuse,
       Dialect::At,
       Hold::Keep,
       Charset::Utf8,
       {},
       refusal("option '--format' needs a value, as in '--format=pipe'")},
      {{"--charset"},
       Request::Refuse,
       Dialect::At,
       Hold::Keep,
       Charset::Utf8,
       {},
       refusal("option '--charset' needs a value, as in '--charset=cp437'")},
      {{"--no-hold=yes"},
       Request::Refuse,
       Dialect::At,
       Hold::Keep,
       Charset::Utf8,
       {},
       refusal("option '--no-hold' takes no value")},
      {{"--help="},
       Request::Refuse,
       Dialect::At,
       Hold::Keep,
       Charset::Utf8,
       {},
       refusal("option '--help' takes no value")},
      {{"--version=1"},
       Request::Refuse,
       Dialect::At,
       Hold::Keep,
       Charset::Utf8,
       {},
       refusal("option '--version' takes no value")},
      // One bad option refuses the whole command line, wherever it stands
      // among the options, even beside --help.
      {{"--format=pipe", "--bogus", "x"},
       Request::Refuse,
       Dialect::At,
       Hold::Keep,
       Charset::Utf8,
       {},
       refusal("unknown option '--bogus'")},
      {{"--help", "--bogus"},
       Request::Refuse,
       Dialect::At,
       Hold::Keep,
       Charset::Utf8,
       {},
       refusal("unknown option '--bogus'")},
      {{"--format=x", "--format=at"},
       Request::Refuse,
       Dialect::At,
       Hold::Keep,
       Charset::Utf8,
       {},
       refusal("unknown format 'x'")},
  };
  for (const Case& c : cases) {
    std::ostringstream trace;
    for (std::string_view argument : c.arguments) {
      trace << " [" << argument << "]";
    }
    SCOPED_TRACE("tarvin" + trace.str());
    const bulletin::CommandLine parsed = bulletin::parse_command_line(c.arguments);
    EXPECT_EQ(parsed.request, c.request);
    EXPECT_EQ(parsed.complaint, c.complaint);
    if (c.request == Request::Refuse) {
      continue;
    }
    EXPECT_EQ(parsed.run.format, c.format);
    EXPECT_EQ(parsed.run.hold, c.hold);
    EXPECT_EQ(parsed.charset, c.charset);
    EXPECT_EQ(std::vector<std::string_view>(parsed.words.begin(), parsed.words.end()), c.words);
  }
}

// The words are the arguments themselves, so the command tail is made from
// exactly what was typed.
TEST(ParseCommandLine, WordsReferToTheArguments) {
  const std::vector<std::string_view> arguments = {"--no-hold", "--", "a", "b"};
  const bulletin::CommandLine parsed = bulletin::parse_command_line(arguments);
  ASSERT_EQ(parsed.words.size(), 2U);
  EXPECT_EQ(parsed.words.data(), arguments.data() + 2);
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

TEST(HelpText, TheUsageEveryOptionOnOneLineAndTheManual) {
  const std::string_view help = bulletin::help_text();
  ASSERT_TRUE(help.ends_with('\n'));
  const std::vector<std::string> lines = lines_of(help);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Usage: tarvin [OPTION]... [--] NAME");
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 80U) << line;
  }
  // Each option on one line of its own, which begins with it.
  const char* const options[] = {"--format=FORMAT", "--no-hold", "--charset=CHARSET", "--help", "--version"};
  for (const char* option : options) {
    int found = 0;
    for (const std::string& line : lines) {
      found += line.starts_with("  " + std::string(option) + " ") ? 1 : 0;
    }
    EXPECT_EQ(found, 1) << option;
  }
  const std::string text(help);
  for (const char* value : {"at", "ansi", "pipe", "ctrl-a", "plain", "utf-8", "cp437"}) {
    EXPECT_NE(text.find(value), std::string::npos) << value;
  }
  EXPECT_NE(text.find("man tarvin"), std::string::npos);
}

// The build hands the project's version to the program and to this test
// from the one place CMake holds it.
TEST(VersionText, IsTheProgramsNameAndTheProjectsVersion) {
  EXPECT_EQ(bulletin::version_text(), std::string("tarvin ") + TARVIN_VERSION + "\n");
  // Three numbers with dots between them.
  const std::string version = bulletin::version_text().substr(7);
  int dots = 0;
  for (std::size_t i = 0; i + 1 < version.size(); ++i) {
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version[i])) ||
                (version[i] == '.' && i > 0 && version[i - 1] != '.'))
        << version;
    dots += version[i] == '.' ? 1 : 0;
  }
  EXPECT_EQ(dots, 2) << version;
  EXPECT_TRUE(version.ends_with('\n'));
}

}  // namespace
