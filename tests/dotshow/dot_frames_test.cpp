// The shows stepped frame by frame: what frame 1 draws, every frame against
// the frame worked out from the text (dot_model.hpp), two mid-show frames of
// texcube worked out apart from that model, the schedule of camera, pages
// and angles over the 193 frames, the built palettes and the second models.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/texcube.hpp"
#include "platform/pc.hpp"
#include "programs/dotshow/cubepair/cubepair.hpp"
#include "programs/dotshow/dotcube/dotcube.hpp"
#include "programs/dotshow/tetrapair/tetrapair.hpp"
#include "programs/dotshow/texcube/texcube.hpp"
#include "tests/dotshow/dot_model.hpp"

namespace {

using namespace programs::dotshow;
using kernel3d::Vertex3;
using platform::Pc;
using programs::cubepair::Cubepair;
using programs::dotcube::Dotcube;
using programs::tetrapair::Tetrapair;
using programs::texcube::Texcube;

template <class Show>
struct Started {
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  std::unique_ptr<Show> show = std::make_unique<Show>(*pc);
  Started() { show->start_up(); }

  std::uint8_t pixel(std::uint16_t page, int x, int y) const {
    return pc->vga().plane(
        static_cast<unsigned>(x % 4))[static_cast<std::size_t>(page + 80 * y + x / 4)];
  }
};

// ---- frame 1 ---------------------------------------------------------------

TEST(TexcubeFrameOne, DrawsFaces3Then5Then0WithFace0Facing) {
  Started<Texcube> t;
  t.show->run_frame();
  const auto& cube = t.show->cube();
  EXPECT_EQ(cube.order, (std::array<std::uint8_t, 6>{4, 1, 2, 3, 5, 0}));
  EXPECT_EQ(cube.face_of_grid(0), 3);
  EXPECT_EQ(cube.face_of_grid(1), 5);
  EXPECT_EQ(cube.face_of_grid(2), 0);
  // Textures 1, 2, then 0 on top.
  EXPECT_EQ(textured_faces[3].texture, 1);
  EXPECT_EQ(textured_faces[5].texture, 2);
  EXPECT_EQ(textured_faces[0].texture, 0);

  const auto& p = t.show->screen_points();
  const auto& f0 = textured_faces[0].face;
  EXPECT_EQ(p[f0.a], (ScreenPoint{165, 95}));
  EXPECT_EQ(p[f0.b], (ScreenPoint{165, 105}));
  EXPECT_EQ(p[f0.c], (ScreenPoint{155, 95}));
  EXPECT_EQ(p[f0.d], (ScreenPoint{155, 105}));

  // Texel (k, j) goes to grid point 32 k + j.
  const auto& grid = cube.face_grids[2];
  EXPECT_EQ(grid[0], (ScreenPoint{164, 95}));      // texel (0, 0)
  EXPECT_EQ(grid[31], (ScreenPoint{155, 95}));     // texel (0, 31)
  EXPECT_EQ(grid[992], (ScreenPoint{164, 105}));   // texel (31, 0)
  EXPECT_EQ(grid[1023], (ScreenPoint{155, 105}));  // texel (31, 31)

  // The last dot drawn, texel (31, 31) of texture 0, lies on top in page 0.
  const std::uint8_t last_texel = assets::texcube::textures[1023];
  for (int y = 105; y < 109; ++y) {
    for (int x = 155; x < 159; ++x) EXPECT_EQ(t.pixel(0, x, y), last_texel) << x << "," << y;
  }
  // The other page is still clear.
  EXPECT_EQ(t.pixel(16384, 160, 100), 0);
}

TEST(DepthShadedFrameOne, FacesThreeAndFiveAreStripsUnderFaceZero) {
  Started<Dotcube> t;
  t.show->run_frame();
  const auto& cube = t.show->first_object();
  EXPECT_EQ(cube.order, (std::array<std::uint8_t, 6>{4, 1, 2, 3, 5, 0}));
  // Face 0 (z = -29 after the two turns by 0): corners (165, 95), (165, 105),
  // (155, 95), (155, 105).
  const auto& g0 = cube.face_grids[2];
  EXPECT_EQ(g0[0], (DepthPoint{164, 95, -29}));
  EXPECT_EQ(g0[31], (DepthPoint{155, 95, -29}));
  EXPECT_EQ(g0[992], (DepthPoint{164, 105, -29}));
  EXPECT_EQ(g0[1023], (DepthPoint{155, 105, -29}));
  // Face 3 (x = -31) a one- or two-pixel column at x 164..165, face 5
  // (y = -31) a row at y 104..105, both reaching back from z -29 to 29.
  for (const DepthPoint& p : cube.face_grids[0]) {
    ASSERT_TRUE(p.x >= 164 && p.x <= 165) << p.x;
    ASSERT_TRUE(p.z >= -29 && p.z <= 29) << p.z;
  }
  for (const DepthPoint& p : cube.face_grids[1]) ASSERT_TRUE(p.y >= 104 && p.y <= 105) << p.y;
  EXPECT_EQ(cube.face_grids[0][1023], (DepthPoint{165, 105, -29}));  // corner d: vertex 3
  EXPECT_EQ(cube.face_grids[1][1023], (DepthPoint{155, 105, -29}));  // corner d: vertex 2
  // Face 0 drawn last, at depth -29: colour 26 on top.
  EXPECT_EQ(t.pixel(0, 158, 108), 26);
}

// ---- every frame against the frame worked out from the text ---------------

using dot_model::ObjectFrame;
using dot_model::Point;

template <class P>
Point point_of(const P& p) {
  if constexpr (requires { p.z; }) {
    return {p.x, p.y, p.z};
  } else {
    return {p.x, p.y, 0};
  }
}
template <class Range>
std::vector<Point> points_of(const Range& range) {
  std::vector<Point> points;
  for (const auto& p : range) points.push_back(point_of(p));
  return points;
}

// texcube's points carry no depth.
ObjectFrame without_depth(ObjectFrame f) {
  for (Point& p : f.points) p.z = 0;
  for (auto& grid : f.grids) {
    for (Point& p : grid) p.z = 0;
  }
  return f;
}

testing::AssertionResult same_points(const char* what, const std::vector<Point>& got,
                                     const std::vector<Point>& want) {
  if (got.size() != want.size()) {
    return testing::AssertionFailure()
           << what << ": " << got.size() << " points, the text gives " << want.size();
  }
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (got[i] != want[i]) {
      return testing::AssertionFailure()
             << what << " point " << i << " is " << got[i] << ", the text gives " << want[i];
    }
  }
  return testing::AssertionSuccess();
}

