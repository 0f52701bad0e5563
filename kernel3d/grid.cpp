#include "kernel3d/grid.hpp"

#include <cstddef>

namespace kernel3d {

namespace {

// With step = 25600 div (n - 1) the last point's index is 99, except when
// n - 1 divides 25600 (n = 2, 3, 5, 6, 9, ...): then it would be 100, one past
// the table. Holding the index at 99 puts that last point on b as well, and
// changes nothing for the counts the system uses (32, 80, 100).
constexpr std::uint16_t last_weight_index = 99;

// a + (b - a) * weight / 256, the quotient rounded toward minus infinity by
// the arithmetic shift.
std::int16_t weighted(std::int16_t a, std::int16_t b, std::int32_t weight) {
  const auto difference = static_cast<std::int16_t>(b - a);
  const std::int32_t product = difference * weight;
  return static_cast<std::int16_t>(a + (product >> 8));
}

ScreenPoint weighted(const ScreenPoint& a, const ScreenPoint& b, std::int32_t weight) {
  return {weighted(a.x, b.x, weight), weighted(a.y, b.y, weight)};
}

DepthPoint weighted(const DepthPoint& a, const DepthPoint& b, std::int32_t weight) {
  return {weighted(a.x, b.x, weight), weighted(a.y, b.y, weight), weighted(a.z, b.z, weight)};
}

template <typename Point>
void interpolate_row_of(const Point& a, const Point& b, std::uint16_t n, std::uint16_t step,
                        Point* output) {
  std::uint16_t accumulator = 0;
  std::uint16_t index = 0;
  for (std::uint16_t k = 0; k < n; ++k) {
    output[k] = weighted(a, b, weight_table[index]);
    accumulator = static_cast<std::uint16_t>(accumulator + step);
    index = static_cast<std::uint16_t>(accumulator >> 8);
    if (index > last_weight_index) index = last_weight_index;
  }
}

template <typename Point>
void build_grid_of(const Point& a, const Point& b, const Point& c, const Point& d,
                   std::uint16_t rows, std::uint16_t columns, std::uint16_t edge_step,
                   std::uint16_t row_step, Point* output) {
  std::array<Point, max_grid_rows> first_edge{};
  std::array<Point, max_grid_rows> second_edge{};
  interpolate_row_of(a, b, rows, edge_step, first_edge.data());
  interpolate_row_of(c, d, rows, edge_step, second_edge.data());
  for (std::uint16_t k = 0; k < rows; ++k) {
    interpolate_row_of(first_edge[k], second_edge[k], columns, row_step,
                       output + std::size_t{columns} * k);
  }
}

}  // namespace

void interpolate_row(ScreenPoint a, ScreenPoint b, std::uint16_t n, std::uint16_t step,
                     ScreenPoint* output) {
  interpolate_row_of(a, b, n, step, output);
}

void interpolate_row(DepthPoint a, DepthPoint b, std::uint16_t n, std::uint16_t step,
                     DepthPoint* output) {
  interpolate_row_of(a, b, n, step, output);
}

void build_grid(ScreenPoint a, ScreenPoint b, ScreenPoint c, ScreenPoint d, std::uint16_t rows,
                std::uint16_t columns, std::uint16_t edge_step, std::uint16_t row_step,
                ScreenPoint* output) {
  build_grid_of(a, b, c, d, rows, columns, edge_step, row_step, output);
}

void build_grid(DepthPoint a, DepthPoint b, DepthPoint c, DepthPoint d, std::uint16_t rows,
                std::uint16_t columns, std::uint16_t edge_step, std::uint16_t row_step,
                DepthPoint* output) {
  build_grid_of(a, b, c, d, rows, columns, edge_step, row_step, output);
}

}  // namespace kernel3d
