// The session's pacing: emulated time against the host's wall clock, and the
// display's blanks as seen from the presents.
#include "session/pacing.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr std::int64_t ms = 1'000'000;
constexpr std::uint64_t ems = 1'000'000;  // emulated

TEST(SessionPacer, AFrameIsDueOnceTheWallClockReachesItsEmulatedTime) {
  session::Pacer p;
  p.start(1000 * ms);
  EXPECT_TRUE(p.due(0, 1000 * ms));
  EXPECT_FALSE(p.due(20 * ems, 1019 * ms));
  EXPECT_EQ(p.due_at(20 * ems, 1019 * ms), 1020 * ms);
  EXPECT_TRUE(p.due(20 * ems, 1020 * ms));
  EXPECT_TRUE(p.due(20 * ems, 1100 * ms));  // late, but within the limit: no new clock
  EXPECT_FALSE(p.due(200 * ems, 1100 * ms));
  EXPECT_EQ(p.emulated_at(1100 * ms), 100 * ms);
}

TEST(SessionPacer, TheShowsNextProgramGoesOnFromTheTimeItsPcHasReached) {
  session::Pacer p;
  p.start(5000 * ms, 15000 * ems);  // the PC is 15 s in when the program starts
  EXPECT_TRUE(p.due(15000 * ems, 5000 * ms));
  EXPECT_FALSE(p.due(15020 * ems, 5019 * ms));
  EXPECT_TRUE(p.due(15020 * ems, 5020 * ms));
}

TEST(SessionPacer, APauseMovesEveryDeadlineOn) {
  session::Pacer p;
  p.start(0);
  p.hold(500 * ms);
  EXPECT_FALSE(p.due(100 * ems, 599 * ms));
  EXPECT_TRUE(p.due(100 * ems, 600 * ms));
}

TEST(SessionPacer, FarBehindItStartsTheClockAfreshRatherThanRushing) {
  session::Pacer p;
  p.start(0);
  // A hidden tab: the host comes back 10 s later at emulated 1 s.
  EXPECT_TRUE(p.behind(1000 * ems, 10000 * ms));
  EXPECT_EQ(p.due_at(1000 * ems, 10000 * ms), 10000 * ms);
  EXPECT_FALSE(p.behind(1000 * ems, 10000 * ms));
  // The next refresh (14.27 ms on) waits for its own time again.
  EXPECT_FALSE(p.due(1014 * ems, 10010 * ms));
  EXPECT_TRUE(p.due(1014 * ems, 10014 * ms));
  // Exactly the limit late keeps the old clock: later frames are due at once too.
  session::Pacer q;
  q.start(0);
  const std::int64_t now = 100 * ms + session::late_limit_ns;
  EXPECT_FALSE(q.behind(100 * ems, now));
  EXPECT_TRUE(q.behind(100 * ems, now + 1));
  EXPECT_TRUE(q.due(100 * ems, now));
  EXPECT_TRUE(q.due(300 * ems, now));
  EXPECT_FALSE(q.due(400 * ems, now));
}

TEST(SessionPacer, AtAMultipleEmulatedTimeRunsThatMuchFasterFromTheFrameItStartsAt) {
  session::Pacer p;
  p.start(0);
  EXPECT_TRUE(p.due(1000 * ems, 1000 * ms));
  p.set_rate(8, 1000 * ms, 1000 * ems);
  EXPECT_EQ(p.rate(), 8);
  EXPECT_EQ(p.due_at(1800 * ems, 1000 * ms), 1100 * ms);  // 0.8 s of the PC in 0.1 s
  EXPECT_EQ(p.emulated_at(1050 * ms), 1400 * ms);
  // Late is late by the wall clock, whatever the rate.
  EXPECT_FALSE(p.behind(1800 * ems, 1100 * ms + session::late_limit_ns));
  EXPECT_TRUE(p.behind(1800 * ems, 1100 * ms + session::late_limit_ns + 1));
  // Back to 1 from where fast-forward got to.
  p.set_rate(1, 1200 * ms, 2600 * ems);
  EXPECT_EQ(p.due_at(2700 * ems, 1200 * ms), 1300 * ms);
  p.set_rate(0, 0, 0);
  EXPECT_EQ(p.rate(), 1);
  // Slow motion: a quarter of the pace, each emulated second four of the wall's.
  p.set_rate(0.25, 2000 * ms, 3000 * ems);
  EXPECT_EQ(p.due_at(3100 * ems, 2000 * ms), 2400 * ms);
  EXPECT_EQ(p.emulated_at(2400 * ms), 3100 * ms);
}

TEST(SessionBlankCadence, FollowsTheBlanksSeenAndKeepsTheCadenceWhereThereAreNone) {
  const std::int64_t period = 16'666'666;
  struct Case {
    const char* what;
    std::int64_t woke;  // after the blank expected at 1000 ms
    bool sleeps;
    std::int64_t last;  // the blank counted from next
  };
  const std::int64_t expected = 1000 * ms;
  const Case cases[] = {
      {"no vsync: the present came back at once", expected - 10 * ms, true, expected},
      {"a blank seen late", expected + 800'000, false, expected + 100'000},
      {"a blank seen early", expected - 800'000, false, expected - 100'000},
      {"a stall of several blanks", expected + 3 * period, false, expected + 3 * period},
  };
  for (const Case& c : cases) {
    session::BlankCadence b;
    b.set_period(period);
    b.start(expected - period);
    EXPECT_EQ(b.next(), expected) << c.what;
    const auto until = b.settle(b.next(), c.woke);
    EXPECT_EQ(until.has_value(), c.sleeps) << c.what;
    if (until) {
      EXPECT_EQ(*until, expected) << c.what;
    }
    EXPECT_EQ(b.next(), c.last + period) << c.what;
  }
  session::BlankCadence paused;
  paused.set_period(period);
  paused.start(0);
  paused.hold(500 * ms);
  EXPECT_EQ(paused.next(), 500 * ms + period);
}

}  // namespace
