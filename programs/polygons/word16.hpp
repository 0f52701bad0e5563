#pragma once

#include <cstdint>

// The 16-bit arithmetic of the polygon show: products and sums computed in 32
// bits and kept to their low word, as the program's registers keep them.
namespace programs::polygons {

// The low word of a 16 x 16-bit signed product, or of a 16-bit sum.
constexpr std::int16_t low_word(std::int32_t value) {
  return static_cast<std::int16_t>(value);
}

// An arithmetic shift of a signed 16-bit value: a division rounded toward
// minus infinity.
constexpr std::int16_t shift_right(std::int16_t value, int bits) {
  return static_cast<std::int16_t>(value >> bits);
}

}  // namespace programs::polygons
