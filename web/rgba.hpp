#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace web {

// 0x00RRGGBB pixels as a canvas's ImageData holds them: R, G, B and an opaque
// alpha byte per pixel, so the page copies the bytes as they are. A word is
// built per pixel and copied whole: byte stores through the output may alias
// anything, which kept gcc from vectorising the loop (natively ten times slower).
inline void to_rgba(const std::vector<std::uint32_t>& rgb, std::vector<std::uint8_t>& rgba) {
  static_assert(std::endian::native == std::endian::little, "the word's low byte comes first");
  const std::size_t n = rgb.size();
  rgba.resize(4 * n);
  const std::uint32_t* in = rgb.data();
  std::uint8_t* out = rgba.data();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t p = in[i];
    const std::uint32_t word =
        0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    std::memcpy(out + 4 * i, &word, 4);
  }
}

}  // namespace web