// An object's order list, projected vertices and three grids.
template <class Object>
testing::AssertionResult object_agrees(const Object& object, const std::vector<Point>& projected,
                                       const ObjectFrame& want) {
  const std::vector<int> order(object.order.begin(), object.order.end());
  if (order != want.order) {
    testing::AssertionResult failure = testing::AssertionFailure() << "order list";
    for (const int f : order) failure << " " << f;
    failure << ", the text gives";
    for (const int f : want.order) failure << " " << f;
    return failure;
  }
  if (auto r = same_points("projected vertex", projected, want.points); !r) return r;
  for (std::size_t s = 0; s < 3; ++s) {
    const std::string what =
        "grid " + std::to_string(s) + " (face " + std::to_string(want.faces[s]) + ")";
    if (auto r = same_points(what.c_str(), points_of(object.face_grids[s]), want.grids[s]); !r) {
      return r;
    }
  }
  return testing::AssertionSuccess();
}

template <class Show>
testing::AssertionResult page_agrees(const Started<Show>& t, int frame,
                                     const dot_model::Page& want) {
  const std::uint16_t page = frame % 2 == 1 ? first_page : second_page;
  int differences = 0;
  testing::AssertionResult failure = testing::AssertionFailure();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (t.pixel(page, x, y) != want.at(x, y) && ++differences <= 3) {
        failure << "pixel " << x << "," << y << " is " << int{t.pixel(page, x, y)}
                << ", the text gives " << int{want.at(x, y)} << "; ";
      }
    }
  }
  if (differences == 0) return testing::AssertionSuccess();
  return failure << differences << " pixels differ";
}

// Textures whose texels tell their texture, row and column apart, so that a
// texel on the wrong grid point or a face with the wrong texture shows (the
// artwork is nearly symmetric).
const Textures& marked_textures() {
  static const Textures textures = [] {
    Textures t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
      const std::size_t texture = i / 1024, k = i / 32 % 32, j = i % 32;
      t[i] = static_cast<std::uint8_t>(15 + (61 * texture + 7 * k + 3 * j) % 232);
    }
    return t;
  }();
  return textures;
}

