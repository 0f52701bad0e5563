#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/raster.hpp"
#include "session/frame_choice.hpp"

namespace {

using session::choose_refresh;
using session::frame_choice_slack_ns;
using session::refresh_begun_at;

std::int64_t begins(std::uint32_t r) {
  return static_cast<std::int64_t>(platform::raster::retrace_start_ns(r - 1));
}

// Repeatable noise of up to +-`amplitude` ns on the time of display refresh k.
std::int64_t jitter(std::uint32_t k, std::int64_t amplitude) {
  std::uint32_t x = k * 2654435761u + 12345u;
  x ^= x >> 13;
  x *= 0x5bd1e995u;
  x ^= x >> 15;
  return static_cast<std::int64_t>(x % static_cast<std::uint32_t>(2 * amplitude + 1)) - amplitude;
}

struct Shown {
  std::vector<std::uint32_t> shown;  // per display refresh
  std::vector<std::int64_t> at;
};

// Display refreshes at the times `time_of(k)` for k = 0.. until `seconds`.
template <typename TimeOf>
Shown play(double seconds, TimeOf time_of) {
  Shown run;
  std::uint32_t shown = 0;
  for (std::uint32_t k = 0;; ++k) {
    const std::int64_t t = time_of(k);
    if (t > static_cast<std::int64_t>(seconds * 1e9)) break;
    shown = choose_refresh(shown, t);
    run.shown.push_back(shown);
    run.at.push_back(t);
  }
  return run;
}

// What every display, steady or not, must get: never backwards, never more
// than one emulated refresh from the newest begun, and only within the slack
// away from it.
void expect_sound(const Shown& run) {
  for (std::size_t k = 0; k < run.shown.size(); ++k) {
    const std::uint32_t s = run.shown[k];
    const std::int64_t t = run.at[k];
    if (k > 0) {
      ASSERT_GE(s, run.shown[k - 1]) << "display refresh " << k;
    }
    if (s == 0) {
      ASSERT_LT(t, begins(1)) << "display refresh " << k;
      continue;
    }
    ASSERT_GE(t, begins(s) - frame_choice_slack_ns) << "display refresh " << k << " shows " << s;
    ASSERT_LT(t, begins(s + 1) + frame_choice_slack_ns)
        << "display refresh " << k << " shows " << s;
  }
}

// How many display refreshes each emulated refresh was on screen (0: skipped),
// leaving out the first and last shown, which the run's ends cut.
std::map<std::uint32_t, int> holds(const Shown& run) {
  std::map<std::uint32_t, int> count;
  for (std::uint32_t s : run.shown) {
    if (s != 0) ++count[s];
  }
  std::map<std::uint32_t, int> all;
  const std::uint32_t first = count.begin()->first + 1;
  const std::uint32_t last = count.rbegin()->first - 1;
  for (std::uint32_t r = first; r <= last; ++r) all[r] = count.count(r) ? count[r] : 0;
  return all;
}

TEST(SessionFrameChoice, NewestBegunRefreshFollowsTheRaster) {
  EXPECT_EQ(refresh_begun_at(0), 0u);
  EXPECT_EQ(refresh_begun_at(begins(1) - 1), 0u);
  for (std::uint32_t r : {1u, 2u, 70u, 701u, 100000u}) {
    EXPECT_EQ(refresh_begun_at(begins(r)), r);
    EXPECT_EQ(refresh_begun_at(begins(r + 1) - 1), r);
  }
}

// Each display for a minute. The window feeds the choice its smoothed
// estimate of each blank (a little noise); a raw wake-up time is noisier.
TEST(SessionFrameChoice, DisplaysOfEveryCommonRate) {
  constexpr std::int64_t smoothed = 150'000;
  constexpr std::int64_t raw = 600'000;
  struct Case {
    double hz;
    std::int64_t noise;
    int min_hold, max_hold;  // display refreshes per emulated refresh
    int skips;               // emulated refreshes never shown in the minute
  };
  constexpr double emulated_hz = 1e9 / 14268'180.0;  // 70.086
  const Case cases[] = {
      // Slower than the PC: every display refresh a new one, and the one in
      // seven left out spread evenly, never two in a row.
      {60.0, smoothed, 0, 1, static_cast<int>(std::lround((emulated_hz - 60.0) * 60))},
      // Nearly the PC's rate: one left out about every twelve seconds, and no
      // skip-and-repeat from the jitter while the clocks pass each other.
      {70.0, smoothed, 0, 1, static_cast<int>(std::lround((emulated_hz - 70.0) * 60))},
      {70.0, raw, 0, 1, static_cast<int>(std::lround((emulated_hz - 70.0) * 60))},
      {59.94, raw, 0, 1, static_cast<int>(std::lround((emulated_hz - 59.94) * 60))},
      // Faster: nothing left out, each shown for one or two display refreshes...
      {75.0, smoothed, 1, 2, 0},
      {75.0, raw, 1, 2, 0},
      {120.0, smoothed, 1, 2, 0},
      {144.0, smoothed, 2, 3, 0},
      {240.0, smoothed, 3, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hz) + " Hz, noise " + std::to_string(c.noise) + " ns");
    const double period = 1e9 / c.hz;
    const Shown run = play(60.0, [&](std::uint32_t k) {
      return static_cast<std::int64_t>(5e6 + k * period) + jitter(k, c.noise);
    });
    expect_sound(run);
    int skips = 0;
    const auto held = holds(run);
    for (const auto& [refresh, n] : held) {
      ASSERT_GE(n, c.min_hold) << "refresh " << refresh;
      ASSERT_LE(n, c.max_hold) << "refresh " << refresh;
      if (n == 0) {
        ++skips;
        const auto after = held.find(refresh + 1);
        ASSERT_TRUE(after == held.end() || after->second != 0) << "two left out at " << refresh;
      }
    }
    EXPECT_NEAR(skips, c.skips, 1);
    if (c.hz > emulated_hz) {
      // ...and the repeats spread evenly: a display refresh in so many repeats.
      const double expected_repeats = 60 * (c.hz - emulated_hz);
      const auto repeats = static_cast<double>(run.shown.size()) -
                           static_cast<double>(run.shown.back() - run.shown.front() + 1);
      EXPECT_NEAR(repeats, expected_repeats, 3);
    }
  }
}

