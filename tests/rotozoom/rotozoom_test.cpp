#include "programs/rotozoom/rotozoom.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "assets/rotozoom.hpp"
#include "display/vga_display.hpp"
#include "platform/pc.hpp"
#include "platform/raster.hpp"
#include "tests/support/recording_sink.hpp"

namespace {

using display::ChunkyPicture;
using display::Palette;
using platform::Pc;
using programs::rotozoom::Rotozoom;
using programs::rotozoom::SamplingField;
using testing_support::RecordingSink;
namespace art = assets::rotozoom;
namespace roto = programs::rotozoom;

constexpr std::uint32_t stores_per_frame = 32000;  // four 16-bit stores per block
constexpr std::uint32_t palette_components = 768;

// What the screen shows for a field: every pixel takes the colour of its
// block's sample point.
ChunkyPicture expected_screen(const roto::SamplePoints& points, const ChunkyPicture& picture) {
  ChunkyPicture screen{};
  for (std::size_t y = 0; y < 200; ++y) {
    for (std::size_t x = 0; x < 320; ++x) {
      const kernel3d::ScreenPoint p = points[80 * (y / 2) + x / 4];
      screen[320 * y + x] = picture[static_cast<std::size_t>(p.x + 320 * p.y)];
    }
  }
  return screen;
}

// The field of frame f of the sequence, computed on its own.
roto::SamplePoints field_of_frame(int f) {
  const auto field = std::make_unique<SamplingField>();
  field->compute_steps();
  field->build_camera_track();
  field->compute_sample_points(field->camera_track()[static_cast<std::size_t>(f % 192)],
                               static_cast<std::uint16_t>(3 * f % 360));
  return field->sample_points();
}

// A picture where neighbouring pixels differ and no pixel is colour 0, so a
// misplaced or missing block shows.
std::unique_ptr<ChunkyPicture> numbered_picture() {
  auto picture = std::make_unique<ChunkyPicture>();
  for (std::size_t i = 0; i < picture->size(); ++i) {
    (*picture)[i] = static_cast<std::uint8_t>(1 + (i * 7 + i / 320 * 13) % 255);
  }
  return picture;
}

TEST(RenderBlocks, EveryBlockFillsFourByTwoPixelsWithItsSample) {
  const auto picture = numbered_picture();
  const Palette palette{};
  struct Case {
    std::size_t entry;
    std::uint16_t angle;
  };
  for (const Case c : {Case{0, 0}, Case{48, 144}, Case{24, 72}, Case{10, 291}}) {
    auto pc = std::make_unique<Pc>();
    display::set_chunky_mode(*pc);
    auto program = std::make_unique<Rotozoom>(*pc, *picture, palette);
    SamplingField& field = program->sampling_field();
    field.compute_steps();
    field.build_camera_track();
    field.compute_sample_points(field.camera_track()[c.entry], c.angle);

    const std::uint64_t before = pc->now_ns();
    program->render_blocks();
    // Nothing but the stores touches the bus: 32000 of them, each of 16 bits.
    EXPECT_EQ(pc->now_ns() - before, stores_per_frame * pc->costs().memory_write_ns);

    const ChunkyPicture want = expected_screen(field.sample_points(), *picture);
    for (std::uint32_t offset = 0; offset < 64000; ++offset) {
      ASSERT_EQ(pc->vga().peek_memory(static_cast<std::uint16_t>(offset)), want[offset])
          << "entry " << c.entry << " angle " << c.angle << ": pixel " << offset % 320 << ","
          << offset / 320;
    }
    // Mode 13h's memory beyond the screen stays clear.
    for (std::uint32_t offset = 64000; offset < 65536; ++offset) {
      ASSERT_EQ(pc->vga().peek_memory(static_cast<std::uint16_t>(offset)), 0) << offset;
    }
  }
}

TEST(QuadAngle, AdvancesByThreeAndWrapsAtAFullTurn) {
  Pc pc;
  const ChunkyPicture& picture = art::source_picture;
  auto program = std::make_unique<Rotozoom>(pc, picture, art::target_palette);
  std::vector<std::uint16_t> angles;
  for (int i = 0; i < 122; ++i) {
    angles.push_back(program->quad_angle());
    program->advance_quad_angle();
  }
  for (std::size_t i = 0; i < angles.size(); ++i) {
    EXPECT_EQ(angles[i], 3 * i % 360) << i;
  }
}

TEST(Artwork, PaletteFitsTheDacAndHasBothEndsOfTheRange) {
  EXPECT_TRUE(std::all_of(art::target_palette.begin(), art::target_palette.end(),
                          [](std::uint8_t v) { return v <= 63; }));
  // The fade checks below rely on components that stay 0 and ones that need
  // all 63 steps.
  EXPECT_EQ(*std::min_element(art::target_palette.begin(), art::target_palette.end()), 0);
  EXPECT_EQ(*std::max_element(art::target_palette.begin(), art::target_palette.end()), 63);
}

// ---- the whole program, run once for all the tests below ---------------------

struct Course {
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  RecordingSink sink{[](std::uint32_t) { return true; }};
  int exit_code;

