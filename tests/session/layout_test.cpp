// Where pictures go on a host's drawable area: the frame's 4:3 picture, the
// inspector's view and the window grown for it.
#include "session/layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>

namespace session {
void PrintTo(const ViewRect& r, std::ostream* os) {
  *os << r.width << " x " << r.height << " at " << r.x << ", " << r.y;
}
void PrintTo(const WindowSize& s, std::ostream* os) {
  *os << s.width << " x " << s.height;
}
}  // namespace session

namespace {

using session::fit_centred;
using session::grown_window_size;
using session::part_of_view;
using session::ViewRect;
using session::WindowSize;

TEST(SessionLayout, PrescaleIsTheSmallestCoveringTheDestination) {
  for (int w = 200; w <= 4000; w += 37) {
    for (int h = 150; h <= 3000; h += 41) {
      const session::Layout l = session::layout_for(w, h);
      ASSERT_LE(l.x + l.width, w);
      ASSERT_LE(l.y + l.height, h);
      ASSERT_TRUE(l.width == w || l.height == h) << w << "x" << h;  // as large as fits
      ASSERT_LE(std::abs(l.width * 3 - l.height * 4), 4) << w << "x" << h;
      ASSERT_GE(320 * l.kx, l.width);
      ASSERT_LT(320 * (l.kx - 1), l.width);
      ASSERT_GE(200 * l.ky, l.height);
      ASSERT_LT(200 * (l.ky - 1), l.height);
    }
  }
}

TEST(SessionLayout, ScaleShrinksToTheDesktop) {
  EXPECT_EQ(session::fitting_scale(5, 1920, 1080), 4);  // 1600 x 1200 is too tall
  EXPECT_EQ(session::fitting_scale(5, 1920, 1200), 5);
  EXPECT_EQ(session::fitting_scale(3, 1920, 1080), 3);
  EXPECT_EQ(session::fitting_scale(16, 1280, 1024), 4);
  EXPECT_EQ(session::fitting_scale(2, 300, 200), 1);  // never below one
}

TEST(SessionLayout, EachWayOfScaling) {
  using session::Fit;
  struct Case {
    int w, h;
    Fit fit;
    session::Layout want;
  };
  const Case cases[] = {
      // integer: the largest whole multiple of 320 x 240, black around it.
      {1920, 1080, Fit::whole, {320, 60, 1280, 960, 4, 5}},
      {1000, 700, Fit::whole, {180, 110, 640, 480, 2, 3}},
      {960, 720, Fit::whole, {0, 0, 960, 720, 3, 4}},
      {3840, 2160, Fit::whole, {480, 0, 2880, 2160, 9, 11}},
      // Smaller than one whole multiple: the 4:3 area as sharp has it.
      {300, 200, Fit::whole, session::layout_for(300, 200)},
      // fill: the 4:3 area.
      {1920, 1080, Fit::fill, {240, 0, 1440, 1080, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(session::layout_for(c.w, c.h, c.fit), c.want);
  }
}

TEST(SessionLayout, FourThreePictureCentredWithIntegerPrescale) {
  struct Case {
    int w, h;
    session::Layout want;
  };
  const Case cases[] = {
      {960, 720, {0, 0, 960, 720, 3, 4}},        // the default window: 3 x 4 up, then down to 720
      {320, 240, {0, 0, 320, 240, 1, 2}},        // --scale 1
      {1920, 1080, {240, 0, 1440, 1080, 5, 6}},  // wide: bars left and right
      {1000, 2000, {0, 625, 1000, 750, 4, 4}},   // tall: bars above and below
      {640, 400, {53, 0, 533, 400, 2, 2}},
      {1280, 960, {0, 0, 1280, 960, 4, 5}},
      {1, 1, {0, 0, 1, 1, 1, 1}},
      {0, 500, {0, 0, 0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const session::Layout l = session::layout_for(c.w, c.h);
    EXPECT_EQ(l, c.want) << l.x << " " << l.y << " " << l.width << " " << l.height << " " << l.kx
                         << " " << l.ky;
  }
}

TEST(SessionViewLayout, FitsCentredKeepingTheAspect) {
  struct Case {
    int w, h;
    ViewRect want;
  };
  const Case cases[] = {
      {1600, 960, {0, 0, 1600, 960}},      // native: all of it
      {1920, 1080, {60, 0, 1800, 1080}},   // wider: bars left and right
      {960, 720, {0, 72, 960, 576}},       // taller: bars above and below
      {3840, 2160, {120, 0, 3600, 2160}},  // grows past native to fill a large screen
      {801, 1000, {0, 259, 801, 481}},     // 480.6 rounds to 481
      {1601, 960, {0, 0, 1600, 960}},      // one column over: a bar of one
      {0, 720, {0, 0, 0, 0}},
      {960, -1, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_centred(c.w, c.h, 1600, 960), c.want) << c.w << " x " << c.h;
    const ViewRect r = fit_centred(c.w, c.h, 1600, 960);
    EXPECT_LE(r.x + r.width, std::max(c.w, 0));
    EXPECT_LE(r.y + r.height, std::max(c.h, 0));
  }
}

TEST(SessionViewLayout, PlacesAPartOfTheViewWhereTheScaledViewPutsIt) {
  const ViewRect display{16, 64, 640, 480};
  struct Case {
    ViewRect view;
    ViewRect want;
  };
  const Case cases[] = {
      {{0, 0, 1600, 960}, {16, 64, 640, 480}},       // native: where it is
      {{160, 60, 1600, 960}, {176, 124, 640, 480}},  // moved with the view
      {{60, 0, 1800, 1080}, {78, 72, 720, 540}},     // grown by 9/8
      {{0, 72, 960, 576}, {10, 110, 384, 288}},      // shrunk to 3/5: 9.6 rounds up
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(session::part_of_view(c.view, 1600, 960, display), c.want)
        << c.view.width << " x " << c.view.height;
  }
  // Two parts side by side stay side by side, with no gap and no overlap.
  const ViewRect view{3, 5, 1233, 740};
  const ViewRect left = session::part_of_view(view, 1600, 960, {0, 0, 671, 960});
  const ViewRect right = session::part_of_view(view, 1600, 960, {671, 0, 929, 960});
  EXPECT_EQ(left.x + left.width, right.x);
  EXPECT_EQ(right.x + right.width, view.x + view.width);
}

TEST(SessionViewLayout, GrowsTheWindowToNativeOrTheLargestThatFits) {
  struct Case {
    WindowSize now;
    int usable_w, usable_h;
    WindowSize want;
  };
  const Case cases[] = {
      {{960, 720}, 1920, 1050, {1600, 960}},     // room: native
      {{960, 720}, 1366, 740, {1233, 740}},      // too little room: the largest of 5:3
      {{960, 720}, 1280, 700, {1167, 720}},      // never lower than it was
      {{1700, 1000}, 1920, 1050, {1700, 1000}},  // already holds native: as it is
      {{1700, 500}, 1920, 1050, {1700, 960}},    // wide but short: only taller
      {{960, 720}, 0, 0, {1600, 960}},           // usable area unknown
      {{2000, 400}, 1366, 740, {2000, 740}},     // past the desktop already: not shrunk
      {{320, 240}, 800, 600, {800, 480}},        // a small screen
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grown_window_size(c.now, 1600, 960, c.usable_w, c.usable_h), c.want)
        << c.now.width << " x " << c.now.height << " in " << c.usable_w << " x " << c.usable_h;
  }
}

TEST(SessionViewLayout, WholeMultiplesWhereOneFitsElseTheLargestOfItsAspect) {
  struct Case {
    int w, h;
    ViewRect want;
  };
  const Case cases[] = {
      {1600, 960, {0, 0, 1600, 960}},
      {3300, 2000, {50, 40, 3200, 1920}},   // twice, not the 2.06 that would fill
      {3199, 1920, {799, 480, 1600, 960}},  // a pixel short of twice: once
      {1920, 1080, {160, 60, 1600, 960}},
      {960, 720, fit_centred(960, 720, 1600, 960)},  // smaller than native: smooth
      {0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(session::fit_whole(c.w, c.h, 1600, 960), c.want) << c.w;
}

}  // namespace
