// The Windows screen device on an injected console: the cells it writes and
// where, for windows that Wine's console never has (one scrolled down a tall
// buffer, one smaller than the page, one larger), the cursor hidden and put
// back, only the rows that changed written again. Against Wine's real
// console it is tested by the console tests.
#include "runtime/windows/screen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using runtime::windows::console_cell;
using runtime::windows::ConsoleScreen;
using runtime::windows::visible_area;
using runtime::windows::VisibleArea;
using runtime::windows::WinApi;

CONSOLE_SCREEN_BUFFER_INFO buffer_info(SHORT width, SHORT height, SMALL_RECT window) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  info.dwSize = COORD{width, height};
  info.srWindow = window;
  info.wAttributes = 0x1F;
  return info;
}

TEST(VisibleArea, FromTheWindowsTopLeftClippedToTheWindowAndTheBuffer) {
  struct Case {
    const char* what;
    CONSOLE_SCREEN_BUFFER_INFO info;
    VisibleArea area;
  };
  const Case cases[] = {
      {"80x25 exactly", buffer_info(80, 25, {0, 0, 79, 24}), {0, 0, 80, 25}},
      {"a larger window", buffer_info(120, 30, {0, 0, 119, 29}), {0, 0, 80, 25}},
      {"scrolled down a tall buffer", buffer_info(120, 9000, {0, 4000, 119, 4029}), {0, 4000, 80, 25}},
      {"scrolled right", buffer_info(200, 50, {30, 10, 129, 49}), {30, 10, 80, 25}},
      {"a smaller window", buffer_info(60, 300, {0, 100, 59, 119}), {0, 100, 60, 20}},
      {"a window at the buffer's end", buffer_info(100, 40, {40, 20, 99, 39}), {40, 20, 60, 20}},
      {"no window at all", buffer_info(0, 0, {0, 0, -1, -1}), {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(visible_area(c.info), c.area) << c.what;
  }
}

TEST(ConsoleCell, TheGlyphAsItsUnicodeCharacterAndTheAttributeWithoutBlink) {
  struct Case {
    runtime::Cell cell;
    wchar_t character;
    WORD attributes;
  };
  const Case cases[] = {
      {{'A', 0x07}, L'A', 0x07},       {{0xC4, 0x0C}, L'\u2500', 0x0C},
      {{0xBA, 0x09}, L'\u2551', 0x09}, {{0x01, 0x0F}, L'\u263A', 0x0F},
      {{0xFA, 0x08}, L'\u00B7', 0x08}, {{0x20, 0x9F}, L' ', 0x1F},  // blink dropped: bit 7 would be a bright background
      {{0xDB, 0xF0}, L'\u2588', 0x70},
  };
  for (const Case& c : cases) {
    const CHAR_INFO shown = console_cell(c.cell);
    EXPECT_EQ(shown.Char.UnicodeChar, c.character) << int{c.cell.character};
    EXPECT_EQ(shown.Attributes, c.attributes) << int{c.cell.attribute};
  }
}

// The console of the tests: a buffer and window chosen by the test, and a
// record of every call.
struct FakeConsole {
  CONSOLE_SCREEN_BUFFER_INFO info = buffer_info(80, 25, {0, 0, 79, 24});
  CONSOLE_CURSOR_INFO cursor{.dwSize = 13, .bVisible = TRUE};
  struct Write {
    SMALL_RECT target;
    std::vector<CHAR_INFO> cells;
  };
  std::vector<Write> writes;
  std::vector<COORD> cursor_places;
  std::vector<CONSOLE_CURSOR_INFO> cursor_infos;
  std::vector<WORD> attributes_set;
  std::vector<std::pair<COORD, DWORD>> blanked;
};
FakeConsole console;

BOOL WINAPI fake_info(HANDLE, PCONSOLE_SCREEN_BUFFER_INFO info) {
  *info = console.info;
  return TRUE;
}
BOOL WINAPI fake_get_cursor(HANDLE, PCONSOLE_CURSOR_INFO cursor) {
  *cursor = console.cursor;
  return TRUE;
}
BOOL WINAPI fake_set_cursor(HANDLE, const CONSOLE_CURSOR_INFO* cursor) {
  console.cursor = *cursor;
  console.cursor_infos.push_back(*cursor);
  return TRUE;
}
BOOL WINAPI fake_place(HANDLE, COORD place) {
  console.cursor_places.push_back(place);
  return TRUE;
}
BOOL WINAPI fake_write(HANDLE, const CHAR_INFO* cells, COORD size, COORD from, PSMALL_RECT target) {
  EXPECT_EQ(from.X, 0);
  EXPECT_EQ(from.Y, 0);
  console.writes.push_back({*target, std::vector<CHAR_INFO>(cells, cells + size.X * size.Y)});
  return TRUE;
}
BOOL WINAPI fake_attribute(HANDLE, WORD attributes) {
  console.attributes_set.push_back(attributes);
  return TRUE;
}
BOOL WINAPI fake_fill_character(HANDLE, WCHAR character, DWORD length, COORD start, LPDWORD done) {
  EXPECT_EQ(character, L' ');
  console.blanked.emplace_back(start, length);
  *done = length;
  return TRUE;
}
BOOL WINAPI fake_fill_attribute(HANDLE, WORD, DWORD length, COORD, LPDWORD done) {
  *done = length;
  return TRUE;
}

WinApi fake_api() {
  WinApi api;
  api.get_std_handle = [](DWORD) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x2222)); };
  api.get_console_screen_buffer_info = &fake_info;
  api.get_console_cursor_info = &fake_get_cursor;
  api.set_console_cursor_info = &fake_set_cursor;
  api.set_console_cursor_position = &fake_place;
  api.write_console_output = &fake_write;
  api.set_console_text_attribute = &fake_attribute;
  api.fill_console_output_character = &fake_fill_character;
  api.fill_console_output_attribute = &fake_fill_attribute;
  return api;
}

