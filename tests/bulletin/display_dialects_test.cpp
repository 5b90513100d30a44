// The display file in each dialect: byte for byte against the files under
// tests/fixtures, written by hand from each dialect's codes for 1 January
// 1996; and read back as a caller's BBS terminal would show it, by a small
// reader of the dialect's codes (libvterm for ANSI), into 80x25 cells that
// must show what the @-code file shows: the banner, the counter lines and the
// credit line in their colours, each on the row where the @-code file puts
// it.
#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/pages.h"
#include "fakes/fake_platform.h"
#include "support/expected_pages.h"

namespace {

using bulletin::Dialect;

const char* const display_path = "/bbs/display/HELLO1.BBS";

std::string fixture(std::string_view dialect_name) {
  const std::string path = std::string(TARVIN_FIXTURES_DIR) + "/display-1996-01-01." + std::string(dialect_name);
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "no fixture " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The display file of 1 January 1996 in the dialect, written through file
// number 1 on fake run-time services.
std::string display_file(Dialect dialect) {
  fakes::FakePlatform fake;
  runtime::Runtime rt(fake.platform);
  rt.start();
  rt.open_output("HELLO1.BBS", bulletin::display_file_number);
  bulletin::write_display_file(rt, {1077, 1096, 383}, dialect);
  rt.close_output(std::array{bulletin::display_file_number});
  return fake.file_system.files.at(display_path).data;
}

struct DialectCase {
  Dialect dialect;
  const char* name;  // the fixture's extension
};

const DialectCase dialect_cases[] = {
    {Dialect::At, "at"},        {Dialect::Ansi, "ansi"},   {Dialect::Pipe, "pipe"},
    {Dialect::CtrlA, "ctrl-a"}, {Dialect::Plain, "plain"},
};

TEST(DisplayFileDialects, EachIsItsHandWrittenFileByteForByte) {
  for (const DialectCase& c : dialect_cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = fixture(c.name);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(display_file(c.dialect), expected);
  }
}

TEST(DisplayFileDialects, TheAtDialectIsTheFileAsItHasAlwaysBeen) {
  EXPECT_EQ(display_file(Dialect::At), expected::display_file_bytes(expected::new_year_1996));
  EXPECT_EQ(fixture("at"), expected::display_file_bytes(expected::new_year_1996));
}

// ---------------------------------------------------------------------------
// A caller's screen.

// The code page 437 byte as UTF-8: ASCII as it is, the banner's glyphs by
// the hand-written table; any other byte is not part of the page.
std::string glyph_of(unsigned char byte) {
  if (byte >= 0x20 && byte < 0x7F) {
    return std::string(1, static_cast<char>(byte));
  }
  for (const auto& [glyph, cp437] : expected::banner_glyph_bytes) {
    if (static_cast<unsigned char>(cp437) == byte) {
      return glyph;
    }
  }
  ADD_FAILURE() << "byte " << int{byte} << " is not a character of the page";
  return "?";
}

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;
constexpr int no_colour = -1;

struct CellShown {
  std::string glyph = " ";
  int foreground = no_colour;
  int background = no_colour;
};

// 80x25 cells, a cursor and the current colours, as a BBS terminal keeps them.
class CallerScreen {
 public:
  CallerScreen() : cells_(screen_rows * screen_columns) {}

  void clear() {
    for (CellShown& cell : cells_) {
      cell = CellShown{" ", foreground, background};
    }
    row_ = 1;
    column_ = 1;
  }

  void put(unsigned char byte) {
    if (byte == '\r') {
      column_ = 1;
      return;
    }
    if (byte == '\n') {
      next_row();
      return;
    }
    if (column_ > screen_columns) {
      column_ = 1;
      next_row();
    }
    cells_[index(row_, column_)] = CellShown{glyph_of(byte), foreground, background};
    ++column_;
  }

  void pause() { pauses_.push_back({row_, column_}); }

  [[nodiscard]] const CellShown& cell(int row, int column) const { return cells_[index(row, column)]; }
  [[nodiscard]] const std::vector<std::pair<int, int>>& pauses() const { return pauses_; }

  int foreground = 7;
  int background = 0;

 private:
  static std::size_t index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * screen_columns + column - 1);
  }

  void next_row() {
    if (row_ < screen_rows) {
      ++row_;
      return;
    }
    cells_.erase(cells_.begin(), cells_.begin() + screen_columns);
    cells_.resize(cells_.size() + screen_columns, CellShown{" ", foreground, background});
  }

