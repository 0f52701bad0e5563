#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dac.hpp"
#include "platform/frame.hpp"

namespace session {

// Colours as the hosts draw them, from the DAC's 6-bit levels
// (platform::dac_to_8bit).

// The DAC's 256 colours as 0xFFRRGGBB (opaque), for a texture or a surface.
inline std::array<std::uint32_t, 256> argb_palette(const std::array<std::uint8_t, 768>& dac) {
  std::array<std::uint32_t, 256> argb{};
  for (std::size_t i = 0; i < argb.size(); ++i) {
    argb[i] = 0xFF000000u | platform::dac_rgb(dac, static_cast<std::uint8_t>(i));
  }
  return argb;
}

// 0x00RRGGBB pixels as a canvas's ImageData holds them: R, G, B and an opaque
// alpha byte per pixel, so the page copies the bytes as they are. A word is
// built per pixel and copied whole: byte stores through the output may alias
// anything, which kept gcc from vectorising the loop (natively ten times slower).
// Here `n` pixels from `in` to `out`, 4 n bytes.
inline void to_rgba(const std::uint32_t* in, std::size_t n, std::uint8_t* out) {
  static_assert(std::endian::native == std::endian::little, "the word's low byte comes first");
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t p = in[i];
    const std::uint32_t word =
        0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    std::memcpy(out + 4 * i, &word, 4);
  }
}

// A whole picture's pixels.
inline void to_rgba(const std::vector<std::uint32_t>& rgb, std::vector<std::uint8_t>& rgba) {
  rgba.resize(4 * rgb.size());
  to_rgba(rgb.data(), rgb.size(), rgba.data());
}

}  // namespace session
