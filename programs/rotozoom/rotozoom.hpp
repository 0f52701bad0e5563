#pragma once

#include <cstdint>

#include "display/palette.hpp"
#include "display/vga_display.hpp"
#include "platform/pc.hpp"
#include "programs/rotozoom/sampling_field.hpp"

namespace programs::rotozoom {

using display::ChunkyPicture;
using display::Palette;

inline constexpr std::uint16_t frames = 255;
// The fade-in runs after every frame while frame_counter <= 63, the fade-out
// once frame_counter >= 192; in between the frames run without a wait.
inline constexpr std::uint16_t last_fade_in_count = 63;
inline constexpr std::uint16_t first_fade_out_count = 192;
inline constexpr std::uint16_t quad_angle_step = 3;
inline constexpr std::uint16_t full_turn = 360;

// A picture seen through a flat rectangle that turns about the viewing axis
// while the camera moves to and fro, drawn as 80 x 100 blocks of 4 x 2 pixels
// straight into the visible screen, with a fade in and a fade out.
class Rotozoom {
 public:
  Rotozoom(platform::Pc& pc, const ChunkyPicture& source_picture, const Palette& target_palette);
  [[noreturn]] void run();

  // Each block of 4 x 2 pixels gets the colour of the picture at its sample point.
  void render_blocks();
  // At most one fade step, chosen by frame_counter.
  void apply_fade_schedule();
  void advance_quad_angle();

  SamplingField& sampling_field() { return field_; }
  const Palette& work_palette() const { return work_palette_; }
  std::uint16_t quad_angle() const { return quad_angle_; }

 private:
  void fade_in_step();
  void fade_out_step();

  platform::Pc& pc_;
  const ChunkyPicture& source_picture_;
  const Palette& target_palette_;
  Palette work_palette_{};
  std::uint16_t frame_counter_ = 0;
  std::uint16_t track_position_ = 0;
  std::uint16_t quad_angle_ = 0;
  SamplingField field_;
};

// The program's entry.
void run(platform::Pc& pc);

}  // namespace programs::rotozoom
