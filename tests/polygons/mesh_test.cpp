/*
 * Checks the polygon mesh arithmetic stage by stage against literal expected values, from the sine
 * and cosine tables through rotation, projection, face ordering, morphing and the angle and origin
 * tracks. Results pass between stages through the fields of PolygonMesh: copy_mesh fills mesh_work
 * from live_mesh, so the tests call it before they rotate, project or order faces. Morphing
 * changes live_mesh instead, and needs no copy. The track tests call place_track_readers once
 * before the first advance, because each reader keeps its position in the mesh from one advance to
 * the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "programs/polygons/mesh.hpp"
#include "programs/polygons/poly_tables.hpp"

namespace programs::polygons {

// For the checks and their messages.
bool operator==(const Vertex3& a, const Vertex3& b) {
  // Defined in the namespace of Vertex3 so that argument-dependent lookup finds it from inside
  // gtest and when whole meshes are compared element by element.
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Without this, gtest would print a mismatching vertex as raw bytes.
std::ostream& operator<<(std::ostream& os, const Vertex3& v) {
  return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

}  // namespace programs::polygons

namespace {

using namespace programs::polygons;

// The tables are indexed by whole degrees with 360 included, so each needs 361 entries.
TEST(PolyTables, EveryEntryIsTheNearestIntegerAtScale512) {
  for (int angle = 0; angle <= 360; ++angle) {
    const double radians = angle * std::numbers::pi / 180.0;
    const auto i = static_cast<std::size_t>(angle);
    EXPECT_EQ(poly_sine[i], std::lround(512.0 * std::sin(radians))) << angle;
    EXPECT_EQ(poly_cosine[i], std::lround(512.0 * std::cos(radians))) << angle;
  }
}

// Small angles tell rounding from truncation: 512·sin 1° is about 8.94, stored as 9, and 512·cos
// 1° is about 511.92, stored as 512. So one degree already leaves the cosine at full scale.
TEST(PolyTables, TellingRows) {
  struct Row {
    int angle;
    std::int16_t value;
  };
  const Row sines[] = {{0, 0},    {1, 9},    {2, 18},   {3, 27},  {4, 36},     {5, 45},   {30, 256},
                       {45, 362}, {89, 512}, {90, 512}, {180, 0}, {270, -512}, {358, -18}};
  const Row cosines[] = {{0, 512}, {1, 512}, {60, 256}, {90, 0}, {180, -512}, {358, 512}};
  for (const Row& r : sines) EXPECT_EQ(poly_sine[static_cast<std::size_t>(r.angle)], r.value);
  for (const Row& r : cosines) {
    EXPECT_EQ(poly_cosine[static_cast<std::size_t>(r.angle)], r.value) << r.angle;
  }
}

// A mesh whose work copy holds one vertex at position 0, the box at 1..7.
struct Turned : ::testing::Test {
  PolygonMesh mesh;
  void load(Vertex3 v) {
    // The vertex goes in through live_mesh because copy_mesh would overwrite anything put into
    // mesh_work first.
    mesh.live_mesh[0] = v;
    mesh.copy_mesh();
  }
};

// Member pointers pair each rotation with the angle field it reads, so one loop covers all three
// axes.
TEST_F(Turned, RotationsByTable) {
  struct Case {
    void (PolygonMesh::*rotate)();
    std::int16_t PolygonMesh::*angle;
    std::int16_t degrees;
    Vertex3 before, after;
  };
  const Case cases[] = {
      // angle 0: c = 512, s = 0
      {&PolygonMesh::rotate_mesh_x, &PolygonMesh::mesh_angle_x, 0, {7, -20, 30}, {7, -20, 30}},
      {&PolygonMesh::rotate_mesh_y, &PolygonMesh::mesh_angle_y, 0, {7, -20, 30}, {7, -20, 30}},
      {&PolygonMesh::rotate_mesh_z, &PolygonMesh::mesh_angle_z, 0, {7, -20, 30}, {7, -20, 30}},
      // a quarter turn: c = 0, s = 512
      {&PolygonMesh::rotate_mesh_x, &PolygonMesh::mesh_angle_x, 90, {7, -20, 30}, {7, 30, 20}},
      {&PolygonMesh::rotate_mesh_y, &PolygonMesh::mesh_angle_y, 90, {7, -20, 30}, {-30, -20, 7}},
      {&PolygonMesh::rotate_mesh_z, &PolygonMesh::mesh_angle_z, 90, {7, -20, 30}, {-20, -7, 30}},
      // one degree, c = 512, s = 9: 9970 >> 9 = 19, -15540 >> 9 = -31 (toward minus infinity)
      {&PolygonMesh::rotate_mesh_x, &PolygonMesh::mesh_angle_x, 1, {0, 20, -30}, {0, 19, -31}},
      // -9970 >> 9 = -20 and 15540 >> 9 = 30: both directions round down
      {&PolygonMesh::rotate_mesh_x, &PolygonMesh::mesh_angle_x, 1, {0, -20, 30}, {0, -20, 30}},
      // x' = (-30·512 - 20·9) >> 9 = -31, z' = (20·512 - 30·9) >> 9 = 19
      {&PolygonMesh::rotate_mesh_y, &PolygonMesh::mesh_angle_y, 1, {-30, 5, 20}, {-31, 5, 19}},
      // x' = (30·512 - 20·9) >> 9 = 29, y' = (-20·512 - 30·9) >> 9 = -21
      {&PolygonMesh::rotate_mesh_z, &PolygonMesh::mesh_angle_z, 1, {30, -20, 5}, {29, -21, 5}},
  };
  for (const Case& c : cases) {
    // A fresh mesh per case keeps the angle set by an earlier case from carrying over.
    mesh = PolygonMesh{};
    load(c.before);
    mesh.*c.angle = c.degrees;
    (mesh.*c.rotate)();
    EXPECT_EQ(mesh.mesh_work[0], c.after) << "angle " << c.degrees << " from " << c.before;
  }
}

// At 90 degrees the table values are exactly 0 and 512, so (x, y, z) must become (x, z, -y) with
// no rounding loss. The ninth slot must come through unchanged, which shows that the loop stops at
// the vertex count.
TEST_F(Turned, RotationTurnsEveryVertexOfTheCountAndNoMore) {
  mesh.copy_mesh();
  mesh.mesh_work[8] = {5, 6, 7};  // beyond mesh_vertex_count
  mesh.mesh_angle_x = 90;
  mesh.rotate_mesh_x();
  for (std::size_t n = 0; n < 8; ++n) {
    const Vertex3& v = box_mesh[n];
    EXPECT_EQ(mesh.mesh_work[n], (Vertex3{v.x, v.z, static_cast<std::int16_t>(-v.y)})) << n;
  }
  EXPECT_EQ(mesh.mesh_work[8], (Vertex3{5, 6, 7}));
}

// Near corners have z = -30 and factor 19456 / 60 = 324. For x = -30, 9720 >> 7 = 75 gives column
// 235, while x = 30 gives -9720 >> 7 = -76 and column 84. Rounding down is why the box is not
// symmetric about 160.
TEST(ProjectMesh, UnrotatedBoxAtTheScreenCentre) {
  PolygonMesh mesh;
  mesh.copy_mesh();
  mesh.mesh_origin_x = 160;
  mesh.mesh_origin_y = 100;
  mesh.project_mesh();
  const ScreenPoint expected[8] = {{235, 49}, {235, 150}, {84, 49},  {84, 150},
                                   {197, 74}, {197, 125}, {122, 74}, {122, 125}};
  for (std::size_t n = 0; n < 8; ++n) {
    EXPECT_EQ(mesh.mesh_screen[n].x, expected[n].x) << n;
    EXPECT_EQ(mesh.mesh_screen[n].y, expected[n].y) << n;
  }
}

TEST(ProjectMesh, ProductsShiftTowardMinusInfinity) {
  // z = 0: factor 19456 / 90 = 216; x = 1 gives -216 >> 7 = -2 (not -1),
  // y = -1 gives 216 >> 7 = 1.
  PolygonMesh mesh;
  // The origin is left at its initial value, so the expected coordinates are the bare shifted
  // products.
  mesh.live_mesh[0] = {1, -1, 0};
  mesh.copy_mesh();
  mesh.project_mesh();
  EXPECT_EQ(mesh.mesh_screen[0].x, -2);
  EXPECT_EQ(mesh.mesh_screen[0].y, 1);
}

// A face's key is the sum of its three corner z values, so the near side scores -90 and the far
// side 90. Equal keys stay in face number order, as 6, 7, 9, 10 at key 30 show.
TEST(OrderMeshFaces, UnrotatedBoxFarthestFirst) {
  PolygonMesh mesh;
  mesh.copy_mesh();
  mesh.order_mesh_faces();
  const std::int16_t depths[12] = {-90, -30, -30, -90, -30, -30, 30, 30, 90, 30, 30, 90};
  const std::int16_t order[12] = {8, 11, 6, 7, 9, 10, 1, 2, 4, 5, 0, 3};
  for (std::size_t f = 0; f < 12; ++f) {
    EXPECT_EQ(mesh.face_depth[f], depths[f]) << f;
    EXPECT_EQ(mesh.face_order[f], order[f]) << f;
  }
}

TEST(OrderMeshFaces, SortsByFallingKeyAcrossTheWholeList) {
  // The nearest face first in the list must travel all the way to the end.
  PolygonMesh mesh;
  mesh.copy_mesh();
  // Set after copy_mesh, which would otherwise restore the old z. Replacing -30 by -400 lowers
  // three keys by 370: face 0 goes from -90 to -460, faces 1 and 2 from -30 to -400. Hence the
  // tail 1, 2, 0.
  mesh.mesh_work[0].z = -400;  // only faces 0, 1 and 2 use vertex 0
  mesh.order_mesh_faces();
  EXPECT_EQ(mesh.face_order[9], 1);
  EXPECT_EQ(mesh.face_order[10], 2);
  EXPECT_EQ(mesh.face_order[11], 0);
  for (std::size_t j = 0; j + 1 < 12; ++j) {
    EXPECT_GE(mesh.face_depth[static_cast<std::size_t>(mesh.face_order[j])],
              mesh.face_depth[static_cast<std::size_t>(mesh.face_order[j + 1])]);
  }
}

// A new mesh starts as the box. The largest coordinate difference in either morph is 30, so 29
// calls leave a corner one unit short and the 30th arrives. A further call must change nothing,
// since a coordinate at its target stays there.
TEST(MorphStep, BoxToPrismToPyramidOneUnitPerCall) {
  PolygonMesh mesh;
  mesh.morph_step(prism_mesh);
  EXPECT_EQ(mesh.live_mesh[0], (Vertex3{-29, 20, -30}));
  EXPECT_EQ(mesh.live_mesh[2], (Vertex3{29, 20, -30}));
  EXPECT_EQ(mesh.live_mesh[1], box_mesh[1]);
  for (int call = 2; call <= 29; ++call) mesh.morph_step(prism_mesh);
  EXPECT_EQ(mesh.live_mesh[0], (Vertex3{-1, 20, -30}));
  mesh.morph_step(prism_mesh);
  EXPECT_EQ(mesh.live_mesh, prism_mesh);
  mesh.morph_step(prism_mesh);
  EXPECT_EQ(mesh.live_mesh, prism_mesh);

  for (int call = 1; call <= 29; ++call) mesh.morph_step(pyramid_mesh);
  EXPECT_EQ(mesh.live_mesh[4], (Vertex3{0, 20, 1}));
  mesh.morph_step(pyramid_mesh);
  EXPECT_EQ(mesh.live_mesh, pyramid_mesh);
}

// The angles the three readers yield, advance after advance.
struct Angles {
  std::int16_t x, y, z;
};

// Samples are taken after each advance, so element 0 is the first value read. Successive calls on
// one mesh continue where the last one stopped.
std::vector<Angles> advance(PolygonMesh& mesh, TrackForm form, int count) {
  std::vector<Angles> out;
  for (int i = 0; i < count; ++i) {
    mesh.advance_angle_tracks(form);
    out.push_back({mesh.mesh_angle_x, mesh.mesh_angle_y, mesh.mesh_angle_z});
  }
  return out;
}

TEST(TrackReaders, FormASpinsXAndHoldsYAndZ) {
  PolygonMesh mesh;
  mesh.place_track_readers();
  // The spin track holds 120 angles, 1 to 358 in steps of 3, so the 121st advance is the first to
  // meet its end marker.
  const std::vector<Angles> a = advance(mesh, TrackForm::a, 121);
  for (int k = 0; k < 120; ++k) {
    EXPECT_EQ(a[static_cast<std::size_t>(k)].x, 1 + 3 * k) << k;
    EXPECT_EQ(a[static_cast<std::size_t>(k)].y, 0) << k;
    EXPECT_EQ(a[static_cast<std::size_t>(k)].z, 0) << k;
  }
  // The end marker sends x back to the start of its own track.
  EXPECT_EQ(a[120].x, 1);
}

TEST(TrackReaders, FormBAfterPhaseOneSpinsY) {
  PolygonMesh mesh;
  mesh.place_track_readers();
  // Called only to move the readers: x has now used its last angle, so the next advance meets the
  // end marker and form b takes effect at once.
  advance(mesh, TrackForm::a, 120);
  const std::vector<Angles> b = advance(mesh, TrackForm::b, 121);
  for (int k = 0; k < 120; ++k) {
    EXPECT_EQ(b[static_cast<std::size_t>(k)].x, 0) << k;
    EXPECT_EQ(b[static_cast<std::size_t>(k)].y, 1 + 3 * k) << k;
    EXPECT_EQ(b[static_cast<std::size_t>(k)].z, 0) << k;
  }
  EXPECT_EQ(b[119].y, 358);
  EXPECT_EQ(b[120].y, 1);
  EXPECT_EQ(b[120].x, 0);
}

TEST(TrackReaders, AReaderChangesTrackOnlyAtAnEndMarker) {
  // Switching forms in the middle of spin_track_1 keeps x on it.
  PolygonMesh mesh;
  mesh.place_track_readers();
  advance(mesh, TrackForm::a, 10);
  const std::vector<Angles> b = advance(mesh, TrackForm::b, 111);
  // Ten advances took x to 28, so the next value is 31 despite the new form. The remaining 110
  // angles run out at index 109.
  EXPECT_EQ(b[0].x, 31);
  EXPECT_EQ(b[109].x, 358);
  EXPECT_EQ(b[110].x, 0);  // now hold_track_3
  // y met its end marker at every advance, so it has been spinning since.
  EXPECT_EQ(b[0].y, 1);
  EXPECT_EQ(b[110].y, 1 + 3 * 110);
}

// Here the origin comes from its tracks, not from a direct assignment as in the projection test,
// and must stay constant over repeated advances.
TEST(TrackReaders, OriginHoldsTheScreenCentre) {
  PolygonMesh mesh;
  mesh.place_track_readers();
  for (int i = 0; i < 5; ++i) {
    mesh.advance_origin_tracks();
    EXPECT_EQ(mesh.mesh_origin_x, 160);
    EXPECT_EQ(mesh.mesh_origin_y, 100);
  }
}

}  // namespace
