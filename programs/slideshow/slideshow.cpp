#include "programs/slideshow/slideshow.hpp"

#include "assets/slideshow.hpp"

namespace programs::slideshow {

using namespace display;

Slideshow::Slideshow(platform::Pc& pc)
    : pc_(pc),
      picture_1_(assets::slideshow::picture_1),
      picture_2_(assets::slideshow::picture_2),
      picture_3_(assets::slideshow::picture_3) {
  palettes_.picture_palette_1 = assets::slideshow::picture_palette_1;
  palettes_.picture_palette_2 = assets::slideshow::picture_palette_2;
  palettes_.picture_palette_3 = assets::slideshow::picture_palette_3;
}

void Slideshow::clear_video_memory() {
  pc_.enter("clear_video_memory");
  // The plane mask is 0Fh here, so each store clears four pixels in every plane.
  pc_.fill16(0, 0, 32000);
}

void Slideshow::run() {
  auto& p = palettes_;
  // Picture 1: a pause on black, the picture appears, holds, fades to white.
  set_unchained_mode(pc_);
  set_row_pitch(pc_, row_pitch_value);
  upload_palette(pc_, p.work_palette_1);
  run_fade(pc_, p.work_palette_1, FadeRule::toward_target_up, &p.picture_palette_1);
  copy_picture_to_planes(pc_, picture_1_);
  run_fade(pc_, p.work_palette_1, FadeRule::toward_target_up, &p.picture_palette_1);
  run_fade(pc_, p.work_palette_1, FadeRule::toward_white, nullptr);

  // Picture 2: in from white at the first pan position, the pan, out to white.
  clear_video_memory();
  copy_picture_to_planes(pc_, picture_2_);
  p.work_palette_2.fill(63);
  set_display_start(pc_, first_pan_start);
  run_fade(pc_, p.work_palette_2, FadeRule::toward_target_down, &p.picture_palette_2);
  for (int j = 0; j < pan_steps; ++j) {
    wait_retrace_delay(pc_);
    set_display_start(pc_, static_cast<std::uint16_t>(first_pan_start - 2 * j));
  }
  run_fade(pc_, p.work_palette_2, FadeRule::toward_white, nullptr);

  // Picture 3: in from white, hold, out to black.
  clear_video_memory();
  set_display_start(pc_, 0);
  copy_picture_to_planes(pc_, picture_3_);
  p.work_palette_3.fill(63);
  run_fade(pc_, p.work_palette_3, FadeRule::toward_target_down, &p.picture_palette_3);
  for (int i = 0; i < hold_frames; ++i) wait_retrace_start(pc_);
  run_fade(pc_, p.work_palette_3, FadeRule::toward_black, nullptr);
  exit_program(pc_);
}

void run(platform::Pc& pc) {
  Slideshow(pc).run();
}

}  // namespace programs::slideshow
