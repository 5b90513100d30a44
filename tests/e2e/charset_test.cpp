// --charset=cp437 in a terminal, as a door sends the page to a caller whose
// terminal speaks code page 437: every glyph goes out as its one CP437 byte,
// and the colours in the form such terminals read (bold with 30 to 37 for a
// bright colour). Read back through a terminal emulator that shows bold as
// bright, after turning the bytes into UTF-8, the page is the same, glyph
// for glyph and colour for colour, as the UTF-8 run's.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/e2e_fixture.h"
#include "runtime/cp437.h"

namespace e2e {
namespace {

// What the UTF-8 terminal shows of bytes sent in code page 437: each byte
// from 128 up becomes its glyph; escape sequences are ASCII and pass as
// they are.
std::string cp437_to_utf8(std::string_view bytes) {
  std::string utf8;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x80) {
      runtime::append_cp437_utf8(byte, utf8);
    } else {
      utf8.push_back(c);
    }
  }
  return utf8;
}

std::size_t bytes_from_128_up(std::string_view bytes) {
  std::size_t count = 0;
  for (char c : bytes) {
    count += static_cast<std::uint8_t>(c) >= 0x80 ? 1 : 0;
  }
  return count;
}

// The parameters of every SGR sequence (ESC [ ... m) in the bytes.
std::vector<int> sgr_parameters(std::string_view bytes) {
  std::vector<int> parameters;
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos; at = bytes.find("\x1b[", at + 1)) {
    const std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end == std::string_view::npos || bytes[end] != 'm') {
      continue;
    }
    int value = 0;
    for (std::size_t i = at + 2; i <= end; ++i) {
      if (bytes[i] == ';' || i == end) {
        parameters.push_back(value);
        value = 0;
      } else {
        value = value * 10 + (bytes[i] - '0');
      }
    }
  }
  return parameters;
}

using Charset = TarvinTest;

TEST_F(Charset, Cp437SendsEachGlyphAsOneByteAndShowsTheSamePageAsUtf8) {
  std::string sent[2];
  const char* const options[2] = {"--charset=utf-8", "--charset=cp437"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(options[i]);
    PtyRun& run = start({options[i], "hello1.bbs"});
    ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();
    sent[i] = run.output();
    const auto [status, seconds] = end_with_key("q");
    EXPECT_EQ(describe(status), "exit status 0");
    EXPECT_EQ(read_file(dir_ / "HELLO1.BBS"), display_file_bytes(new_year_1996));
    expect_settings_restored();
  }

  VtermScreen utf8;
  utf8.set_bold_is_bright(true);
  utf8.feed(sent[0]);
  VtermScreen cp437;
  cp437.set_bold_is_bright(true);
  cp437.feed(cp437_to_utf8(sent[1]));
  expect_screen(utf8, screen_page(new_year_1996));
  expect_screen(cp437, screen_page(new_year_1996));
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(cp437.glyph(row, column), utf8.glyph(row, column)) << row << "," << column;
      ASSERT_EQ(cp437.foreground(row, column), utf8.foreground(row, column)) << row << "," << column;
      ASSERT_EQ(cp437.background(row, column), utf8.background(row, column)) << row << "," << column;
    }
  }

  // The page's box-drawing glyphs: each is drawn once, as three UTF-8
  // bytes in the one run and as its single CP437 byte in the other.
  std::size_t glyph_cells = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      glyph_cells += utf8.glyph(row, column).size() > 1 ? 1 : 0;
    }
  }
  EXPECT_GT(glyph_cells, 200U);
  EXPECT_EQ(bytes_from_128_up(sent[0]), 3 * glyph_cells);
  EXPECT_EQ(bytes_from_128_up(sent[1]), glyph_cells);
  // Colours only as 30 to 37 (with bold) and 40 to 47: none of the 90s,
  // which such terminals do not read.
  const std::vector<int> parameters = sgr_parameters(sent[1]);
  EXPECT_NE(std::find(parameters.begin(), parameters.end(), 1), parameters.end());
  for (int parameter : parameters) {
    EXPECT_TRUE(parameter <= 7 || (parameter >= 30 && parameter <= 37) || (parameter >= 40 && parameter <= 47))
        << parameter;
  }
}

}  // namespace
}  // namespace e2e