  // A palette upload: the refresh whose frame holds its traffic (and shows
  // its colours), and the stores of all program frames drawn before it.
  struct Upload {
    std::uint32_t refresh;
    std::array<std::uint8_t, 768> dac;
    std::uint64_t stores_before;
  };
  std::vector<Upload> uploads;

  Course() {
    pc->add_sink(sink);
    exit_code = platform::run_program(*pc, &roto::run);
    std::uint64_t stores = 0;
    for (const auto& h : sink.headers) {
      // An upload follows a retrace wait at once, so it comes first in its frame.
      if (h.dac_writes == palette_components) uploads.push_back({h.refresh, h.dac, stores});
      stores += h.mem_writes;
    }
    if (sink.last.dac_writes == palette_components) {
      uploads.push_back({sink.last.refresh + 1, sink.last.dac, stores});
    }
  }

  std::uint64_t total_stores() const {
    std::uint64_t n = sink.last.mem_writes;
    for (const auto& h : sink.headers) n += h.mem_writes;
    return n;
  }
  // The screen of the refresh whose frame holds upload u: the frame drawn
  // right after it, complete, since every fade-phase frame ends in a wait.
  const platform::Frame& shown_after(std::size_t u) const {
    return sink.kept.at(uploads[u].refresh);
  }
};

const Course& course() {
  static const Course run;
  return run;
}

TEST(RotozoomProgram, EndsWithExitCodeOneOnABlackPalette) {
  const Course& r = course();
  EXPECT_EQ(r.exit_code, 1);
  ASSERT_TRUE(r.sink.ended);
  EXPECT_EQ(r.sink.exit_code, 1);
  EXPECT_TRUE(std::all_of(r.sink.last.dac.begin(), r.sink.last.dac.end(),
                          [](std::uint8_t c) { return c == 0; }));
  // Plain mode 13h throughout, one page.
  EXPECT_EQ(r.sink.mode_sets.size(), 1u);
  EXPECT_TRUE(r.sink.last.chain4);
  EXPECT_EQ(r.sink.last.start, 0);
  // 255 frames of 8000 blocks, and no other video memory traffic.
  EXPECT_EQ(r.total_stores(), 255u * stores_per_frame);
  // The screen keeps the last frame (254: track entry 62, angle 42).
  EXPECT_EQ(r.sink.last.pixels, expected_screen(field_of_frame(254), art::source_picture));
}

// 64 fade-in steps, one at start-up and one after each of frames 0..62, then
// 64 fade-out steps after frames 191..254; each uploads the whole palette.
TEST(RotozoomProgram, FadeStepsFollowTheTimeline) {
  const Course& r = course();
  ASSERT_EQ(r.uploads.size(), 128u);
  for (std::size_t i = 0; i < 64; ++i) {
    const auto k = static_cast<int>(i + 1);  // fade-in step k
    EXPECT_EQ(r.uploads[i].stores_before, static_cast<std::uint64_t>(k - 1) * stores_per_frame)
        << "fade-in step " << k;
    for (std::size_t c = 0; c < 768; ++c) {
      ASSERT_EQ(r.uploads[i].dac[c], std::min<int>(k, art::target_palette[c]))
          << "fade-in step " << k << " component " << c;
    }
  }
  for (std::size_t i = 64; i < 128; ++i) {
    const auto k = static_cast<int>(i - 63);  // fade-out step k
    EXPECT_EQ(r.uploads[i].stores_before, static_cast<std::uint64_t>(191 + k) * stores_per_frame)
        << "fade-out step " << k;
    for (std::size_t c = 0; c < 768; ++c) {
      ASSERT_EQ(r.uploads[i].dac[c], std::max<int>(art::target_palette[c] - k, 0))
          << "fade-out step " << k << " component " << c;
    }
  }
}

// In the fade phases every frame holds exactly one retrace wait, so the
// uploads come on consecutive refreshes; frames 63..190 wait for nothing.
TEST(RotozoomProgram, OnlyTheFadeStepsWaitForTheRetrace) {
  const Course& r = course();
  ASSERT_EQ(r.uploads.size(), 128u);
  for (std::size_t i = 1; i < 128; ++i) {
    if (i == 64) continue;
    EXPECT_EQ(r.uploads[i].refresh, r.uploads[i - 1].refresh + 1) << "upload " << i + 1;
  }

  // From the wait before fade-in step 64 to the wait before fade-out step 1
  // the program does only its bus traffic: one upload and the drawing of
  // frames 63..191. The wait then ends at the next retrace.
  const auto& headers = r.sink.headers;
  const std::uint32_t last_in = r.uploads[63].refresh;
  const std::uint32_t first_out = r.uploads[64].refresh;
  const std::uint64_t waited_from = headers[last_in - 2].time_ns;  // the retrace before the upload
  const std::uint64_t busy = (palette_components + 1) * r.pc->costs().port_write_ns +
                             129u * stores_per_frame * r.pc->costs().memory_write_ns;
  std::uint64_t k = 0;
  while (platform::raster::retrace_start_ns(k) < waited_from + busy) ++k;
  // The drawing must not end inside a retrace pulse, or the wait would take
  // a frame more; the figures keep well clear of that.
  ASSERT_GT(waited_from + busy, platform::raster::retrace_start_ns(k - 1) + 100000);
  EXPECT_EQ(headers[first_out - 2].time_ns, platform::raster::retrace_start_ns(k));

  // And every refresh in between is filled with stores: no time goes idle.
  const std::uint64_t period =
      platform::raster::retrace_start_ns(1) - platform::raster::retrace_start_ns(0);
  for (std::uint32_t n = last_in + 1; n < first_out - 1; ++n) {
    EXPECT_GE(headers[n - 1].mem_writes, period / r.pc->costs().memory_write_ns - 1)
        << "refresh " << n;
    EXPECT_EQ(headers[n - 1].dac_writes, 0u) << "refresh " << n;
  }
}

// The frames after the uploads show whole frames of the sequence: the track
// entry and the angle advance once per frame.
TEST(RotozoomProgram, ScreensShowTheFramesOfTheTimeline) {
  const Course& r = course();
  ASSERT_EQ(r.uploads.size(), 128u);
  struct Case {
    std::size_t upload;  // 0-based
    int frame;
  };
  // Fade-in step k is followed by frame k - 1; fade-out step k by frame 191 + k.
  for (const Case c : {Case{0, 0}, Case{24, 24}, Case{48, 48}, Case{62, 62}, Case{64, 192},
                       Case{88, 216}, Case{126, 254}}) {
    EXPECT_EQ(r.shown_after(c.upload).pixels,
              expected_screen(field_of_frame(c.frame), art::source_picture))
        << "frame " << c.frame;
  }
}

}  // namespace
