#pragma once

// The dot-surface frame worked out again from the written rules of the shows
// and the kernel: models and face tables typed in afresh, tables and
// arithmetic of its own, plain ints throughout. The shows are checked against
// this, so a changed face table, a swapped pair of turns, a texture on the
// wrong face or a rounding division shows up as a difference.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <ostream>
#include <vector>

namespace dot_model {

struct Point {
  int x;
  int y;
  int z;
  friend bool operator==(const Point&, const Point&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Point& p) {
    return os << "(" << p.x << ", " << p.y << ", " << p.z << ")";
  }
};

// 255 sin and 255 cos of whole degrees to the nearest integer, but for the
// eight half-way entries, which hold these values.
inline int sine(int degrees) {
  switch (degrees) {
    case 30:
      return 127;
    case 150:
      return 128;
    case 210:
    case 330:
      return -127;
    default:
      return static_cast<int>(std::lround(255.0 * std::sin(degrees * std::acos(-1.0) / 180)));
  }
}
inline int cosine(int degrees) {
  switch (degrees) {
    case 60:
      return 127;
    case 120:
      return -127;
    case 240:
      return -128;
    case 300:
      return 128;
    default:
      return static_cast<int>(std::lround(255.0 * std::cos(degrees * std::acos(-1.0) / 180)));
  }
}

// Both new coordinates from the old ones; C++ division truncates toward zero,
// as the rotations and the projection must.
inline Point about_x(Point v, int angle) {
  const int s = sine(angle), c = cosine(angle);
  return {v.x, (v.y * c + v.z * s) / 256, (v.z * c - v.y * s) / 256};
}
inline Point about_y(Point v, int angle) {
  const int s = sine(angle), c = cosine(angle);
  return {(v.x * c - v.z * s) / 256, v.y, (v.x * s + v.z * c) / 256};
}
inline Point about_z(Point v, int angle) {
  const int s = sine(angle), c = cosine(angle);
  return {(v.x * c + v.y * s) / 256, (v.y * c - v.x * s) / 256, v.z};
}

// The grid corners (rows run from edge a -> b to edge c -> d) and the vertices
// whose depths sum to the face's key.
struct Face {
  int a, b, c, d;
  std::vector<int> depth_list;
};

struct Solid {
  std::vector<Point> model;
  std::vector<Face> faces;
};

inline const Solid cube{{{-31, 31, -31},
                         {31, 31, -31},
                         {31, -31, -31},
                         {-31, -31, -31},
                         {-31, 31, 31},
                         {31, 31, 31},
                         {31, -31, 31},
                         {-31, -31, 31}},
                        {{0, 3, 1, 2, {0, 3, 1, 2}},
                         {1, 2, 5, 6, {1, 2, 5, 6}},
                         {4, 0, 5, 1, {4, 0, 5, 1}},
                         {4, 7, 0, 3, {4, 7, 0, 3}},
                         {4, 7, 5, 6, {4, 7, 5, 6}},
                         {7, 3, 6, 2, {7, 3, 6, 2}}}};

inline const Solid tetrahedron{{{0, -31, -31}, {-31, 31, 0}, {31, 31, 0}, {0, -31, 31}},
                               {{0, 1, 0, 2, {0, 1, 2}},
                                {0, 2, 3, 2, {0, 2, 3}},
                                {2, 3, 1, 3, {1, 2, 3}},
                                {3, 1, 0, 1, {0, 1, 3}}}};

// The second objects' base models as the worked examples give them.
inline const std::vector<Point> second_tetrahedron{
    {21, -36, 7}, {-21, 7, -36}, {21, 36, -7}, {-21, -7, 36}};
inline const std::vector<Point> second_cube{{-21, 21, -43}, {21, -21, -43}, {-8, -52, 0},
                                            {-52, -8, 0},   {8, 52, 0},     {52, 8, 0},
                                            {21, -21, 43},  {-21, 21, 43}};

// texcube's texture of each cube face.
inline constexpr std::array<int, 6> texture_of_face{0, 1, 2, 1, 0, 2};

struct Camera {
  int distance;
  int focal_numerator;
};

// The camera frame k (1-based) is drawn with.
inline Camera camera_of(int frame) {
  if (frame <= 26) return {-220 + 4 * (frame - 1), 9216 + 1024 * (frame - 1)};
  if (frame <= 130) return {-120, 34816};
  if (frame <= 155) return {-120 - 4 * (frame - 130), 34816 - 1024 * (frame - 130)};
  return {-220, 9216};
}
inline int first_angle(int frame) {
  return 3 * (frame - 1) % 360;
}
inline int second_angle(int frame) {
  return (360 - first_angle(frame)) % 360;
}

// Point k of a 32-point row from a to b: a plus (b - a) times the weight of
// index (k * 825) >> 8, over 256 rounded toward minus infinity.
inline int weight(int index) {
  return (256 * (index + 1) + 50) / 100;
}
inline int floor_div_256(int n) {
  return n >= 0 ? n / 256 : -((-n + 255) / 256);
}
inline Point row_point(Point a, Point b, int k) {
  const int w = weight((k * 825) >> 8);
  return {a.x + floor_div_256((b.x - a.x) * w), a.y + floor_div_256((b.y - a.y) * w),
          a.z + floor_div_256((b.z - a.z) * w)};
}

struct ObjectFrame {
  std::vector<int> order;      // farthest face first
  std::vector<Point> points;   // per vertex: screen x and y, rotated z
  std::array<int, 3> faces{};  // the three nearest faces, farthest first
  std::array<std::vector<Point>, 3> grids;
};

inline ObjectFrame object_frame(const std::vector<Point>& model, const std::vector<Face>& faces,
                                int angle, Camera camera) {
  ObjectFrame f;
  std::vector<Point> turned;
  for (const Point& v : model) turned.push_back(about_x(about_y(v, angle), angle));

  std::vector<int> key;
  for (const Face& face : faces) {
    int sum = 0;
    for (const int v : face.depth_list) sum += turned[static_cast<std::size_t>(v)].z;
    key.push_back(sum);
  }
  f.order.resize(faces.size());
  std::iota(f.order.begin(), f.order.end(), 0);
  std::stable_sort(f.order.begin(), f.order.end(), [&](int p, int q) {
    return key[static_cast<std::size_t>(p)] > key[static_cast<std::size_t>(q)];
  });

  for (const Point& v : turned) {
    const int factor = camera.focal_numerator / (v.z - camera.distance);
    f.points.push_back({160 + -v.x * factor / 256, 100 + -v.y * factor / 256, v.z});
  }

  for (std::size_t s = 0; s < 3; ++s) {
    f.faces[s] = f.order[faces.size() - 3 + s];
    const Face& face = faces[static_cast<std::size_t>(f.faces[s])];
    const auto corner = [&](int v) { return f.points[static_cast<std::size_t>(v)]; };
    for (int k = 0; k < 32; ++k) {
      const Point from = row_point(corner(face.a), corner(face.b), k);
      const Point to = row_point(corner(face.c), corner(face.d), k);
      for (int j = 0; j < 32; ++j) f.grids[s].push_back(row_point(from, to, j));
    }
  }
  return f;
}

// A page as a plain 320 x 200 picture.
struct Page {
  std::array<std::uint8_t, 64000> pixels{};
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(320 * y + x)]; }
  void dot(const Point& p, int height, int colour) {
    for (int y = p.y; y < p.y + height; ++y) {
      for (int x = p.x; x < p.x + 4; ++x) {
        pixels[static_cast<std::size_t>(320 * y + x)] = static_cast<std::uint8_t>(colour);
      }
    }
  }
};

