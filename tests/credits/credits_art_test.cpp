#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "assets/credits.hpp"

namespace {

namespace art = assets::credits;

constexpr int lines = 113;
constexpr int line_length = 12;
constexpr int glyph_bytes = 256;

std::string line(int n) {
  return std::string(reinterpret_cast<const char*>(art::text_lines.data()) + line_length * n,
                     line_length);
}
bool blank(int n) {
  return line(n) == std::string(line_length, ' ');
}

// The characters the font draws, and the two it leaves empty on purpose.
constexpr std::string_view drawn = "!-.0123456789:ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view text_characters = " !,-.:ABCDEFGHIJKLMNOPQRSTUVWXYZ";

TEST(CreditsArt, TextUsesOnlyTheLettersAndSignsTheCreditsAllow) {
  for (int n = 0; n < lines; ++n) {
    EXPECT_EQ(line(n).find_first_not_of(text_characters), std::string::npos)
        << n << ": " << line(n);
  }
}

TEST(CreditsArt, TextHas41BlankLinesIncludingTheFirstAndTheLastTen) {
  int count = 0;
  for (int n = 0; n < lines; ++n) count += blank(n) ? 1 : 0;
  EXPECT_EQ(count, 41);
  EXPECT_TRUE(blank(0));
  for (int n = lines - 10; n < lines; ++n) EXPECT_TRUE(blank(n)) << n;
  // And something to read between them.
  EXPECT_FALSE(blank(1) && blank(2) && blank(3));
}

TEST(CreditsArt, FontDrawsItsSetInFiveColoursAndLeavesEveryOtherCodeEmpty) {
  const std::set<std::uint8_t> colours = {0, 1, 2, 3, 23};
  for (int c = 0; c < 128; ++c) {
    const bool should_draw = drawn.find(static_cast<char>(c)) != std::string_view::npos;
    std::set<std::uint8_t> used;
    for (int i = 0; i < glyph_bytes; ++i) {
      used.insert(art::font_glyphs[static_cast<std::size_t>(glyph_bytes * c + i)]);
    }
    if (!should_draw) {
      EXPECT_EQ(used, std::set<std::uint8_t>{0}) << "code " << c;
      continue;
    }
    for (const std::uint8_t v : used)
      EXPECT_TRUE(colours.count(v)) << "code " << c << ": " << int{v};
    // A shaded face: highlight, body, shadow and outline all appear.
    EXPECT_EQ(used.size(), 5u) << "code " << c;
  }
}

int brightness(int index) {
  const auto* rgb = &art::target_palette[static_cast<std::size_t>(3 * index)];
  return 30 * rgb[0] + 59 * rgb[1] + 11 * rgb[2];
}

TEST(CreditsArt, FontColoursRunFromHighlightThroughBodyAndShadowToOutline) {
  EXPECT_GT(brightness(1), brightness(2));
  EXPECT_GT(brightness(2), brightness(3));
  EXPECT_GT(brightness(3), brightness(23));
  // The body stands well clear of the window's colour 0.
  EXPECT_GT(brightness(2), brightness(0) + 30 * 63);
}

TEST(CreditsArt, PaletteFitsTheDacAndTheWindowIsColourZeroInThePicture) {
  for (const std::uint8_t v : art::target_palette) ASSERT_LE(v, 63);
  // Before the first step the window shows the picture; it is the same
  // colour 0 the scroll paints, so the first step does not flash.
  for (int y = 35; y < 165; ++y) {
    for (int x = 10; x < 202; ++x) {
      ASSERT_EQ(art::background_picture[static_cast<std::size_t>(320 * y + x)], 0)
          << x << ", " << y;
    }
  }
  // Around it the page is drawn, not left empty.
  std::set<std::uint8_t> around;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (x < 10 || x >= 202 || y < 35 || y >= 165) {
        around.insert(art::background_picture[static_cast<std::size_t>(320 * y + x)]);
      }
    }
  }
  EXPECT_GE(around.size(), 150u);
}

}  // namespace
