#include "programs/rotozoom/sampling_field.hpp"

#include <cstddef>

#include "kernel3d/grid.hpp"
#include "kernel3d/projection.hpp"
#include "kernel3d/trig.hpp"

namespace programs::rotozoom {

namespace {

constexpr std::uint16_t edge_points = 100;  // a whole edge; half of it is used
constexpr std::uint16_t track_block_length = 48;
constexpr std::uint16_t track_run_length = 24;
constexpr std::int16_t outward_start = -100;
constexpr std::int16_t inward_start = -220;
constexpr std::int16_t track_speed = 5;

// The camera distance shifted left by 8 bits within 16 bits.
constexpr std::uint16_t focal_numerator_for(std::int16_t camera_distance) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(camera_distance * 256) & 0xFFFFu);
}

}  // namespace

void SamplingField::compute_steps() {
  edge_step_ = kernel3d::weight_step(edge_points);
  row_step_ = kernel3d::weight_step(block_columns);
}

void SamplingField::build_camera_track() {
  for (std::size_t block = 0; block < camera_track_length; block += track_block_length) {
    for (std::size_t k = 0; k < track_run_length; ++k) {
      const auto step = static_cast<std::int16_t>(track_speed * static_cast<std::int16_t>(k));
      const auto outward = static_cast<std::int16_t>(outward_start - step);
      const auto inward = static_cast<std::int16_t>(inward_start + step);
      camera_track_[block + k] = {outward, focal_numerator_for(outward)};
      camera_track_[block + track_run_length + k] = {inward, focal_numerator_for(inward)};
    }
  }
}

void SamplingField::compute_sample_points(CameraTrackEntry entry, std::uint16_t quad_angle) {
  quad_rotated_ = quad_model;
  kernel3d::rotate_about_z(quad_rotated_.data(), quad_corners, quad_angle);
  kernel3d::project_points_uncentred(quad_rotated_.data(), quad_corners, entry.camera_distance,
                                     entry.focal_numerator, quad_screen_.data());
  // The first half of the edges 0 -> 1 and 2 -> 3, walked with the 100-point
  // step: the weights are those of the whole edges.
  kernel3d::interpolate_row(quad_screen_[0], quad_screen_[1], interpolated_rows, edge_step_,
                            first_edge_.data());
  kernel3d::interpolate_row(quad_screen_[2], quad_screen_[3], interpolated_rows, edge_step_,
                            second_edge_.data());
  for (std::size_t k = 0; k < interpolated_rows; ++k) {
    kernel3d::interpolate_row(first_edge_[k], second_edge_[k], block_columns, row_step_,
                              &sample_points_[block_columns * k]);
  }
  reflect_sample_points();
}

void SamplingField::reflect_sample_points() {
  // The quad is symmetric through its centre, so the lower half of the field
  // is the upper half turned about the picture centre.
  for (std::size_t j = 0; j < interpolated_points; ++j) {
    const ScreenPoint offset = sample_points_[j];
    sample_points_[sample_count - 1 - j] = {static_cast<std::int16_t>(picture_centre.x - offset.x),
                                            static_cast<std::int16_t>(picture_centre.y - offset.y)};
    sample_points_[j] = {static_cast<std::int16_t>(picture_centre.x + offset.x),
                         static_cast<std::int16_t>(picture_centre.y + offset.y)};
  }
}

}  // namespace programs::rotozoom
