#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "inspect/memory_layout.hpp"
#include "platform/pc.hpp"

namespace {

using namespace platform;
using inspect::Addressing;
using inspect::Fit;

// The adapter set up as the programs set it: mode 13h, or unchained with
// byte scan-out at a row pitch of twice `offset`.
struct Configuration {
  const char* name;
  bool unchained;
  std::uint8_t offset;
  // What the picture of memory must be.
  bool chained;
  int pitch, width, height;
  // And how it fits the inspector's memory box (672 x 420, columns 8 apart).
  int columns, rows, scale;
};

const Configuration setups[] = {
    {"mode 13h", false, 40, true, 320, 320, 205, 1, 205, 2},
    {"unchained, pitch 80", true, 40, false, 80, 320, 820, 2, 410, 1},
    {"unchained, pitch 160", true, 80, false, 160, 640, 410, 1, 410, 1},
};

void set_up(Pc& pc, const Configuration& s) {
  pc.set_video_mode(0x13);
  if (s.unchained) {
    pc.out16(port::sequencer_index, 0x0604);
    pc.out16(port::crtc_index, 0x0014);
    pc.out16(port::crtc_index, 0xE317);
  }
  pc.out8(port::crtc_index, reg::offset);
  pc.out8(port::crtc_data, s.offset);
}

// Every plane byte different enough that a wrong address shows.
void fill_planes(Pc& pc) {
  std::mt19937 random(7);
  pc.out16(port::sequencer_index, 0x0604);  // unchained for the fill
  for (unsigned p = 0; p < 4; ++p) {
    pc.out16(port::sequencer_index, static_cast<std::uint16_t>((1u << p) << 8 | reg::map_mask));
    for (unsigned o = 0; o < 65536; ++o) {
      pc.store8(static_cast<std::uint16_t>(o), static_cast<std::uint8_t>(random()));
    }
  }
  pc.out16(port::sequencer_index, 0x0F02);
}

TEST(MemoryLayout, ThePictureOfMemoryAtEachRowPitch) {
  for (const Configuration& s : setups) {
    SCOPED_TRACE(s.name);
    Pc pc;
    set_up(pc, s);
    const Addressing a = Addressing::of(pc.vga());
    EXPECT_EQ(a.chained, s.chained);
    EXPECT_EQ(a.pitch, s.pitch);
    EXPECT_EQ(a.width, s.width);
    EXPECT_EQ(a.height, s.height);
    const Fit fit = Fit::into(a.width, a.height, 672, 420, 8);
    EXPECT_EQ(fit.columns, s.columns);
    EXPECT_EQ(fit.rows, s.rows);
    EXPECT_EQ(fit.scale, s.scale);
    EXPECT_LE(fit.box_width(), 672);
    EXPECT_LE(fit.box_height(), 420);
  }
}

// The layout follows the text: unchained, pixel (x, y) is plane x mod 4 at
// offset pitch * y + x div 4; with chain-4, CPU byte a = pitch * y + x is
// plane a mod 4 at offset a with its low bits clear. Every reachable byte has
// exactly one pixel.
TEST(MemoryLayout, EveryPixelIsTheByteTheProgramsAddressThere) {
  for (const Configuration& s : setups) {
    SCOPED_TRACE(s.name);
    Pc pc;
    set_up(pc, s);
    const Addressing a = Addressing::of(pc.vga());
    int reached = 0;
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        const auto at = a.byte_at(x, y);
        const int linear = s.chained ? y * s.pitch + x : y * s.pitch + x / 4;
        if (linear >= 65536) {
          EXPECT_FALSE(at) << x << "," << y;
          continue;
        }
        ASSERT_TRUE(at) << x << "," << y;
        const unsigned plane = s.chained ? static_cast<unsigned>(linear & 3) : unsigned(x % 4);
        const int offset = s.chained ? (linear & ~3) : linear;
        ASSERT_EQ(at->first, plane) << x << "," << y;
        ASSERT_EQ(at->second, offset) << x << "," << y;
        ASSERT_EQ(a.pixel_of(at->first, at->second), std::pair(x, y));
        ++reached;
      }
    }
    EXPECT_EQ(reached, s.chained ? 65536 : 4 * 65536);
    if (s.chained) {
      EXPECT_FALSE(a.pixel_of(1, 0x0101));  // never reached by chain-4
    }
  }
}

// What scan-out reads for each screen pixel is the byte the composed frame
// shows there, and it lies where the start address puts the window in the
// picture of memory: start div pitch rows down, 4 (start mod pitch) across
// when unchained, wrapping at 64 KiB.
TEST(MemoryLayout, TheShownWindowIsWhereTheStartAddressPutsIt) {
  for (const Configuration& s : setups) {
    // With chain-4 a start past 3FFFh scans bytes the CPU cannot reach.
    const std::vector<std::uint16_t> starts =
        s.chained ? std::vector<std::uint16_t>{0, 4 * 80 + 3}
                  : std::vector<std::uint16_t>{0, 4 * 80 + 3, 0x8000, 0xFF00};
    for (const std::uint16_t start : starts) {
      SCOPED_TRACE(std::string(s.name) + ", start " + std::to_string(start));
      Pc pc;
      set_up(pc, s);
      fill_planes(pc);
      if (s.chained) pc.out16(port::sequencer_index, 0x0E04);
      const Vga& vga = pc.vga();
      Frame f;
      vga.compose(f, start);
      const Addressing a = Addressing::of(vga);
      for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
          const auto [plane, offset] = inspect::scanned_byte(vga, start, x, y);
          ASSERT_EQ(vga.plane(plane)[offset], f.pixels[static_cast<std::size_t>(y * 320 + x)])
              << x << "," << y;
          const auto cell = a.pixel_of(plane, offset);
          ASSERT_TRUE(cell);
          // Where the text puts it: the CPU byte of the window's pixel.
          const int cpu =
              s.chained ? (4 * start + 320 * y + x) % 65536 : (start + s.pitch * y + x / 4) % 65536;
          const std::pair<int, int> expected =
              s.chained ? std::pair(cpu % s.pitch, cpu / s.pitch)
                        : std::pair(4 * (cpu % s.pitch) + x % 4, cpu / s.pitch);
          ASSERT_EQ(*cell, expected) << x << "," << y;
        }
      }
    }
  }
}

TEST(MemoryLayout, FitPlacesColumnsSideBySideWithTheirMargins) {
  const Fit fit = Fit::into(320, 820, 672, 420, 8);
  ASSERT_EQ(fit.columns, 2);
  // Row 410 starts the second column, one cell in from its margin.
  EXPECT_EQ(fit.place(1, 0, 0), std::pair(322 + 8 + 1, 1));
  EXPECT_EQ(fit.place(0, -1, -1), std::pair(0, 0));
  EXPECT_EQ(fit.place(0, 320, 410), std::pair(321, 411));
  // Nothing fits: one column at scale 1, for the drawing to clip.
  const Fit wide = Fit::into(8160, 9, 672, 420, 8);
  EXPECT_EQ(wide.columns, 1);
  EXPECT_EQ(wide.scale, 1);
}

}  // namespace
