#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "display/vga_display.hpp"
#include "platform/pc.hpp"
#include "platform/raster.hpp"
#include "platform/vga.hpp"
#include "programs/polygons/polygons.hpp"
#include "tests/support/recording_sink.hpp"

namespace {

using platform::Pc;
using testing_support::RecordingSink;
namespace show = programs::polygons;

constexpr int show_frames = 360;

struct Course {
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  RecordingSink sink{[](std::uint32_t) { return true; }};
  int exit_code;
  // The refresh at which each frame's display start was first taken up:
  // frame n (1..360) at index n - 1. Its colours are those that frame set.
  std::vector<std::size_t> frame_refresh;

  Course() {
    pc->add_sink(sink);
    exit_code = platform::run_program(*pc, &show::run);
    // Every frame writes a start other than its predecessor's, so each
    // change of the latched start marks the next frame.
    const auto& h = sink.headers;
    for (std::size_t i = 1; i < h.size() && frame_refresh.size() < show_frames; ++i) {
      if (h[i].start != h[i - 1].start) frame_refresh.push_back(i);
    }
  }

  const RecordingSink::Header& frame(int n) const {
    return sink.headers[frame_refresh[static_cast<std::size_t>(n - 1)]];
  }
  // The DAC writes of frame n: after the previous frame's retrace, up to its own.
  std::uint32_t dac_writes_of(int n) const {
    const std::size_t from = n == 1 ? 0 : frame_refresh[static_cast<std::size_t>(n - 2)] + 1;
    std::uint32_t sum = 0;
    for (std::size_t i = from; i <= frame_refresh[static_cast<std::size_t>(n - 1)]; ++i) {
      sum += sink.headers[i].dac_writes;
    }
    return sum;
  }
  const platform::Frame& pixels_at(std::size_t header_index) const {
    return sink.kept.at(sink.headers[header_index].refresh);
  }
};

// Runs once for the whole suite: the course is deterministic.
const Course& course() {
  static const Course run;
  return run;
}

TEST(PolygonShow, EndsWithExitCodeOne) {
  const Course& r = course();
  EXPECT_EQ(r.exit_code, 1);
  ASSERT_TRUE(r.sink.ended);
  EXPECT_EQ(r.sink.exit_code, 1);
  ASSERT_EQ(r.frame_refresh.size(), static_cast<std::size_t>(show_frames));
}

TEST(PolygonShow, PagesAlternateFromTheBlankOne) {
  const Course& r = course();
  ASSERT_EQ(r.frame_refresh.size(), static_cast<std::size_t>(show_frames));
  EXPECT_EQ(r.sink.headers[r.frame_refresh[0] - 1].start, 0);  // the mode set's
  for (int n = 1; n <= show_frames; ++n) {
    EXPECT_EQ(r.frame(n).start, n % 2 == 1 ? 32768 : 0) << n;
    EXPECT_EQ(r.frame(n).offset, show::row_pitch_value) << n;
    EXPECT_FALSE(r.frame(n).chain4);
  }
  // The first page flipped to is blank, the second holds the box.
  const auto& first = r.pixels_at(r.frame_refresh[0]).pixels;
  EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](std::uint8_t v) { return v == 0; }));
  const auto& second = r.pixels_at(r.frame_refresh[1]).pixels;
  EXPECT_GT(std::count(second.begin(), second.end(), 21), 10000);
}

TEST(PolygonShow, OneRefreshPerFrameAndFourHundredRetraceWaits) {
  const Course& r = course();
  const auto& h = r.sink.headers;
  ASSERT_EQ(r.frame_refresh.size(), static_cast<std::size_t>(show_frames));
  // At the standard speed every frame's work fits one refresh.
  for (int n = 2; n <= show_frames; ++n) {
    EXPECT_EQ(r.frame_refresh[static_cast<std::size_t>(n - 1)],
              r.frame_refresh[static_cast<std::size_t>(n - 2)] + 1)
        << n;
  }
  // Each wait ends its own retrace; from frame 1's retrace to the end there
  // are 360 + 40 of them, and the program ends just after the last one ends,
  // with no further wait.
  EXPECT_EQ(h.size() - r.frame_refresh[0], 400u);
  const std::uint64_t retrace_ns =
      platform::raster::time_of_dot(2 * platform::raster::dots_per_line);
  const std::uint64_t after_last = r.sink.last.time_ns - h.back().time_ns;
  EXPECT_GE(after_last, retrace_ns);
  EXPECT_LT(after_last, retrace_ns + 20'000);
}

TEST(PolygonShow, FinalScrollSlidesThePictureRight) {
  const Course& r = course();
  const auto& h = r.sink.headers;
  ASSERT_EQ(r.frame_refresh.size(), static_cast<std::size_t>(show_frames));
  const std::size_t last_frame = r.frame_refresh.back();
  // Frame 360 stays up while the first wait runs; then one step per refresh;
  // the 40th start is written just before the exit and shows in the last frame.
  ASSERT_EQ(h.size(), last_frame + 2 + 39);
  EXPECT_EQ(h[last_frame + 1].start, 0);
  for (int k = 0; k < 39; ++k) {
    EXPECT_EQ(h[last_frame + 2 + static_cast<std::size_t>(k)].start,
              static_cast<std::uint16_t>(65536 - 2 * k))
        << k;
  }
  EXPECT_EQ(r.sink.last.start, 65458);

  // Step k shows frame 360's pixel (x, y) at (x + 8k, y), colour 0 to its left.
  const auto& picture = r.pixels_at(last_frame).pixels;
  for (const int k : {1, 10, 28}) {
    const auto& shown = r.pixels_at(last_frame + 2 + static_cast<std::size_t>(k)).pixels;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const std::uint8_t expected =
            x < 8 * k ? 0 : picture[static_cast<std::size_t>(320 * y + x - 8 * k)];
        ASSERT_EQ(shown[static_cast<std::size_t>(320 * y + x)], expected)
            << "step " << k << " at " << x << "," << y;
      }
    }
  }
  // From step 29 on the solid has left the screen.
  const auto& gone = r.pixels_at(last_frame + 2 + 29).pixels;
  EXPECT_TRUE(std::all_of(gone.begin(), gone.end(), [](std::uint8_t v) { return v == 0; }));
}

