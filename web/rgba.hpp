#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace web {

// 0x00RRGGBB pixels as a canvas's ImageData holds them: R, G, B and an opaque
// alpha byte per pixel, so the page copies the bytes as they are.
inline void to_rgba(const std::vector<std::uint32_t>& rgb, std::vector<std::uint8_t>& rgba) {
  rgba.resize(4 * rgb.size());
  std::uint8_t* out = rgba.data();
  for (const std::uint32_t p : rgb) {
    out[0] = static_cast<std::uint8_t>(p >> 16);
    out[1] = static_cast<std::uint8_t>(p >> 8);
    out[2] = static_cast<std::uint8_t>(p);
    out[3] = 0xFF;
    out += 4;
  }
}

}  // namespace web