struct MarkedCube : TexturedCubeShow {
  explicit MarkedCube(Pc& pc)
      : TexturedCubeShow(pc, marked_textures(), assets::texcube::target_palette) {}
};

// The worked examples of the text, so that the model checked against is
// itself the text's.
TEST(TextModel, ReproducesTheWorkedExamples) {
  using namespace dot_model;
  EXPECT_EQ(about_y({31, 31, -31}, 45), (Point{43, 31, 0}));
  EXPECT_EQ(about_x({0, 10, 20}, 90), (Point{0, 19, -9}));
  EXPECT_EQ(about_z({100, 0, 0}, 3), (Point{99, -5, 0}));
  std::vector<Point> turned_tetrahedron, turned_cube;
  for (const Point& v : tetrahedron.model)
    turned_tetrahedron.push_back(about_x(about_y(v, 45), 45));
  for (const Point& v : cube.model) turned_cube.push_back(about_z(about_x(v, 45), 45));
  EXPECT_EQ(turned_tetrahedron, second_tetrahedron);
  EXPECT_EQ(turned_cube, second_cube);
  EXPECT_EQ(camera_of(131).distance, -124);
  EXPECT_EQ(camera_of(154).focal_numerator, 10240);
  EXPECT_EQ(second_angle(2), 357);

  const ObjectFrame cube_one = object_frame(cube.model, cube.faces, 0, camera_of(1));
  EXPECT_EQ(cube_one.order, (std::vector<int>{4, 1, 2, 3, 5, 0}));
  EXPECT_EQ(cube_one.points[0], (Point{165, 95, -29}));
  EXPECT_EQ(cube_one.points[2], (Point{155, 105, -29}));
  EXPECT_EQ(cube_one.grids[2][0], (Point{164, 95, -29}));
  EXPECT_EQ(cube_one.grids[2][31], (Point{155, 95, -29}));
  EXPECT_EQ(cube_one.grids[2][992], (Point{164, 105, -29}));
  EXPECT_EQ(object_frame(tetrahedron.model, tetrahedron.faces, 0, camera_of(1)).order,
            (std::vector<int>{2, 1, 3, 0}));
  // A row from 0 to 100 and its mirror, which is no mirror image.
  EXPECT_EQ(row_point({0, 0, 0}, {100, 0, 0}, 2).x, 7);
  EXPECT_EQ(row_point({100, 0, 0}, {0, 0, 0}, 2).x, 92);
}

// texcube through its whole course: after every frame the order list, the
// eight projected corners, the three grids and the page drawn (each face in
// its texture) are the text's.
TEST(AgainstTheText, TexcubeEveryFrame) {
  Started<MarkedCube> t;
  for (int k = 1; k <= frame_count; ++k) {
    t.show->run_frame();
    const ObjectFrame want =
        without_depth(dot_model::object_frame(dot_model::cube.model, dot_model::cube.faces,
                                              dot_model::first_angle(k), dot_model::camera_of(k)));
    ASSERT_TRUE(object_agrees(t.show->cube(), points_of(t.show->screen_points()), want))
        << "frame " << k;
    ASSERT_TRUE(page_agrees(t, k, dot_model::textured_page(want, marked_textures().data())))
        << "frame " << k;
  }
}

// A depth-shaded show through its whole course, each object and the page
// after every frame. The pairs must lose some second-object dots to the
// depth test, or the test of it here would be idle.
template <class Show>
void expect_shaded_course(const dot_model::Solid& solid, const std::vector<Point>* second_model) {
  Started<Show> t;
  int skipped = 0;
  for (int k = 1; k <= frame_count; ++k) {
    t.show->run_frame();
    const dot_model::Camera camera = dot_model::camera_of(k);
    const ObjectFrame first =
        dot_model::object_frame(solid.model, solid.faces, dot_model::first_angle(k), camera);
    const auto& first_object = t.show->first_object();
    ASSERT_TRUE(object_agrees(first_object, points_of(first_object.work_vertices), first))
        << "first object, frame " << k;
    ObjectFrame second;
    if (second_model != nullptr) {
      second =
          dot_model::object_frame(*second_model, solid.faces, dot_model::second_angle(k), camera);
      const auto& second_object = t.show->second_object();
      ASSERT_TRUE(object_agrees(second_object, points_of(second_object.work_vertices), second))
          << "second object, frame " << k;
    }
    int skipped_now = 0;
    const dot_model::Page want =
        dot_model::shaded_page(first, second_model != nullptr ? &second : nullptr, &skipped_now);
    ASSERT_TRUE(page_agrees(t, k, want)) << "frame " << k;
    skipped += skipped_now;
  }
  if (second_model != nullptr) {
    EXPECT_GT(skipped, 0);
  }
}

