#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "web/pacer.hpp"
#include "web/rgba.hpp"
#include "web/show.hpp"

namespace {

constexpr std::uint64_t ms_ns = 1'000'000;

TEST(Pacer, AFrameIsDueOnceTheWallClockReachesItsEmulatedTime) {
  web::Pacer p;
  p.start(1000.0);
  EXPECT_TRUE(p.due(0, 1000.0));
  EXPECT_FALSE(p.due(20 * ms_ns, 1019.0));
  EXPECT_TRUE(p.due(20 * ms_ns, 1020.0));
  EXPECT_TRUE(p.due(20 * ms_ns, 1100.0));  // late, but within the limit: no new clock
  EXPECT_FALSE(p.due(200 * ms_ns, 1100.0));
}

TEST(Pacer, TheShowsNextProgramGoesOnFromTheTimeItsPcHasReached) {
  web::Pacer p;
  p.start(5000.0, 15000 * ms_ns);  // the PC is 15 s in when the program starts
  EXPECT_TRUE(p.due(15000 * ms_ns, 5000.0));
  EXPECT_FALSE(p.due(15020 * ms_ns, 5019.0));
  EXPECT_TRUE(p.due(15020 * ms_ns, 5020.0));
}

TEST(Pacer, APauseMovesEveryDeadlineOn) {
  web::Pacer p;
  p.start(0.0);
  p.hold(500.0);
  EXPECT_FALSE(p.due(100 * ms_ns, 599.0));
  EXPECT_TRUE(p.due(100 * ms_ns, 600.0));
}

TEST(Pacer, FarBehindItStartsTheClockAfreshRatherThanRushing) {
  web::Pacer p;
  p.start(0.0);
  // A hidden tab: the page comes back 10 s later at emulated 1 s.
  EXPECT_TRUE(p.due(1000 * ms_ns, 10000.0));
  // The next refresh (14.27 ms on) waits for its own time again.
  EXPECT_FALSE(p.due(1014 * ms_ns, 10010.0));
  EXPECT_TRUE(p.due(1014 * ms_ns, 10014.0));
  // Just under the limit late keeps the old clock: later frames are due at once too.
  web::Pacer q;
  q.start(0.0);
  const double now = 100.0 + web::Pacer::late_limit_ms - 1.0;
  EXPECT_TRUE(q.due(100 * ms_ns, now));
  EXPECT_TRUE(q.due(300 * ms_ns, now));
  EXPECT_FALSE(q.due(400 * ms_ns, now));
}

TEST(Show, NextAndPreviousKeepTheKindOfPlayAndWrapRound) {
  struct Case {
    web::Selection from;
    int step;
    web::Selection to;
  };
  const Case cases[] = {
      {{true, 0}, 1, {true, 1}},   {{true, 7}, 1, {true, 0}},    {{true, 0}, -1, {true, 7}},
      {{false, 3}, 1, {false, 4}}, {{false, 3}, -1, {false, 2}}, {{false, 0}, -1, {false, 7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(web::step(c.from, c.step, 8), c.to) << c.from.show << " " << c.from.program;
  }
}

TEST(Show, TheShowPlaysOnToTheEndAndAProgramAlone) {
  const web::Range show = web::programs_of({true, 2}, 8);
  EXPECT_EQ(show.first, 2u);
  EXPECT_EQ(show.last, 8u);
  const web::Range one = web::programs_of({false, 7}, 8);
  EXPECT_EQ(one.first, 7u);
  EXPECT_EQ(one.last, 8u);
  const web::Range none = web::programs_of({false, 8}, 8);
  EXPECT_EQ(none.first, none.last);
}

TEST(Rgba, EachPixelBecomesRedGreenBlueAndOpaqueAlphaInThatOrder) {
  const std::vector<std::uint32_t> rgb = {0x00112233u, 0x00FF0000u, 0x000000FFu, 0xAB000000u};
  std::vector<std::uint8_t> rgba(3, 0x55);  // a smaller buffer left from before
  web::to_rgba(rgb, rgba);
  const std::vector<std::uint8_t> want = {0x11, 0x22, 0x33, 0xFF, 0xFF, 0x00, 0x00, 0xFF,
                                          0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF};
  EXPECT_EQ(rgba, want);
}

}  // namespace
