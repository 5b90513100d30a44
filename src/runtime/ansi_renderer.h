// Turns the screen model into ANSI/VT output for a terminal, sending only
// what changed since the last update.
//
// The renderer keeps its own copy of what the terminal shows. An update
// compares the model with it and appends the bytes that make the terminal
// match: a clear of the model becomes one erase of the whole screen in the
// clear's colours, a scroll of the text window becomes a scroll of the
// terminal's scroll region (rows 1 to 24), and every other change is sent
// as the changed cells' glyphs in their colours. The renderer never asks the
// terminal anything: an answer would land in the keyboard's type-ahead.
//
// A terminal smaller than 80x25 shows the model's top-left corner, clipped:
// nothing is written past its last column or row, and its scroll region
// ends at its last row. A larger one shows the model in its top-left corner.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "runtime/platform.h"
#include "runtime/screen.h"

namespace runtime {

class AnsiRenderer {
 public:
  struct Options {
    // Utf8: glyphs in UTF-8, bright colours as SGR 90 to 97. Cp437: each
    // glyph as its one code page 437 byte, bright foregrounds as bold with
    // SGR 30 to 37, as BBS terminals read them.
    Charset charset = Charset::Utf8;
    // False: no colour is sent, the terminal's own colours show (blink
    // still is).
    bool colour = true;
  };

  AnsiRenderer() = default;
  explicit AnsiRenderer(Options options) : options_(options) {}

  // Appends the bytes that bring the terminal to the model. The first update
  // takes the terminal over: the cursor is hidden, automatic margins are
  // switched off and the scroll region is set to the text window.
  void update(const Screen& screen, std::string& out);

  // Appends the bytes that give the terminal back: the scroll region reset,
  // automatic margins on, the cursor where the model has it (within the
  // terminal), colours reset, the cursor shown. The page stays on the
  // screen. Nothing when the terminal is not taken.
  void release(const Screen& screen, std::string& out) const;

  // The terminal's size in rows and columns; 0 for either means 80x25. When
  // the terminal is taken, the next update draws it again from scratch.
  void resize(int rows, int columns);
  // Forgets what the terminal shows: the next update takes it over again,
  // erases it and draws the whole model.
  void redraw();

  [[nodiscard]] bool taken() const { return taken_; }
  [[nodiscard]] int rows() const { return rows_; }
  [[nodiscard]] int columns() const { return columns_; }

 private:
  // The last row of the terminal's scroll region: row 24, or the
  // terminal's last row when it has fewer.
  [[nodiscard]] int window_bottom() const;
  // Scrolls the terminal's rows 1 to window_bottom() up by `count` and
  // follows it in the copy; the rows that come in are unknown.
  void scroll_window(int count, std::string& out);
  // Brings the terminal's cursor to the cell, in as few bytes as it can.
  void move_to(const Screen& screen, int row, int column, std::string& out);
  // Switches the terminal to the attribute's colours unless it shows them.
  void set_colours(std::uint8_t attribute, std::string& out);
  void append_glyph(std::uint8_t character, std::string& out) const;
  [[nodiscard]] int glyph_length(std::uint8_t character) const;

  Options options_{};
  int rows_ = Screen::rows;
  int columns_ = Screen::columns;
  // The terminal's cells; a cell marked unknown is always sent.
  std::array<Cell, Screen::cell_count> shown_{};
  std::array<bool, Screen::cell_count> known_{};
  bool taken_ = false;
  bool erase_due_ = false;  // the next update starts with an erase
  std::uint64_t clears_seen_ = 0;
  std::uint64_t scrolls_seen_ = 0;
  int terminal_row_ = 0;  // 0: the terminal's cursor position is unknown
  int terminal_column_ = 0;
  int terminal_attribute_ = -1;  // -1: the terminal's colours are unknown
};

}  // namespace runtime
