#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kernel3d/types.hpp"

// Rows and grids of points between already projected points, by table look-up,
// 16-bit multiplication and shifts; no division per point.
namespace kernel3d {

// Interpolation weights in 1/256 units: entry i is 256 * (i + 1) / 100 to the
// nearest integer (no entry falls on a half). The first is 3, not 0, so a row
// starts slightly past a; the last is exactly 256, so a row ends on b.
using WeightTable = std::array<std::int16_t, 100>;

namespace detail {

constexpr WeightTable make_weight_table() {
  WeightTable table{};
  for (int i = 0; i < 100; ++i) {
    table[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((256 * (i + 1) + 50) / 100);
  }
  return table;
}

}  // namespace detail

inline constexpr WeightTable weight_table = detail::make_weight_table();

// The step that walks a row of n points (n >= 2) through weight_table: the
// weight index of point k is (k * step) >> 8. Callers compute it once at
// start-up: 825 for 32 points, 324 for 80, 258 for 100.
constexpr std::uint16_t weight_step(std::uint16_t n) {
  return static_cast<std::uint16_t>(25600U / (n - 1U));
}

// Writes n points from near a to exactly b into output[0..n-1], every component
// interpolated. Exact while each component of b - a is within +-255.
void interpolate_row(ScreenPoint a, ScreenPoint b, std::uint16_t n, std::uint16_t step,
                     ScreenPoint* output);
void interpolate_row(DepthPoint a, DepthPoint b, std::uint16_t n, std::uint16_t step,
                     DepthPoint* output);

// Longest edge build_grid takes. The weight table has 100 entries, so a longer
// edge would only repeat weights; the system's grids have 32 rows.
inline constexpr std::uint16_t max_grid_rows = 100;

// Writes rows * columns points, row after row, into output. Row k runs from
// point k of the edge a -> b to point k of the edge c -> d. Corners may
// coincide (a == c or b == d), which makes the grid a triangle.
void build_grid(ScreenPoint a, ScreenPoint b, ScreenPoint c, ScreenPoint d, std::uint16_t rows,
                std::uint16_t columns, std::uint16_t edge_step, std::uint16_t row_step,
                ScreenPoint* output);
void build_grid(DepthPoint a, DepthPoint b, DepthPoint c, DepthPoint d, std::uint16_t rows,
                std::uint16_t columns, std::uint16_t edge_step, std::uint16_t row_step,
                DepthPoint* output);

}  // namespace kernel3d
