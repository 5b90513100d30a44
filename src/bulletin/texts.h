// The fixed content of both pages: the block-letter banner, the counter
// captions, the labels and the credit line, each held once.
//
// The banner is written here in the Unicode box-drawing glyphs so that it
// reads as it looks; it is turned into code page 437 bytes at compile time,
// and only those bytes reach the display file and the screen model. A glyph
// outside the banner's fourteen does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace bulletin {

// A text in code page 437, made at compile time from a UTF-8 literal.
template <std::size_t Capacity>
class Cp437Text {
 public:
  consteval explicit Cp437Text(const char8_t (&utf8)[Capacity]) {
    std::size_t at = 0;
    while (at + 1 < Capacity) {
      const auto lead = static_cast<unsigned char>(utf8[at]);
      if (lead < 0x80) {
        bytes_[size_++] = static_cast<char>(lead);
        at += 1;
        continue;
      }
      // Every box-drawing glyph is three bytes of UTF-8.
      const char32_t code_point = (char32_t{lead} & 0x0F) << 12 |
                                  (char32_t{static_cast<unsigned char>(utf8[at + 1])} & 0x3F) << 6 |
                                  (char32_t{static_cast<unsigned char>(utf8[at + 2])} & 0x3F);
      bytes_[size_++] = static_cast<char>(box_byte(code_point));
      at += 3;
    }
  }

  [[nodiscard]] constexpr std::string_view view() const { return {bytes_.data(), size_}; }
  constexpr operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)

 private:
  static consteval unsigned char box_byte(char32_t code_point) {
    switch (code_point) {
      case U'─': return 0xC4;
      case U'│': return 0xB3;
      case U'┌': return 0xDA;
      case U'┐': return 0xBF;
      case U'┘': return 0xD9;
      case U'┤': return 0xB4;
      case U'┬': return 0xC2;
      case U'║': return 0xBA;
      case U'╓': return 0xD6;
      case U'╙': return 0xD3;
      case U'╟': return 0xC7;
      case U'╥': return 0xD2;
      case U'╨': return 0xD0;
      case U'┴': return 0xC1;
      default: throw "not one of the banner's glyphs";
    }
  }

  std::array<char, Capacity> bytes_{};
  std::size_t size_ = 0;
};

// The banner's rows, each with its eight-blank indent. Words 1 (AMERICA) and
// 2 (HELD) stand side by side over three lines; word 3 (HOSTAGE) alone under
// them over five.
inline constexpr Cp437Text banner_w1_1{u8"        ╓──┐ ╓─╥─┐ ╥──┐ ╥──┐ ─╥─ ╓──┐ ╓──┐"};
inline constexpr Cp437Text banner_w1_2{u8"        ╟──┤ ║ ║ │ ╟─   ╟─┬┘  ║  ║    ╟──┤"};
inline constexpr Cp437Text banner_w1_3{u8"        ╨  ┴ ╨ ╨ ┴ ╨──┘ ╨ ┴  ─╨─ ╙──┘ ╨  ┴"};
inline constexpr Cp437Text banner_w2_1{u8"        ╥  ┬ ╥──┐ ╥    ╥──┐"};
inline constexpr Cp437Text banner_w2_2{u8"        ╟──┤ ╟─   ║    ║  │"};
inline constexpr Cp437Text banner_w2_3{u8"        ╨  ┴ ╨──┘ ╨──┘ ╨──┘"};
inline constexpr Cp437Text banner_w3_1{u8"        ╥     ┬  ╓─────┐  ╓─────┐  ╓──╥──┐  ╓─────┐  ╓──────  ╥─────┐"};
inline constexpr Cp437Text banner_w3_2{u8"        ║     │  ║     │  ║           ║     ║     │  ║        ║"};
inline constexpr Cp437Text banner_w3_3{u8"        ╟─────┤  ║     │  ╙─────┐     ║     ╟─────┤  ║   ┌─┐  ╟──"};
inline constexpr Cp437Text banner_w3_4{u8"        ║     │  ║     │        │     ║     ║     │  ║     │  ║"};
inline constexpr Cp437Text banner_w3_5{u8"        ╨     ┴  ╙─────┘  ╙─────┘     ╨     ╨     ┴  ╙─────┘  ╨─────┘"};

