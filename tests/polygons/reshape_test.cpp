// Every frame of the show against a model of it worked out here from the
// show's own description (meshes, faces, tables, rotations, projection, face
// order, morph and filler as they are defined), sharing nothing with the
// program's tables or routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>

#include "platform/pc.hpp"
#include "programs/polygons/polygons.hpp"

namespace {

namespace show = programs::polygons;

struct V {
  int x, y, z;
};
struct P {
  int x, y;
};
using Shape = std::array<V, 8>;

constexpr Shape box{{{-30, 20, -30},
                     {-30, -20, -30},
                     {30, 20, -30},
                     {30, -20, -30},
                     {-30, 20, 30},
                     {-30, -20, 30},
                     {30, 20, 30},
                     {30, -20, 30}}};
constexpr Shape prism{{{0, 20, -30},
                       {-30, -20, -30},
                       {0, 20, -30},
                       {30, -20, -30},
                       {0, 20, 30},
                       {-30, -20, 30},
                       {0, 20, 30},
                       {30, -20, 30}}};
constexpr Shape pyramid{{{0, 20, 0},
                         {-30, -20, -30},
                         {0, 20, 0},
                         {30, -20, -30},
                         {0, 20, 0},
                         {-30, -20, 30},
                         {0, 20, 0},
                         {30, -20, 30}}};
struct Face {
  int a, b, c, colour;
};
constexpr Face faces[12] = {{0, 1, 2, 21}, {0, 1, 4, 22}, {0, 2, 4, 22}, {3, 1, 2, 21},
                            {3, 1, 7, 24}, {3, 2, 7, 24}, {5, 1, 7, 24}, {5, 1, 4, 22},
                            {5, 4, 7, 23}, {6, 2, 4, 22}, {6, 2, 7, 24}, {6, 4, 7, 23}};

int sine(int degrees) {
  return static_cast<int>(std::lround(512 * std::sin(degrees * std::numbers::pi / 180)));
}
int cosine(int degrees) {
  return static_cast<int>(std::lround(512 * std::cos(degrees * std::numbers::pi / 180)));
}
// Division rounded toward minus infinity, what the arithmetic shifts do.
int floor_div(int n, int d) {
  return n / d - ((n % d != 0 && (n < 0) != (d < 0)) ? 1 : 0);
}

// The angles frame n (1..360) turns by.
V angles(int n) {
  if (n == 1) return {0, 0, 0};
  if (n <= 120) return {1 + 3 * (n - 2), 0, 0};
  if (n == 121) return {358, 0, 0};
  if (n <= 240) return {0, 1 + 3 * (n - 122), 0};
  if (n == 241) return {0, 358, 0};
  return {0, 1 + 3 * (n - 242), 0};
}

// `from` after `steps` morph steps toward `to`: each coordinate one unit
// closer per step until it gets there.
Shape morphed(const Shape& from, const Shape& to, int steps) {
  Shape s = from;
  const auto move = [steps](int c, int t) {
    return c + (t > c ? 1 : -1) * std::min(steps, std::abs(t - c));
  };
  for (std::size_t n = 0; n < 8; ++n) {
    s[n] = {move(from[n].x, to[n].x), move(from[n].y, to[n].y), move(from[n].z, to[n].z)};
  }
  return s;
}

// The shape frame n draws: its morph step runs after the copy.
Shape shape(int n) {
  if (n <= 121) return box;
  if (n <= 241) return morphed(box, prism, n - 121);
  return morphed(prism, pyramid, n - 241);
}

Shape turned(Shape s, V a) {
  for (V& v : s) {
    int c = cosine(a.x), t = sine(a.x);
    v = {v.x, floor_div(v.y * c + v.z * t, 512), floor_div(v.z * c - v.y * t, 512)};
    c = cosine(a.y), t = sine(a.y);
    v = {floor_div(v.x * c - v.z * t, 512), v.y, floor_div(v.z * c + v.x * t, 512)};
    c = cosine(a.z), t = sine(a.z);
    v = {floor_div(v.x * c + v.y * t, 512), floor_div(v.y * c - v.x * t, 512), v.z};
  }
  return s;
}

std::array<P, 8> projected(const Shape& s) {
  std::array<P, 8> out{};
  for (std::size_t n = 0; n < 8; ++n) {
    const int factor = 19456 / (s[n].z + 90);  // both positive: truncation
    out[n] = {floor_div(-s[n].x * factor, 128) + 160, floor_div(-s[n].y * factor, 128) + 100};
  }
  return out;
}

using Picture = std::array<std::uint8_t, 320 * 200>;

void fill(Picture& pic, P p0, P p1, P p2, int colour) {
  if (p0.y >= p2.y) std::swap(p0, p2);
  if (p1.y >= p2.y) std::swap(p1, p2);
  if (p0.y >= p1.y) std::swap(p0, p1);
  // 64ths of a pixel per row, the quotient truncated toward zero.
  const auto slope = [](P a, P b) { return a.y == b.y ? 0 : 64 * (b.x - a.x) / (b.y - a.y); };
  const int s01 = slope(p0, p1), s02 = slope(p0, p2), s12 = slope(p1, p2);
  int e01 = 64 * p0.x, e02 = 64 * p0.x, e12 = 64 * p1.x;
  const auto span = [&](int y, int a, int b) {
    for (int x = std::min(a, b); x <= std::max(a, b); ++x) {
      pic[static_cast<std::size_t>(320 * y + x)] = static_cast<std::uint8_t>(colour);
    }
  };
  for (int y = p0.y; y < p1.y; ++y, e01 += s01, e02 += s02) {
    span(y, floor_div(e01, 64), floor_div(e02, 64));
  }
  for (int y = p1.y; y <= p2.y; ++y, e12 += s12, e02 += s02) {
    span(y, floor_div(e02, 64), floor_div(e12, 64));
  }
}

// Frame n's picture: faces by falling depth key (equal keys by face number),
// each over the ones before it, on colour 0.
Picture picture(int n, std::array<P, 8>& points) {
  const Shape s = turned(shape(n), angles(n));
  points = projected(s);
  std::array<int, 12> order{}, key{};
  for (int f = 0; f < 12; ++f) {
    order[static_cast<std::size_t>(f)] = f;
    const Face& face = faces[f];
    key[static_cast<std::size_t>(f)] = s[static_cast<std::size_t>(face.a)].z +
                                       s[static_cast<std::size_t>(face.b)].z +
                                       s[static_cast<std::size_t>(face.c)].z;
  }
  std::stable_sort(order.begin(), order.end(), [&](int f, int g) {
    return key[static_cast<std::size_t>(f)] > key[static_cast<std::size_t>(g)];
  });
  Picture pic{};
  for (const int f : order) {
    const Face& face = faces[f];
    fill(pic, points[static_cast<std::size_t>(face.a)], points[static_cast<std::size_t>(face.b)],
         points[static_cast<std::size_t>(face.c)], face.colour);
  }
  return pic;
}

TEST(PolygonReshape, EveryFrameDrawsTheSolidWorkedOutForIt) {
  auto pc = std::make_unique<platform::Pc>();
  auto polygons = std::make_unique<show::Polygons>(*pc);
  polygons->start_up();
  std::string first_difference;
  for (int n = 1; n <= 360; ++n) {
    polygons->polygon_frame(n <= 120 ? 1 : n <= 240 ? 2 : 3);
    if (!first_difference.empty()) continue;  // run on to the end of the reshaping
    std::array<P, 8> points{};
    const Picture want = picture(n, points);
    std::ostringstream out;
    for (std::size_t v = 0; v < 8; ++v) {
      const show::ScreenPoint got = polygons->mesh.mesh_screen[v];
      if (got.x != points[v].x || got.y != points[v].y) {
        out << "frame " << n << " vertex " << v << " projects to (" << got.x << ", " << got.y
            << "), want (" << points[v].x << ", " << points[v].y << ")";
        break;
      }
    }
    // Frame 1's page is cleared unseen; from frame 2 on each frame shows the
    // page it has just drawn.
    for (std::size_t i = 0; n > 1 && out.str().empty() && i < want.size(); ++i) {
      const std::size_t x = i % 320, y = i / 320;
      const auto offset = static_cast<std::uint16_t>(polygons->front_start + 160 * y + x / 4);
      const std::uint8_t got = pc->vga().plane(static_cast<unsigned>(x % 4))[offset];
      if (got != want[i]) {
        out << "frame " << n << " pixel (" << x << ", " << y << ") is " << int{got} << ", want "
            << int{want[i]};
      }
    }
    first_difference = out.str();
  }
  EXPECT_EQ(first_difference, "");
  // The reshaping is over: the live mesh is the pyramid.
  for (std::size_t v = 0; v < 8; ++v) {
    const show::Vertex3 m = polygons->mesh.live_mesh[v];
    EXPECT_TRUE(m.x == pyramid[v].x && m.y == pyramid[v].y && m.z == pyramid[v].z)
        << "vertex " << v << " ends at (" << m.x << ", " << m.y << ", " << m.z << ")";
  }
}

}  // namespace
