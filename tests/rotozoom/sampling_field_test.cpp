/*
 * Checks the geometry that decides which picture pixel each of the 8000 screen blocks shows, apart
 * from any drawing. A started field holds its interpolation steps and camera track; computing a
 * frame takes one track entry and one angle, then leaves the rotated corners, their projection,
 * the interpolated edges and the sample points to be read back. Some tests compare single frames
 * with fixed numbers, others compare whole fields with an independent floating-point blend, with
 * their own point symmetry or with the picture's limits.
 */
#include "programs/rotozoom/sampling_field.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "kernel3d/grid.hpp"

namespace {

using kernel3d::ScreenPoint;
using kernel3d::Vertex3;
using programs::rotozoom::CameraTrackEntry;
using programs::rotozoom::SamplingField;
namespace roto = programs::rotozoom;

// Frames 0..254 run past the 192 track entries, so entries 0..62 come round again at other angles:
// frame 192 takes entry 0 at angle 216, not 0.
constexpr int sequence_frames = 255;

// A field ready for its first frame, as the program's start-up leaves it.
std::unique_ptr<SamplingField> started_field() {
  auto field = std::make_unique<SamplingField>();
  // Both calls must precede any frame, because the tests take the entry they pass to
  // compute_sample_points from the finished track.
  field->compute_steps();
  field->build_camera_track();
  return field;
}

// The view of frame f of the sequence: track entries cycle, the angle grows by 3.
void compute_frame(SamplingField& field, int f) {
  // Frame 200, for example, takes entry 8 at angle 240. The angle is reduced while still an int,
  // before the cast narrows it.
  field.compute_sample_points(field.camera_track()[static_cast<std::size_t>(f % 192)],
                              static_cast<std::uint16_t>(3 * f % 360));
}

// The limits start inside out, so the first point added replaces all four. With no points the
// minimum stays above the maximum.
struct Bounds {
  int min_x = 1 << 20, max_x = -(1 << 20), min_y = 1 << 20, max_y = -(1 << 20);
  void add(ScreenPoint p) {
    min_x = std::min<int>(min_x, p.x);
    max_x = std::max<int>(max_x, p.x);
    min_y = std::min<int>(min_y, p.y);
    max_y = std::max<int>(max_y, p.y);
  }
};

Bounds bounds_of(const roto::SamplePoints& points) {
  Bounds b;
  for (const ScreenPoint& p : points) b.add(p);
  return b;
}

TEST(CameraTrack, TellingEntriesAndFourIdenticalBlocks) {
  const auto field = started_field();
  const roto::CameraTrack& track = field->camera_track();
  struct Case {
    std::size_t entry;
    CameraTrackEntry want;
  };
  // The distance falls by 5 per entry from -100 to -220 at entry 24, then climbs back to -105 at
  // entry 47, so entry 48 can start again at -100.
  const std::array<Case, 6> cases{{
      {0, {-100, 39936}},
      {1, {-105, 38656}},
      {23, {-215, 10496}},
      {24, {-220, 9216}},
      {25, {-215, 10496}},
      {47, {-105, 38656}},
  }};
  for (const Case& c : cases) EXPECT_EQ(track[c.entry], c.want) << "entry " << c.entry;
  // Comparing each entry with the one 48 before it chains the blocks together: entry 100 equals
  // 52, which equals 4.
  for (std::size_t k = 0; k + 48 < track.size(); ++k) {
    EXPECT_EQ(track[k + 48], track[k]) << "entry " << k + 48;
  }
  // Read unsigned, every numerator is 65536 + 256 * distance.
  for (std::size_t k = 0; k < track.size(); ++k) {
    // Distance -100 gives 39936, the same 16 bits as -25600, or 256 * -100.
    EXPECT_EQ(track[k].focal_numerator, 65536 + 256 * track[k].camera_distance) << k;
  }
}

TEST(SamplingField, StepsWalkTheWeightTableForEdgesAndRows) {
  const auto field = started_field();
  // Both steps carry 8 fraction bits. 258 * r >> 8 is r for every row used here, while 324
  // stretches 80 columns over the weights: column 79 reaches index 99.
  EXPECT_EQ(field->edge_step(), 258);
  EXPECT_EQ(field->row_step(), 324);
}

TEST(SamplingField, FrameZeroShowsThePictureMirrored) {
  const auto field = started_field();
  field->compute_sample_points(field->camera_track()[0], 0);
  EXPECT_EQ(field->quad_rotated()[0], (Vertex3{-39, 49, 0}));
  // The numerator 39936 is 256 * 156, so corner 0 becomes (-39, 49) * 156 / -100 = (60.84,
  // -76.44), cut toward zero. The negative distance flips both signs, which mirrors the picture.
  const std::array<ScreenPoint, 4> screen{{{60, -76}, {60, 76}, {-60, -76}, {-60, 76}}};
  EXPECT_EQ(field->quad_screen(), screen);
  EXPECT_EQ(field->first_edge()[0], (ScreenPoint{60, -75}));
  struct Case {
    std::size_t index;
    ScreenPoint want;
  };
  // Indices are 80 * row + column: 3999 ends the upper half and 4000 begins the lower. In each row
  // x falls from left to right.
  const std::array<Case, 6> cases{{
      {0, {218, 25}},
      {79, {100, 25}},
      {3920, {218, 100}},
      {3999, {100, 100}},
      {4000, {220, 100}},
      {7999, {102, 175}},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(field->sample_points()[c.index], c.want) << "sample point " << c.index;
  }
}

TEST(SamplingField, FarEndOfTheTrackSeesOnlyTheMiddle) {
  const auto field = started_field();
  field->compute_sample_points(field->camera_track()[24], 72);
  // At distance -220 the scale is only 36 / 220, so the corners stay within 9 of the centre (160,
  // 100), and so do the bounds below.
  const std::array<ScreenPoint, 4> screen{{{-5, -8}, {9, -3}, {-9, 3}, {5, 8}}};
  EXPECT_EQ(field->quad_screen(), screen);
  const Bounds b = bounds_of(field->sample_points());
  EXPECT_EQ(b.min_x, 151);
  EXPECT_EQ(b.max_x, 169);
  EXPECT_EQ(b.min_y, 92);
  EXPECT_EQ(b.max_y, 108);
}

// Every point lies close to the bilinear blend of the projected corners at
// its weights: rows run from edge 0 -> 1 to edge 2 -> 3, and the lower half
// continues the upper one. Only the truncations of the interpolation differ.
TEST(SamplingField, FieldFollowsTheProjectedQuad) {
  const auto field = started_field();
  for (const int f : {0, 13, 24, 48, 100, 161}) {
    compute_frame(*field, f);
    const auto& q = field->quad_screen();
    const auto blend = [](double a, double b, double w) { return a + (b - a) * w; };
    for (int r = 0; r < 100; ++r) {
      for (int c = 0; c < 80; ++c) {
        // Block (r, c) of the lower half is block (99 - r, 79 - c) turned about the centre.
        const bool lower = r >= 50;
        // Block (50, 0) is therefore looked up as (49, 79), and (99, 79) as (0, 0).
        const int gr = lower ? 99 - r : r;
        const int gc = lower ? 79 - c : c;
        const double wr = kernel3d::weight_table[static_cast<std::size_t>(gr)] / 256.0;
        const double wc = kernel3d::weight_table[static_cast<std::size_t>(324 * gc >> 8)] / 256.0;
        const double gx = blend(blend(q[0].x, q[1].x, wr), blend(q[2].x, q[3].x, wr), wc);
        const double gy = blend(blend(q[0].y, q[1].y, wr), blend(q[2].y, q[3].y, wr), wc);
        // Half a turn about (160, 100) negates both offsets, hence the minus for the lower half.
        const double want_x = lower ? 160 - gx : 160 + gx;
        const double want_y = lower ? 100 - gy : 100 + gy;
        const ScreenPoint got = field->sample_points()[static_cast<std::size_t>(80 * r + c)];
        ASSERT_LE(std::abs(got.x - want_x), 2.0) << "frame " << f << " block " << r << "," << c;
        ASSERT_LE(std::abs(got.y - want_y), 2.0) << "frame " << f << " block " << r << "," << c;
      }
    }
  }
}

TEST(SamplingField, LowerHalfIsTheUpperTurnedAboutTheCentre) {
  const auto field = started_field();
  for (const int f : {0, 24, 48, 77, 254}) {
    compute_frame(*field, f);
    const auto& points = field->sample_points();
    // Pairing j with 7999 - j for 4000 values covers every point once. The sums must match
    // exactly, with no allowance for rounding.
    for (std::size_t j = 0; j < 4000; ++j) {
      const ScreenPoint a = points[j];
      const ScreenPoint b = points[7999 - j];
      ASSERT_EQ(a.x + b.x, 320) << "frame " << f << " point " << j;
      ASSERT_EQ(a.y + b.y, 200) << "frame " << f << " point " << j;
    }
  }
}

TEST(SamplingField, EveryFrameIsComputedAfresh) {
  const auto used = started_field();
  // Frame 48 has a different distance and angle from frame 24, so anything left over from it would
  // show in the comparison with the fresh field.
  compute_frame(*used, 48);
  compute_frame(*used, 24);
  const auto fresh = started_field();
  compute_frame(*fresh, 24);
  EXPECT_EQ(used->sample_points(), fresh->sample_points());
  EXPECT_EQ(used->quad_screen(), fresh->quad_screen());
}

// Over the whole sequence the samples stay within x 67..253, y 4..196, so
// x + 320 y stays inside the picture; the extremes all come in frame 48.
TEST(SamplingField, SamplesStayInsideThePictureOverTheSequence) {
  const auto field = started_field();
  Bounds all;
  for (int f = 0; f < sequence_frames; ++f) {
    compute_frame(*field, f);
    for (const ScreenPoint& p : field->sample_points()) {
      all.add(p);
      // 62884 is 320 * 196 + 164, a tighter limit than the separate extremes of x and y would
      // give, and below the picture's 64000 pixels.
      ASSERT_LE(p.x + 320 * p.y, 62884) << "frame " << f;
    }
  }
  EXPECT_EQ(all.min_x, 67);
  EXPECT_EQ(all.max_x, 253);
  EXPECT_EQ(all.min_y, 4);
  EXPECT_EQ(all.max_y, 196);

  // Frame 48 is back at the nearest distance, -100, at angle 144. The half-turn symmetry pairs the
  // extremes: 67 + 253 = 320 and 4 + 196 = 200.
  compute_frame(*field, 48);
  const Bounds frame_48 = bounds_of(field->sample_points());
  EXPECT_EQ(frame_48.min_x, all.min_x);
  EXPECT_EQ(frame_48.max_x, all.max_x);
  EXPECT_EQ(frame_48.min_y, all.min_y);
  EXPECT_EQ(frame_48.max_y, all.max_y);
}

}  // namespace