TEST(AgainstTheText, DotcubeEveryFrame) {
  expect_shaded_course<Dotcube>(dot_model::cube, nullptr);
}
TEST(AgainstTheText, CubepairEveryFrame) {
  expect_shaded_course<Cubepair>(dot_model::cube, &dot_model::second_cube);
}
TEST(AgainstTheText, TetrapairEveryFrame) {
  expect_shaded_course<Tetrapair>(dot_model::tetrahedron, &dot_model::second_tetrahedron);
}

// Two mid-show frames of texcube, worked out from the text apart from the
// model: angles 117 and 297 at the near camera (-120 / 34816). The page must
// be each grid's dots in that grid's texture, farthest grid first.
TEST(TexcubeMidShow, Frames40And100) {
  struct Case {
    int frame;
    std::array<std::uint8_t, 6> order;
    std::array<ScreenPoint, 8> corners;
    std::array<std::uint8_t, 3> textures;  // of grids 0, 1, 2
  };
  const Case cases[] = {
      {40,
       {5, 3, 4, 0, 1, 2},
       {{{104, 134},
         {137, 60},
         {147, 47},
         {124, 99},
         {175, 160},
         {224, 103},
         {199, 76},
         {170, 117}}},
       {0, 1, 2}},  // faces 0, 1, 2
      {100,
       {2, 3, 4, 0, 1, 5},
       {{{196, 99},
         {173, 47},
         {183, 60},
         {216, 134},
         {150, 117},
         {121, 76},
         {96, 103},
         {145, 160}}},
       {0, 1, 2}},  // faces 0, 1, 5
  };
  Started<MarkedCube> t;
  int frame = 0;
  for (const Case& c : cases) {
    while (frame < c.frame) {
      t.show->run_frame();
      ++frame;
    }
    const auto& cube = t.show->cube();
    EXPECT_EQ(cube.order, c.order) << c.frame;
    EXPECT_EQ(t.show->screen_points(), c.corners) << c.frame;
    dot_model::Page want;
    for (std::size_t s = 0; s < 3; ++s) {
      for (std::size_t i = 0; i < 1024; ++i) {
        want.dot(point_of(cube.face_grids[s][i]), 4, marked_textures()[1024 * c.textures[s] + i]);
      }
    }
    EXPECT_TRUE(page_agrees(t, c.frame, want)) << c.frame;
  }
}

// ---- frame 40 against a painter's model of the renderers, on the show's grids

// The page as a plain 320 x 200 picture, painted dot by dot.
struct Picture {
  std::array<std::uint8_t, 64000> pixels{};
  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(320 * y + x)]; }
  void paint(int x, int y, int height, std::uint8_t colour) {
    for (int dy = 0; dy < height; ++dy) {
      for (int dx = 0; dx < 4; ++dx) at(x + dx, y + dy) = colour;
    }
  }
};

template <class Show>
void expect_page_is(const Started<Show>& t, std::uint16_t page, Picture& want) {
  int differences = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (t.pixel(page, x, y) != want.at(x, y) && ++differences <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << int{t.pixel(page, x, y)}
                      << ", painted " << int{want.at(x, y)};
      }
    }
  }
  EXPECT_EQ(differences, 0);
}

// Frame 40, up close: each face's texel (k, j) on its grid point (k, j), the
// three faces farthest first.
TEST(TexturedRenderer, PaintsEveryTexelOnItsGridPointFarthestFaceFirst) {
  Started<MarkedCube> t;
  for (int k = 1; k < 40; ++k) t.show->run_frame();
  t.show->run_frame();  // frame 40, into page 16384
  const auto& cube = t.show->cube();
  Picture want;
  for (std::size_t s = 0; s < 3; ++s) {
    const std::uint8_t texture = textured_faces[cube.face_of_grid(s)].texture;
    for (std::size_t k = 0; k < 32; ++k) {
      for (std::size_t j = 0; j < 32; ++j) {
        const ScreenPoint& p = cube.face_grids[s][32 * k + j];
        want.paint(p.x, p.y, 4, marked_textures()[1024 * texture + 32 * k + j]);
      }
    }
  }
  expect_page_is(t, 16384, want);
}