runtime::Screen page() {
  runtime::Screen screen;
  screen.clear(0x07);
  screen.place(2, 9);
  for (const char c : std::string("HELD")) {
    screen.put(static_cast<std::uint8_t>(c), 0x0F);
  }
  screen.place(19, 1);
  for (const char c : std::string("@PAUSE@")) {
    screen.put(static_cast<std::uint8_t>(c), 0x07);
  }
  screen.line_end(0x07);
  return screen;
}

class ConsoleScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { console = FakeConsole{}; }
};

TEST_F(ConsoleScreenTest, TheFirstShowHidesTheCursorInItsShapeAndWritesTheWholePage) {
  ConsoleScreen screen(fake_api());
  screen.show(page());
  ASSERT_EQ(console.cursor_infos.size(), 1U);
  EXPECT_FALSE(console.cursor_infos[0].bVisible);
  EXPECT_EQ(console.cursor_infos[0].dwSize, 13U);
  ASSERT_EQ(console.writes.size(), 1U);
  const SMALL_RECT& target = console.writes[0].target;
  EXPECT_EQ(target.Left, 0);
  EXPECT_EQ(target.Top, 0);
  EXPECT_EQ(target.Right, 79);
  EXPECT_EQ(target.Bottom, 24);
  const std::vector<CHAR_INFO>& cells = console.writes[0].cells;
  EXPECT_EQ(cells[80 + 8].Char.UnicodeChar, L'H');
  EXPECT_EQ(cells[80 + 8].Attributes, 0x0F);
  EXPECT_EQ(cells[18 * 80 + 6].Char.UnicodeChar, L'@');
  EXPECT_EQ(cells[0].Attributes, 0x07);
  // The cursor where the model has it: row 20, column 1.
  ASSERT_FALSE(console.cursor_places.empty());
  EXPECT_EQ(console.cursor_places.back().X, 0);
  EXPECT_EQ(console.cursor_places.back().Y, 19);
}

TEST_F(ConsoleScreenTest, AWindowDownATallBufferGetsThePageAtItsOwnTopLeftCorner) {
  console.info = buffer_info(120, 9000, {0, 4000, 119, 4029});
  ConsoleScreen screen(fake_api());
  screen.show(page());
  ASSERT_EQ(console.writes.size(), 1U);
  const SMALL_RECT& target = console.writes[0].target;
  EXPECT_EQ(target.Left, 0);
  EXPECT_EQ(target.Top, 4000);
  EXPECT_EQ(target.Right, 79);
  EXPECT_EQ(target.Bottom, 4024);
  EXPECT_EQ(console.cursor_places.back().Y, 4019);
  // The window's 40 columns beyond the page on rows 1 to 25, and its rows 26
  // to 30 whole, are blanked as a clear would.
  std::vector<std::pair<COORD, DWORD>> expected;
  for (SHORT y = 4000; y < 4025; ++y) {
    expected.emplace_back(COORD{80, y}, 40);
  }
  for (SHORT y = 4025; y < 4030; ++y) {
    expected.emplace_back(COORD{0, y}, 120);
  }
  ASSERT_EQ(console.blanked.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(console.blanked[i].first.X, expected[i].first.X) << i;
    EXPECT_EQ(console.blanked[i].first.Y, expected[i].first.Y) << i;
    EXPECT_EQ(console.blanked[i].second, expected[i].second) << i;
  }
}

