#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "font/terminus_16.hpp"

namespace font {

// The text font of the on-screen display and the inspector: Terminus Font's
// 8 x 16 strike (SIL Open Font License 1.1), a fixed cell as on the period's
// adapters. Drawn at whole multiples only, so its strokes stay even.
inline constexpr int width = terminus_16_width;
inline constexpr int height = terminus_16_height;
using Glyph = std::array<std::uint8_t, height>;  // rows top down, the leftmost pixel the top bit

// The glyph of `c`; characters outside printable ASCII show as '?'.
inline const Glyph& glyph(char c) {
  const auto u = static_cast<unsigned char>(c);
  return terminus_16[u >= 0x20 && u < 0x7F ? u - 0x20u : static_cast<unsigned>('?' - 0x20)];
}

inline bool set(const Glyph& g, int column, int row) {
  return ((g[static_cast<std::size_t>(row)] >> (7 - column)) & 1u) != 0;
}

// The one way text is drawn: `text` with its top-left corner at (x, y), each
// font pixel `scale` pixels square. `fill(x, y, w, h)` gets each run of set
// pixels in a glyph's row, character by character, row by row. Returns the x
// after the text.
template <typename Fill>
int draw_text(std::string_view text, int x, int y, int scale, Fill&& fill) {
  for (const char c : text) {
    const Glyph& g = glyph(c);
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width;) {
        if (!set(g, col, row)) {
          ++col;
          continue;
        }
        int end = col + 1;
        while (end < width && set(g, end, row)) ++end;
        fill(x + col * scale, y + row * scale, (end - col) * scale, scale);
        col = end;
      }
    }
    x += width * scale;
  }
  return x;
}

// The width draw_text covers.
inline int text_width(std::string_view text, int scale) {
  return static_cast<int>(text.size()) * width * scale;
}

}  // namespace font
