#pragma once

#include <array>
#include <cstdint>

namespace platform {

// A 6-bit DAC level as 8 bits, full scale to full scale and rounded:
// (v * 255 + 31) / 63. Every picture made of a frame (PNGs, video, the
// window, the page, the inspector) converts its colours so.
constexpr std::uint8_t dac_to_8bit(std::uint8_t v) {
  return static_cast<std::uint8_t>((v * 255 + 31) / 63);
}

// A whole DAC's 768 levels as 8 bits.
constexpr std::array<std::uint8_t, 768> dac_to_8bit(const std::array<std::uint8_t, 768>& dac) {
  std::array<std::uint8_t, 768> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = dac_to_8bit(dac[i]);
  return out;
}

// Entry `index` of a 768-byte DAC (6-bit R, G, B) as 0x00RRGGBB.
constexpr std::uint32_t dac_rgb(const std::array<std::uint8_t, 768>& dac, std::uint8_t index) {
  const std::size_t i = 3u * index;
  return std::uint32_t{dac_to_8bit(dac[i])} << 16 | std::uint32_t{dac_to_8bit(dac[i + 1])} << 8 |
         std::uint32_t{dac_to_8bit(dac[i + 2])};
}

}  // namespace platform