// Frame 40 of cubepair: the first cube by depth, the second only where it is
// as near as the first or nothing is there yet; both are visible.
TEST(ShadedRenderer, PaintsByDepthAndTheNearerSurfaceWins) {
  Started<Cubepair> t;
  for (int k = 1; k < 40; ++k) t.show->run_frame();
  t.show->run_frame();
  Picture want;
  for (const auto& grid : t.show->first_object().face_grids) {
    for (const DepthPoint& p : grid) want.paint(p.x, p.y, 5, static_cast<std::uint8_t>(p.z + 55));
  }
  int skipped = 0;
  for (const auto& grid : t.show->second_object().face_grids) {
    for (const DepthPoint& p : grid) {
      const int e = want.at(p.x, p.y);
      const int c = p.z + 55;
      if (e == 0 || e >= c) {
        want.paint(p.x, p.y, 5, static_cast<std::uint8_t>(c + 100));
      } else {
        ++skipped;
      }
    }
  }
  expect_page_is(t, 16384, want);
  // The cubes interpenetrate: some second-cube dots lose, and both show.
  EXPECT_GT(skipped, 0);
  const auto first = std::count_if(want.pixels.begin(), want.pixels.end(),
                                   [](std::uint8_t v) { return v >= 3 && v <= 95; });
  const auto second = std::count_if(want.pixels.begin(), want.pixels.end(),
                                    [](std::uint8_t v) { return v >= 103 && v <= 195; });
  EXPECT_GT(first, 1000);
  EXPECT_GT(second, 1000);
}

// ---- the schedule over 193 frames ------------------------------------------

struct FrameState {
  std::int16_t camera_distance;
  std::uint16_t focal_numerator;
  std::uint16_t draw_page;
  std::int16_t first_angle_y, first_angle_x;
  std::int16_t second_angle_y, second_angle_x;
  std::uint16_t shown_start;  // the CRTC start address after the frame
  display::Palette work_palette_after;
};

// Cubepair stepped through its course once for all the schedule tests.
const std::vector<FrameState>& cubepair_frames() {
  static const std::vector<FrameState> frames = [] {
    Started<Cubepair> t;
    std::vector<FrameState> states(1);  // frame numbers from 1
    for (int k = 1; k <= frame_count; ++k) {
      const Cubepair& s = *t.show;
      FrameState state{s.camera_distance(),
                       s.focal_numerator(),
                       s.draw_page(),
                       s.first_object().angle_y,
                       s.first_object().angle_x,
                       s.second_object().angle_y,
                       s.second_object().angle_x,
                       0,
                       {}};
      t.show->run_frame();
      state.shown_start = t.pc->vga().start_address();
      state.work_palette_after = t.show->work_palette();
      states.push_back(state);
    }
    EXPECT_EQ(t.show->frame_counter(), frame_count);
    return states;
  }();
  return frames;
}

TEST(Schedule, CameraZoomsInOverFrames1To26AndOutOver130To155) {
  struct Case {
    int frame;
    std::int16_t camera_distance;
    std::uint16_t focal_numerator;
  };
  const Case cases[] = {{1, -220, 9216},    {2, -216, 10240},   {25, -124, 33792},
                        {26, -120, 34816},  {100, -120, 34816}, {130, -120, 34816},
                        {131, -124, 33792}, {154, -216, 10240}, {155, -220, 9216},
                        {193, -220, 9216}};
  const auto& frames = cubepair_frames();
  for (const Case& c : cases) {
    EXPECT_EQ(frames[static_cast<std::size_t>(c.frame)].camera_distance, c.camera_distance)
        << c.frame;
    EXPECT_EQ(frames[static_cast<std::size_t>(c.frame)].focal_numerator, c.focal_numerator)
        << c.frame;
  }
  // Between the marks the camera moves by one step per frame or rests.
  for (int k = 2; k <= frame_count; ++k) {
    const int step = frames[static_cast<std::size_t>(k)].camera_distance -
                     frames[static_cast<std::size_t>(k - 1)].camera_distance;
    const int want = k <= 26 ? 4 : (k >= 131 && k <= 155 ? -4 : 0);
    ASSERT_EQ(step, want) << k;
  }
}

