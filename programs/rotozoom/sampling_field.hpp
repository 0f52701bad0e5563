#pragma once

#include <array>
#include <cstdint>

#include "kernel3d/types.hpp"

// The rotating quad sampling field: once per frame, the picture position that
// each of the 80 x 100 screen blocks shows, found by turning and projecting a
// flat rectangle and interpolating between its projected edges.
namespace programs::rotozoom {

using kernel3d::ScreenPoint;
using kernel3d::Vertex3;

// An 80 x 100 rectangle in the z = 0 plane, centred on the origin; corner 3 is
// -corner 0 and corner 2 is -corner 1, which the reflection relies on.
inline constexpr std::uint16_t quad_corners = 4;
inline constexpr std::array<Vertex3, quad_corners> quad_model{{
    {-40, 50, 0},
    {-40, -50, 0},
    {40, 50, 0},
    {40, -50, 0},
}};

// One frame's view: the camera's z position and the projection's numerator.
struct CameraTrackEntry {
  std::int16_t camera_distance;   // negative: in front of the quad
  std::uint16_t focal_numerator;  // camera_distance * 256, low 16 bits
  friend bool operator==(const CameraTrackEntry&, const CameraTrackEntry&) = default;
};
static_assert(sizeof(CameraTrackEntry) == 4);

inline constexpr std::uint16_t camera_track_length = 192;
using CameraTrack = std::array<CameraTrackEntry, camera_track_length>;
static_assert(sizeof(CameraTrack) == 768);

// The screen in blocks of 4 x 2 pixels; the field holds one point per block,
// row after row.
inline constexpr std::uint16_t block_columns = 80;
inline constexpr std::uint16_t block_rows = 100;
inline constexpr std::uint16_t sample_count = block_columns * block_rows;
// Only the upper half of the field is interpolated; the reflection makes the rest.
inline constexpr std::uint16_t interpolated_rows = block_rows / 2;
inline constexpr std::uint16_t interpolated_points = interpolated_rows * block_columns;
using SamplePoints = std::array<ScreenPoint, sample_count>;
static_assert(sizeof(SamplePoints) == 32000);

// The picture point that the view centre shows.
inline constexpr ScreenPoint picture_centre{160, 100};

class SamplingField {
 public:
  // Start-up: the weight-index steps of interpolate_row for the edges (100
  // points) and for the rows (80 points).
  void compute_steps();
  // Start-up: four identical blocks of 48 entries, out from -100 to -215 and
  // back in from -220 to -105, 5 units a frame.
  void build_camera_track();
  // Per frame: fills sample_points for the given view and angle (0..359).
  void compute_sample_points(CameraTrackEntry entry, std::uint16_t quad_angle);

  const CameraTrack& camera_track() const { return camera_track_; }
  std::uint16_t edge_step() const { return edge_step_; }
  std::uint16_t row_step() const { return row_step_; }
  const std::array<Vertex3, quad_corners>& quad_rotated() const { return quad_rotated_; }
  const std::array<ScreenPoint, quad_corners>& quad_screen() const { return quad_screen_; }
  const std::array<ScreenPoint, interpolated_rows>& first_edge() const { return first_edge_; }
  const std::array<ScreenPoint, interpolated_rows>& second_edge() const { return second_edge_; }
  const SamplePoints& sample_points() const { return sample_points_; }

 private:
  void reflect_sample_points();

  CameraTrack camera_track_{};
  std::uint16_t edge_step_ = 0;
  std::uint16_t row_step_ = 0;
  std::array<Vertex3, quad_corners> quad_rotated_{};
  std::array<ScreenPoint, quad_corners> quad_screen_{};
  std::array<ScreenPoint, interpolated_rows> first_edge_{};
  std::array<ScreenPoint, interpolated_rows> second_edge_{};
  SamplePoints sample_points_{};
};

}  // namespace programs::rotozoom
