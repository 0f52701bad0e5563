// The window's inspector view: its scaling onto the software path's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "host/inspector_view.hpp"

namespace {

using host::PictureScaler;

// Scales a picture of fw by fh pixels to tw by th and returns the target buffer. Each target row
// has pad extra pixels after its tw visible ones; they are checked here to be untouched but stay
// in the returned vector, so a caller that passes a pad must skip them.
std::vector<std::uint32_t> scaled(const std::vector<std::uint32_t>& from, int fw, int fh, int tw,
                                  int th, int pad = 0) {
  PictureScaler scaler;
  // The top byte is set here and is zero in the colours the tests expect, so a padding pixel
  // cannot be taken for a scaled one.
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
  // With a pad of 3 a target row is 11 pixels, or 44 bytes, apart, so a draw that ignored the
  // stride would write over the sentinels.
  for (std::uint32_t p : scaled(checker, 16, 8, 8, 4, 3)) {
    if (p != 0xDEADBEEF) {
      // Each target pixel covers a 2 by 2 block with two red and two blue pixels. Red is 2 * 255 /
      // 4 = 127.5, rounded up to 0x80; blue is 2 * 254 / 4 = 127, or 0x7F.
      EXPECT_EQ(p, 0x80007Fu);
    }
  }
}

TEST(HostInspectorView, ScalingKeepsFlatAreasExactAndTheSameSizeIsACopy) {
  const int fw = 1600;
  const int fh = 960;
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(fw * fh), 0x3C7AE1u);
  // Two sizes shrink, by 0.6 and by an uneven ratio near 0.77, and the last enlarges by 1.125. The
  // rounded weights must still add up to one whole, or a flat colour would drift.
  for (const session::WindowSize to :
       {session::WindowSize{960, 576}, session::WindowSize{1233, 740},
        session::WindowSize{1800, 1080}}) {
    for (std::uint32_t p : scaled(picture, fw, fh, to.width, to.height)) {
      ASSERT_EQ(p, 0x3C7AE1u) << to.width << " x " << to.height;
    }
  }
  for (std::size_t i = 0; i < picture.size(); ++i)
    picture[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFFu;
  // The odd multiplier gives each of the 1,536,000 pixels a different 24-bit value, so blending or
  // shifting neighbours would show up here.
  EXPECT_EQ(scaled(picture, fw, fh, fw, fh, 0), picture);
}

// A part of the source changed: drawing again only the part of the target it
// reaches leaves the target exactly as a whole draw of the changed source,
// at the same size, shrunk or grown.
TEST(HostInspectorView, APartDrawnWhereTheSourceChangedIsTheWholeDraw) {
  const int fw = 1600;
  const int fh = 960;
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(fw * fh));
  for (std::size_t i = 0; i < picture.size(); ++i)
    picture[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFFu;
  const host::ViewRect changed{672, 507, 688, 453};  // a panel of the view
  std::vector<std::uint32_t> after = picture;
  for (int y = changed.y; y < changed.y + changed.height; ++y)
    for (int x = changed.x; x < changed.x + changed.width; ++x)
      after[static_cast<std::size_t>(y * fw + x)] ^= 0x5A3C96u;
  for (const session::WindowSize to :
       {session::WindowSize{1600, 960}, session::WindowSize{1233, 740},
        session::WindowSize{960, 576}, session::WindowSize{1800, 1080}}) {
    PictureScaler scaler;
    std::vector<std::uint32_t> target(static_cast<std::size_t>(to.width * to.height));
    auto* bytes = reinterpret_cast<std::uint8_t*>(target.data());
    scaler.draw(picture.data(), fw, fh, bytes, to.width * 4, to.width, to.height);
    const host::ViewRect part = PictureScaler::reach(changed, fw, fh, to.width, to.height);
    scaler.draw(after.data(), fw, fh, bytes, to.width * 4, to.width, to.height, part);
    EXPECT_EQ(target, scaled(after, fw, fh, to.width, to.height)) << to.width << " x " << to.height;
  }
}

}  // namespace
