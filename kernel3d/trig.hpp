#pragma once

#include <array>
#include <cstdint>

#include "kernel3d/types.hpp"

// Sine and cosine of whole degrees at scale 255, and the three axis rotations
// built on them.
namespace kernel3d {

// 255 * sin and 255 * cos of the degrees 0..360, nearest integer; the index is
// the angle itself.
using SineTable = std::array<std::int16_t, 361>;
using CosineTable = std::array<std::int16_t, 361>;

// Rotated coordinates are divided by 256, not by the table scale 255, so every
// rotation also shrinks the vertex by 255/256 (plus up to one unit of
// truncation). Callers rotate a fresh copy of the model every frame, so the
// shrink never accumulates.
inline constexpr std::int32_t rotation_divisor = 256;

namespace detail {

// The tables are generated at compile time with integer arithmetic only: sine
// in Q30 fixed point from its Taylor series, then rounded at scale 255.
inline constexpr std::int64_t q30_one = std::int64_t{1} << 30;
inline constexpr std::int64_t q30_pi = 3373259426;  // pi * 2^30 = 3373259426.0955...

constexpr std::int64_t q30_multiply(std::int64_t a, std::int64_t b) {
  return a * b / q30_one;
}

// sin(degrees) in Q30 for 0 <= degrees <= 90. The result is within 2 units of
// 2^-30 of the true sine, so within 2^-21 once scaled by 255.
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

// sin(degrees) in Q30 for 0 <= degrees <= 360, folded into the first quadrant.
constexpr std::int64_t q30_sine(int degrees) {
  if (degrees <= 90) return q30_sine_first_quadrant(degrees);
  if (degrees <= 180) return q30_sine_first_quadrant(180 - degrees);
  if (degrees <= 270) return -q30_sine_first_quadrant(degrees - 180);
  return -q30_sine_first_quadrant(360 - degrees);
}

constexpr std::int64_t q30_cosine(int degrees) {
  return q30_sine((degrees + 90) % 360);
}

// 255 * value, value in Q30, to the nearest integer.
constexpr std::int16_t round_at_scale_255(std::int64_t q30_value) {
  const std::int64_t scaled = 255 * q30_value;
  const std::int64_t magnitude = (scaled < 0 ? -scaled : scaled);
  const auto rounded = static_cast<std::int16_t>((magnitude + q30_one / 2) / q30_one);
  return static_cast<std::int16_t>(scaled < 0 ? -rounded : rounded);
}

// Distance of 255 * value from the nearest half-integer, in Q30 units.
constexpr std::int64_t distance_from_half(std::int64_t q30_value) {
  const std::int64_t scaled = 255 * q30_value;
  const std::int64_t magnitude = (scaled < 0 ? -scaled : scaled);
  const std::int64_t from_half = magnitude % q30_one - q30_one / 2;
  return from_half < 0 ? -from_half : from_half;
}

// An entry whose exact value 255 * sin or 255 * cos is k + 1/2. By Niven's
// theorem sin and cos of a whole degree are rational only at 0, +-1/2 and +-1,
// so these are the 30-degree family. Their values follow no single rounding
// rule; they are data and are kept as they are.
struct HalfwayEntry {
  int angle;
  std::int16_t value;
};

inline constexpr std::array<HalfwayEntry, 4> sine_halfway{
    {{30, 127}, {150, 128}, {210, -127}, {330, -127}}};
inline constexpr std::array<HalfwayEntry, 4> cosine_halfway{
    {{60, 127}, {120, -127}, {240, -128}, {300, 128}}};

constexpr bool is_halfway(const std::array<HalfwayEntry, 4>& halfway, int angle) {
  for (const HalfwayEntry& entry : halfway) {
    if (entry.angle == angle) return true;
  }
  return false;
}

// Rounding the approximation gives the true nearest integer as long as every
// other entry lies farther from a half than the approximation's error. Checked
// here with a margin of 2^-12 (the true minimum distance is about 0.0019),
// against an error under 2^-21.
constexpr bool rounding_is_unambiguous(std::int64_t (*q30_function)(int),
                                       const std::array<HalfwayEntry, 4>& halfway) {
  constexpr std::int64_t margin = q30_one >> 12;
  for (int angle = 0; angle <= 360; ++angle) {
    const bool near_half = distance_from_half(q30_function(angle)) < margin;
    if (near_half != is_halfway(halfway, angle)) return false;
  }
  return true;
}

static_assert(rounding_is_unambiguous(q30_sine, sine_halfway));
static_assert(rounding_is_unambiguous(q30_cosine, cosine_halfway));

constexpr std::array<std::int16_t, 361> make_table(std::int64_t (*q30_function)(int),
                                                   const std::array<HalfwayEntry, 4>& halfway) {
  std::array<std::int16_t, 361> table{};
  for (int angle = 0; angle <= 360; ++angle) {
    table[static_cast<std::size_t>(angle)] = round_at_scale_255(q30_function(angle));
  }
  for (const HalfwayEntry& entry : halfway) {
    table[static_cast<std::size_t>(entry.angle)] = entry.value;
  }
  return table;
}

}  // namespace detail

inline constexpr SineTable sine_table = detail::make_table(detail::q30_sine, detail::sine_halfway);
inline constexpr CosineTable cosine_table =
    detail::make_table(detail::q30_cosine, detail::cosine_halfway);

// Each rotates count vertices in place by a whole-degree angle 0..360 (the
// table index). Both changed coordinates are formed from the old values before
// either is stored. Coordinates must stay below 16384 in magnitude so that the
// quotients fit 16 bits.
void rotate_about_x(Vertex3* vertices, std::uint16_t count, std::uint16_t angle);  // y, z
void rotate_about_y(Vertex3* vertices, std::uint16_t count, std::uint16_t angle);  // x, z
void rotate_about_z(Vertex3* vertices, std::uint16_t count, std::uint16_t angle);  // x, y

}  // namespace kernel3d
