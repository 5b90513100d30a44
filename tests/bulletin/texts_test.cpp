// The fixed texts: the banner rows as code page 437 bytes with their
// indent, the captions, the labels and the credit line.
#include "bulletin/texts.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "support/expected_pages.h"

namespace {

struct BannerCase {
  const char* id;
  std::string_view row;
  const std::string& glyphs;  // as the row looks
  std::size_t length;
};

std::span<const BannerCase> banner_cases() {
  // clang-format off
  static const BannerCase cases[] = {
      {"W1.1", bulletin::banner_w1_1, expected::w1_1, 42},
      {"W1.2", bulletin::banner_w1_2, expected::w1_2, 42},
      {"W1.3", bulletin::banner_w1_3, expected::w1_3, 42},
      {"W2.1", bulletin::banner_w2_1, expected::w2_1, 27},
      {"W2.2", bulletin::banner_w2_2, expected::w2_2, 27},
      {"W2.3", bulletin::banner_w2_3, expected::w2_3, 27},
      {"W3.1", bulletin::banner_w3_1, expected::w3_1, 69},
      {"W3.2", bulletin::banner_w3_2, expected::w3_2, 63},
      {"W3.3", bulletin::banner_w3_3, expected::w3_3, 65},
      {"W3.4", bulletin::banner_w3_4, expected::w3_4, 63},
      {"W3.5", bulletin::banner_w3_5, expected::w3_5, 69},
  };
  // clang-format on
  return cases;
}

TEST(Banner, RowW1_1StartsWithItsIndentAndTheGlyphBytes) {
  const std::string_view row = bulletin::banner_w1_1;
  ASSERT_EQ(row.size(), 42U);
  EXPECT_EQ(row.substr(0, 18), std::string_view("        \xD6\xC4\xC4\xBF \xD6\xC4\xD2\xC4\xBF"));
}

// Row W1.1 spelled out byte by byte, apart from the glyph table, so that a
// wrong byte in the table can't hide behind the same wrong byte in the
// program: 0xD6 is the glyph with a double down-stroke and a single
// right-stroke, 0xC4 the single horizontal, 0xBF the single down-left
// corner and 0xD2 the single horizontal with a double down-stroke.
TEST(Banner, RowW1_1ByteForByteAndThroughTheGlyphTable) {
  const std::string glyph_bytes =
      "\xD6\xC4\xC4\xBF \xD6\xC4\xD2\xC4\xBF \xD2\xC4\xC4\xBF \xD2\xC4\xC4\xBF \xC4\xD2\xC4 \xD6\xC4\xC4\xBF "
      "\xD6\xC4\xC4\xBF";
  EXPECT_EQ(std::string(bulletin::banner_w1_1), "        " + glyph_bytes);
  EXPECT_EQ(expected::cp437(expected::w1_1), glyph_bytes);
}

// The glyph table checked against the glyphs' Unicode code points, each with
// its code page 437 byte, so that a glyph drawn wrong in the table or a byte
// swapped between two glyphs is seen.
TEST(Banner, GlyphTableGivesEachCodePointItsByte) {
  struct Glyph {
    const char* utf8;
    unsigned char byte;
  };
  const Glyph glyphs[] = {
      {"\u2500", 0xC4}, {"\u2502", 0xB3}, {"\u250C", 0xDA}, {"\u2510", 0xBF}, {"\u2518", 0xD9},
      {"\u2524", 0xB4}, {"\u252C", 0xC2}, {"\u2534", 0xC1}, {"\u2551", 0xBA}, {"\u2553", 0xD6},
      {"\u2559", 0xD3}, {"\u255F", 0xC7}, {"\u2565", 0xD2}, {"\u2568", 0xD0},
  };
  EXPECT_EQ(expected::banner_glyph_bytes.size(), std::size(glyphs));
  for (const Glyph& glyph : glyphs) {
    ASSERT_TRUE(expected::banner_glyph_bytes.contains(glyph.utf8)) << glyph.utf8;
    EXPECT_EQ(static_cast<unsigned char>(expected::banner_glyph_bytes.at(glyph.utf8)), glyph.byte) << glyph.utf8;
  }
}

TEST(Banner, EveryRowIsItsIndentAndItsGlyphBytes) {
  for (const BannerCase& c : banner_cases()) {
    EXPECT_EQ(c.row.size(), c.length) << c.id;
    EXPECT_EQ(std::string(c.row), expected::indent + expected::cp437(c.glyphs)) << c.id;
  }
}

TEST(Banner, RowsHoldOnlyTheBlankAndTheFourteenGlyphBytesWithNoTrailingBlank) {
  const std::set<unsigned char> allowed = {0x20, 0xC4, 0xB3, 0xDA, 0xBF, 0xD9, 0xB4, 0xC2,
                                           0xBA, 0xD6, 0xD3, 0xC7, 0xD2, 0xD0, 0xC1};
  for (const BannerCase& c : banner_cases()) {
    for (char byte : c.row) {
      EXPECT_TRUE(allowed.contains(static_cast<unsigned char>(byte)))
          << c.id << " holds byte " << static_cast<int>(static_cast<unsigned char>(byte));
    }
    ASSERT_FALSE(c.row.empty());
    EXPECT_NE(c.row.back(), ' ') << c.id;
    EXPECT_EQ(c.row.find_first_not_of(' '), 8U) << c.id << ": the indent is exactly eight blanks";
  }
}

TEST(Banner, WordsGroupTheirRowsInOrderAndGlyphPartDropsTheIndent) {
  ASSERT_EQ(bulletin::banner_word_1.size(), 3U);
  ASSERT_EQ(bulletin::banner_word_2.size(), 3U);
  ASSERT_EQ(bulletin::banner_word_3.size(), 5U);
  using expected::cp437;
  EXPECT_EQ(std::string(bulletin::banner_word_1[0]), expected::indent + cp437(expected::w1_1));
  EXPECT_EQ(std::string(bulletin::banner_word_1[2]), expected::indent + cp437(expected::w1_3));
  EXPECT_EQ(std::string(bulletin::banner_word_2[1]), expected::indent + cp437(expected::w2_2));
  EXPECT_EQ(std::string(bulletin::banner_word_3[0]), expected::indent + cp437(expected::w3_1));
  EXPECT_EQ(std::string(bulletin::banner_word_3[4]), expected::indent + cp437(expected::w3_5));
  EXPECT_EQ(std::string(bulletin::glyph_part(bulletin::banner_w3_3)), cp437(expected::w3_3));
  EXPECT_EQ(bulletin::glyph_part(bulletin::banner_w2_1).size(), 19U);
  EXPECT_EQ(bulletin::glyph_part(bulletin::banner_w3_2).size(), 55U);
}

TEST(Texts, CaptionsAndLabels) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string_view wanted;
    std::size_t length;
  };
  const Case cases[] = {
      {"caption_middle", bulletin::caption_middle, "of the hostage crisis for the middle class.", 43},
      {"caption_rich", bulletin::caption_rich, "for the RICH and the DEAD due to retro active taxes", 51},
      {"caption_left", bulletin::caption_left, "days left of the hostage crisis for us all!", 43},
      {"screen_label_day", bulletin::screen_label_day, "         Day", 12},
      {"screen_label_and", bulletin::screen_label_and, "         and", 12},
      {"file_label_day", bulletin::file_label_day, "        @0F@Day", 15},
      {"file_label_and", bulletin::file_label_and, "        @0F@and", 15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, c.wanted) << c.name;
    EXPECT_EQ(c.text.size(), c.length) << c.name;
  }
}

TEST(Texts, CreditIsOneLineOfSixtyFivePrintableCharacters) {
  EXPECT_EQ(bulletin::credit_text.size(), 65U);
  for (char c : bulletin::credit_text) {
    EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "byte " << static_cast<int>(static_cast<unsigned char>(c));
  }
}

}  // namespace