TEST_F(ConsoleScreenTest, ASmallerWindowShowsThePagesTopLeftPartAndNothingBeyondIt) {
  console.info = buffer_info(60, 300, {0, 100, 59, 119});
  ConsoleScreen screen(fake_api());
  screen.show(page());
  ASSERT_EQ(console.writes.size(), 1U);
  const SMALL_RECT& target = console.writes[0].target;
  EXPECT_EQ(target.Right, 59);
  EXPECT_EQ(target.Top, 100);
  EXPECT_EQ(target.Bottom, 119);
  EXPECT_EQ(console.writes[0].cells.size(), 60U * 20U);
  EXPECT_TRUE(console.blanked.empty());
  // The cursor on row 20 is the window's last row.
  EXPECT_EQ(console.cursor_places.back().Y, 119);
}

TEST_F(ConsoleScreenTest, OnlyTheRowsThatChangedAreWrittenAgainAndAMovedWindowGetsAll) {
  ConsoleScreen screen(fake_api());
  runtime::Screen model = page();
  screen.show(model);
  screen.show(model);
  EXPECT_EQ(console.writes.size(), 1U);
  model.place(11, 10);
  model.put('1', 0x0F);
  model.place(13, 10);
  model.put('2', 0x0F);
  screen.show(model);
  ASSERT_EQ(console.writes.size(), 2U);
  EXPECT_EQ(console.writes[1].target.Top, 10);
  EXPECT_EQ(console.writes[1].target.Bottom, 12);
  console.info = buffer_info(80, 100, {0, 50, 79, 74});
  screen.show(model);
  ASSERT_EQ(console.writes.size(), 3U);
  EXPECT_EQ(console.writes[2].target.Top, 50);
  EXPECT_EQ(console.writes[2].target.Bottom, 74);
}

TEST_F(ConsoleScreenTest, ReleaseShowsTheCursorInItsShapeWhereTheModelHasItAndTheColoursAsFound) {
  ConsoleScreen screen(fake_api());
  runtime::Screen model = page();
  screen.show(model);
  model.place(21, 5);
  screen.release(model);
  ASSERT_EQ(console.cursor_infos.size(), 2U);
  EXPECT_TRUE(console.cursor_infos[1].bVisible);
  EXPECT_EQ(console.cursor_infos[1].dwSize, 13U);
  EXPECT_EQ(console.cursor_places.back().X, 4);
  EXPECT_EQ(console.cursor_places.back().Y, 20);
  EXPECT_EQ(console.attributes_set, std::vector<WORD>{0x1F});
  // Once given back, nothing more; and a device never shown gives nothing.
  screen.release(model);
  EXPECT_EQ(console.cursor_infos.size(), 2U);
  ConsoleScreen unused(fake_api());
  unused.release(model);
  EXPECT_EQ(console.cursor_infos.size(), 2U);
  EXPECT_EQ(console.attributes_set.size(), 1U);
}

TEST_F(ConsoleScreenTest, AbandonedTheCursorAndColoursComeBackAndNothingIsLeftToRelease) {
  ConsoleScreen screen(fake_api());
  screen.show(page());
  const std::size_t places = console.cursor_places.size();
  screen.abandon();
  ASSERT_EQ(console.cursor_infos.size(), 2U);
  EXPECT_TRUE(console.cursor_infos[1].bVisible);
  EXPECT_EQ(console.cursor_infos[1].dwSize, 13U);
  EXPECT_EQ(console.attributes_set, std::vector<WORD>{0x1F});
  // Without the model the cursor is not moved.
  EXPECT_EQ(console.cursor_places.size(), places);
  screen.release(page());
  screen.abandon();
  EXPECT_EQ(console.cursor_infos.size(), 2U);
  EXPECT_EQ(console.attributes_set.size(), 1U);
}

TEST_F(ConsoleScreenTest, ACursorInColumn81ShowsInColumn80) {
  ConsoleScreen screen(fake_api());
  runtime::Screen model;
  model.clear(0x07);
  model.place(5, 80);
  model.put('X', 0x07);
  ASSERT_EQ(model.cursor_column(), 81);
  screen.show(model);
  EXPECT_EQ(console.cursor_places.back().X, 79);
  EXPECT_EQ(console.cursor_places.back().Y, 4);
}

}  // namespace
