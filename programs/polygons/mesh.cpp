/*
 * Carries the solid from its live mesh to screen points and a far-to-near face order, in 16-bit
 * integer arithmetic. A frame starts by copying live_mesh to mesh_work; the rotations change that
 * copy in place, and projection and face ordering then read it. Morphing alters only live_mesh, so
 * it shows after the next copy. The track readers supply the angles and the screen origin, and
 * must be placed before they are advanced.
 */
#include "programs/polygons/mesh.hpp"

#include <utility>

#include "programs/polygons/poly_tables.hpp"
#include "programs/polygons/word16.hpp"

namespace programs::polygons {

namespace {

// (a·c + b·s) >> 9 and (a·c − b·s) >> 9, products and sum kept to 16 bits.
std::int16_t turned_sum(std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t s) {
  // The shift divides by 512, so a factor of 512 leaves a coordinate as it is: 30 * 512 = 15360,
  // and 15360 >> 9 = 30.
  return shift_right(low_word(low_word(a * c) + low_word(b * s)), 9);
}
std::int16_t turned_difference(std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t s) {
  return shift_right(low_word(low_word(a * c) - low_word(b * s)), 9);
}

// The value must not be negative, as the conversion would turn it into a huge index.
std::size_t index(std::int16_t value) {
  return static_cast<std::size_t>(value);
}

// Reads the reader's next entry and moves past it; at the end marker the
// reader goes to entry 0 of `restart` and reads that instead.
std::int16_t read_track(TrackReader& reader, std::int16_t end_marker, Track restart) {
  std::int16_t entry = reader.track[reader.next++];
  if (entry == end_marker) {
    reader = {restart, 0};
    entry = reader.track[reader.next++];
  }
  return entry;
}

struct AngleRestarts {
  Track x, y, z;
};

// In form A, x spins while y and z hold 0; in form B, y spins instead. A change of form takes
// effect only when a reader meets its end marker, so x first finishes its turn up to 358 degrees
// before it holds.
constexpr AngleRestarts form_a_restarts{spin_track_1, hold_track_1, hold_track_2};
constexpr AngleRestarts form_b_restarts{hold_track_3, spin_track_2, hold_track_2};

}  // namespace

// A default reader has an empty track, so this must come before the first advance. The angles
// start out as in form A.
void PolygonMesh::place_track_readers() {
  reader_x = {spin_track_1, 0};
  reader_y = {hold_track_1, 0};
  reader_z = {hold_track_2, 0};
  reader_origin_x = {origin_x_track, 0};
  reader_origin_y = {origin_y_track, 0};
}

void PolygonMesh::copy_mesh() {
  // A fresh copy each time keeps rounding from building up over frames and leaves live_mesh
  // unturned for morph_step.
  for (std::int16_t n = 0; n < mesh_vertex_count; ++n) mesh_work[index(n)] = live_mesh[index(n)];
}

void PolygonMesh::rotate_mesh_x() {
  const std::int16_t s = poly_sine[index(mesh_angle_x)];
  const std::int16_t c = poly_cosine[index(mesh_angle_x)];
  for (std::int16_t n = 0; n < mesh_vertex_count; ++n) {
    Vertex3& v = mesh_work[index(n)];
    // Both results are worked out before either is stored, because the second still needs the old
    // y; the other two rotations do the same.
    const std::int16_t y = turned_sum(v.y, v.z, c, s);
    const std::int16_t z = turned_difference(v.z, v.y, c, s);
    v.y = y;
    v.z = z;
  }
}

void PolygonMesh::rotate_mesh_y() {
  const std::int16_t s = poly_sine[index(mesh_angle_y)];
  const std::int16_t c = poly_cosine[index(mesh_angle_y)];
  for (std::int16_t n = 0; n < mesh_vertex_count; ++n) {
    Vertex3& v = mesh_work[index(n)];
    const std::int16_t x = turned_difference(v.x, v.z, c, s);
    const std::int16_t z = turned_sum(v.z, v.x, c, s);
    v.x = x;
    v.z = z;
  }
}

void PolygonMesh::rotate_mesh_z() {
  const std::int16_t s = poly_sine[index(mesh_angle_z)];
  const std::int16_t c = poly_cosine[index(mesh_angle_z)];
  for (std::int16_t n = 0; n < mesh_vertex_count; ++n) {
    Vertex3& v = mesh_work[index(n)];
    const std::int16_t x = turned_sum(v.x, v.y, c, s);
    const std::int16_t y = turned_difference(v.y, v.x, c, s);
    v.x = x;
    v.y = y;
  }
}

void PolygonMesh::project_mesh() {
  for (std::int16_t n = 0; n < mesh_vertex_count; ++n) {
    const Vertex3& v = mesh_work[index(n)];
    // The distance from the camera is z + 90, and it must not be 0, so no vertex may reach z =
    // -90. The box's corners lie about 47 units from the origin.
    const std::int16_t d = low_word(v.z - poly_camera_z);
    const std::int16_t factor = low_word(poly_focal_numerator / d);
    // Negating x and y mirrors both axes, so a larger model y lands higher on the screen. For x =
    // -30, z = -30, d is 60, the factor 324, and 30 * 324 >> 7 = 75, which an origin of 160 moves
    // to column 235.
    const std::int16_t x = shift_right(low_word(low_word(-v.x) * factor), 7);
    const std::int16_t y = shift_right(low_word(low_word(-v.y) * factor), 7);
    mesh_screen[index(n)] = {low_word(x + mesh_origin_x), low_word(y + mesh_origin_y)};
  }
}

void PolygonMesh::order_mesh_faces() {
  for (std::int16_t f = 0; f < mesh_face_count; ++f) {
    const PolyFace& face = mesh_faces[index(f)];
    // The sum of the three z values serves as the key, with no need to divide by 3. In the
    // unturned box, face 8 has 90 and face 0 has -90, so face 8 is drawn first.
    face_depth[index(f)] = low_word(mesh_work[index(face.a)].z + mesh_work[index(face.b)].z +
                                    mesh_work[index(face.c)].z);
  }
  for (std::int16_t f = 0; f < mesh_face_count; ++f) face_order[index(f)] = f;
  // Farthest first: passes over all neighbouring pairs until one makes no exchange.
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (std::int16_t j = 0; j + 1 < mesh_face_count; ++j) {
      std::int16_t& here = face_order[index(j)];
      std::int16_t& next = face_order[index(j + 1)];
      // The strict comparison leaves faces of equal depth in place; exchanging them too would keep
      // the passes going forever.
      if (face_depth[index(here)] < face_depth[index(next)]) {
        std::swap(here, next);
        exchanged = true;
      }
    }
  }
}