TEST(Schedule, OddFramesDrawAndShowPage0EvenFramesPage16384) {
  const auto& frames = cubepair_frames();
  for (int k = 1; k <= frame_count; ++k) {
    const std::uint16_t page = k % 2 == 1 ? 0 : 16384;
    ASSERT_EQ(frames[static_cast<std::size_t>(k)].draw_page, page) << k;
    ASSERT_EQ(frames[static_cast<std::size_t>(k)].shown_start, page) << k;
  }
}

TEST(Schedule, ObjectsTurnThreeDegreesAFrameOppositeWays) {
  struct Case {
    int frame;
    std::int16_t first, second;
  };
  const Case cases[] = {{1, 0, 0},   {2, 3, 357},   {120, 357, 3},
                        {121, 0, 0}, {122, 3, 357}, {193, 216, 144}};
  const auto& frames = cubepair_frames();
  for (const Case& c : cases) {
    const FrameState& s = frames[static_cast<std::size_t>(c.frame)];
    EXPECT_EQ(s.first_angle_y, c.first) << c.frame;
    EXPECT_EQ(s.first_angle_x, c.first) << c.frame;
    EXPECT_EQ(s.second_angle_y, c.second) << c.frame;
    EXPECT_EQ(s.second_angle_x, c.second) << c.frame;
  }
  for (int k = 1; k <= frame_count; ++k) {
    const FrameState& s = frames[static_cast<std::size_t>(k)];
    ASSERT_EQ(s.first_angle_y, 3 * (k - 1) % 360) << k;
    ASSERT_EQ(s.second_angle_y, (360 - 3 * (k - 1) % 360) % 360) << k;
  }
}

TEST(Schedule, FadesInAfterFrames1To63HoldsThenFadesOutFrom130) {
  const auto& frames = cubepair_frames();
  Started<Cubepair> fresh;
  const display::Palette& target = fresh.show->target_palette();
  // After frame k of the fade-in the work palette has had k + 1 steps.
  for (int k = 1; k <= 63; ++k) {
    const auto& work = frames[static_cast<std::size_t>(k)].work_palette_after;
    for (std::size_t c = 3; c < 768; ++c) {
      ASSERT_EQ(work[c], std::min<int>(k + 1, target[c])) << k << " @" << c;
    }
  }
  for (int k = 64; k <= 129; ++k) {
    ASSERT_EQ(frames[static_cast<std::size_t>(k)].work_palette_after, target) << k;
  }
  for (int k = 130; k <= frame_count; ++k) {
    const auto& work = frames[static_cast<std::size_t>(k)].work_palette_after;
    for (std::size_t c = 3; c < 768; ++c) {
      ASSERT_EQ(work[c], std::max<int>(0, target[c] - (k - 129))) << k << " @" << c;
    }
  }
  EXPECT_EQ(frames[192].work_palette_after, display::Palette{});
}

// ---- palettes and second models --------------------------------------------

struct RampCase {
  const char* show;
  display::Palette palette;
  std::array<int, 3> first;   // the first ramp's components, 0 or 1
  std::array<int, 3> second;  // all 0: no second ramp
};

std::vector<RampCase> depth_palettes() {
  return {{"dotcube", Started<Dotcube>().show->target_palette(), {0, 0, 1}, {0, 0, 0}},
          {"tetrapair", Started<Tetrapair>().show->target_palette(), {0, 0, 1}, {1, 0, 0}},
          {"cubepair", Started<Cubepair>().show->target_palette(), {0, 1, 0}, {1, 0, 1}}};
}

