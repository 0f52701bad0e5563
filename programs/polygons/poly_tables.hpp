#pragma once

#include <array>
#include <cstdint>

// This program's own sine and cosine of the whole degrees 0..360 at scale 512,
// indexed by the angle itself.
namespace programs::polygons {

namespace table_detail {

// The entries are generated at compile time with integer arithmetic only: the
// sine in Q30 fixed point from its Taylor series, then rounded at scale 512.
inline constexpr std::int64_t q30_one = std::int64_t{1} << 30;
inline constexpr std::int64_t q30_pi = 3373259426;  // pi * 2^30 = 3373259426.0955...

constexpr std::int64_t q30_multiply(std::int64_t a, std::int64_t b) {
  return a * b / q30_one;
}

// sin(degrees) in Q30 for 0 <= degrees <= 90, within a few units of 2^-30.
constexpr std::int64_t q30_sine_first_quadrant(int degrees) {
  const std::int64_t x = q30_pi * degrees / 180;
  const std::int64_t x_squared = q30_multiply(x, x);
  std::int64_t term = x;
  std::int64_t sum = x;
  for (std::int64_t k = 1; term != 0; ++k) {
    term = -q30_multiply(term, x_squared) / ((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

constexpr std::int64_t q30_sine(int degrees) {
  if (degrees <= 90) return q30_sine_first_quadrant(degrees);
  if (degrees <= 180) return q30_sine_first_quadrant(180 - degrees);
  if (degrees <= 270) return -q30_sine_first_quadrant(degrees - 180);
  return -q30_sine_first_quadrant(360 - degrees);
}

constexpr std::int64_t q30_cosine(int degrees) {
  return q30_sine((degrees + 90) % 360);
}

constexpr std::int64_t magnitude(std::int64_t v) {
  return v < 0 ? -v : v;
}

// 512 * value to the nearest integer, value in Q30.
constexpr std::int16_t round_at_scale_512(std::int64_t q30_value) {
  const std::int64_t scaled = 512 * q30_value;
  const auto rounded = static_cast<std::int16_t>((magnitude(scaled) + q30_one / 2) / q30_one);
  return static_cast<std::int16_t>(scaled < 0 ? -rounded : rounded);
}

// At scale 512 the only rational values, 0, 256 and 512, are whole, and every
// other entry lies at least 0.0098 away from a half. The approximation is
// within about 2^-20 of the true product, so rounding it gives the true
// nearest integer as long as it keeps clear of the halves by a wider margin;
// 2^-10 is checked here.
constexpr bool rounding_is_unambiguous(std::int64_t (*q30_function)(int)) {
  constexpr std::int64_t margin = q30_one >> 10;
  for (int angle = 0; angle <= 360; ++angle) {
    const std::int64_t fraction = magnitude(512 * q30_function(angle)) % q30_one;
    if (magnitude(fraction - q30_one / 2) < margin) return false;
  }
  return true;
}

static_assert(rounding_is_unambiguous(q30_sine));
static_assert(rounding_is_unambiguous(q30_cosine));

constexpr std::array<std::int16_t, 361> make_table(std::int64_t (*q30_function)(int)) {
  std::array<std::int16_t, 361> table{};
  for (int angle = 0; angle <= 360; ++angle) {
    table[static_cast<std::size_t>(angle)] = round_at_scale_512(q30_function(angle));
  }
  return table;
}

}  // namespace table_detail

inline constexpr std::array<std::int16_t, 361> poly_sine =
    table_detail::make_table(table_detail::q30_sine);
inline constexpr std::array<std::int16_t, 361> poly_cosine =
    table_detail::make_table(table_detail::q30_cosine);

}  // namespace programs::polygons