// Moves each coordinate by at most 1 towards the target and leaves it there on arrival. From box
// to prism, the upper vertices go from x = -30 or 30 to 0, which takes 30 calls. Both meshes have
// 8 entries, so mesh_vertex_count must not exceed 8 here, whatever room the work arrays have.
void PolygonMesh::morph_step(const Mesh& target) {
  const auto step = [](std::int16_t& coordinate, std::int16_t goal) {
    if (coordinate == goal) return;
    coordinate = low_word(low_word(coordinate - goal) < 0 ? coordinate + 1 : coordinate - 1);
  };
  for (std::int16_t n = 0; n < mesh_vertex_count; ++n) {
    Vertex3& v = live_mesh[index(n)];
    const Vertex3& goal = target[index(n)];
    step(v.x, goal.x);
    step(v.y, goal.y);
    step(v.z, goal.z);
  }
}

void PolygonMesh::advance_angle_tracks(TrackForm form) {
  const AngleRestarts& restart = form == TrackForm::a ? form_a_restarts : form_b_restarts;
  mesh_angle_x = read_track(reader_x, angle_track_end, restart.x);
  mesh_angle_y = read_track(reader_y, angle_track_end, restart.y);
  mesh_angle_z = read_track(reader_z, angle_track_end, restart.z);
}

// Each origin track restarts into itself and holds one value, so the origin stays at (160, 100).
void PolygonMesh::advance_origin_tracks() {
  mesh_origin_x = read_track(reader_origin_x, position_track_end, origin_x_track);
  mesh_origin_y = read_track(reader_origin_y, position_track_end, origin_y_track);
}

}  // namespace programs::polygons