TEST(SessionFrameChoice, ADisplayWhoseRateDrifts) {
  // Between 58 and 62 Hz over ten seconds, with jitter: still never a repeat
  // below the PC's rate, never two left out in a row.
  std::int64_t t = 3'000'000;
  std::vector<std::int64_t> times;
  for (std::uint32_t k = 0; k < 36000; ++k) {
    const double hz = 60.0 + 2.0 * std::sin(static_cast<double>(k) / 300.0);
    t += static_cast<std::int64_t>(1e9 / hz);
    times.push_back(t + jitter(k, 600'000));
  }
  const Shown run = play(
      590.0, [&](std::uint32_t k) { return k < times.size() ? times[k] : std::int64_t{1} << 62; });
  expect_sound(run);
  for (const auto& [refresh, n] : holds(run)) {
    ASSERT_LE(n, 1) << "refresh " << refresh << " repeated";
  }
  for (std::size_t k = 1; k < run.shown.size(); ++k) {
    ASSERT_LE(run.shown[k] - run.shown[k - 1], 2u) << "display refresh " << k;
  }
}

TEST(SessionFrameChoice, AfterAStallItCatchesUpAtOnce) {
  std::uint32_t shown = choose_refresh(0, begins(10) + 100);
  EXPECT_EQ(shown, 10u);
  shown = choose_refresh(shown, begins(11) + 100);
  EXPECT_EQ(shown, 11u);
  // Half a second with no blank: the newest, not the one after the last.
  shown = choose_refresh(shown, begins(46) + 100);
  EXPECT_EQ(shown, 46u);
  // A blank seen early (jitter) repeats nothing and goes nowhere back.
  EXPECT_EQ(choose_refresh(shown, begins(46) - 10), 46u);
  EXPECT_EQ(choose_refresh(shown, begins(47) - frame_choice_slack_ns / 2), 47u);
}

}  // namespace
