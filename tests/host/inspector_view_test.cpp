// The window's inspector view: where it goes in a drawable area, how far the
// window grows for it, and its scaling onto the software path's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "host/inspector_view.hpp"

namespace host {
void PrintTo(const ViewRect& r, std::ostream* os) {
  *os << r.width << " x " << r.height << " at " << r.x << ", " << r.y;
}
void PrintTo(const WindowSize& s, std::ostream* os) {
  *os << s.width << " x " << s.height;
}
}  // namespace host

namespace {

using host::fit_centred;
using host::fit_whole_multiple;
using host::grown_window_size;
using host::PictureScaler;
using host::ViewRect;
using host::WindowSize;

TEST(HostInspectorView, FitsCentredKeepingTheAspect) {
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

TEST(HostInspectorView, ShowsTheViewAtWholeMultiplesWhereItFits) {
  struct Case {
    int w, h;
    ViewRect want;
  };
  const Case cases[] = {
      {1600, 960, {0, 0, 1600, 960}},      // native
      {1920, 1080, {160, 60, 1600, 960}},  // 1x, never 1.125
      {3200, 1920, {0, 0, 3200, 1920}},    // 2x exactly
      {3840, 2160, {320, 120, 3200, 1920}},
      {1366, 768, {43, 0, 1280, 768}},  // too small for 1x: shrunk to fit, as before
      {1599, 2000, fit_centred(1599, 2000, 1600, 960)},
      {0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_whole_multiple(c.w, c.h, 1600, 960), c.want) << c.w << " x " << c.h;
  }
}

TEST(HostInspectorView, PlacesAPartOfTheViewWhereTheScaledViewPutsIt) {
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
    EXPECT_EQ(host::part_of_view(c.view, 1600, 960, display), c.want)
        << c.view.width << " x " << c.view.height;
  }
  // Two parts side by side stay side by side, with no gap and no overlap.
  const ViewRect view{3, 5, 1233, 740};
  const ViewRect left = host::part_of_view(view, 1600, 960, {0, 0, 671, 960});
  const ViewRect right = host::part_of_view(view, 1600, 960, {671, 0, 929, 960});
  EXPECT_EQ(left.x + left.width, right.x);
  EXPECT_EQ(right.x + right.width, view.x + view.width);
}

TEST(HostInspectorView, GrowsTheWindowToNativeOrTheLargestThatFits) {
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

std::vector<std::uint32_t> scaled(const std::vector<std::uint32_t>& from, int fw, int fh, int tw,
                                  int th, int pad = 0) {
  PictureScaler scaler;
  const std::uint32_t sentinel = 0xDEADBEEF;
  std::vector<std::uint32_t> to(static_cast<std::size_t>((tw + pad) * th), sentinel);
  scaler.draw(from.data(), fw, fh, reinterpret_cast<std::uint8_t*>(to.data()), (tw + pad) * 4, tw,
              th);
  for (int y = 0; y < th; ++y) {
    for (int x = tw; x < tw + pad; ++x) {
      EXPECT_EQ(to[static_cast<std::size_t>(y * (tw + pad) + x)], sentinel) << "past the row";
    }
  }
  return to;
}

TEST(HostInspectorView, ScalingAveragesTheAreaEachPixelCovers) {
  // Three columns to two: each target pixel covers one and a half.
  const std::vector<std::uint32_t> ramp{0x000000, 0x5A5A5A, 0xB4B4B4};  // 0, 90, 180
  const auto two = scaled(ramp, 3, 1, 2, 1);
  EXPECT_EQ(two[0], 0x1E1E1Eu);  // (0 + 90 / 2) / 1.5 = 30
  EXPECT_EQ(two[1], 0x969696u);  // (90 / 2 + 180) / 1.5 = 150

  // A one-pixel checker halved is an even grey; the channels stay apart.
  std::vector<std::uint32_t> checker(16 * 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      checker[static_cast<std::size_t>(y * 16 + x)] = (x + y) % 2 == 0 ? 0xFF0000u : 0x0000FEu;
    }
  }
  for (std::uint32_t p : scaled(checker, 16, 8, 8, 4, 3)) {
    if (p != 0xDEADBEEF) {
      EXPECT_EQ(p, 0x80007Fu);
    }
  }
}

TEST(HostInspectorView, ScalingKeepsFlatAreasExactAndTheSameSizeIsACopy) {
  const int fw = 1600;
  const int fh = 960;
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(fw * fh), 0x3C7AE1u);
  for (const WindowSize to :
       {WindowSize{960, 576}, WindowSize{1233, 740}, WindowSize{1800, 1080}}) {
    for (std::uint32_t p : scaled(picture, fw, fh, to.width, to.height)) {
      ASSERT_EQ(p, 0x3C7AE1u) << to.width << " x " << to.height;
    }
  }
  for (std::size_t i = 0; i < picture.size(); ++i)
    picture[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFFu;
  EXPECT_EQ(scaled(picture, fw, fh, fw, fh, 0), picture);
}

}  // namespace
