// The kernel driven the way its callers drive it, frame by frame, against the
// ranges those callers rely on to stay inside the screen and the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "kernel3d/grid.hpp"
#include "kernel3d/projection.hpp"
#include "kernel3d/trig.hpp"
#include "models.hpp"
#include "print.hpp"

namespace {

using kernel3d::DepthPoint;
using kernel3d::ScreenPoint;
using kernel3d::Vertex3;
using kernel3d_test::DotFace;

// The limits start inverted, far beyond the 16-bit coordinates fed in here, so the first point
// added replaces all four. The members are plain ints because the values compared may already have
// a picture centre added.
struct Bounds {
  int min_x = 1 << 20;
  int max_x = -(1 << 20);
  int min_y = 1 << 20;
  int max_y = -(1 << 20);

  void add(int x, int y) {
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
};

// Runs one object through one frame: rotate a copy, rank the faces, project, then spread grids
// over the three faces ranked last and widen bounds with their points. The bounds accumulate
// across calls, so several objects and frames can share one box. The face tables must match the
// model's vertex indices, and face_count must be at least 3.
template <std::size_t vertex_count, std::size_t face_count, std::size_t corners>
void add_object(const std::array<Vertex3, vertex_count>& model,
                const std::array<DotFace, face_count>& faces,
                const std::array<kernel3d::DepthList<corners>, face_count>& depth_lists,
                std::uint16_t angle, std::int16_t camera_distance, std::uint16_t focal_numerator,
                Bounds& bounds) {
  // The rotations and the projection write in place, so each call starts from a fresh copy.
  // Carrying vertices over from frame to frame would add up the truncation of every rotation.
  std::array<Vertex3, vertex_count> work = model;
  const auto count = static_cast<std::uint16_t>(vertex_count);
  kernel3d::rotate_about_y(work.data(), count, angle);
  kernel3d::rotate_about_x(work.data(), count, angle);
  std::array<std::uint8_t, face_count> order{};
  kernel3d::order_faces(work.data(), depth_lists.data(), static_cast<std::uint16_t>(face_count),
                        order.data());
  kernel3d::project_points_in_place(work.data(), count, camera_distance, focal_numerator);
  std::array<DepthPoint, 1024> grid{};
  for (std::size_t s = 0; s < 3; ++s) {
    // order_faces sorts by descending depth key and the camera sits at negative z, so the last
    // entries are the nearest faces. For a cube s picks order[3] to order[5], for the tetrahedron
    // order[1] to order[3].
    const DotFace& f = faces[order[face_count - 3 + s]];
    // By now x and y are screen positions while z is still the rotated depth. The step 825 is
    // weight_step(32), and 32 rows of 32 points fill the 1024 slots exactly.
    kernel3d::build_grid(kernel3d::as_depth_point(work[f.a]), kernel3d::as_depth_point(work[f.b]),
                         kernel3d::as_depth_point(work[f.c]), kernel3d::as_depth_point(work[f.d]),
                         32, 32, 825, 825, grid.data());
    for (const DepthPoint& p : grid) bounds.add(p.x, p.y);
  }
}

// The three depth-shaded dot-surface shows: 193 frames of zoom in, hold and
// zoom out, the first object turning forwards and the second backwards.
// Every grid point must stay within x 95..224 and y 35..164.
TEST(DotSurfaceFrames, GridPointsStayOnThePage) {
  using kernel3d_test::cube_depth_lists;
  using kernel3d_test::cube_faces;
  using kernel3d_test::cube_model;
  using kernel3d_test::tetrahedron_depth_lists;
  using kernel3d_test::tetrahedron_faces;
  using kernel3d_test::tetrahedron_model;

  // The second objects get their start orientation once, before the loop; the angle of each frame
  // is then applied on top of it.
  std::array<Vertex3, 8> second_cube = cube_model;
  kernel3d::rotate_about_x(second_cube.data(), 8, 45);
  kernel3d::rotate_about_z(second_cube.data(), 8, 45);
  std::array<Vertex3, 4> second_tetrahedron = tetrahedron_model;
  kernel3d::rotate_about_y(second_tetrahedron.data(), 4, 45);
  kernel3d::rotate_about_x(second_tetrahedron.data(), 4, 45);

  Bounds dotcube, cubepair, tetrapair;
  std::int16_t camera_distance = -220;
  std::uint16_t focal_numerator = 9216;
  for (int frame = 1; frame <= 193; ++frame) {
    // Three degrees per frame, wrapped to 0..359: frame 2 gives 3 and 357, frame 121 is back at 0.
    // The second modulo turns 360 - 0 into 0 rather than 360.
    const auto forwards = static_cast<std::uint16_t>(3 * (frame - 1) % 360);
    const auto backwards = static_cast<std::uint16_t>((360 - forwards) % 360);
    add_object(cube_model, cube_faces, cube_depth_lists, forwards, camera_distance, focal_numerator,
               dotcube);
    add_object(cube_model, cube_faces, cube_depth_lists, forwards, camera_distance, focal_numerator,
               cubepair);
    add_object(second_cube, cube_faces, cube_depth_lists, backwards, camera_distance,
               focal_numerator, cubepair);
    add_object(tetrahedron_model, tetrahedron_faces, tetrahedron_depth_lists, forwards,
               camera_distance, focal_numerator, tetrapair);
    add_object(second_tetrahedron, tetrahedron_faces, tetrahedron_depth_lists, backwards,
               camera_distance, focal_numerator, tetrapair);

    // The zoom changes after drawing, so frame 1 still uses -220. After 25 steps of 4 the distance
    // is -120 and the numerator 9216 + 25 * 1024 = 34816, first seen in frame 26.
    if (frame <= 25 && camera_distance != -120) {
      camera_distance = static_cast<std::int16_t>(camera_distance + 4);
      focal_numerator = static_cast<std::uint16_t>(focal_numerator + 1024);
    }
    // Frames 130 to 154 undo the 25 steps, and from frame 155 on the test against -220 holds the
    // start values.
    if (frame >= 130 && camera_distance != -220) {
      camera_distance = static_cast<std::int16_t>(camera_distance - 4);
      focal_numerator = static_cast<std::uint16_t>(focal_numerator - 1024);
    }
  }

  const struct {
    const char* name;
    const Bounds& bounds;
  } shows[] = {{"dotcube", dotcube}, {"cubepair", cubepair}, {"tetrapair", tetrapair}};
  for (const auto& show : shows) {
    // The limits are the view centre (160, 100) minus 65 and plus 64 in both directions, a square
    // of 130 by 130 points.
    EXPECT_GE(show.bounds.min_x, 95) << show.name;
    EXPECT_LE(show.bounds.max_x, 224) << show.name;
    EXPECT_GE(show.bounds.min_y, 35) << show.name;
    EXPECT_LE(show.bounds.max_y, 164) << show.name;
  }
}

// rotozoom's sample field over its 255 frames: every sample lies within
// x 67..253 and y 4..196 of the picture, the extremes all reached in frame 48.
TEST(RotozoomFrames, SampleFieldStaysInsideThePicture) {
  const std::uint16_t edge_step = kernel3d::weight_step(100);
  const std::uint16_t row_step = kernel3d::weight_step(80);
  Bounds all_frames, frame_48;
  std::vector<ScreenPoint> edge(100);
  // Only 50 of the 100 edge points are kept. Point 49 has weight 128 of 256, so the kept part ends
  // halfway along the edge, level with the picture centre.
  std::array<ScreenPoint, 50> first_edge{}, second_edge{};
  std::vector<ScreenPoint> half_field(4000);
  for (int frame = 0; frame < 255; ++frame) {
    // The track's 48-entry cycle: -100 down to -215, then -220 up to -105.
    const int entry = frame % 48;
    const int distance = entry < 24 ? -100 - 5 * entry : -220 + 5 * (entry - 24);
    const auto camera_distance = static_cast<std::int16_t>(distance);
    // Distance -100 gives 39936 and -220 gives 9216; every distance in the cycle is negative, so
    // the result fits in 16 bits.
    const auto focal_numerator = static_cast<std::uint16_t>(65536 + 256 * distance);
    // The angle repeats after 120 frames and the distance after 48, so their pairing repeats after
    // 240 and the 255 frames cover every combination.
    const auto angle = static_cast<std::uint16_t>(3 * frame % 360);

    std::array<Vertex3, 4> quad = kernel3d_test::quad_model;
    kernel3d::rotate_about_z(quad.data(), 4, angle);
    std::array<ScreenPoint, 4> screen{};
    kernel3d::project_points_uncentred(quad.data(), 4, camera_distance, focal_numerator,
                                       screen.data());
    kernel3d::interpolate_row(screen[0], screen[1], 100, edge_step, edge.data());
    // The buffer edge is reused for the second edge, so the first half must be copied out before
    // the next call overwrites it.
    std::copy_n(edge.begin(), 50, first_edge.begin());
    kernel3d::interpolate_row(screen[2], screen[3], 100, edge_step, edge.data());
    std::copy_n(edge.begin(), 50, second_edge.begin());
    for (std::size_t k = 0; k < 50; ++k) {
      kernel3d::interpolate_row(first_edge[k], second_edge[k], 80, row_step,
                                half_field.data() + 80 * k);
    }
    // The lower half is the upper one reflected about the picture centre.
    for (const ScreenPoint& p : half_field) {
      // A point (58, -75) counts as (218, 25) and, reflected, as (102, 175). This makes the limits
      // symmetric: 160 -/+ 93 and 100 -/+ 96.
      for (const int sign : {1, -1}) {
        all_frames.add(160 + sign * p.x, 100 + sign * p.y);
        if (frame == 48) frame_48.add(160 + sign * p.x, 100 + sign * p.y);
      }
    }
  }
  // Equality, unlike the one-sided limits of the dot surfaces, also fails when the field shrinks.
  EXPECT_EQ(all_frames.min_x, 67);
  EXPECT_EQ(all_frames.max_x, 253);
  EXPECT_EQ(all_frames.min_y, 4);
  EXPECT_EQ(all_frames.max_y, 196);
  EXPECT_EQ(frame_48.min_x, 67);
  EXPECT_EQ(frame_48.max_x, 253);
  EXPECT_EQ(frame_48.min_y, 4);
  EXPECT_EQ(frame_48.max_y, 196);
}

}  // namespace