  std::vector<CellShown> cells_;
  std::vector<std::pair<int, int>> pauses_;
  int row_ = 1;
  int column_ = 1;
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// @-codes: "@CLS@", "@PAUSE@", and "@" background foreground "@" in
// hexadecimal. An "@" that starts none of them is shown as it is.
CallerScreen read_at(std::string_view file) {
  CallerScreen screen;
  for (std::size_t at = 0; at < file.size();) {
    const std::string_view rest = file.substr(at);
    if (rest.starts_with("@CLS@")) {
      screen.clear();
      at += 5;
    } else if (rest.starts_with("@PAUSE@")) {
      screen.pause();
      at += 7;
    } else if (rest.size() >= 4 && rest[0] == '@' && rest[3] == '@' && hex_digit(rest[1]) >= 0 &&
               hex_digit(rest[2]) >= 0) {
      screen.background = hex_digit(rest[1]);
      screen.foreground = hex_digit(rest[2]);
      at += 4;
    } else {
      screen.put(static_cast<unsigned char>(file[at++]));
    }
  }
  return screen;
}

// Pipe codes: "|CL", "|PA", and "|" two decimal digits, 00 to 15 the
// foreground, 16 to 23 the background 0 to 7.
CallerScreen read_pipe(std::string_view file) {
  CallerScreen screen;
  const auto decimal = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t at = 0; at < file.size();) {
    const std::string_view rest = file.substr(at);
    if (rest.starts_with("|CL")) {
      screen.clear();
      at += 3;
    } else if (rest.starts_with("|PA")) {
      screen.pause();
      at += 3;
    } else if (rest.size() >= 3 && rest[0] == '|' && decimal(rest[1]) && decimal(rest[2]) &&
               (rest[1] - '0') * 10 + (rest[2] - '0') <= 23) {
      const int value = (rest[1] - '0') * 10 + (rest[2] - '0');
      if (value < 16) {
        screen.foreground = value;
      } else {
        screen.background = value - 16;
      }
      at += 3;
    } else {
      screen.put(static_cast<unsigned char>(file[at++]));
    }
  }
  return screen;
}

// Ctrl-A codes: L clear, P pause, N normal (light grey on black, high
// intensity off), H high intensity, K B G C R M Y W the foreground, 0 to 7
// the background. High intensity brightens the foreground whichever comes
// first.
CallerScreen read_ctrl_a(std::string_view file) {
  CallerScreen screen;
  constexpr std::string_view letters = "KBGCRMYW";
  bool high = false;
  int base = 7;
  for (std::size_t at = 0; at < file.size(); ++at) {
    if (file[at] != '\x01') {
      screen.put(static_cast<unsigned char>(file[at]));
      continue;
    }
    if (++at == file.size()) {
      ADD_FAILURE() << "Ctrl-A at the end of the file";
      break;
    }
    const char code = file[at];
    if (code == 'L') {
      screen.clear();
    } else if (code == 'P') {
      screen.pause();
    } else if (code == 'N') {
      high = false;
      base = 7;
      screen.background = 0;
    } else if (code == 'H') {
      high = true;
    } else if (letters.find(code) != std::string_view::npos) {
      base = static_cast<int>(letters.find(code));
    } else if (code >= '0' && code <= '7') {
      screen.background = code - '0';
    } else {
      ADD_FAILURE() << "unknown Ctrl-A code " << code;
    }
    screen.foreground = base + (high ? 8 : 0);
  }
  return screen;
}

// No codes: the text as it stands.
CallerScreen read_plain(std::string_view file) {
  CallerScreen screen;
  for (char byte : file) {
    screen.put(static_cast<unsigned char>(byte));
  }
  return screen;
}

// ANSI: a real terminal emulator, which takes UTF-8, so the file's code page
// 437 bytes are turned into it first. Bold with 30 to 37 is read as the
// bright colour, as BBS terminals show it.
CallerScreen read_ansi(std::string_view file) {
  std::string utf8;
  for (char byte : file) {
    const auto value = static_cast<unsigned char>(byte);
    utf8 += value < 0x80 ? std::string(1, byte) : glyph_of(value);
  }
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt(vterm_new(screen_rows, screen_columns), vterm_free);
  vterm_set_utf8(vt.get(), 1);
  VTermScreen* vscreen = vterm_obtain_screen(vt.get());
  vterm_screen_reset(vscreen, 1);
  vterm_state_set_bold_highbright(vterm_obtain_state(vt.get()), 1);
  vterm_input_write(vt.get(), utf8.data(), utf8.size());

  // libvterm's palette is in SGR order (1 red, 4 blue); the PC's the other
  // way round for red and blue, cyan and brown.
  constexpr int pc_of_palette[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const auto pc_colour = [&](const VTermColor& colour) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour) || !VTERM_COLOR_IS_INDEXED(&colour) ||
        colour.indexed.idx > 15) {
      return no_colour;
    }
    return pc_of_palette[colour.indexed.idx & 7] + (colour.indexed.idx & 8);
  };
  // The cells are copied into a screen of this test's own, one by one.
  CallerScreen screen;
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(vscreen, VTermPos{row - 1, column - 1}, &cell);
      screen.foreground = pc_colour(cell.fg);
      screen.background = pc_colour(cell.bg);
      unsigned char byte = ' ';
      if (cell.chars[0] >= 0x20 && cell.chars[0] < 0x7F) {
        byte = static_cast<unsigned char>(cell.chars[0]);
      } else if (cell.chars[0] != 0) {
        std::string glyph;
        const std::uint32_t code_point = cell.chars[0];
        // Every glyph of the banner is three bytes of UTF-8.
        glyph += static_cast<char>(0xE0 | (code_point >> 12));
        glyph += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        glyph += static_cast<char>(0x80 | (code_point & 0x3F));
        byte = static_cast<unsigned char>(expected::banner_glyph_bytes.at(glyph));
      }
      screen.put(byte);
    }
  }
  return screen;
}