// texcube: texel (k, j) of the face's texture on grid point (k, j), 4 x 4 dots.
inline Page textured_page(const ObjectFrame& cube_frame, const std::uint8_t* textures) {
  Page page;
  for (std::size_t s = 0; s < 3; ++s) {
    const int texture = texture_of_face[static_cast<std::size_t>(cube_frame.faces[s])];
    for (std::size_t i = 0; i < 1024; ++i) {
      page.dot(cube_frame.grids[s][i], 4, textures[1024 * static_cast<std::size_t>(texture) + i]);
    }
  }
  return page;
}

// The depth-shaded shows: 4 x 5 dots of colour z + 55; a second object's dot,
// 100 colours on, only over nothing or over a first-object dot no nearer.
// Counts the second object's skipped dots.
inline Page shaded_page(const ObjectFrame& first, const ObjectFrame* second, int* skipped) {
  Page page;
  for (const auto& grid : first.grids) {
    for (const Point& p : grid) page.dot(p, 5, (p.z + 55) & 0xFF);
  }
  *skipped = 0;
  if (second == nullptr) return page;
  for (const auto& grid : second->grids) {
    for (const Point& p : grid) {
      const int c = (p.z + 55) & 0xFF;
      const int e = page.at(p.x, p.y);
      if (e == 0 || e >= c) {
        page.dot(p, 5, (c + 100) & 0xFF);
      } else {
        ++*skipped;
      }
    }
  }
  return page;
}

}  // namespace dot_model
