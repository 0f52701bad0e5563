#include "kernel3d/projection.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "kernel3d/trig.hpp"
#include "models.hpp"
#include "print.hpp"

namespace {

using kernel3d::ScreenPoint;
using kernel3d::Vertex3;

// A vertex at (-256, 256, z) projects, uncentred, to (factor, -factor): the
// perspective factor itself becomes visible.
struct FactorCase {
  std::int16_t camera_distance;
  std::uint16_t focal_numerator;
  std::int16_t z;
  std::int16_t factor;
};

const FactorCase factor_cases[] = {
    // The two ends of the dot-surface zoom.
    {-220, 9216, 0, 41},
    {-220, 9216, -52, 54},
    {-220, 9216, 52, 33},
    {-120, 34816, 0, 290},
    {-120, 34816, -52, 512},
    {-120, 34816, 52, 202},
    // rotozoom's track: focal_numerator = 65536 + 256 * camera_distance, z = 0.
    {-100, 39936, 0, 399},
    {-105, 38656, 0, 368},
    {-110, 37376, 0, 339},
    {-128, 32768, 0, 256},
    {-150, 27136, 0, 180},
    {-200, 14336, 0, 71},
    {-215, 10496, 0, 48},
};

TEST(ProjectPoints, PerspectiveFactor) {
  for (const FactorCase& c : factor_cases) {
    const Vertex3 v{-256, 256, c.z};
    ScreenPoint p{};
    kernel3d::project_points_uncentred(&v, 1, c.camera_distance, c.focal_numerator, &p);
    EXPECT_EQ(p, (ScreenPoint{c.factor, static_cast<std::int16_t>(-c.factor)}))
        << "camera " << c.camera_distance << "/" << c.focal_numerator << ", z " << c.z;
  }
}

struct CentredCase {
  std::int16_t camera_distance;
  std::uint16_t focal_numerator;
  Vertex3 vertex;
  ScreenPoint point;
};

const CentredCase centred_cases[] = {
    // Factor 48: 1392 / 256 = 5.4 truncates to 5.
    {-220, 9216, {-29, 29, -29}, {165, 95}},
    {-220, 9216, {-30, 30, -29}, {165, 95}},
    // 205 / 256 and 123 / 256 truncate to 0 whichever the sign.
    {-220, 9216, {5, -5, 0}, {160, 100}},
    {-220, 9216, {-3, 3, 0}, {160, 100}},
    // Factor 290: -113.3 truncates to -113.
    {-120, 34816, {100, 0, 0}, {47, 100}},
    // Every fraction over one half: factor 34816 / 73 = 476.9 truncates to 476,
    // -29 * 476 / 256 = -53.9 to -53 and +53.9 to 53. Rounding either
    // division, or rounding toward minus infinity, lands elsewhere.
    {-120, 34816, {29, -29, -47}, {107, 153}},
};

TEST(ProjectPoints, CentredFormsAgree) {
  for (const CentredCase& c : centred_cases) {
    ScreenPoint packed{};
    kernel3d::project_points(&c.vertex, 1, c.camera_distance, c.focal_numerator, &packed);
    EXPECT_EQ(packed, c.point) << "packed, from (" << c.vertex.x << ", " << c.vertex.y << ", "
                               << c.vertex.z << ")";

    // The in-place form gives the same position and keeps z.
    Vertex3 in_place = c.vertex;
    kernel3d::project_points_in_place(&in_place, 1, c.camera_distance, c.focal_numerator);
    EXPECT_EQ(in_place, (Vertex3{c.point.x, c.point.y, c.vertex.z}))
        << "in place, from (" << c.vertex.x << ", " << c.vertex.y << ", " << c.vertex.z << ")";
    EXPECT_EQ(kernel3d::as_depth_point(in_place),
              (kernel3d::DepthPoint{c.point.x, c.point.y, c.vertex.z}));
  }
}

// rotozoom's quad, turned by rotate_about_z and projected without a centre.
TEST(ProjectPoints, RotozoomQuad) {
  struct QuadCase {
    std::uint16_t angle;
    std::int16_t camera_distance;
    std::uint16_t focal_numerator;
    std::array<ScreenPoint, 4> corners;
  };
  const QuadCase cases[] = {
      {0, -100, 39936, {{{60, -76}, {60, 76}, {-60, -76}, {-60, 76}}}},
      {72, -220, 9216, {{{-5, -8}, {9, -3}, {-9, 3}, {5, 8}}}},
  };
  for (const QuadCase& c : cases) {
    std::array<Vertex3, 4> quad = kernel3d_test::quad_model;
    kernel3d::rotate_about_z(quad.data(), 4, c.angle);
    if (c.angle == 0) {
      EXPECT_EQ(quad[0], (Vertex3{-39, 49, 0}));
    }
    std::array<ScreenPoint, 4> screen{};
    kernel3d::project_points_uncentred(quad.data(), 4, c.camera_distance, c.focal_numerator,
                                       screen.data());
    EXPECT_EQ(screen, c.corners) << "angle " << c.angle;
  }
}

// Only z > camera_distance + 5 passes the packed forms' test. A vertex that
// fails still takes its own slot and yields the view centre, so later vertices
// keep their positions.
TEST(ProjectPoints, PackedFormsKeepOnePointPerVertex) {
  struct InFrontCase {
    std::int16_t z;
    bool in_front;
  };
  const InFrontCase cases[] = {
      {-214, true},     // d = 6, factor 1536: (-1, 1) lands 6 pixels off centre
      {-215, false},    // d = 5, on the limit
      {-220, false},    // level with the camera: d = 0
      {-300, false},    // behind the camera
      {-32768, false},  // far behind
  };
  for (const InFrontCase& c : cases) {
    const std::array<Vertex3, 3> vertices{{{-30, 30, -29}, {-1, 1, c.z}, {-256, 256, 0}}};
    std::array<ScreenPoint, 4> centred{};
    std::array<ScreenPoint, 4> uncentred{};
    centred[3] = uncentred[3] = {-1234, -1234};
    kernel3d::project_points(vertices.data(), 3, -220, 9216, centred.data());
    kernel3d::project_points_uncentred(vertices.data(), 3, -220, 9216, uncentred.data());

    const ScreenPoint middle = c.in_front ? ScreenPoint{6, -6} : ScreenPoint{0, 0};
    EXPECT_EQ(uncentred, (std::array<ScreenPoint, 4>{{{5, -5}, middle, {41, -41}, {-1234, -1234}}}))
        << "z " << c.z;
    const ScreenPoint middle_centred{static_cast<std::int16_t>(160 + middle.x),
                                     static_cast<std::int16_t>(100 + middle.y)};
    EXPECT_EQ(centred,
              (std::array<ScreenPoint, 4>{{{165, 95}, middle_centred, {201, 59}, {-1234, -1234}}}))
        << "z " << c.z;
  }
}

// The in-place form has no in-front test: d = 5 is still projected (factor 1843).
TEST(ProjectPoints, InPlaceFormHasNoInFrontTest) {
  std::array<Vertex3, 2> vertices{{{-1, 1, -215}, {7, 7, 7}}};
  kernel3d::project_points_in_place(vertices.data(), 1, -220, 9216);
  EXPECT_EQ(vertices[0], (Vertex3{167, 93, -215}));
  EXPECT_EQ(vertices[1], (Vertex3{7, 7, 7}));
}

// Each dot-surface model after rotations about y and then x by the angle of
// frames 1, 40 and 100 of the shows. Angle 0: keys -116 (face 0), +116 (face
// 4) and 0 for the rest of the cube, which keep ascending order; -29, 0, 29, 0
// for the tetrahedron. Worked out from the text for 117 and 297: cube
// keys -26, -50, -108, 50, 26, 108 and -26, -50, 108, 50, 26, -108;
// tetrahedron keys -33, 15, -21, 39 and 21, -39, 33, -15.
TEST(OrderFaces, ModelsAtShowAngles) {
  struct Case {
    std::uint16_t angle;
    Vertex3 cube_corner_0;
    std::array<std::uint8_t, 6> cube_order;
    std::array<std::uint8_t, 4> tetrahedron_order;
  };
  const Case cases[] = {
      {0, {-30, 30, -29}, {4, 1, 2, 3, 5, 0}, {2, 1, 3, 0}},
      {117, {41, -25, -21}, {5, 3, 4, 0, 1, 2}, {3, 1, 2, 0}},
      {297, {-41, 2, 33}, {2, 3, 4, 0, 1, 5}, {2, 0, 3, 1}},
  };
  for (const Case& c : cases) {
    std::array<Vertex3, 8> cube = kernel3d_test::cube_model;
    kernel3d::rotate_about_y(cube.data(), 8, c.angle);
    kernel3d::rotate_about_x(cube.data(), 8, c.angle);
    EXPECT_EQ(cube[0], c.cube_corner_0) << c.angle;
    std::array<std::uint8_t, 6> cube_order;
    cube_order.fill(0xEE);
    kernel3d::order_faces(cube.data(), kernel3d_test::cube_depth_lists.data(), 6,
                          cube_order.data());
    EXPECT_EQ(cube_order, c.cube_order) << c.angle;

    std::array<Vertex3, 4> tetrahedron = kernel3d_test::tetrahedron_model;
    kernel3d::rotate_about_y(tetrahedron.data(), 4, c.angle);
    kernel3d::rotate_about_x(tetrahedron.data(), 4, c.angle);
    std::array<std::uint8_t, 5> tetrahedron_order;
    tetrahedron_order.fill(0xEE);
    kernel3d::order_faces(tetrahedron.data(), kernel3d_test::tetrahedron_depth_lists.data(), 4,
                          tetrahedron_order.data());
    // The last entry lies past the face count and stays.
    const auto& t = c.tetrahedron_order;
    EXPECT_EQ(tetrahedron_order, (std::array<std::uint8_t, 5>{t[0], t[1], t[2], t[3], 0xEE}))
        << c.angle;
  }
}

// Faces whose depth list names one vertex four times, so key f = 4 * z of vertex f.
struct KeyCase {
  const char* name;
  std::array<std::int16_t, 6> z;
  std::array<std::uint8_t, 6> order;
};

const KeyCase key_cases[] = {
    {"all equal", {0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5}},
    {"ascending keys reverse", {-3, -2, -1, 1, 2, 3}, {5, 4, 3, 2, 1, 0}},
    {"descending keys stay", {3, 2, 1, -1, -2, -3}, {0, 1, 2, 3, 4, 5}},
    {"ties keep index order", {0, 6, 0, 6, -6, 6}, {1, 3, 5, 0, 2, 4}},
    // The key is a 16-bit sum: 4 * 10000 = 40000 wraps to -25536.
    {"key wraps in 16 bits", {10000, 0, 1, 2, 3, 4}, {5, 4, 3, 2, 1, 0}},
};

TEST(OrderFaces, SortsByDescendingKey) {
  const std::array<kernel3d::DepthList<4>, 6> depth_lists{
      {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}, {5, 5, 5, 5}}};
  for (const KeyCase& c : key_cases) {
    std::array<Vertex3, 6> vertices{};
    for (std::size_t f = 0; f < 6; ++f) vertices[f].z = c.z[f];
    // A stale order from an earlier call must not matter.
    std::array<std::uint8_t, 6> order{5, 4, 3, 2, 1, 0};
    kernel3d::order_faces(vertices.data(), depth_lists.data(), 6, order.data());
    EXPECT_EQ(order, c.order) << c.name;
  }
}

}  // namespace
