/*
 * Checks the integer sine and cosine tables, scaled to 255, and then the in-place rotations about
 * the three axes. The tables are compared with picked values and with the standard library over 0
 * to 360 degrees. The rotations are compared with exact integer results, so a change in scaling,
 * truncation or sign shows up as a different coordinate. Each test works on its own vertices, and
 * the rotation tables hold function pointers so that one loop can drive any axis.
 */
#include "kernel3d/trig.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "models.hpp"
#include "print.hpp"

namespace {

using kernel3d::cosine_table;
using kernel3d::sine_table;
using kernel3d::Vertex3;

// Pointing at the table lets sine and cosine rows share one list; the name serves only the failure
// message.
struct TableRow {
  const char* table;
  const kernel3d::SineTable* entries;
  std::uint16_t angle;
  std::int16_t value;
};

// Angle 360 is a valid index of its own, so callers may pass a full turn without wrapping it. Near
// the peaks neighbours coincide: 255 * sin 89 is 254.96, which gives 255 just as 90 does.
const TableRow telling_rows[] = {
    {"sine", &sine_table, 0, 0},
    {"sine", &sine_table, 1, 4},
    {"sine", &sine_table, 2, 9},
    {"sine", &sine_table, 3, 13},
    {"sine", &sine_table, 4, 18},
    {"sine", &sine_table, 5, 22},
    {"sine", &sine_table, 6, 27},
    {"sine", &sine_table, 7, 31},
    {"sine", &sine_table, 8, 35},
    {"sine", &sine_table, 9, 40},
    {"sine", &sine_table, 10, 44},
    {"sine", &sine_table, 45, 180},
    {"sine", &sine_table, 60, 221},
    {"sine", &sine_table, 89, 255},
    {"sine", &sine_table, 90, 255},
    {"sine", &sine_table, 270, -255},
    {"sine", &sine_table, 357, -13},
    {"cosine", &cosine_table, 0, 255},
    {"cosine", &cosine_table, 3, 255},
    {"cosine", &cosine_table, 45, 180},
    {"cosine", &cosine_table, 90, 0},
    {"cosine", &cosine_table, 180, -255},
    {"cosine", &cosine_table, 357, 255},
    {"cosine", &cosine_table, 360, 255},
    // The half-way entries, which no single rounding rule produces.
    {"sine", &sine_table, 30, 127},
    {"sine", &sine_table, 150, 128},
    {"sine", &sine_table, 210, -127},
    {"sine", &sine_table, 330, -127},
    {"cosine", &cosine_table, 60, 127},
    {"cosine", &cosine_table, 120, -127},
    {"cosine", &cosine_table, 240, -128},
    {"cosine", &cosine_table, 300, 128},
};

TEST(TrigTables, TellingRows) {
  for (const TableRow& row : telling_rows) {
    EXPECT_EQ((*row.entries)[row.angle], row.value) << row.table << " " << row.angle;
  }
}

// Checked against the library's sine, independently of how the tables are made.
TEST(TrigTables, EveryOtherEntryIsTheNearestInteger) {
  const double degree = std::acos(-1.0) / 180.0;
  for (int angle = 0; angle <= 360; ++angle) {
    const double sine = 255.0 * std::sin(angle * degree);
    const double cosine = 255.0 * std::cos(angle * degree);
    const auto i = static_cast<std::size_t>(angle);
    // At these angles the exact value is 127.5 or -127.5, equally far from two integers, so the
    // nearest-integer check cannot decide; telling_rows pins them instead.
    const bool sine_halfway = angle == 30 || angle == 150 || angle == 210 || angle == 330;
    const bool cosine_halfway = angle == 60 || angle == 120 || angle == 240 || angle == 300;
    if (!sine_halfway) {
      // A distance below one half leaves a single possible integer. For sine 1 the exact value is
      // 4.45 and the entry 4, a distance of 0.45.
      EXPECT_LT(std::fabs(sine_table[i] - sine), 0.499) << "sine " << angle;
    }
    if (!cosine_halfway) {
      EXPECT_LT(std::fabs(cosine_table[i] - cosine), 0.499) << "cosine " << angle;
    }
  }
}

using Rotation = void (*)(Vertex3*, std::uint16_t, std::uint16_t);

struct RotationCase {
  const char* name;
  Rotation rotate;
  std::uint16_t angle;
  Vertex3 before;
  Vertex3 after;
};

// Products are summed before the division by 256. In "y by 6", with sine 27 and cosine 254, x is
// (31 * 254 + 31 * 27) / 256 = 34.03, giving 34, and z is (-31 * 254 + 31 * 27) / 256 = -27.49,
// giving -27.
const RotationCase rotation_cases[] = {
    // Angle 0 is not the identity: the changed coordinates become v * 255 / 256.
    {"y by 0", kernel3d::rotate_about_y, 0, {31, 31, -31}, {30, 31, -30}},
    {"x by 0", kernel3d::rotate_about_x, 0, {1, -1, 1}, {1, 0, 0}},
    {"z by 0", kernel3d::rotate_about_z, 0, {1, -1, 1}, {0, 0, 1}},
    // 43.59 and -43.59 both truncate toward zero.
    {"y by 45, near corner", kernel3d::rotate_about_y, 45, {31, 31, -31}, {43, 31, 0}},
    {"y by 45, far corner", kernel3d::rotate_about_y, 45, {-31, -31, -31}, {0, -31, -43}},
    // Both new values come from the old ones: storing y' first would give z' = -18.
    {"x by 90", kernel3d::rotate_about_x, 90, {0, 10, 20}, {0, 19, -9}},
    {"z by 3", kernel3d::rotate_about_z, 3, {100, 0, 0}, {99, -5, 0}},
    {"y by 6", kernel3d::rotate_about_y, 6, {31, 31, -31}, {34, 31, -27}},
};

TEST(Rotation, SingleVertexCases) {
  for (const RotationCase& c : rotation_cases) {
    Vertex3 v = c.before;
    c.rotate(&v, 1, c.angle);
    EXPECT_EQ(v, c.after) << c.name;
  }
}

// The shrink and truncation happen per call, so two steps of 3 differ from one of 6.
TEST(Rotation, ShrinkAppliesPerCall) {
  // With sine 13 and cosine 255 the first call gives (32, 31, -29) and the second (33, 31, -27),
  // whereas one turn by 6 gives x = 34.
  Vertex3 v{31, 31, -31};
  kernel3d::rotate_about_y(&v, 1, 3);
  kernel3d::rotate_about_y(&v, 1, 3);
  EXPECT_EQ(v, (Vertex3{33, 31, -27}));
}

TEST(Rotation, RotatesExactlyCountVertices) {
  // The third vertex equals the first, so a call that ran past its count of 2 would turn it into
  // (43, 31, 0) as well.
  std::array<Vertex3, 3> vertices{{{31, 31, -31}, {-31, -31, -31}, {31, 31, -31}}};
  kernel3d::rotate_about_y(vertices.data(), 2, 45);
  EXPECT_EQ(vertices[0], (Vertex3{43, 31, 0}));
  EXPECT_EQ(vertices[1], (Vertex3{0, -31, -43}));
  EXPECT_EQ(vertices[2], (Vertex3{31, 31, -31}));
}

// The fixed start orientations of the second objects: two rotations by 45
// over whole models.
struct SecondModelCase {
  const char* name;
  // A vector, so that the models of four and eight vertices fit the same case type.
  std::vector<Vertex3> model;
  Rotation first;
  Rotation second;
  std::vector<Vertex3> expected;
};

TEST(Rotation, SecondModels) {
  using kernel3d_test::cube_model;
  using kernel3d_test::tetrahedron_model;
  // Tetrahedron vertex 0, (0, -31, -31), becomes (21, -31, -21) about y, and then y = (-31 - 21) *
  // 180 / 256 = -36.56, giving -36. Without the truncation in between it would be -37.
  const SecondModelCase cases[] = {
      {"tetrahedron, y then x",
       {tetrahedron_model.begin(), tetrahedron_model.end()},
       kernel3d::rotate_about_y,
       kernel3d::rotate_about_x,
       {{21, -36, 7}, {-21, 7, -36}, {21, 36, -7}, {-21, -7, 36}}},
      {"cube, x then z",
       {cube_model.begin(), cube_model.end()},
       kernel3d::rotate_about_x,
       kernel3d::rotate_about_z,
       {{-21, 21, -43},
        {21, -21, -43},
        {-8, -52, 0},
        {-52, -8, 0},
        {8, 52, 0},
        {52, 8, 0},
        {21, -21, 43},
        {-21, 21, 43}}},
  };
  for (const SecondModelCase& c : cases) {
    std::vector<Vertex3> vertices = c.model;
    const auto count = static_cast<std::uint16_t>(vertices.size());
    // The order of the two calls is part of the expected result, because rotations about different
    // axes do not commute.
    c.first(vertices.data(), count, 45);
    c.second(vertices.data(), count, 45);
    EXPECT_EQ(vertices, c.expected) << c.name;
  }
}

}  // namespace