TEST(DepthPalette, TwoRampsFromFullIntensityToBlackAndBlackElsewhere) {
  for (const RampCase& c : depth_palettes()) {
    const auto entry = [&](int i) {
      return std::array<int, 3>{c.palette[static_cast<std::size_t>(3 * i)],
                                c.palette[static_cast<std::size_t>(3 * i + 1)],
                                c.palette[static_cast<std::size_t>(3 * i + 2)]};
    };
    const auto scaled = [](std::array<int, 3> colour, int v) {
      return std::array<int, 3>{colour[0] * v, colour[1] * v, colour[2] * v};
    };
    constexpr std::array<int, 3> black{0, 0, 0};
    EXPECT_EQ(entry(0), black) << c.show;
    for (int i = 1; i <= 64; ++i)
      EXPECT_EQ(entry(i), scaled(c.first, 64 - i)) << c.show << " " << i;
    for (int i = 65; i <= 98; ++i) EXPECT_EQ(entry(i), black) << c.show << " " << i;
    for (int i = 99; i <= 162; ++i) {
      EXPECT_EQ(entry(i), scaled(c.second, 162 - i)) << c.show << " " << i;
    }
    for (int i = 163; i <= 255; ++i) EXPECT_EQ(entry(i), black) << c.show << " " << i;
  }
}

TEST(DepthPalette, TellingEntries) {
  const auto palettes = depth_palettes();
  const auto rgb = [](const display::Palette& p, int i) {
    const auto at = static_cast<std::size_t>(3 * i);
    return std::array<int, 3>{p[at], p[at + 1], p[at + 2]};
  };
  const display::Palette& dotcube = palettes[0].palette;
  const display::Palette& tetrapair = palettes[1].palette;
  const display::Palette& cubepair = palettes[2].palette;
  // z = -52 on the first object: colour 3.
  EXPECT_EQ(rgb(dotcube, 3), (std::array<int, 3>{0, 0, 61}));
  EXPECT_EQ(rgb(tetrapair, 3), (std::array<int, 3>{0, 0, 61}));
  EXPECT_EQ(rgb(cubepair, 3), (std::array<int, 3>{0, 61, 0}));
  // z = 9 and z = 20: colours 64 and 75, black.
  for (const auto& c : palettes) {
    EXPECT_EQ(rgb(c.palette, 64), (std::array<int, 3>{0, 0, 0})) << c.show;
    EXPECT_EQ(rgb(c.palette, 75), (std::array<int, 3>{0, 0, 0})) << c.show;
  }
  // z = -52 on the second object: colour 103.
  EXPECT_EQ(rgb(tetrapair, 103), (std::array<int, 3>{59, 0, 0}));
  EXPECT_EQ(rgb(cubepair, 103), (std::array<int, 3>{59, 0, 59}));
  EXPECT_EQ(rgb(tetrapair, 99), (std::array<int, 3>{63, 0, 0}));
  // dotcube has nothing from entry 65 on.
  EXPECT_TRUE(std::all_of(dotcube.begin() + 3 * 65, dotcube.end(), [](auto v) { return v == 0; }));
}

TEST(SecondModel, IsTheModelTurnedByTheShowsTwoTurns) {
  const std::array<Vertex3, 4> tetrahedron{
      {{21, -36, 7}, {-21, 7, -36}, {21, 36, -7}, {-21, -7, 36}}};
  EXPECT_EQ(Started<Tetrapair>().show->second_model(), tetrahedron);
  const std::array<Vertex3, 8> cube{{{-21, 21, -43},
                                     {21, -21, -43},
                                     {-8, -52, 0},
                                     {-52, -8, 0},
                                     {8, 52, 0},
                                     {52, 8, 0},
                                     {21, -21, 43},
                                     {-21, 21, 43}}};
  EXPECT_EQ(Started<Cubepair>().show->second_model(), cube);
}

TEST(StartUp, SetsTheCameraAndTakesOneFadeStep) {
  Started<Texcube> t;
  EXPECT_EQ(t.show->camera_distance(), -220);
  EXPECT_EQ(t.show->focal_numerator(), 9216);
  EXPECT_EQ(t.show->frame_counter(), 0);
  EXPECT_EQ(t.show->draw_page(), 0);
  EXPECT_EQ(t.show->show_page(), 16384);
  const auto& target = assets::texcube::target_palette;
  const auto& work = t.show->work_palette();
  for (std::size_t c = 3; c < 768; ++c) ASSERT_EQ(work[c], std::min<int>(1, target[c])) << c;
  EXPECT_EQ(t.pc->vga().dac(), work);                                      // and uploaded it
  EXPECT_EQ(t.pc->vga().sequencer(platform::reg::memory_mode) & 0x08, 0);  // unchained
}

}  // namespace
