// Small shared tools for the artwork generator: exact math, hash noise,
// palette ramps, ordered dither and a supersampling renderer.
//
// Everything here must give the same bytes on every machine, so it uses only
// integer math and the float operations IEEE 754 rounds exactly
// (+, -, *, /, sqrt, floor). No libm transcendental functions.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace artgen {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr double kPi = 3.14159265358979323846;
// The screen shows 320 x 200 as 4:3, so a pixel is 1.2 times as tall as it is
// wide; round things are drawn that much flatter in pixels.
constexpr double kPixelRatio = 1.2;

// ---- math ----------------------------------------------------------------

inline double clamp(double v, double lo, double hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
inline double clamp01(double v) {
  return clamp(v, 0.0, 1.0);
}
inline double mix(double a, double b, double t) {
  return a + (b - a) * t;
}
double smoothstep(double edge0, double edge1, double x);
double sine(double x);
double cosine(double x);
double power(double base, int exponent);  // exponent >= 0

struct Vec3 {
  double x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
inline double dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 normalize(Vec3 v);
inline Vec3 reflect(Vec3 d, Vec3 n) {
  return d - n * (2.0 * dot(d, n));
}

// ---- noise ---------------------------------------------------------------

std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed);
double hash01(std::int32_t x, std::int32_t y, std::uint32_t seed);  // [0, 1)
double value_noise(double x, double y, std::uint32_t seed);         // smooth, [0, 1]
// Sum of `octaves` layers of value noise, each twice as fine; result in [0, 1].
double fbm(double x, double y, std::uint32_t seed, int octaves, double gain = 0.5);

// ---- palette -------------------------------------------------------------

// A colour in DAC units: each component 0..63.
struct Colour {
  double r = 0, g = 0, b = 0;
};
struct Stop {
  double at;  // position along the ramp, 0..1
  Colour colour;
};
// A run of palette entries, dark to bright, that a shade 0..1 picks from.
struct Ramp {
  int first = 0;
  int count = 1;
};

class Palette {
 public:
  void set(int index, Colour c);
  // Fills entries first..first+count-1 by interpolating the stops.
  Ramp ramp(int first, int count, std::initializer_list<Stop> stops);
  const std::array<std::uint8_t, 768>& dac() const { return dac_; }

 private:
  std::array<std::uint8_t, 768> dac_{};
};

// ---- dither and rendering ------------------------------------------------

// Threshold of an 8 x 8 ordered dither, in (0, 1).
double bayer(int x, int y);
// The dithered palette index for shade t (0..1) of `ramp` at pixel (x, y).
std::uint8_t dither(const Ramp& ramp, double t, int x, int y);

// What a shader returns for one point: which ramp (an index into the ramp
// list handed to render) and how bright along it.
struct Sample {
  int ramp = 0;
  double t = 0;
};
using Shader = std::function<Sample(double x, double y)>;

using Pixels = std::vector<std::uint8_t>;  // kWidth * kHeight indices

// Renders a full screen, sampling each pixel on an n x n grid. Samples on one
// ramp are averaged; where two ramps share a pixel, the pixel is dithered
// between them by their coverage, which softens edges without needing
// in-between colours.
Pixels render(const std::vector<Ramp>& ramps, int n, const Shader& shader);

// 8-bit red, green, blue and alpha, rows top down; alpha not premultiplied.
struct RgbaImage {
  int size = 0;  // square
  std::vector<std::uint8_t> rgba;
};

struct Artwork {
  Pixels pixels;
  Palette palette;
};

// Writes raw bytes; false, having printed why, when the file cannot be written.
bool write_bytes(const std::string& path, const void* data, std::size_t size);

// Writes <dir>/<picture>.pic, <dir>/<picture>.png and <dir>/<palette>.pal.
// Returns false, having printed why, when a file cannot be written.
bool write_artwork(const std::string& dir, const std::string& picture, const std::string& palette,
                   const Artwork& art);

}  // namespace artgen
