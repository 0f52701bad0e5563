// The credits program's artwork: the text it scrolls, its 16 x 16 font, and
// the background picture with its palette, which the font shares.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tools/artgen/art_common.hpp"

namespace artgen {

constexpr int kCreditsLines = 113;
constexpr int kCreditsLineLength = 12;
constexpr int kGlyphSize = 16;
constexpr int kGlyphCount = 128;

using CreditsText = std::array<std::uint8_t, kCreditsLines * kCreditsLineLength>;
using CreditsFont = std::array<std::uint8_t, kGlyphCount * kGlyphSize * kGlyphSize>;

// The font's colours in the background's palette: a gold bevel with a dark
// outline. Colour 0 is the window's background.
constexpr std::uint8_t kGlyphHighlight = 1;
constexpr std::uint8_t kGlyphBody = 2;
constexpr std::uint8_t kGlyphShadow = 3;
constexpr std::uint8_t kGlyphOutline = 23;

CreditsText credits_text();  // 113 centred lines of 12 characters
CreditsFont credits_font();  // glyph c at byte 256 c, 16 rows of 16 indices
Artwork credits_background();

// Writes all credits artwork below <assets_dir>/credits.
bool write_credits_art(const std::string& assets_dir);

}  // namespace artgen
