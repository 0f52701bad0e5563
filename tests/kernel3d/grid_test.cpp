#include "kernel3d/grid.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "print.hpp"

namespace {

using kernel3d::DepthPoint;
using kernel3d::ScreenPoint;
using kernel3d::weight_table;

constexpr ScreenPoint untouched{-1234, -1234};

TEST(WeightTable, TellingRows) {
  const std::array<std::int16_t, 10> first{3, 5, 8, 10, 13, 15, 18, 20, 23, 26};
  const std::array<std::int16_t, 5> last{246, 248, 251, 253, 256};
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(weight_table[i], first[i]) << i;
  for (std::size_t i = 0; i < last.size(); ++i) EXPECT_EQ(weight_table[95 + i], last[i]) << 95 + i;
}

TEST(WeightTable, EveryEntryIsTheNearestInteger) {
  for (std::size_t i = 0; i < weight_table.size(); ++i) {
    const double exact = 256.0 * static_cast<double>(i + 1) / 100.0;
    EXPECT_LT(std::fabs(weight_table[i] - exact), 0.5) << i;
  }
}

TEST(WeightStep, SystemRowLengths) {
  EXPECT_EQ(kernel3d::weight_step(32), 825);
  EXPECT_EQ(kernel3d::weight_step(80), 324);
  EXPECT_EQ(kernel3d::weight_step(100), 258);
}

std::vector<ScreenPoint> screen_row(ScreenPoint a, ScreenPoint b, std::uint16_t n,
                                    std::uint16_t step) {
  // One extra slot shows that nothing is written past n points.
  std::vector<ScreenPoint> row(n + 1U, untouched);
  kernel3d::interpolate_row(a, b, n, step, row.data());
  EXPECT_EQ(row.back(), untouched) << "wrote past " << n << " points";
  row.pop_back();
  return row;
}

std::vector<DepthPoint> depth_row(DepthPoint a, DepthPoint b, std::uint16_t n, std::uint16_t step) {
  std::vector<DepthPoint> row(n + 1U, DepthPoint{-1234, -1234, -1234});
  kernel3d::interpolate_row(a, b, n, step, row.data());
  EXPECT_EQ(row.back(), (DepthPoint{-1234, -1234, -1234})) << "wrote past " << n << " points";
  row.pop_back();
  return row;
}

// Rows of 32 points at step 825 where the text lists the start and the end of
// one component; the other components must stay constant.
struct RowCase {
  const char* name;
  DepthPoint a;
  DepthPoint b;
  std::vector<std::int16_t> head;  // values of the moving component, from point 0
  std::vector<std::int16_t> tail;  // values ending at point 31
};

const std::vector<RowCase>& row_cases() {
  static const std::vector<RowCase> cases{
      {"0 to 100",
       {0, 0, 0},
       {100, 0, 0},
       {1,  3,  7,  10, 12, 17, 19, 23, 26, 30, 32, 35, 39, 42, 46, 48,
        51, 55, 58, 62, 64, 67, 71, 75, 78, 80, 83, 87, 91, 94, 96, 100},
       {}},
      // Not the mirror image of 0 to 100: offsets round toward minus infinity.
      {"100 to 0", {100, 0, 0}, {0, 0, 0}, {98, 96, 92, 89, 87, 82, 80, 76, 73, 69}, {8, 5, 3, 0}},
      // -3/256 rounds down to -1.
      {"0 to -1", {0, 0, 0}, {-1, 0, 0}, std::vector<std::int16_t>(32, -1), {}},
      {"5 to 5", {5, 0, 0}, {5, 0, 0}, std::vector<std::int16_t>(32, 5), {}},
      // The first offset, 240/256, rounds down to 0.
      {"depth -40 to 40", {0, 0, -40}, {0, 0, 40}, {-40, -37, -35, -32, -30}, {35, 37, 40}},
  };
  return cases;
}

std::int16_t moving(const DepthPoint& p, const RowCase& c) {
  if (c.a.z != c.b.z) return p.z;
  return p.x;
}

void expect_row(const RowCase& c, const std::vector<std::int16_t>& values,
                const std::vector<DepthPoint>& row, const DepthPoint& fixed_from) {
  ASSERT_EQ(row.size(), 32U);
  for (std::size_t k = 0; k < c.head.size(); ++k) {
    EXPECT_EQ(values[k], c.head[k]) << c.name << ", point " << k;
  }
  for (std::size_t k = 0; k < c.tail.size(); ++k) {
    EXPECT_EQ(values[32 - c.tail.size() + k], c.tail[k]) << c.name << ", point from end " << k;
  }
  for (const DepthPoint& p : row) {
    if (c.a.z != c.b.z) {
      EXPECT_EQ(p.x, fixed_from.x) << c.name;
    } else {
      EXPECT_EQ(p.z, fixed_from.z) << c.name;
    }
    EXPECT_EQ(p.y, fixed_from.y) << c.name;
  }
}

TEST(InterpolateRow, DepthRows) {
  for (const RowCase& c : row_cases()) {
    const std::vector<DepthPoint> row = depth_row(c.a, c.b, 32, 825);
    std::vector<std::int16_t> values;
    for (const DepthPoint& p : row) values.push_back(moving(p, c));
    expect_row(c, values, row, c.a);
  }
}

// The same rows as ScreenPoints, with the moving component in y and a constant x.
TEST(InterpolateRow, ScreenRows) {
  for (const RowCase& c : row_cases()) {
    const std::int16_t from = moving(c.a, c);
    const std::int16_t to = moving(c.b, c);
    const std::vector<ScreenPoint> row = screen_row({-7, from}, {-7, to}, 32, 825);
    ASSERT_EQ(row.size(), 32U);
    for (std::size_t k = 0; k < c.head.size(); ++k) {
      EXPECT_EQ(row[k], (ScreenPoint{-7, c.head[k]})) << c.name << ", point " << k;
    }
    for (std::size_t k = 0; k < c.tail.size(); ++k) {
      EXPECT_EQ(row[32 - c.tail.size() + k], (ScreenPoint{-7, c.tail[k]}))
          << c.name << ", point from end " << k;
    }
  }
}

// Point k takes weight_table[(k * step) >> 8]. Seen through a row from (0, 0)
// to (255, -255): x = floor(255 w / 256), y = floor(-255 w / 256).
struct IndexCase {
  std::uint16_t n;
  std::uint16_t step;
  std::vector<std::size_t> head;
  std::vector<std::size_t> tail;
};

TEST(InterpolateRow, WeightIndices) {
  std::vector<std::size_t> identity(100);
  for (std::size_t k = 0; k < identity.size(); ++k) identity[k] = k;
  const IndexCase cases[] = {
      {32,
       825,
       {0,  3,  6,  9,  12, 16, 19, 22, 25, 29, 32, 35, 38, 41, 45, 48,
        51, 54, 58, 61, 64, 67, 70, 74, 77, 80, 83, 87, 90, 93, 96, 99},
       {}},
      {100, 258, identity, {}},
      {80, 324, {0, 1, 2, 3, 5, 6, 7, 8, 10}, {97, 98, 99}},
  };
  for (const IndexCase& c : cases) {
    const std::vector<ScreenPoint> row = screen_row({0, 0}, {255, -255}, c.n, c.step);
    const auto expected = [](std::size_t index) {
      const auto w = static_cast<std::int32_t>((256 * (index + 1) + 50) / 100);
      return ScreenPoint{static_cast<std::int16_t>((255 * w) >> 8),
                         static_cast<std::int16_t>((-255 * w) >> 8)};
    };
    for (std::size_t k = 0; k < c.head.size(); ++k) {
      EXPECT_EQ(row[k], expected(c.head[k])) << "step " << c.step << ", point " << k;
    }
    for (std::size_t k = 0; k < c.tail.size(); ++k) {
      const std::size_t point = c.n - c.tail.size() + k;
      EXPECT_EQ(row[point], expected(c.tail[k])) << "step " << c.step << ", point " << point;
    }
  }
}

// The first point uses weight 3: it equals a only when 0 <= b - a <= 85.
TEST(InterpolateRow, FirstPointIsSlightlyPastA) {
  struct FirstCase {
    std::int16_t difference;
    std::int16_t offset;
  };
  const FirstCase cases[] = {{0, 0}, {85, 0}, {86, 1}, {255, 2}, {-1, -1}, {-85, -1}, {-255, -3}};
  for (const FirstCase& c : cases) {
    const ScreenPoint a{10, -10};
    const ScreenPoint b{static_cast<std::int16_t>(10 + c.difference),
                        static_cast<std::int16_t>(-10 + c.difference)};
    const std::vector<ScreenPoint> row = screen_row(a, b, 32, 825);
    EXPECT_EQ(row[0], (ScreenPoint{static_cast<std::int16_t>(10 + c.offset),
                                   static_cast<std::int16_t>(-10 + c.offset)}))
        << "b - a = " << c.difference;
  }
}

// Every row ends exactly on b, also for the counts whose n - 1 divides 25600,
// where the last index would run one past the table.
TEST(InterpolateRow, LastPointIsB) {
  const std::uint16_t counts[] = {32, 80, 100, 2,  3,  5,  6,  9,  11,
                                  17, 21, 26,  33, 41, 51, 65, 81, 101};
  const DepthPoint pairs[][2] = {
      {{0, 0, 0}, {255, -255, 1}},
      {{-100, 77, 30}, {100, -78, -30}},
      {{160, 100, -52}, {5, 250, 52}},
  };
  for (const std::uint16_t n : counts) {
    const std::uint16_t step = kernel3d::weight_step(n);
    for (const auto& pair : pairs) {
      const std::vector<DepthPoint> row = depth_row(pair[0], pair[1], n, step);
      EXPECT_EQ(row.back(), pair[1]) << n << " points";
      const std::vector<ScreenPoint> screen =
          screen_row({pair[0].x, pair[0].y}, {pair[1].x, pair[1].y}, n, step);
      EXPECT_EQ(screen.back(), (ScreenPoint{pair[1].x, pair[1].y})) << n << " points";
    }
  }
}

// A grid spread over a rectangle.
TEST(BuildGrid, Rectangle) {
  std::vector<ScreenPoint> grid(1025, untouched);
  kernel3d::build_grid({100, 50}, {100, 150}, {200, 50}, {200, 150}, 32, 32, 825, 825, grid.data());
  EXPECT_EQ(grid[0], (ScreenPoint{101, 51}));
  EXPECT_EQ(grid[31], (ScreenPoint{200, 51}));
  EXPECT_EQ(grid[32], (ScreenPoint{101, 53}));
  EXPECT_EQ(grid[992], (ScreenPoint{101, 150}));
  EXPECT_EQ(grid[1023], (ScreenPoint{200, 150}));
  EXPECT_EQ(grid[1024], untouched);
}

// With a == c the first rows shrink to a point: a triangle.
TEST(BuildGrid, TriangleWithSharedCorner) {
  std::vector<ScreenPoint> grid(1024, untouched);
  kernel3d::build_grid({100, 50}, {50, 150}, {100, 50}, {150, 150}, 32, 32, 825, 825, grid.data());
  EXPECT_EQ(grid[0], (ScreenPoint{99, 51}));
  EXPECT_EQ(grid[31], (ScreenPoint{100, 51}));
  for (std::size_t j = 0; j < 32; ++j) {
    EXPECT_GE(grid[j].x, 99) << j;
    EXPECT_LE(grid[j].x, 100) << j;
    EXPECT_EQ(grid[j].y, 51) << j;
  }
  EXPECT_EQ(grid[992], (ScreenPoint{51, 150}));
  EXPECT_EQ(grid[1023], (ScreenPoint{150, 150}));
}

// rotozoom's upper half-field: 50 rows of 80 between the projected quad's
// edges 0->1 and 2->3, with the 100-point edge step (angle 0, camera -100).
TEST(BuildGrid, RotozoomHalfField) {
  std::vector<ScreenPoint> grid(4001, untouched);
  kernel3d::build_grid({60, -76}, {60, 76}, {-60, -76}, {-60, 76}, 50, 80, 258, 324, grid.data());
  EXPECT_EQ(grid[0], (ScreenPoint{58, -75}));
  EXPECT_EQ(grid[79], (ScreenPoint{-60, -75}));
  EXPECT_EQ(grid[3920], (ScreenPoint{58, 0}));
  EXPECT_EQ(grid[3999], (ScreenPoint{-60, 0}));
  EXPECT_EQ(grid[4000], untouched);
}

// Depth grids interpolate z like x and y: row k runs between the k-th points
// of the two edges. Each point from the text's closed form: point k of a row
// from a to b is a + (b - a) * W / 256 rounded toward minus infinity, W the
// weight (256 (i + 1) + 50) div 100 of index i = (k * 825) >> 8.
int row_value(int a, int b, int k) {
  const int w = (256 * ((k * 825 >> 8) + 1) + 50) / 100;
  const int p = (b - a) * w;
  return a + (p >= 0 ? p / 256 : -((-p + 255) / 256));
}

TEST(BuildGrid, DepthGridRowsRunBetweenEdges) {
  const DepthPoint a{130, 70, -40}, b{120, 150, 10}, c{190, 60, 5}, d{200, 140, 45};
  std::vector<DepthPoint> grid(32 * 32 + 1, DepthPoint{-1234, -1234, -1234});
  kernel3d::build_grid(a, b, c, d, 32, 32, 825, 825, grid.data());
  const auto value = [](int pa, int pb, int pc, int pd, int k, int j) {
    return static_cast<std::int16_t>(row_value(row_value(pa, pb, k), row_value(pc, pd, k), j));
  };
  for (int k = 0; k < 32; ++k) {
    for (int j = 0; j < 32; ++j) {
      const DepthPoint want{value(a.x, b.x, c.x, d.x, k, j), value(a.y, b.y, c.y, d.y, k, j),
                            value(a.z, b.z, c.z, d.z, k, j)};
      ASSERT_EQ(grid[static_cast<std::size_t>(32 * k + j)], want) << "row " << k << ", point " << j;
    }
  }
  EXPECT_EQ(grid[1023], d);
  EXPECT_EQ(grid[1024], (DepthPoint{-1234, -1234, -1234}));
}

}  // namespace
