// The four shows run whole and headless, as the host runs them, and
// texcube's artwork.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "assets/texcube.hpp"
#include "platform/pc.hpp"
#include "programs/dotshow/cubepair/cubepair.hpp"
#include "programs/dotshow/dotcube/dotcube.hpp"
#include "programs/dotshow/tetrapair/tetrapair.hpp"
#include "programs/dotshow/texcube/texcube.hpp"
#include "tests/support/recording_sink.hpp"

namespace {

using platform::Pc;
using testing_support::RecordingSink;

struct Show {
  const char* name;
  platform::ProgramEntry entry;
  display::Palette target;
};

template <class Program>
display::Palette target_of() {
  auto pc = std::make_unique<Pc>();
  auto show = std::make_unique<Program>(*pc);
  show->start_up();
  return show->target_palette();
}

struct Course {
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  RecordingSink sink;
  int exit_code;
  explicit Course(platform::ProgramEntry entry) {
    pc->add_sink(sink);
    exit_code = platform::run_program(*pc, entry);
  }
};

// Each show runs once for the whole suite: the courses are deterministic.
struct ShowRun {
  Show show;
  std::unique_ptr<Course> course;
};
const std::vector<ShowRun>& runs() {
  static const std::vector<ShowRun> all = [] {
    std::vector<ShowRun> r;
    const Show shows[] = {
        {"texcube", &programs::texcube::run, assets::texcube::target_palette},
        {"dotcube", &programs::dotcube::run, target_of<programs::dotcube::Dotcube>()},
        {"cubepair", &programs::cubepair::run, target_of<programs::cubepair::Cubepair>()},
        {"tetrapair", &programs::tetrapair::run, target_of<programs::tetrapair::Tetrapair>()},
    };
    for (const Show& s : shows) r.push_back({s, std::make_unique<Course>(s.entry)});
    return r;
  }();
  return all;
}

TEST(WholeShow, EndsWithExitCodeOneOnBlackInTheUnchainedPages) {
  for (const ShowRun& r : runs()) {
    const RecordingSink& sink = r.course->sink;
    EXPECT_EQ(r.course->exit_code, 1) << r.show.name;
    ASSERT_TRUE(sink.ended) << r.show.name;
    EXPECT_EQ(sink.exit_code, 1) << r.show.name;
    EXPECT_TRUE(std::all_of(sink.last.dac.begin(), sink.last.dac.end(), [](std::uint8_t v) {
      return v == 0;
    })) << r.show.name;
    EXPECT_FALSE(sink.last.chain4) << r.show.name;
    EXPECT_EQ(sink.last.offset, 40) << r.show.name;
    EXPECT_EQ(sink.mode_sets.size(), 1u) << r.show.name;
    // Frame 193 was drawn into page 0 and shown, and it still holds the solid.
    EXPECT_EQ(sink.last.start, 0) << r.show.name;
    EXPECT_TRUE(std::any_of(sink.last.pixels.begin(), sink.last.pixels.end(), [](std::uint8_t v) {
      return v != 0;
    })) << r.show.name;
  }
}

// Every frame lasts longer than a refresh, so each page flip is shown: the
// latched starts, with repeats folded, are 0, 16384, 0, ... 193 times.
TEST(WholeShow, ShowsEachOf193FramesOnAlternatingPages) {
  for (const ShowRun& r : runs()) {
    std::vector<std::uint16_t> starts;
    for (const auto& h : r.course->sink.headers) {
      if (starts.empty() || starts.back() != h.start) starts.push_back(h.start);
    }
    ASSERT_FALSE(starts.empty()) << r.show.name << ": no refresh";
    if (starts.back() != r.course->sink.last.start) starts.push_back(r.course->sink.last.start);
    ASSERT_EQ(starts.size(), 193u) << r.show.name;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      ASSERT_EQ(starts[i], i % 2 == 0 ? 0 : 16384) << r.show.name << " " << i;
    }
  }
}

