#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace session {

// The picture drawn on the CPU, the window's when only a software rasteriser
// would otherwise draw it and the page's on a 2D canvas: the 320 x 200 frame blown up by whole
// factors (so every pixel keeps its size) and then scaled smoothly to the picture's rectangle, as
// the accelerated path does with its two textures, but worked out in one pass over the rectangle.
// Pixels are 32 bits of four 8-bit channels in whatever order the colours use.
class SharpScaler {
 public:
  // A picture of width x height window pixels, from the frame blown up kx x ky.
  void set_layout(int width, int height, int kx, int ky);

  // Draws the frame's palette indices, coloured by `colours`, into the
  // picture's rectangle at `out` (its first pixel), `pitch` bytes per row.
  void draw(const std::uint8_t* pixels, const std::array<std::uint32_t, 256>& colours,
            std::uint8_t* out, int pitch);

  int width() const { return width_; }
  int height() const { return height_; }

  // Where an output column or row samples the frame: two neighbours and the
  // second's weight out of 256 (0 where the sample lies inside one pixel).
  struct Tap {
    std::uint16_t first;
    std::uint16_t second;
    std::uint16_t weight;
  };
  // The taps of `outputs` samples across `source` pixels blown up by `factor`.
  static std::vector<Tap> taps(int outputs, int source, int factor);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
  std::vector<std::uint32_t> wide_;  // each frame row scaled across to width_
  std::size_t repeat_ = 0;           // width_ / 320 where that is whole, else 0
};

// Two 32-bit pixels mixed channel by channel: `weight` (0..256) of b.
constexpr std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  const std::uint32_t keep = 256 - weight;
  const std::uint32_t even =
      (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
  const std::uint32_t odd =
      (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight) & 0xFF00FF00u;
  return even | odd;
}

}  // namespace session
