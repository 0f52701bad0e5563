/*
 * Drives a show from start-up through its frames to program exit, calling virtual hooks for
 * whatever depends on the solids or the renderer. The frame counter steers fade and zoom, and two
 * page offsets are exchanged after each draw. start_up must come before the first run_frame, since
 * it sets the camera, palette and models the frames read.
 */
#include "programs/dotshow/dot_show.hpp"

#include <utility>

#include "display/vga_display.hpp"

namespace programs::dotshow {

using namespace display;

void clear_page(Pc& pc, std::uint16_t page) {
  pc.enter("clear_page");
  set_plane_mask(pc, 0x0F);
  pc.fill16(page, 0, page_clear_words);
}

void turn_forwards(std::int16_t& angle) {
  angle = static_cast<std::int16_t>(angle + angle_step);
  // An equality test is enough because the angle starts at 0 and moves in threes: 357 + 3 is
  // exactly 360.
  if (angle == 360) angle = 0;
}

void turn_backwards(std::int16_t& angle) {
  angle = static_cast<std::int16_t>(angle - angle_step);
  if (angle == -angle_step) angle = 360 - angle_step;
}

void DotShow::run() {
  start_up();
  for (int frame = 1; frame <= frame_count; ++frame) run_frame();
  exit_program(pc_);
}

void DotShow::start_up() {
  set_unchained_mode(pc_);
  compute_grid_steps();
  build_target_palette();
  camera_distance_ = far_camera_distance;
  focal_numerator_ = far_focal_numerator;
  fade_frame(pc_, work_palette_, FadeRule::toward_target_up, &target_palette_,
             first_faded_component);
  build_second_model();
}

void DotShow::run_frame() {
  prepare_objects();
  draw();
  frame_counter_ = static_cast<std::uint16_t>(frame_counter_ + 1);
  advance_schedule();
  // draw() has just put draw_page_ on screen, so the next frame must draw into the other page.
  std::swap(draw_page_, show_page_);
  advance_angles();
}

void DotShow::advance_schedule() {
  const std::uint16_t n = frame_counter_;
  if (n <= last_fade_in_frame) {
    fade_frame(pc_, work_palette_, FadeRule::toward_target_up, &target_palette_,
               first_faded_component);
  }
  if (n >= first_fade_out_frame) {
    fade_frame(pc_, work_palette_, FadeRule::toward_black, nullptr, first_faded_component);
  }
  // 25 steps of 4 bring the distance from -220 to -120 while the numerator climbs from 9216 to
  // 34816.
  if (n <= last_zoom_in_frame && camera_distance_ != near_camera_distance) {
    camera_distance_ = static_cast<std::int16_t>(camera_distance_ + camera_step);
    focal_numerator_ = static_cast<std::uint16_t>(focal_numerator_ + focal_step);
  }
  if (n >= first_fade_out_frame && camera_distance_ != far_camera_distance) {
    camera_distance_ = static_cast<std::int16_t>(camera_distance_ - camera_step);
    focal_numerator_ = static_cast<std::uint16_t>(focal_numerator_ - focal_step);
  }
}

}  // namespace programs::dotshow
