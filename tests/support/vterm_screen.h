// A real terminal emulator (libvterm) for the tests: bytes go in, and the
// screen comes back as glyphs, PC colours, blink and the cursor.
//
// Rows and columns are counted from 1, as in the screen model. The emulator
// takes UTF-8 and uses libvterm's default palette, in which SGR 30 to 37 are
// palette entries 0 to 7 and SGR 90 to 97 entries 8 to 15; the colours are
// read back through the PC order (1 blue, 4 red, 6 brown), so a renderer that
// got the order wrong shows up as a wrong colour number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

class VtermScreen {
 public:
  // A colour that is not one of the 16 palette entries: the terminal's own
  // default foreground or background, or a direct RGB colour.
  static constexpr int not_a_pc_colour = -1;

  explicit VtermScreen(int rows = 25, int columns = 80);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // Feeds bytes as if the terminal had received them; a UTF-8 sequence may
  // be split across calls.
  void feed(std::string_view bytes);
  // Bold with SGR 30 to 37 shows the bright colour, as on a BBS caller's
  // terminal (and the PC's ANSI driver).
  void set_bold_is_bright(bool bright);
  // A new size, as when the terminal's window is resized; what the rows and
  // columns kept held stays.
  void resize(int rows, int columns);

  [[nodiscard]] int rows() const { return rows_; }
  [[nodiscard]] int columns() const { return columns_; }

  // The cell's glyph as UTF-8; an erased or never written cell is " ".
  [[nodiscard]] std::string glyph(int row, int column) const;
  // The row's glyphs as UTF-8, trailing blanks trimmed.
  [[nodiscard]] std::string row_text(int row) const;
  // All rows' texts, each ended by '\n': for failure messages.
  [[nodiscard]] std::string dump() const;

  // The PC colour number 0 to 15 of the cell, or not_a_pc_colour.
  [[nodiscard]] int foreground(int row, int column) const;
  [[nodiscard]] int background(int row, int column) const;
  [[nodiscard]] bool blink(int row, int column) const;
  [[nodiscard]] bool bold(int row, int column) const;
  // The PC attribute byte the cell shows (background 0 to 7, foreground,
  // blink as bit 7), or -1 when a colour is not a PC colour or the background
  // is a bright one.
  [[nodiscard]] int attribute(int row, int column) const;

  [[nodiscard]] int cursor_row() const;
  [[nodiscard]] int cursor_column() const;
  [[nodiscard]] bool cursor_visible() const { return cursor_visible_; }

  // What the terminal would have sent back (answers to queries); a program
  // that never asks the terminal anything leaves this empty.
  [[nodiscard]] const std::string& answers() const { return answers_; }

 private:
  // libvterm's callbacks, which note the cursor's visibility and the answers.
  friend struct VtermCallbacks;

  int rows_;
  int columns_;
  VTerm* vt_;
  VTermScreen* screen_;
  bool cursor_visible_ = true;
  std::string answers_;
};