// 64 steps in and 64 out, each a whole 768-byte upload after a retrace wait;
// colour 0 stays black; the screen shows, in order, every palette of the
// fade in from black to the target and of the fade out to black.
TEST(WholeShow, FadesSixtyFourStepsInAndSixtyFourOut) {
  for (const ShowRun& r : runs()) {
    const RecordingSink& sink = r.course->sink;
    std::uint64_t dac_writes = sink.last.dac_writes;
    for (const auto& h : sink.headers) dac_writes += h.dac_writes;
    EXPECT_EQ(dac_writes, 128u * 768u) << r.show.name;

    // Until the first upload the DAC holds the mode set's default palette.
    const platform::Dac bios_palette = platform::default_palette();
    std::vector<display::Palette> shown;
    for (const auto& h : sink.headers) {
      ASSERT_EQ(h.dac[0] | h.dac[1] | h.dac[2], 0) << r.show.name << " refresh " << h.refresh;
      if (shown.empty() && h.dac == bios_palette) continue;
      if (shown.empty() || shown.back() != h.dac) shown.push_back(h.dac);
    }
    ASSERT_FALSE(shown.empty()) << r.show.name << ": no palette upload shown";
    if (shown.back() != sink.last.dac) shown.push_back(sink.last.dac);

    std::vector<display::Palette> expected;
    const display::Palette& target = r.show.target;
    for (int k = 1; k <= 63; ++k) {
      display::Palette p{};
      for (std::size_t c = 3; c < 768; ++c)
        p[c] = static_cast<std::uint8_t>(std::min<int>(k, target[c]));
      if (expected.empty() || expected.back() != p) expected.push_back(p);
    }
    for (int k = 1; k <= 63; ++k) {
      display::Palette p{};
      for (std::size_t c = 3; c < 768; ++c) {
        p[c] = static_cast<std::uint8_t>(std::max<int>(0, target[c] - k));
      }
      if (expected.back() != p) expected.push_back(p);
    }
    EXPECT_EQ(shown.size(), expected.size()) << r.show.name;
    EXPECT_TRUE(shown == expected) << r.show.name;
  }
}

// The middle frames 64..129 have no retrace wait: about 66 frames run in a
// row with no DAC traffic, each lasting only as long as its drawing.
TEST(WholeShow, MiddleFramesRunWithoutUploads) {
  for (const ShowRun& r : runs()) {
    const auto& h = r.course->sink.headers;
    std::size_t longest = 0;
    std::size_t run = 0;
    std::size_t flips_in_longest = 0;
    std::size_t flips = 0;
    for (std::size_t i = 1; i < h.size(); ++i) {
      if (h[i].dac_writes == 0) {
        ++run;
        if (h[i].start != h[i - 1].start) ++flips;
        if (run > longest) {
          longest = run;
          flips_in_longest = flips;
        }
      } else {
        run = 0;
        flips = 0;
      }
    }
    // The quiet stretch spans frames 64..129 and the drawing of frame 130.
    EXPECT_GE(flips_in_longest, 65u) << r.show.name;
    EXPECT_LE(flips_in_longest, 67u) << r.show.name;
  }
}

TEST(TexcubeArt, TexturesUse15To246AndThePaletteFitsTheDac) {
  const auto& textures = assets::texcube::textures;
  EXPECT_TRUE(std::all_of(textures.begin(), textures.end(),
                          [](std::uint8_t v) { return v >= 15 && v <= 246; }));
  const auto& palette = assets::texcube::target_palette;
  EXPECT_EQ(palette[0] | palette[1] | palette[2], 0);
  EXPECT_TRUE(std::all_of(palette.begin(), palette.end(), [](std::uint8_t v) { return v <= 63; }));
  // No texel is black: the cube never merges with the background.
  for (const std::uint8_t t : textures) {
    const auto at = static_cast<std::size_t>(3 * t);
    ASSERT_GT(palette[at] + palette[at + 1] + palette[at + 2], 0) << int{t};
  }
  // Bold shapes, not noise: neighbouring texels mostly share a ramp, and each
  // texture uses several.
  for (std::size_t t = 0; t < 3; ++t) {
    int same = 0;
    for (std::size_t k = 0; k < 32; ++k) {
      for (std::size_t j = 0; j + 1 < 32; ++j) {
        const std::size_t at = 1024 * t + 32 * k + j;
        same += (textures[at] - 15) / 33 == (textures[at + 1] - 15) / 33;
      }
    }
    EXPECT_GT(same, 32 * 31 * 8 / 10) << t;
  }
}

}  // namespace
