#pragma once

#include "display/palette.hpp"
#include "display/vga_display.hpp"
#include "platform/pc.hpp"

namespace programs::slideshow {

using display::ChunkyPicture;
using display::Palette;

// The six palettes in one area: each work palette directly followed by the
// palette of its picture, its fade target.
struct PaletteArea {
  Palette work_palette_1{};
  Palette picture_palette_1{};
  Palette work_palette_2{};
  Palette picture_palette_2{};
  Palette work_palette_3{};
  Palette picture_palette_3{};
};
static_assert(sizeof(PaletteArea) == 4608);

inline constexpr std::uint8_t row_pitch_value = 80;  // rows 160 bytes apart
inline constexpr std::uint16_t first_pan_start = 63860;
inline constexpr int pan_steps = 80;
inline constexpr int hold_frames = 70;

// Three pictures in turn: the first appears on black and fades to white, the
// second fades in from white and slides across a double-width virtual
// screen, the third fades in from white and out to black.
class Slideshow {
 public:
  explicit Slideshow(platform::Pc& pc);
  [[noreturn]] void run();

 private:
  void clear_video_memory();

  platform::Pc& pc_;
  PaletteArea palettes_;
  const ChunkyPicture& picture_1_;
  const ChunkyPicture& picture_2_;
  const ChunkyPicture& picture_3_;
};

// The program's entry.
void run(platform::Pc& pc);

}  // namespace programs::slideshow