// The frames in which an entry is written, with the first value written and
// the direction it then moves in, one unit per frame.
struct FlashRun {
  std::size_t entry;
  int first_frame, last_frame;
  std::uint8_t first_value;
  int step;
};

const FlashRun flash_timeline[] = {
    {21, 1, 16, 50, -1},    {21, 107, 120, 34, +1}, {21, 121, 136, 48, -1}, {21, 227, 240, 32, +1},
    {21, 241, 241, 46, +1}, {21, 242, 256, 47, -1}, {21, 347, 360, 32, +1}, {22, 17, 31, 30, +1},
    {22, 32, 46, 45, -1},   {22, 137, 151, 30, +1}, {22, 152, 166, 45, -1}, {22, 257, 271, 30, +1},
    {22, 272, 286, 45, -1}, {23, 47, 61, 30, +1},   {23, 62, 76, 45, -1},   {23, 167, 181, 30, +1},
    {23, 182, 196, 45, -1}, {23, 287, 301, 30, +1}, {23, 302, 316, 45, -1}, {24, 77, 91, 30, +1},
    {24, 92, 106, 45, -1},  {24, 197, 211, 30, +1}, {24, 212, 226, 45, -1}, {24, 317, 331, 30, +1},
    {24, 332, 346, 45, -1},
};

TEST(PolygonShow, FlashTimeline) {
  const Course& r = course();
  ASSERT_EQ(r.frame_refresh.size(), static_cast<std::size_t>(show_frames));
  const platform::Dac standard = platform::default_palette();

  // The grey each of entries 21..24 shows after each frame (-1: not yet
  // written, so the default colour), and how many writes the frame made.
  std::vector<std::array<int, 4>> greys(show_frames + 1);
  std::vector<std::uint32_t> writes(show_frames + 1, 0);
  std::array<int, 4> current{-1, -1, -1, -1};
  for (int n = 1; n <= show_frames; ++n) {
    for (const FlashRun& run : flash_timeline) {
      if (n < run.first_frame || n > run.last_frame) continue;
      current[run.entry - 21] = run.first_value + run.step * (n - run.first_frame);
      writes[static_cast<std::size_t>(n)] += 3;
    }
    greys[static_cast<std::size_t>(n)] = current;
  }

  for (int n = 1; n <= show_frames; ++n) {
    const auto& dac = r.frame(n).dac;
    for (std::size_t e = 0; e < 4; ++e) {
      const int grey = greys[static_cast<std::size_t>(n)][e];
      for (std::size_t i = 3 * (21 + e); i < 3 * (22 + e); ++i) {
        EXPECT_EQ(dac[i], grey < 0 ? standard[i] : grey) << "frame " << n << " entry " << 21 + e;
      }
    }
    EXPECT_EQ(r.dac_writes_of(n), writes[static_cast<std::size_t>(n)]) << "frame " << n;
    // No other entry is ever written: the show keeps the mode set's palette.
    for (std::size_t i = 0; i < 768; ++i) {
      if (i >= 3 * 21 && i < 3 * 25) continue;
      ASSERT_EQ(dac[i], standard[i]) << "frame " << n << " component " << i;
    }
  }
}

TEST(PolygonShow, FlashTellingFrames) {
  const Course& r = course();
  ASSERT_EQ(r.frame_refresh.size(), static_cast<std::size_t>(show_frames));
  const platform::Dac standard = platform::default_palette();
  const auto entry = [&](int n, std::size_t e) {
    const auto& dac = r.frame(n).dac;
    return std::array<std::uint8_t, 3>{dac[3 * e], dac[3 * e + 1], dac[3 * e + 2]};
  };
  using Rgb = std::array<std::uint8_t, 3>;
  EXPECT_EQ(entry(1, 21), (Rgb{50, 50, 50}));
  EXPECT_EQ(entry(16, 22), (Rgb{standard[66], standard[67], standard[68]}));
  EXPECT_EQ(entry(17, 22), (Rgb{30, 30, 30}));
  EXPECT_EQ(entry(240, 21), (Rgb{45, 45, 45}));
  EXPECT_EQ(entry(241, 21), (Rgb{46, 46, 46}));
  EXPECT_EQ(entry(242, 21), (Rgb{47, 47, 47}));
  // The levels stay as last stepped.
  EXPECT_EQ(r.sink.last.dac[63], 45);
}

