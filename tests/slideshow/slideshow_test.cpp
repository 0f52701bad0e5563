#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "assets/slideshow.hpp"
#include "platform/pc.hpp"
#include "programs/slideshow/slideshow.hpp"
#include "tests/support/recording_sink.hpp"

namespace {

using platform::Pc;
using testing_support::RecordingSink;
namespace art = assets::slideshow;
namespace show = programs::slideshow;

constexpr std::uint16_t pan_step_42_start = 63776;  // 65536 - 11 * 160

struct Course {
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  RecordingSink sink;
  int exit_code;

  Course() {
    pc->add_sink(sink);
    exit_code = platform::run_program(*pc, &show::run);
  }
};

// Runs once for the whole suite: the course is deterministic.
const Course& course() {
  static const Course run;
  return run;
}

TEST(Slideshow, EndsWithExitCodeOneOnABlackScreen) {
  const Course& r = course();
  EXPECT_EQ(r.exit_code, 1);
  ASSERT_TRUE(r.sink.ended);
  EXPECT_EQ(r.sink.exit_code, 1);
  EXPECT_TRUE(std::all_of(r.sink.last.dac.begin(), r.sink.last.dac.end(),
                          [](std::uint8_t c) { return c == 0; }));
  EXPECT_EQ(r.sink.last.start, 0);
  EXPECT_EQ(r.sink.last.offset, show::row_pitch_value);
  // Picture 3 stays in video memory, unshifted.
  EXPECT_EQ(r.sink.last.pixels, art::picture_3);
  // 1033 frames of waits, plus the few that pass during the mode set, the
  // three picture copies (about 120 ms each) and the two clears.
  EXPECT_GE(r.sink.headers.size(), 1033u);
  EXPECT_LE(r.sink.headers.size(), 1033u + 40u);
}

TEST(Slideshow, PanWritesEightyStartsOneFrameEach) {
  const auto& frames = course().sink.headers;
  // The latched starts, with runs of equal values folded.
  std::vector<std::pair<std::uint16_t, int>> runs;
  for (const auto& f : frames) {
    if (runs.empty() || runs.back().first != f.start) runs.emplace_back(f.start, 0);
    ++runs.back().second;
  }
  ASSERT_EQ(runs.size(), 1u + 80u + 1u);  // 0, the pan starts, 0 again
  EXPECT_EQ(runs.front().first, 0);
  EXPECT_EQ(runs.back().first, 0);
  for (int j = 0; j < 80; ++j) {
    EXPECT_EQ(runs[static_cast<std::size_t>(1 + j)].first, show::first_pan_start - 2 * j);
  }
  // The fade from white (126 frames) and the first pan frame show 63860; each
  // later step shows for exactly one frame; 63702 stays for the fade to white.
  EXPECT_GE(runs[1].second, 126 + 1);
  for (int j = 1; j < 79; ++j) EXPECT_EQ(runs[static_cast<std::size_t>(1 + j)].second, 1) << j;
  EXPECT_GE(runs[80].second, 126);
}

TEST(Slideshow, FadesRunTheirCourse) {
  const auto& frames = course().sink.headers;
  const auto shows = [](const auto& f, const display::Palette& p) { return f.dac == p; };
  // Picture 2 fades in from white while the view waits at the first pan position.
  const auto first_target_2 = std::find_if(frames.begin(), frames.end(), [&](const auto& f) {
    return shows(f, art::picture_palette_2);
  });
  ASSERT_NE(first_target_2, frames.end());
  EXPECT_EQ(first_target_2->start, show::first_pan_start);

  // The hold of picture 3: its colours show for the 70 frames of the hold,
  // the two waits before the first fade-out upload, and two frames for every
  // fade-in step after the last component reached its goal.
  const int steps_needed =
      63 - *std::min_element(art::picture_palette_3.begin(), art::picture_palette_3.end());
  const auto shown = std::count_if(frames.begin(), frames.end(),
                                   [&](const auto& f) { return shows(f, art::picture_palette_3); });
  EXPECT_EQ(shown, 2 * (63 - steps_needed) + 70 + 2);
}

// Keeps the first frame that shows a given start address.
struct FirstFrameAt : platform::FrameSink {
  explicit FirstFrameAt(std::uint16_t s) : start(s) {}
  void frame(const platform::Frame& f) override {
    if (f.start == start && !caught) {
      shown = f;
      caught = true;
    }
  }
  std::uint16_t start;
  platform::Frame shown;
  bool caught = false;
};

TEST(Slideshow, PictureIsInPlaceAtPanStep42) {
  auto pc = std::make_unique<Pc>();
  auto at_42 = std::make_unique<FirstFrameAt>(pan_step_42_start);
  pc->add_sink(*at_42);
  platform::run_program(*pc, &show::run);
  ASSERT_TRUE(at_42->caught);
  // Picture row y on screen row y + 11, every column in place; colour 0 above.
  const auto& px = at_42->shown.pixels;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t expected =
          y < 11 ? 0 : art::picture_2[static_cast<std::size_t>(320 * (y - 11) + x)];
      ASSERT_EQ(px[static_cast<std::size_t>(320 * y + x)], expected) << x << "," << y;
    }
  }
}

TEST(Slideshow, RunsAreDeterministic) {
  const Course again;
  const auto& a = course().sink.headers;
  const auto& b = again.sink.headers;
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].time_ns, b[i].time_ns);
    ASSERT_EQ(a[i].start, b[i].start);
    ASSERT_EQ(a[i].dac, b[i].dac);
    ASSERT_EQ(a[i].port_writes, b[i].port_writes);
  }
}

}  // namespace
