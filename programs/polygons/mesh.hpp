#pragma once

#include <array>
#include <cstdint>
#include <span>

// The solid of the polygon show: its meshes and faces, the tracks that turn
// it, and the transforms that take it from model units to screen points.
namespace programs::polygons {

struct Vertex3 {
  std::int16_t x, y, z;
};

struct ScreenPoint {
  std::int16_t x, y;
};

// One triangle: three vertex numbers and the palette index it is filled with
// (only the low byte is drawn).
struct PolyFace {
  std::int16_t a, b, c, colour;
};

using Mesh = std::array<Vertex3, 8>;

// live_mesh holds the box at start; the other two are the morph targets.
inline constexpr Mesh box_mesh{{{-30, 20, -30},
                                {-30, -20, -30},
                                {30, 20, -30},
                                {30, -20, -30},
                                {-30, 20, 30},
                                {-30, -20, 30},
                                {30, 20, 30},
                                {30, -20, 30}}};
// The four upper vertices on a ridge at x = 0.
inline constexpr Mesh prism_mesh{{{0, 20, -30},
                                  {-30, -20, -30},
                                  {0, 20, -30},
                                  {30, -20, -30},
                                  {0, 20, 30},
                                  {-30, -20, 30},
                                  {0, 20, 30},
                                  {30, -20, 30}}};
// The four upper vertices in the apex over the base square.
inline constexpr Mesh pyramid_mesh{{{0, 20, 0},
                                    {-30, -20, -30},
                                    {0, 20, 0},
                                    {30, -20, -30},
                                    {0, 20, 0},
                                    {-30, -20, 30},
                                    {0, 20, 0},
                                    {30, -20, 30}}};

// Two triangles per side of the box; faces that lose their area as the upper
// vertices close in stay in the list and are drawn as lines or points.
inline constexpr std::array<PolyFace, 12> mesh_faces{{
    {0, 1, 2, 21},  // z = -30
    {0, 1, 4, 22},  // x = -30
    {0, 2, 4, 22},  // y = 20, the upper side
    {3, 1, 2, 21},  // z = -30
    {3, 1, 7, 24},  // y = -20, the lower side
    {3, 2, 7, 24},  // x = 30
    {5, 1, 7, 24},  // y = -20
    {5, 1, 4, 22},  // x = -30
    {5, 4, 7, 23},  // z = 30
    {6, 2, 4, 22},  // y = 20
    {6, 2, 7, 24},  // x = 30
    {6, 4, 7, 23},  // z = 30
}};

// Room in the work arrays; this show uses 8 vertices and 12 faces.
inline constexpr std::size_t work_capacity = 700;

inline constexpr std::int32_t poly_focal_numerator = 19456;  // a positive 32-bit dividend
inline constexpr std::int16_t poly_camera_z = -90;

// Tracks end with a marker that is not itself a value.
inline constexpr std::int16_t angle_track_end = 361;
inline constexpr std::int16_t position_track_end = 666;

// A full turn in 120 steps of 3 degrees: 1, 4, 7, ..., 358.
constexpr std::array<std::int16_t, 121> make_spin_track() {
  std::array<std::int16_t, 121> track{};
  for (std::size_t k = 0; k < 120; ++k) track[k] = static_cast<std::int16_t>(1 + 3 * k);
  track[120] = angle_track_end;
  return track;
}

inline constexpr std::array<std::int16_t, 121> spin_track_1 = make_spin_track();
inline constexpr std::array<std::int16_t, 2> hold_track_1{0, angle_track_end};
inline constexpr std::array<std::int16_t, 2> hold_track_2{0, angle_track_end};
inline constexpr std::array<std::int16_t, 2> origin_x_track{160, position_track_end};
inline constexpr std::array<std::int16_t, 2> origin_y_track{100, position_track_end};
inline constexpr std::array<std::int16_t, 2> hold_track_3{0, angle_track_end};
inline constexpr std::array<std::int16_t, 121> spin_track_2 = make_spin_track();

using Track = std::span<const std::int16_t>;

// The track a reader is in and the index of the entry it reads next.
struct TrackReader {
  Track track;
  std::uint16_t next = 0;
};

// Form A is used in phase 1, form B in phases 2 and 3; they differ in where
// the x and y readers go when their tracks end.
enum class TrackForm { a, b };

// The geometry of one frame, from live_mesh to screen points and a drawing
// order. Its data areas are open to the show and the filler, which read them
// directly, as every routine of this program does.
struct PolygonMesh {
  void place_track_readers();
  void copy_mesh();
  void rotate_mesh_x();
  void rotate_mesh_y();
  void rotate_mesh_z();
  void project_mesh();
  void order_mesh_faces();
  void morph_step(const Mesh& target);
  void advance_angle_tracks(TrackForm form);
  void advance_origin_tracks();

  Mesh live_mesh = box_mesh;
  std::int16_t mesh_vertex_count = 8;
  std::int16_t mesh_face_count = 12;

  std::array<Vertex3, work_capacity> mesh_work{};
  std::array<ScreenPoint, work_capacity> mesh_screen{};
  std::array<std::int16_t, work_capacity> face_depth{};
  std::array<std::int16_t, work_capacity> face_order{};

  std::int16_t mesh_angle_x = 0;
  std::int16_t mesh_angle_y = 0;
  std::int16_t mesh_angle_z = 0;
  std::int16_t mesh_origin_x = 0;
  std::int16_t mesh_origin_y = 0;

  TrackReader reader_x;
  TrackReader reader_y;
  TrackReader reader_z;
  TrackReader reader_origin_x;
  TrackReader reader_origin_y;
};

}  // namespace programs::polygons
