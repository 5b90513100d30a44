// The libvterm wrapper: a hard reset at the start, UTF-8 input, the default
// palette, and the cells read back in the PC's terms.
#include "support/vterm_screen.h"

#include <vterm.h>

#include <stdexcept>

namespace {

// libvterm's palette entries 0 to 7 are the SGR order (red 1, blue 4); the
// PC's order is the other way round for red and blue, cyan and brown.
constexpr int pc_from_palette[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_utf8(std::uint32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

int pc_colour(const VTermColor& colour) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour) || !VTERM_COLOR_IS_INDEXED(&colour) ||
      colour.indexed.idx > 15) {
    return VtermScreen::not_a_pc_colour;
  }
  const int index = colour.indexed.idx;
  return pc_from_palette[index & 7] + (index & 8);
}

}  // namespace

struct VtermCallbacks {
  static int settermprop(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) {
      static_cast<VtermScreen*>(user)->cursor_visible_ = value->boolean != 0;
    }
    return 1;
  }

  static void output(const char* bytes, size_t length, void* user) {
    static_cast<VtermScreen*>(user)->answers_.append(bytes, length);
  }

  static VTermScreenCell cell(const VtermScreen& terminal, VTermScreen* screen, int row, int column) {
    if (row < 1 || row > terminal.rows() || column < 1 || column > terminal.columns()) {
      throw std::out_of_range("VtermScreen: no cell at row " + std::to_string(row) + ", column " +
                              std::to_string(column));
    }
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
};

namespace {

const VTermScreenCallbacks screen_callbacks = {
    nullptr,                       // damage
    nullptr,                       // moverect
    nullptr,                       // movecursor
    &VtermCallbacks::settermprop,  // settermprop
    nullptr,                       // bell
    nullptr,                       // resize
    nullptr,                       // sb_pushline
    nullptr,                       // sb_popline
};

}  // namespace

VtermScreen::VtermScreen(int rows, int columns) : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
  if (vt_ == nullptr) {
    throw std::runtime_error("VtermScreen: vterm_new failed");
  }
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VtermCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &screen_callbacks, this);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::feed(std::string_view bytes) {
  if (!bytes.empty()) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
  }
}

void VtermScreen::set_bold_is_bright(bool bright) {
  vterm_state_set_bold_highbright(vterm_obtain_state(vt_), bright ? 1 : 0);
}

void VtermScreen::resize(int rows, int columns) {
  vterm_set_size(vt_, rows, columns);
  rows_ = rows;
  columns_ = columns;
}

std::string VtermScreen::glyph(int row, int column) const {
  const VTermScreenCell cell = VtermCallbacks::cell(*this, screen_, row, column);
  if (cell.chars[0] == 0) {
    return " ";
  }
  std::string text;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    append_utf8(cell.chars[i], text);
  }
  return text;
}

std::string VtermScreen::row_text(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    text += glyph(row, column);
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string VtermScreen::dump() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    text += row_text(row);
    text += '\n';
  }
  return text;
}

int VtermScreen::foreground(int row, int column) const {
  return pc_colour(VtermCallbacks::cell(*this, screen_, row, column).fg);
}

int VtermScreen::background(int row, int column) const {
  return pc_colour(VtermCallbacks::cell(*this, screen_, row, column).bg);
}

bool VtermScreen::blink(int row, int column) const {
  return VtermCallbacks::cell(*this, screen_, row, column).attrs.blink != 0;
}

bool VtermScreen::bold(int row, int column) const {
  return VtermCallbacks::cell(*this, screen_, row, column).attrs.bold != 0;
}

int VtermScreen::attribute(int row, int column) const {
  const int fg = foreground(row, column);
  const int bg = background(row, column);
  if (fg == not_a_pc_colour || bg == not_a_pc_colour || bg > 7) {
    return -1;
  }
  return (blink(row, column) ? 0x80 : 0) | bg << 4 | fg;
}

int VtermScreen::cursor_row() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
  return position.row + 1;
}

int VtermScreen::cursor_column() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
  return position.col + 1;
}
