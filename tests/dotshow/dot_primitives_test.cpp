// The page clear, the dot primitive and the depth-tested dot, on a bare PC in
// the unchained configuration.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "display/vga_display.hpp"
#include "platform/pc.hpp"
#include "programs/dotshow/dot_show.hpp"
#include "programs/dotshow/shaded_dots.hpp"

namespace {

using namespace programs::dotshow;
using platform::Pc;

constexpr std::uint8_t background = 0xEE;

struct UnchainedPc {
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  UnchainedPc() { display::set_unchained_mode(*pc); }

  // Every byte of every plane set to `value`.
  void fill(std::uint8_t value) {
    display::set_plane_mask(*pc, 0x0F);
    for (std::uint32_t a = 0; a < 65536; ++a) pc->store8(static_cast<std::uint16_t>(a), value);
  }
  // Pixel (x, y) of the page at offset `page`.
  std::uint8_t pixel(std::uint16_t page, int x, int y) const {
    return pc->vga().plane(static_cast<unsigned>(
        x % 4))[static_cast<std::size_t>(static_cast<std::uint16_t>(page + 80 * y + x / 4))];
  }
  void set_pixel(std::uint16_t page, int x, int y, std::uint8_t colour) {
    display::set_plane_mask(*pc, static_cast<std::uint8_t>(1u << (x % 4)));
    pc->store8(static_cast<std::uint16_t>(page + 80 * y + x / 4), colour);
  }
  std::uint64_t plane_mask_write_ns() {
    const std::uint64_t before = pc->now_ns();
    display::set_plane_mask(*pc, 0x0F);
    return pc->now_ns() - before;
  }
};

TEST(ClearPage, ZeroesThePageAndThe384BytesAfterItInEveryPlane) {
  for (const std::uint16_t page : {first_page, second_page}) {
    UnchainedPc f;
    f.fill(background);
    display::set_plane_mask(*f.pc, 0x02);  // the clear must set its own mask
    clear_page(*f.pc, page);
    EXPECT_EQ(f.pc->vga().sequencer(platform::reg::map_mask), 0x0F);
    for (unsigned p = 0; p < 4; ++p) {
      const auto& plane = f.pc->vga().plane(p);
      for (std::uint32_t a = 0; a < 65536; ++a) {
        const bool cleared = a >= page && a < page + 16384u;
        ASSERT_EQ(plane[a], cleared ? 0 : background)
            << "page " << page << " plane " << p << " @" << a;
      }
    }
  }
}

// Every alignment of x and both dot heights: exactly the 4 x h block changes.
TEST(PlotDot, SetsExactlyTheFourByHBlockAtEveryAlignment) {
  struct Case {
    std::int16_t x, y;
    std::uint16_t height;
    std::uint16_t page;
  };
  const Case cases[] = {{100, 10, 5, 0},      {101, 10, 5, 0},  {102, 37, 4, 16384},
                        {103, 164, 5, 16384}, {224, 164, 4, 0}, {95, 35, 5, 16384}};
  for (const Case& c : cases) {
    UnchainedPc f;
    f.fill(background);
    plot_dot(*f.pc, c.page, c.x, c.y, 77, c.height);
    for (int y = c.y - 2; y < c.y + c.height + 2; ++y) {
      for (int x = c.x - 5; x < c.x + 9; ++x) {
        const bool inside = x >= c.x && x < c.x + 4 && y >= c.y && y < c.y + c.height;
        ASSERT_EQ(f.pixel(c.page, x, y), inside ? 77 : background)
            << "dot at " << c.x << "," << c.y << " h " << c.height << ": pixel " << x << "," << y;
      }
    }
    // The other page is untouched.
    const auto other = static_cast<std::uint16_t>(c.page ^ 16384);
    EXPECT_EQ(f.pixel(other, c.x, c.y), background);
  }
}

// x = 101: the first pass writes planes 1..3 at 825, 905, ..., 1145, the second
// plane 0 at 826, ..., 1146; x = 100: the second pass enables no plane. Each
// dot is two plane-mask writes and 2 h byte stores, aligned or not.
TEST(PlotDot, TwoPlaneMaskPassesOfHStoresEach) {
  struct Case {
    std::int16_t x;
    std::uint8_t last_mask;
  };
  for (const Case c : {Case{101, 0x01}, Case{100, 0x00}}) {
    UnchainedPc f;
    const std::uint64_t mask_ns = f.plane_mask_write_ns();
    const std::uint64_t before = f.pc->now_ns();
    plot_dot(*f.pc, 0, c.x, 10, 9, 5);
    EXPECT_EQ(f.pc->now_ns() - before, 2 * mask_ns + 10 * f.pc->costs().memory_write_ns) << c.x;
    EXPECT_EQ(f.pc->vga().sequencer(platform::reg::map_mask), c.last_mask) << c.x;
    for (int r = 0; r < 5; ++r) {
      const auto first = static_cast<std::size_t>(825 + 80 * r);
      if (c.x == 101) {
        EXPECT_EQ(f.pc->vga().plane(0)[first], 0) << r;
        for (unsigned p = 1; p < 4; ++p) EXPECT_EQ(f.pc->vga().plane(p)[first], 9) << p << " " << r;
        EXPECT_EQ(f.pc->vga().plane(0)[first + 1], 9) << r;
        for (unsigned p = 1; p < 4; ++p) EXPECT_EQ(f.pc->vga().plane(p)[first + 1], 0) << p;
      } else {
        for (unsigned p = 0; p < 4; ++p) EXPECT_EQ(f.pc->vga().plane(p)[first], 9) << p << " " << r;
        for (unsigned p = 0; p < 4; ++p) EXPECT_EQ(f.pc->vga().plane(p)[first + 1], 0) << p;
      }
    }
  }
}

TEST(DepthColours, FollowTheDepthOnTwoRampsAHundredApart) {
  EXPECT_EQ(depth_colour(-52), 3);
  EXPECT_EQ(depth_colour(9), 64);
  EXPECT_EQ(depth_colour(20), 75);
  EXPECT_EQ(depth_colour(40), 95);
  EXPECT_EQ(depth_colour(-55), 0);  // the low byte of the 16-bit sum
  EXPECT_EQ(depth_colour(-56), 255);
  EXPECT_EQ(second_object_colour(depth_colour(-52)), 103);
  EXPECT_EQ(second_object_colour(depth_colour(40)), 195);
}

// The depth test of a second-object dot against a first-object dot of colour
// 30 (z = -25) at (101, 20): the pixel is in plane 1, so a read of the wrong
// plane would see the different colour placed in plane 0 at the same offset.
TEST(DepthTestedDot, DrawsWhereAsNearOrNearerOrEmptyAndSkipsWhereFarther) {
  constexpr std::int16_t x = 101;
  constexpr std::int16_t y = 20;
  struct Case {
    const char* what;
    std::uint8_t already;  // top-left pixel before the dot
    std::int16_t z;
    bool drawn;
  };
  const Case cases[] = {
      {"farther", 30, -20, false},   {"equal depth", 30, -25, true},
      {"nearer", 30, -30, true},     {"empty, far away", 0, 40, true},
      {"empty, near", 0, -52, true}, {"over the second object", 130, 40, true},
  };
  for (const Case& c : cases) {
    for (const std::uint16_t page : {first_page, second_page}) {
      UnchainedPc f;
      clear_page(*f.pc, page);
      if (c.already != 0) plot_dot(*f.pc, page, x, y, c.already, 5);
      f.set_pixel(page, x - 1, y, c.already == 0 ? 30 : 0);  // plane 0, same offset
      plot_depth_tested_dot(*f.pc, page, DepthPoint{x, y, c.z});
      const std::uint8_t want = c.drawn ? second_object_colour(depth_colour(c.z)) : c.already;
      for (int dy = 0; dy < 5; ++dy) {
        for (int dx = 0; dx < 4; ++dx) {
          ASSERT_EQ(f.pixel(page, x + dx, y + dy), want) << c.what << " page " << page;
        }
      }
    }
  }
}

// Only the dot's top-left pixel decides; the block is drawn or skipped whole.
TEST(DepthTestedDot, TheTopLeftPixelDecidesForTheWholeBlock) {
  constexpr std::int16_t x = 150;
  constexpr std::int16_t y = 60;
  struct Case {
    std::uint8_t top_left;
    std::uint8_t rest;
    bool drawn;
  };
  // z = -25, c = 30: the rest of the block holds a nearer (20) or farther (40)
  // first-object colour, or is empty.
  for (const Case c : {Case{30, 20, true}, Case{35, 0, true}, Case{25, 40, false},
                       Case{0, 20, true}, Case{29, 0, false}}) {
    UnchainedPc f;
    clear_page(*f.pc, first_page);
    plot_dot(*f.pc, first_page, x, y, c.rest, 5);
    f.set_pixel(first_page, x, y, c.top_left);
    plot_depth_tested_dot(*f.pc, first_page, DepthPoint{x, y, -25});
    for (int dy = 0; dy < 5; ++dy) {
      for (int dx = 0; dx < 4; ++dx) {
        const std::uint8_t before = dx == 0 && dy == 0 ? c.top_left : c.rest;
        ASSERT_EQ(f.pixel(first_page, x + dx, y + dy), c.drawn ? 130 : before)
            << int{c.top_left} << "/" << int{c.rest} << " at " << dx << "," << dy;
      }
    }
  }
}

}  // namespace
