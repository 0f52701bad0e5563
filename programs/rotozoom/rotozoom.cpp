#include "programs/rotozoom/rotozoom.hpp"

#include <cstddef>
#include <memory>

#include "assets/rotozoom.hpp"

namespace programs::rotozoom {

using namespace display;

namespace {

constexpr std::uint16_t row_bytes = 320;
constexpr std::uint16_t block_row_bytes = 2 * row_bytes;  // a block is two pixel rows high
constexpr std::uint16_t block_width = 4;

}  // namespace

Rotozoom::Rotozoom(platform::Pc& pc, const ChunkyPicture& source_picture,
                   const Palette& target_palette)
    : pc_(pc), source_picture_(source_picture), target_palette_(target_palette) {}

void Rotozoom::run() {
  set_chunky_mode(pc_);
  field_.compute_steps();
  field_.build_camera_track();
  track_position_ = 0;
  fade_in_step();
  frame_counter_ = 0;

  for (std::uint16_t frame = 0; frame < frames; ++frame) {
    const CameraTrackEntry entry = field_.camera_track()[track_position_];
    field_.compute_sample_points(entry, quad_angle_);
    render_blocks();
    ++frame_counter_;
    apply_fade_schedule();
    ++track_position_;
    if (track_position_ == camera_track_length) track_position_ = 0;
    advance_quad_angle();
  }
  exit_program(pc_);
}

void Rotozoom::render_blocks() {
  pc_.enter("render_blocks");
  const SamplePoints& samples = field_.sample_points();
  for (std::uint16_t r = 0; r < block_rows; ++r) {
    for (std::uint16_t c = 0; c < block_columns; ++c) {
      const ScreenPoint at = samples[std::size_t{block_columns} * r + c];
      // The sequence keeps every sample inside the picture: x 67..253, y 4..196.
      const auto source = static_cast<std::uint16_t>(at.x + row_bytes * at.y);
      const std::uint8_t colour = source_picture_[source];
      // The colour in both bytes: one 16-bit store fills two pixels.
      const auto pair = static_cast<std::uint16_t>(colour << 8 | colour);
      const auto top = static_cast<std::uint16_t>(block_row_bytes * r + block_width * c);
      // Two 16-bit stores on this row, then two on the row below.
      pc_.fill16_block(top, row_bytes, 2, 2, pair);
    }
  }
}

void Rotozoom::apply_fade_schedule() {
  if (frame_counter_ <= last_fade_in_count) {
    fade_in_step();
  } else if (frame_counter_ >= first_fade_out_count) {
    fade_out_step();
  }
}

void Rotozoom::advance_quad_angle() {
  quad_angle_ = static_cast<std::uint16_t>(quad_angle_ + quad_angle_step);
  if (quad_angle_ == full_turn) quad_angle_ = 0;
}

// Both steps cover all 768 components, colour 0 included, and upload the
// whole palette after one retrace wait.
void Rotozoom::fade_in_step() {
  fade_frame(pc_, work_palette_, FadeRule::toward_target_up, &target_palette_, 0);
}

void Rotozoom::fade_out_step() {
  fade_frame(pc_, work_palette_, FadeRule::toward_black, nullptr, 0);
}

void run(platform::Pc& pc) {
  const auto program = std::make_unique<Rotozoom>(pc, assets::rotozoom::source_picture,
                                                  assets::rotozoom::target_palette);
  program->run();
}

}  // namespace programs::rotozoom