// What the @-code file shows a caller: the page one row lower than on the
// console, since the file's first line is the clear, with the file's own
// indents.
struct Paint {
  int row;
  int column;
  std::string text;
  int foreground;
};

std::vector<Paint> page_shown_to_a_caller() {
  std::vector<Paint> paints;
  for (int row = 0; row < 3; ++row) {
    paints.push_back({3 + row, 9, expected::word_1[row], 12});
    paints.push_back({3 + row, 51, expected::word_2[row], 15});
  }
  for (int row = 0; row < 5; ++row) {
    paints.push_back({6 + row, 9, expected::word_3[row], 9});
  }
  paints.push_back({12, 9, "Day 1077 of the hostage crisis for the middle class.", 15});
  paints.push_back({14, 9, "Day 1096 for the RICH and the DEAD due to retro active taxes", 15});
  paints.push_back({16, 9, "and 383 days left of the hostage crisis for us all!", 15});
  paints.push_back({18, 7, expected::credit(), 8});
  return paints;
}

enum class Colours { Compared, Ignored };

// Every cell's glyph, and for every cell that shows a character its
// foreground and black background. A blank looks the same in any foreground,
// so its colours are not compared.
void expect_page(const CallerScreen& shown, Colours colours) {
  std::vector<std::string> glyphs(screen_rows * screen_columns, " ");
  std::vector<int> foregrounds(screen_rows * screen_columns, no_colour);
  for (const Paint& paint : page_shown_to_a_caller()) {
    int column = paint.column;
    for (const std::string& character : expected::characters(paint.text)) {
      const auto cell = static_cast<std::size_t>((paint.row - 1) * screen_columns + column - 1);
      glyphs[cell] = character;
      foregrounds[cell] = paint.foreground;
      ++column;
    }
  }
  for (int row = 1; row <= screen_rows; ++row) {
    std::string wanted_glyphs;
    std::string shown_glyphs;
    std::string wanted_colours;
    std::string shown_colours;
    for (int column = 1; column <= screen_columns; ++column) {
      const auto cell = static_cast<std::size_t>((row - 1) * screen_columns + column - 1);
      const CellShown& got = shown.cell(row, column);
      wanted_glyphs += glyphs[cell];
      shown_glyphs += got.glyph;
      if (colours == Colours::Compared && glyphs[cell] != " ") {
        wanted_colours += "0123456789ABCDEF"[foregrounds[cell]];
        wanted_colours += '0';
        shown_colours += got.foreground < 0 ? '-' : "0123456789ABCDEF"[got.foreground];
        shown_colours += got.background < 0 ? '-' : "0123456789ABCDEF"[got.background];
      }
    }
    EXPECT_EQ(shown_glyphs, wanted_glyphs) << "glyphs of row " << row;
    EXPECT_EQ(shown_colours, wanted_colours) << "colours of row " << row << " (foreground, background a cell)";
  }
}

TEST(DisplayFileDialects, TheAtFileShowsThePageOneRowLowerThanTheConsole) {
  const CallerScreen shown = read_at(display_file(Dialect::At));
  expect_page(shown, Colours::Compared);
  // The pause comes after the credit line, where the screen page shows its
  // marker one row higher.
  EXPECT_EQ(shown.pauses(), (std::vector<std::pair<int, int>>{{20, 1}}));
}

TEST(DisplayFileDialects, EveryDialectShowsACallerWhatTheAtFileShows) {
  struct ReaderCase {
    Dialect dialect;
    const char* name;
    CallerScreen (*read)(std::string_view file);
    Colours colours;
    std::vector<std::pair<int, int>> pauses;
  };
  const ReaderCase cases[] = {
      {Dialect::At, "at", read_at, Colours::Compared, {{20, 1}}},
      {Dialect::Ansi, "ansi", read_ansi, Colours::Compared, {}},
      {Dialect::Pipe, "pipe", read_pipe, Colours::Compared, {{20, 1}}},
      {Dialect::CtrlA, "ctrl-a", read_ctrl_a, Colours::Compared, {{20, 1}}},
      {Dialect::Plain, "plain", read_plain, Colours::Ignored, {}},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CallerScreen shown = c.read(display_file(c.dialect));
    expect_page(shown, c.colours);
    EXPECT_EQ(shown.pauses(), c.pauses);
  }
}

// A reader that takes the pipe file for @-codes would show its codes as
// text: the readers tell the dialects apart, so they can catch a file
// written in the wrong one.
TEST(DisplayFileDialects, AFileReadInAnotherDialectShowsItsCodesAsText) {
  const CallerScreen shown = read_at(display_file(Dialect::Pipe));
  EXPECT_EQ(shown.cell(1, 1).glyph, "|");
  EXPECT_EQ(shown.cell(1, 2).glyph, "C");
}

}  // namespace
