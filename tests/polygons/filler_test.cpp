#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/vga_display.hpp"
#include "platform/pc.hpp"
#include "programs/polygons/mesh.hpp"
#include "programs/polygons/triangle_filler.hpp"

namespace {

using namespace programs::polygons;
using platform::Pc;

constexpr std::uint8_t colour = 0x5A;

// An unchained PC with every plane cleared, as the show leaves it for drawing.
struct Page : ::testing::Test {
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  void SetUp() override { display::set_unchained_mode(*pc); }

  std::uint8_t pixel(std::uint16_t back_page, int x, int y) const {
    const auto offset = static_cast<std::uint16_t>(back_page + 160 * y + x / 4);
    return pc->vga().plane(static_cast<unsigned>(x % 4))[offset];
  }

  // Every non-zero byte of the four planes as (plane, offset).
  std::vector<std::pair<unsigned, unsigned>> written() const {
    std::vector<std::pair<unsigned, unsigned>> out;
    for (unsigned p = 0; p < 4; ++p) {
      const auto& plane = pc->vga().plane(p);
      for (unsigned a = 0; a < plane.size(); ++a) {
        if (plane[a] != 0) out.emplace_back(p, a);
      }
    }
    return out;
  }

  // Row y's covered columns of the 640-pixel page as one run, or none; fails
  // the test if the row holds anything but one run of the colour.
  std::optional<std::pair<int, int>> run_on_row(std::uint16_t back_page, int y) const {
    std::optional<std::pair<int, int>> run;
    for (int x = 0; x < 640; ++x) {
      const std::uint8_t v = pixel(back_page, x, y);
      if (v == 0) continue;
      EXPECT_EQ(v, colour) << x << "," << y;
      if (!run) {
        run = std::pair{x, x};
      } else {
        EXPECT_EQ(run->second, x - 1) << "gap on row " << y;
        run->second = x;
      }
    }
    return run;
  }
};

using FillSpan = Page;

TEST_F(FillSpan, BytesAndPlaneMasks) {
  struct Store {
    unsigned offset;
    std::uint8_t mask;
  };
  struct Case {
    std::uint16_t x_left, x_right;
    std::vector<Store> stores;  // in the order the span writes them
  };
  const Case cases[] = {
      {5, 6, {{1, 0x06}}},
      {2, 5, {{0, 0x0C}, {1, 0x03}}},
      {1, 10, {{1, 0x0F}, {0, 0x0E}, {2, 0x07}}},
      {3, 4, {{0, 0x08}, {1, 0x01}}},
      {4, 4, {{1, 0x01}}},
      {0, 3, {{0, 0x0F}}},
      {7, 7, {{1, 0x08}}},
      {2, 22, {{1, 0x0F}, {2, 0x0F}, {3, 0x0F}, {4, 0x0F}, {0, 0x0C}, {5, 0x07}}},
  };
  for (const Case& c : cases) {
    pc = std::make_unique<Pc>();
    SetUp();
    const std::uint64_t before = pc->now_ns();
    fill_span(*pc, 0, c.x_left, c.x_right, 0, colour);
    const std::uint64_t took = pc->now_ns() - before;

    std::vector<std::pair<unsigned, unsigned>> expected;
    for (unsigned p = 0; p < 4; ++p) {
      for (const Store& s : c.stores) {
        if ((s.mask >> p) & 1u) expected.emplace_back(p, s.offset);
      }
    }
    std::sort(expected.begin(), expected.end());
    const std::string name = std::to_string(c.x_left) + ".." + std::to_string(c.x_right);
    EXPECT_EQ(written(), expected) << name;
    // One-byte stores; the masks change at most three times, the middle run
    // sharing one 0Fh.
    const std::size_t masks = c.stores.size() <= 2 ? c.stores.size() : 3;
    EXPECT_EQ(took,
              c.stores.size() * pc->costs().memory_write_ns + masks * 2 * pc->costs().port_write_ns)
        << name;
  }
}

TEST_F(FillSpan, AddsTheRowOffsetToThePage) {
  fill_span(*pc, 32768, 8, 8, 160 * 199, colour);
  const std::vector<std::pair<unsigned, unsigned>> expected{{0, 32768 + 160 * 199 + 2}};
  EXPECT_EQ(written(), expected);
}

using FillTriangle = Page;

TEST_F(FillTriangle, SinglePointSetsOnePixel) {
  const ScreenPoint p{15, 20};
  fill_triangle(*pc, 32768, p, p, p, colour);
  const std::vector<std::pair<unsigned, unsigned>> expected{{3, 35971}};
  EXPECT_EQ(written(), expected);
}

TEST_F(FillTriangle, RowsByCase) {
  struct Case {
    const char* name;
    ScreenPoint p0, p1, p2;
    int first_row;
    std::vector<std::pair<int, int>> rows;  // x_left, x_right from first_row on
  };
  const Case cases[] = {
      // Sorted to (20, 10), (10, 10), (15, 20): slopes 0, -32 and 32.
      {"flat top",
       {10, 10},
       {20, 10},
       {15, 20},
       10,
       {{10, 20},
        {10, 19},
        {11, 19},
        {11, 18},
        {12, 18},
        {12, 17},
        {13, 17},
        {13, 16},
        {14, 16},
        {14, 15},
        {15, 15}}},
      // Slopes -64 and 64 down to the flat lower edge.
      {"flat bottom",
       {10, 10},
       {20, 20},
       {0, 20},
       10,
       {{10, 10},
        {9, 11},
        {8, 12},
        {7, 13},
        {6, 14},
        {5, 15},
        {4, 16},
        {3, 17},
        {2, 18},
        {1, 19},
        {0, 20}}},
      // Sorted to (1, 0), (8, 3), (0, 3): the long edge goes to (0, 3), so the
      // bottom row reaches x = 8 exactly, not the 511/64 of an edge to (8, 3).
      {"flat bottom, sorted on equal y",
       {0, 3},
       {1, 0},
       {8, 3},
       0,
       {{1, 1}, {0, 3}, {0, 5}, {0, 8}}},
      // Sorted to (5, 5), (30, 5), (40, 5): x = 40 is not covered.
      {"one row", {5, 5}, {40, 5}, {30, 5}, 5, {{5, 30}}},
      // s01 = 149, s02 = 14, s12 = -53; the long edge ends at 126/64 on row 9.
      {"truncation",
       {0, 0},
       {7, 3},
       {2, 9},
       0,
       {{0, 0}, {0, 2}, {0, 4}, {0, 7}, {0, 6}, {1, 5}, {1, 4}, {1, 3}, {1, 2}, {1, 2}}},
      {"vertical long edge",
       {10, 0},
       {10, 10},
       {12, 5},
       0,
       {{10, 10},
        {10, 10},
        {10, 10},
        {10, 11},
        {10, 11},
        {10, 12},
        {10, 11},
        {10, 11},
        {10, 10},
        {10, 10},
        {10, 10}}},
  };
  for (const Case& c : cases) {
    for (const std::uint16_t back_page : {std::uint16_t{0}, std::uint16_t{32768}}) {
      pc = std::make_unique<Pc>();
      SetUp();
      fill_triangle(*pc, back_page, c.p0, c.p1, c.p2, colour);
      for (int y = 0; y < 200; ++y) {
        const auto run = run_on_row(back_page, y);
        const int k = y - c.first_row;
        if (k < 0 || k >= static_cast<int>(c.rows.size())) {
          EXPECT_FALSE(run) << c.name << ": row " << y << " should be empty";
        } else {
          EXPECT_EQ(run, c.rows[static_cast<std::size_t>(k)]) << c.name << ": row " << y;
        }
      }
    }
  }
}

TEST_F(FillTriangle, CornerOrderDoesNotChangeATriangleWithDistinctRows) {
  const ScreenPoint a{100, 30}, b{180, 90}, c{60, 160};
  fill_triangle(*pc, 0, a, b, c, colour);
  const auto first = written();
  const ScreenPoint orders[][3] = {{a, c, b}, {b, a, c}, {b, c, a}, {c, a, b}, {c, b, a}};
  for (const auto& o : orders) {
    pc = std::make_unique<Pc>();
    SetUp();
    fill_triangle(*pc, 0, o[0], o[1], o[2], colour);
    EXPECT_EQ(written(), first);
  }
}

TEST_F(FillTriangle, DrawMeshFacesPaintsTheNearSideLast) {
  PolygonMesh mesh;
  mesh.copy_mesh();
  mesh.mesh_origin_x = 160;
  mesh.mesh_origin_y = 100;
  mesh.project_mesh();
  draw_mesh_faces(*pc, mesh, 32768);

  const std::int16_t order[12] = {8, 11, 6, 7, 9, 10, 1, 2, 4, 5, 0, 3};
  for (std::size_t j = 0; j < 12; ++j) EXPECT_EQ(mesh.face_order[j], order[j]);
  EXPECT_EQ(pc->vga().sequencer(platform::reg::map_mask), 0x0F);
  // Seen head-on, the z = -30 side covers every other face: the page shows
  // the rectangle of its corners, (84, 49) to (235, 150), in colour 21 only.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool inside = x >= 84 && x <= 235 && y >= 49 && y <= 150;
      ASSERT_EQ(pixel(32768, x, y), inside ? 21 : 0) << x << "," << y;
    }
  }
}

}  // namespace
