// Colours as the hosts draw them from the DAC.
#include "session/colour.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(SessionColour, SixBitLevelsSpanTheEightBitRangeRounded) {
  // The expected values are six * 255 / 63 to the nearest integer: 31 gives 125.48 and becomes
  // 125, 32 gives 129.52 and becomes 130.
  const std::pair<std::uint8_t, std::uint8_t> levels[] = {{0, 0},    {1, 4},    {31, 125},
                                                          {32, 130}, {62, 251}, {63, 255}};
  for (const auto& [six, eight] : levels) EXPECT_EQ(platform::dac_to_8bit(six), eight) << int{six};
  std::array<std::uint8_t, 768> dac{};
  // Each entry takes three components, so entry 5 starts at index 15.
  dac[3 * 5] = 63;
  dac[3 * 5 + 1] = 32;
  dac[3 * 5 + 2] = 1;
  EXPECT_EQ(platform::dac_rgb(dac, 5), 0xFF8204u);
  EXPECT_EQ(session::argb_palette(dac)[5], 0xFFFF8204u);
  // An entry left at zero is black but still opaque.
  EXPECT_EQ(session::argb_palette(dac)[6], 0xFF000000u);
}

TEST(SessionColour, EachPixelBecomesRedGreenBlueAndOpaqueAlphaInThatOrder) {
  // The top byte AB of the last pixel must not reach the output, whose alpha is FF regardless.
  const std::vector<std::uint32_t> rgb = {0x00112233u, 0x00FF0000u, 0x000000FFu, 0xAB000000u};
  // Four pixels need 16 bytes, so the call has to grow this buffer and overwrite its 0x55 filler.
  std::vector<std::uint8_t> rgba(3, 0x55);  // a smaller buffer left from before
  session::to_rgba(rgb, rgba);
  const std::vector<std::uint8_t> want = {0x11, 0x22, 0x33, 0xFF, 0xFF, 0x00, 0x00, 0xFF,
                                          0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF};
  EXPECT_EQ(rgba, want);
}

}  // namespace
