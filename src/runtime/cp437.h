// Code page 437: the PC's character set. Texts of this program are bytes of
// it; the terminal and the host's file names want their Unicode glyphs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// The Unicode code point of a code page 437 byte: the IBM graphic glyphs for
// 0x01 to 0x1F and 0x7F, ASCII for 0x20 to 0x7E, the code page for 0x80 up.
// 0x00 shows as a blank.
[[nodiscard]] char32_t cp437_code_point(std::uint8_t byte);

// The UTF-8 form of one byte's glyph, appended to `out`.
void append_cp437_utf8(std::uint8_t byte, std::string& out);

// The UTF-8 form of a whole text.
[[nodiscard]] std::string cp437_to_utf8(std::string_view text);

}  // namespace runtime
