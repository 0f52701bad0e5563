// The window's software path: where its taps sample, that its picture is the
// accelerated path's (whole-factor blow-up, then a linear filter), and which
// renderers count as drawing on the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "host/window.hpp"
#include "session/layout.hpp"
#include "session/sharp_scaler.hpp"

namespace {

using session::SharpScaler;

// At a whole factor each output centre lands on a blown-up pixel's centre: (i + 0.5) * 960 / 960 -
// 0.5 = i. So outputs 0, 1 and 2 all read source pixel 0, output 3 reads pixel 1, and no weight
// goes to a neighbour.
TEST(HostSharpScaler, WholeFactorsSampleInsideOnePixel) {
  const auto taps = SharpScaler::taps(960, 320, 3);
  ASSERT_EQ(taps.size(), 960u);
  for (std::size_t i = 0; i < taps.size(); ++i) {
    EXPECT_EQ(taps[i].first, i / 3) << i;
    EXPECT_EQ(taps[i].weight, 0) << i;
  }
}

TEST(HostSharpScaler, ShrinkingTheBlowUpMixesOnlyNeighboursAtTheirBorder) {
  // 200 rows blown up 4 times (800) and filtered down to 720.
  const auto taps = SharpScaler::taps(720, 200, 4);
  ASSERT_EQ(taps.size(), 720u);
  EXPECT_EQ(taps.front().first, 0);
  // Either index of the last tap may be the one that reaches the last row, but neither may pass
  // 199, which would read beyond the source.
  EXPECT_EQ(std::max(taps.back().first, taps.back().second), 199);
  std::size_t mixed = 0;
  for (std::size_t i = 0; i < taps.size(); ++i) {
    const auto& t = taps[i];
    EXPECT_TRUE(t.second == t.first || t.second == t.first + 1) << i;
    // Weights count in 256ths, and 256 itself is allowed: it takes the second pixel whole.
    EXPECT_LE(t.weight, 256) << i;
    if (t.weight != 0) ++mixed;
    if (i > 0) {
      EXPECT_GE(t.first, taps[i - 1].first) << i;
    }
  }
  // Every source row keeps a solid core; a border row is a mix now and then.
  EXPECT_GT(mixed, 100u);
  // There are 199 borders between 200 rows, and an output mixes only where its two blown-up rows
  // straddle one. Stepping 800 / 720 = 1.11 rows at a time skips some borders, which leaves about
  // 160 mixes, well under half of the 720 outputs.
  EXPECT_LT(mixed, 360u);
}

TEST(HostSharpScaler, MixIsPerChannel) {
  EXPECT_EQ(session::mix(0x12345678u, 0x9ABCDEF0u, 0), 0x12345678u);
  EXPECT_EQ(session::mix(0x12345678u, 0x9ABCDEF0u, 256), 0x9ABCDEF0u);
  // Fractions are dropped, not rounded: 255 * 128 / 256 = 127.5 gives 7Fh. In the next case the
  // top byte falls to 255 * 192 / 256 = BFh while the one below rises to 3Fh, with no carry
  // between them.
  EXPECT_EQ(session::mix(0x00000000u, 0xFFFFFFFFu, 128), 0x7F7F7F7Fu);
  EXPECT_EQ(session::mix(0xFF000000u, 0x00FF0000u, 64), 0xBF3F0000u);
}

// The accelerated path's picture worked out plainly: the frame blown up by
// whole factors, then each window pixel a linear filter's sample at its centre.
std::vector<std::uint32_t> reference(const std::vector<std::uint8_t>& pixels,
                                     const std::array<std::uint32_t, 256>& colours,
                                     const session::Layout& l) {
  const int bw = 320 * l.kx;
  const int bh = 200 * l.ky;
  const auto blown = [&](int x, int y, int channel) {
    // The filter asks for x0 + 1 and y0 + 1, which lie one past the end on the last column or row;
    // clamping repeats the edge pixel there.
    x = std::clamp(x, 0, bw - 1);
    y = std::clamp(y, 0, bh - 1);
    // The blow-up is never stored: dividing by the factors leads back to the source pixel.
    const std::uint32_t c = colours[pixels[static_cast<std::size_t>(320 * (y / l.ky) + x / l.kx)]];
    return static_cast<double>((c >> (8 * channel)) & 0xFF);
  };
  std::vector<std::uint32_t> out(static_cast<std::size_t>(l.width * l.height));
  for (int y = 0; y < l.height; ++y) {
    // When the filter enlarges, the first centre falls below zero: 600 rows to 720 give 0.5 * 600
    // / 720 - 0.5 = -0.08. The clamp keeps v at zero or more, so the cast below is a true floor.
    const double v = std::clamp((y + 0.5) * bh / l.height - 0.5, 0.0, bh - 1.0);
    const int y0 = static_cast<int>(v);
    for (int x = 0; x < l.width; ++x) {
      const double u = std::clamp((x + 0.5) * bw / l.width - 0.5, 0.0, bw - 1.0);
      const int x0 = static_cast<int>(u);
      std::uint32_t c = 0;
      for (int channel = 0; channel < 4; ++channel) {
        const double top =
            blown(x0, y0, channel) * (1 - (u - x0)) + blown(x0 + 1, y0, channel) * (u - x0);
        const double bottom =
            blown(x0, y0 + 1, channel) * (1 - (u - x0)) + blown(x0 + 1, y0 + 1, channel) * (u - x0);
        const double value = top * (1 - (v - y0)) + bottom * (v - y0);
        // A weighted mean of bytes stays within 0 to 255, so a rounded channel cannot spill into
        // the next.
        c |= static_cast<std::uint32_t>(std::lround(value)) << (8 * channel);
      }
      out[static_cast<std::size_t>(y * l.width + x)] = c;
    }
  }
  return out;
}

TEST(HostSharpScaler, DrawsWhatTheAcceleratedPathShows) {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> pixels(320 * 200);
  // Blocks of colour with hard edges, as the programs draw.
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Blocks are 3 pixels wide and 2 high. The index grows by 7 per block across and 13 down,
    // modulo 256, so adjoining blocks always differ in index.
    pixels[i] = static_cast<std::uint8_t>((i % 320) / 3 * 7 + (i / 320) / 2 * 13);
  }
  std::array<std::uint32_t, 256> colours{};
  for (auto& c : colours) c = static_cast<std::uint32_t>(rng());
  for (const auto& [w, h] :
       {std::pair{960, 720}, {1000, 700}, {640, 480}, {1920, 1080}, {321, 241}}) {
    const session::Layout l = session::layout_for(w, h);
    SCOPED_TRACE(testing::Message() << w << "x" << h << " picture " << l.width << "x" << l.height);
    SharpScaler scaler;
    scaler.set_layout(l.width, l.height, l.kx, l.ky);
    // The picture inside a larger surface, as in a letterboxed window.
    const int pitch = 4 * (l.width + 3);
    std::vector<std::uint32_t> surface(static_cast<std::size_t>((l.width + 3) * (l.height + 1)),
                                       0xDEADBEEF);
    scaler.draw(pixels.data(), colours, reinterpret_cast<std::uint8_t*>(surface.data()), pitch);
    const auto want = reference(pixels, colours, l);
    int worst = 0;
    for (int y = 0; y < l.height; ++y) {
      for (int x = 0; x < l.width; ++x) {
        // The surface's rows are three pixels longer than the reference's, so the two need
        // different strides; the pitch given to draw() is the same stride in bytes.
        const std::uint32_t got = surface[static_cast<std::size_t>(y * (l.width + 3) + x)];
        const std::uint32_t exp = want[static_cast<std::size_t>(y * l.width + x)];
        for (int channel = 0; channel < 4; ++channel) {
          worst = std::max(worst, std::abs(static_cast<int>((got >> (8 * channel)) & 0xFF) -
                                           static_cast<int>((exp >> (8 * channel)) & 0xFF)));
        }
      }
      // Nothing outside the picture's rectangle is touched.
      for (int x = l.width; x < l.width + 3; ++x) {
        ASSERT_EQ(surface[static_cast<std::size_t>(y * (l.width + 3) + x)], 0xDEADBEEF);
      }
    }
    // Exact equality is too strict: reference() rounds doubles, while mix() drops fractions and
    // weights come in 256ths.
    EXPECT_LE(worst, 2);
    for (int x = 0; x < l.width + 3; ++x) {
      ASSERT_EQ(surface[static_cast<std::size_t>(l.height * (l.width + 3) + x)], 0xDEADBEEF);
    }
  }
}

TEST(HostWindow, SoftwareRasterisersAreKnownByTheirNames) {
  struct Case {
    const char* renderer;
    bool software;
  };
  // The software names appear inside longer strings and in differing case. "LLVM" alone must not
  // decide, as a hardware driver's name holds it too, and an empty name counts as hardware.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa X11 swrast", true},
      {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
      {"AMD Radeon RX 6800 (navi21, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::is_software_rasteriser(c.renderer), c.software) << c.renderer;
}

}  // namespace