// The indent every banner row begins with; the display file puts a colour
// code between it and the row's glyph part.
inline constexpr std::size_t banner_indent = 8;

// The rows by word: word 1 and word 2 three rows each, word 3 five.
inline constexpr std::array<std::string_view, 3> banner_word_1 = {banner_w1_1, banner_w1_2, banner_w1_3};
inline constexpr std::array<std::string_view, 3> banner_word_2 = {banner_w2_1, banner_w2_2, banner_w2_3};
inline constexpr std::array<std::string_view, 5> banner_word_3 = {banner_w3_1, banner_w3_2, banner_w3_3, banner_w3_4,
                                                                  banner_w3_5};

// The row without its indent.
[[nodiscard]] constexpr std::string_view glyph_part(std::string_view row) { return row.substr(banner_indent); }

// The page's colours, PC colour numbers, always on a black background. The
// screen page sets them on the console; the display file carries them as
// the BBS's colour codes (see colour_code).
inline constexpr int page_background = 0;
inline constexpr int word_1_colour = 12;   // light red
inline constexpr int word_2_colour = 15;   // bright white
inline constexpr int word_3_colour = 9;    // light blue
inline constexpr int counter_colour = 15;  // bright white
inline constexpr int credit_colour = 8;    // dark grey
inline constexpr int pause_colour = 7;     // light grey

// The BBS's colour code for a foreground on the page's background: "@", the
// background and the foreground as upper-case hexadecimal digits, "@".
[[nodiscard]] constexpr std::array<char, 4> colour_code(int foreground) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  return {'@', digits[page_background], digits[static_cast<std::size_t>(foreground)], '@'};
}

// The captions that follow each counter, after the number form's trailing blank.
inline constexpr std::string_view caption_middle = "of the hostage crisis for the middle class.";
inline constexpr std::string_view caption_rich = "for the RICH and the DEAD due to retro active taxes";
inline constexpr std::string_view caption_left = "days left of the hostage crisis for us all!";

// The author's sign-off, under the counters on both pages.
inline constexpr std::string_view credit_text = "Written by Dale Whitcomb, Rusty Modem BBS, Tulsa, OK 918-555-0142";
inline constexpr std::string_view credit_indent = "      ";

inline constexpr std::string_view pause_marker = "@PAUSE@";

// Screen labels: nine blanks before the word.
inline constexpr std::string_view screen_label_day = "         Day";
inline constexpr std::string_view screen_label_and = "         and";

// Display-file labels: eight blanks, the colour code, the word. The file's
// writer puts them together from their parts, with the colour code of the
// file's dialect; these are the labels in the @-code dialect.
inline constexpr std::string_view file_label_day = "        @0F@Day";
inline constexpr std::string_view file_label_and = "        @0F@and";
inline constexpr std::string_view file_label_indent = "        ";
inline constexpr std::string_view label_word_day = "Day";
inline constexpr std::string_view label_word_and = "and";

static_assert(banner_w1_1.view().size() == 42 && banner_w2_1.view().size() == 27);
static_assert(banner_w3_1.view().size() == 69 && banner_w3_2.view().size() == 63);
static_assert(banner_w3_3.view().size() == 65 && banner_w3_4.view().size() == 63);
static_assert(caption_middle.size() == 43 && caption_rich.size() == 51 && caption_left.size() == 43);
static_assert(credit_text.size() == 65);
static_assert(std::string_view(colour_code(word_1_colour).data(), 4) == "@0C@");
static_assert(std::string_view(colour_code(word_3_colour).data(), 4) == "@09@");
static_assert(file_label_day.substr(0, 8) == file_label_indent && file_label_and.substr(0, 8) == file_label_indent);
static_assert(file_label_day.substr(8, 4) == std::string_view(colour_code(counter_colour).data(), 4));
static_assert(file_label_and.substr(8, 4) == std::string_view(colour_code(counter_colour).data(), 4));
static_assert(file_label_day.substr(12) == label_word_day && file_label_and.substr(12) == label_word_and);

}  // namespace bulletin