// A program object for single routines, on a PC in the show's configuration.
struct Routines : ::testing::Test {
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  std::unique_ptr<show::Polygons> polygons = std::make_unique<show::Polygons>(*pc);
  void SetUp() override { polygons->start_up(); }
};

TEST_F(Routines, StartUpLeavesRowPitchEightyAndTheDefaultPalette) {
  EXPECT_EQ(pc->vga().crtc(platform::reg::offset), 80);
  EXPECT_EQ(pc->vga().dac(), platform::default_palette());
  EXPECT_EQ(pc->vga().start_address(), 0);
}

TEST_F(Routines, ShowAndClearZeroesTheBackPageOnly) {
  for (std::uint32_t a = 0; a < 65536; a += 2) pc->store16(static_cast<std::uint16_t>(a), 0xA5A5);
  polygons->back_page = 32768;
  polygons->front_start = 0;
  polygons->show_and_clear();
  EXPECT_EQ(pc->vga().start_address(), 0);
  for (unsigned p = 0; p < 4; ++p) {
    const auto& plane = pc->vga().plane(p);
    for (unsigned a = 0; a < 65536; ++a) {
      const bool cleared = a >= 32768 && a <= 64767;
      ASSERT_EQ(plane[a], cleared ? 0 : 0xA5) << "plane " << p << " offset " << a;
    }
  }
}

TEST_F(Routines, SwapPagesCyclesStartsAndPages) {
  const std::uint16_t fronts[] = {32768, 0, 32768, 0};
  const std::uint16_t backs[] = {0, 32768, 0, 32768};
  for (std::size_t i = 0; i < 4; ++i) {
    polygons->swap_pages();
    EXPECT_EQ(polygons->front_start, fronts[i]) << i;
    EXPECT_EQ(polygons->back_page, backs[i]) << i;
  }
}

TEST_F(Routines, FlashWindowsAndTheirBounds) {
  struct Case {
    std::int16_t angle;
    std::array<std::uint16_t, 4> levels_after;
    std::array<std::uint8_t, 4> shown;  // 0: not written
  };
  // From the start levels 50, 30, 30, 30.
  const Case cases[] = {
      {0, {49, 30, 30, 30}, {50, 0, 0, 0}},
      {45, {49, 31, 30, 30}, {50, 30, 0, 0}},   // 21 falling, 22 rising
      {46, {50, 31, 30, 30}, {0, 30, 0, 0}},    // nothing for 21 from 46 on
      {90, {50, 30, 30, 30}, {0, 31, 0, 0}},    // both of 22's windows: written twice
      {136, {50, 30, 31, 30}, {0, 0, 30, 0}},   // 22's falling window ends at 135
      {314, {50, 30, 30, 29}, {0, 0, 0, 30}},   // 24 falling
      {315, {51, 30, 30, 29}, {50, 0, 0, 30}},  // 21 rising, 24 falling
      {358, {51, 30, 30, 30}, {50, 0, 0, 0}},
  };
  const platform::Dac standard = platform::default_palette();
  for (const Case& c : cases) {
    polygons->flash_level = {50, 30, 30, 30};
    // Put the four entries back to their default colours before each case.
    pc->out8(platform::port::dac_write_index, 21);
    for (std::size_t i = 3 * 21; i < 3 * 25; ++i) pc->out8(platform::port::dac_data, standard[i]);

    polygons->flash_colours(c.angle);
    for (std::size_t e = 0; e < 4; ++e) {
      const std::size_t i = 3 * (21 + e);
      const auto& dac = pc->vga().dac();
      if (c.shown[e] == 0) {
        EXPECT_EQ(dac[i], standard[i]) << "angle " << c.angle << " entry " << 21 + e;
      } else {
        EXPECT_EQ(dac[i], c.shown[e]) << "angle " << c.angle << " entry " << 21 + e;
        EXPECT_EQ(dac[i + 2], c.shown[e]) << "angle " << c.angle << " entry " << 21 + e;
      }
      EXPECT_EQ(polygons->flash_level[e], c.levels_after[e])
          << "angle " << c.angle << " entry " << 21 + e;
    }
  }
}

TEST_F(Routines, FlashStepsOnlyTheLowByte) {
  polygons->flash_level[0] = 0x1200;
  polygons->flash_colours(0);  // falling: writes 0, the low byte wraps to FFh
  EXPECT_EQ(polygons->flash_level[0], 0x12FF);
  EXPECT_EQ(pc->vga().dac()[63], 0);
  polygons->flash_colours(0);  // writes FFh, of which the DAC keeps 6 bits
  EXPECT_EQ(polygons->flash_level[0], 0x12FE);
  EXPECT_EQ(pc->vga().dac()[63], 0x3F);
}

}  // namespace
