#pragma once

#include <array>
#include <cstdint>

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

}  // namespace font
