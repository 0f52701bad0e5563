#include "tools/artgen/rotozoom_art.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace artgen {

namespace {

// The program samples only within x 67..253 and y 4..196, a disc of about
// 100 pixels round the centre, and spends most of its time much closer in:
// at the far end of the camera track the whole screen shows about 13 x 16
// pixels of the middle. So the design is in rings: a faceted gem for the
// closest view, a rosette and a beaded ring for the middle distance, a
// compass star over bevelled tiles for the near end. Pixels are treated as
// square, since the turning view stretches every direction in turn.
constexpr double kCentreX = 160;
constexpr double kCentreY = 100;

enum RampId { kShadow, kTileBlue, kTileTeal, kGold, kCrimson, kViolet, kIce };

// ---- geometry --------------------------------------------------------------

// atan2(y, x) in [0, 2 pi), from + - * / and sqrt only.
double polar_angle(double x, double y) {
  const double ax = std::abs(x);
  const double ay = std::abs(y);
  if (ax == 0 && ay == 0) return 0;
  const bool steep = ay > ax;
  const double z = steep ? ax / ay : ay / ax;  // 0..1
  // Two half-angle reductions bring z below tan(pi / 16), where the series
  // to z^15 is good to 1e-13.
  const double z1 = z / (1 + std::sqrt(1 + z * z));
  const double z2 = z1 / (1 + std::sqrt(1 + z1 * z1));
  const double z2_squared = z2 * z2;
  double series = 0;
  for (int k = 7; k >= 0; --k) series = 1.0 / (2 * k + 1) - z2_squared * series;
  double a = 4 * z2 * series;
  if (steep) a = kPi / 2 - a;
  if (x < 0) a = kPi - a;
  if (y < 0) a = 2 * kPi - a;
  return a;
}

// A point in polar form about the picture centre, with its place in an
// n-fold pattern: the nearest spoke and the angle from it.
struct Polar {
  double r, angle;
};
struct Spoke {
  int index;
  double centre;  // the spoke's direction
  double offset;  // angle from the spoke, -pi/n .. pi/n
};
Spoke spoke_of(double angle, int n, double phase) {
  const double width = 2 * kPi / n;
  const double k = std::floor((angle - phase) / width + 0.5);
  const double centre = phase + k * width;
  const int index = (static_cast<int>(k) % n + n) % n;
  return {index, centre, angle - centre};
}

// ---- light -------------------------------------------------------------------

// Light from the upper left and a little in front; the viewer looks down z.
const Vec3 kLight = normalize({-0.55, -0.62, 0.7});
const Vec3 kHalfway = normalize(kLight + Vec3{0, 0, 1});

double diffuse(Vec3 n) {
  return clamp01(dot(n, kLight));
}
double highlight(Vec3 n, int sharpness) {
  return power(clamp01(dot(n, kHalfway)), sharpness);
}
// A surface tilted towards `direction` (a unit vector in the picture plane)
// by `slope` (0 flat, 1 at 45 degrees).
Vec3 tilted(double dx, double dy, double slope) {
  return normalize({dx * slope, dy * slope, 1});
}
Sample lit(int ramp, Vec3 n, double ambient, double shine, int sharpness) {
  return {ramp, clamp01(ambient + (1 - ambient) * diffuse(n) + shine * highlight(n, sharpness))};
}

// ---- the gem in its setting ---------------------------------------------------

// At the far end of the track the whole screen shows about 13 x 16 pixels,
// so the stone and its setting are sized to fill that view.
constexpr double kTable = 2.2;         // apothem of the flat top
constexpr double kGirdle = 4.9;        // apothem of the stone
constexpr double kSetting = 6.9;       // apothem of the gold bezel
constexpr double kGemPhase = kPi / 8;  // corners on the axes, flats between

// Octagonal distance: how far out along the facing flat a point lies.
double octagon_apothem(const Polar& p, const Spoke& s) {
  return p.r * cosine(s.offset);
}

Sample gem(const Polar& p) {
  const Spoke s = spoke_of(p.angle, 8, kGemPhase);
  const double along = octagon_apothem(p, s);
  const double x = p.r * cosine(p.angle);
  const double y = p.r * sine(p.angle);
  if (along < kTable) {
    // A flat, even table with one glint towards the light.
    const double gx = x + 0.9;
    const double gy = y + 0.9;
    if (gx * gx + gy * gy < 0.8) return {kIce, 1.0};
    return {kIce, 0.66};
  }
  if (along < kGirdle) {
    // Eight crown facets, few enough to read when the view is closest.
    const Vec3 n = tilted(cosine(s.centre), sine(s.centre), 0.9);
    // The stone is clear: facets facing away from the light show light
    // coming through, so none goes quite dark; every other one is brighter.
    return lit(kIce, n, 0.1 + 0.22 * (s.index % 2), 0.9, 18);
  }
  // The bezel: an inner slope down to the stone and an outer slope down to
  // the rosette, meeting in a bright ridge.
  const double u = (along - kGirdle) / (kSetting - kGirdle);
  const double slope = u < 0.45 ? -1.2 : 1.0;
  return lit(kGold, tilted(cosine(s.centre), sine(s.centre), slope), 0.08, 0.8, 24);
}

// ---- the rosette ------------------------------------------------------------

constexpr double kRosetteInner = 6.0;
constexpr double kRosetteOuter = 29.5;

Sample rosette(const Polar& p) {
  const double u = (p.r - kRosetteInner) / (kRosetteOuter - kRosetteInner);  // 0..1
  const double rx = cosine(p.angle);
  const double ry = sine(p.angle);
  // Eight crimson petals, one off each corner of the gem.
  const Spoke petal = spoke_of(p.angle, 8, 0);
  const double bulge = sine(kPi * clamp01(u * 1.05));
  const double half_width = 0.36 * std::sqrt(bulge) + 0.02;
  const double q = petal.offset / half_width;
  if (std::abs(q) < 1) {
    const double across = std::sqrt(1 - q * q);
    // The petal is domed: it falls off sideways and towards both ends.
    const double tx = -sine(petal.centre);
    const double ty = cosine(petal.centre);
    const double side = q / (across + 0.15);
    const double lengthwise = 0.5 * cosine(kPi * u);
    const Vec3 n = normalize({tx * side + rx * -lengthwise, ty * side + ry * -lengthwise, 1.4});
    // A vein down the middle.
    const double vein = std::abs(q) < 0.12 && u > 0.15 && u < 0.85 ? -0.18 : 0.0;
    return lit(kCrimson, n, 0.1 + vein, 0.3, 14);
  }
  // Between the petals: small golden leaves on a violet ground.
  const Spoke leaf = spoke_of(p.angle, 8, kPi / 8);
  const double leaf_u = (p.r - 17) / 9;  // 0..1 along the leaf
  if (leaf_u > 0 && leaf_u < 1) {
    const double leaf_width = 0.16 * sine(kPi * leaf_u) * (1.2 - 0.5 * leaf_u);
    const double lq = leaf.offset / (leaf_width + 1e-9);
    if (std::abs(lq) < 1) {
      const double tx = -sine(leaf.centre);
      const double ty = cosine(leaf.centre);
      const double side = lq < 0 ? -0.8 : 0.8;
      return lit(kGold, normalize({tx * side, ty * side, 1}), 0.1, 0.7, 20);
    }
  }
  // The violet ground: a shallow bowl, darker round the gem and under the petals.
  const double shade = 0.16 + 0.22 * u + 0.12 * (1 - std::abs(petal.offset) / (kPi / 8));
  return {kViolet, clamp01(shade * (0.75 + 0.35 * diffuse(tilted(-rx, -ry, 0.5))))};
}

// ---- the beaded ring -----------------------------------------------------------

constexpr double kRingInner = 29.5;
constexpr double kRingOuter = 39.5;
constexpr double kBeadRing = 34.5;
constexpr double kBeadRadius = 3.0;

Sample beaded_ring(const Polar& p) {
  const double rx = cosine(p.angle);
  const double ry = sine(p.angle);
  // Sixteen gold beads, each a small sphere.
  const Spoke bead = spoke_of(p.angle, 16, kPi / 16);
  const double bx = p.r * cosine(bead.offset) - kBeadRing;  // radial
  const double by = p.r * sine(bead.offset);                // tangential
  const double b2 = (bx * bx + by * by) / (kBeadRadius * kBeadRadius);
  if (b2 < 1) {
    const double cx = cosine(bead.centre);
    const double cy = sine(bead.centre);
    const double nx = (bx * cx - by * cy) / kBeadRadius;
    const double ny = (bx * cy + by * cx) / kBeadRadius;
    return lit(kGold, {nx, ny, std::sqrt(1 - b2)}, 0.06, 1.0, 30);
  }
  // The ring itself: a violet half-round moulding with a dark groove each side.
  const double v = (p.r - kRingInner) / (kRingOuter - kRingInner) * 2 - 1;  // -1..1
  if (std::abs(v) > 0.8) return {kShadow, 0.25};
  const Vec3 n{rx * v, ry * v, std::sqrt(1 - v * v)};
  return lit(kViolet, n, 0.08, 0.5, 16);
}

// ---- the compass star -----------------------------------------------------------

struct Ray {
  int ramp;
  double length;      // radius of the tip
  double base_width;  // half width at the ring, in pixels
  double phase;       // direction of the first ray
  int count;
};
constexpr Ray kRays[] = {
    {kGold, 92, 13.5, 0, 4},           // the four long points
    {kGold, 78, 11, kPi / 4, 4},       // the diagonals
    {kCrimson, 62, 7.5, kPi / 8, 8},   // short points between
    {kViolet, 50, 4.5, kPi / 16, 16},  // the small ones
};

// The star's ray under a point, if any: which, and where across its ridge.
struct RayHit {
  const Ray* ray = nullptr;
  double across = 0;  // -1 .. 1 from one edge to the other
  double centre = 0;  // the ray's direction
  double along = 0;   // 0 at the ring .. 1 at the tip
};
RayHit ray_at(double dx, double dy) {
  const double r = std::sqrt(dx * dx + dy * dy);
  const double angle = polar_angle(dx, dy);
  for (const Ray& ray : kRays) {
    if (r > ray.length || r < kRingOuter - 1) continue;
    const Spoke s = spoke_of(angle, ray.count, ray.phase);
    const double along = (r - kRingOuter) / (ray.length - kRingOuter);
    const double half = ray.base_width * (1 - along);
    const double across = r * sine(s.offset) / half;
    if (std::abs(across) < 1 && std::abs(s.offset) < kPi / 2) {
      return {&ray, across, s.centre, along};
    }
  }
  return {};
}

Sample star_ray(const RayHit& hit) {
  // Two flat facets meeting in a ridge, like a compass rose, each sloping a
  // little down towards the tip.
  const double tx = -sine(hit.centre);
  const double ty = cosine(hit.centre);
  const double rx = cosine(hit.centre);
  const double ry = sine(hit.centre);
  const double side = hit.across < 0 ? -1.0 : 1.0;
  const Vec3 n = normalize({tx * side * 0.9 + rx * 0.25, ty * side * 0.9 + ry * 0.25, 1});
  // A thin dark line along each edge keeps the points crisp when magnified.
  if (std::abs(hit.across) > 0.9 && hit.along < 0.96) return {kShadow, 0.2};
  return lit(hit.ray->ramp, n, 0.1, 0.6, 20);
}

// ---- the tiled floor ---------------------------------------------------------------

constexpr double kTile = 16;
constexpr double kBevel = 2.5;

Sample floor_tile(double dx, double dy) {
  const double fx = std::floor(dx / kTile);
  const double fy = std::floor(dy / kTile);
  const bool blue = (static_cast<std::int64_t>(fx + fy) & 1) == 0;
  const double u = dx - (fx + 0.5) * kTile;  // from the tile's middle
  const double v = dy - (fy + 0.5) * kTile;
  const double edge = kTile / 2 - std::max(std::abs(u), std::abs(v));
  // The star and the ring throw a shadow down and to the right.
  const double shadow_reach = 4;
  const bool shadowed = ray_at(dx - shadow_reach, dy - shadow_reach).ray != nullptr ||
                        std::sqrt((dx - shadow_reach) * (dx - shadow_reach) +
                                  (dy - shadow_reach) * (dy - shadow_reach)) < kRingOuter;
  // A broad pool of light round the star, falling off towards the corners.
  const double pool = 1.15 - 0.55 * smoothstep(40, 200, std::sqrt(dx * dx + dy * dy));
  const double dim = (shadowed ? 0.45 : 1.0) * pool;
  const int ramp = blue ? kTileBlue : kTileTeal;
  if (edge < kBevel) {
    // The bevel slopes down to the nearest edge.
    const bool vertical_edge = std::abs(u) > std::abs(v);
    const double ex = vertical_edge ? (u < 0 ? -1 : 1) : 0;
    const double ey = vertical_edge ? 0 : (v < 0 ? -1 : 1);
    if (edge < 1) return {kShadow, 0.15 * dim};  // the grout, one pixel each side
    const Sample s = lit(ramp, tilted(ex, ey, 1.1), 0.1, 0.2, 12);
    return {s.ramp, s.t * dim};
  }
  // A motif in every tile: a four-pointed gold star on the blue ones, a
  // crimson jewel on the teal ones.
  const double au = std::abs(u);
  const double av = std::abs(v);
  if (blue) {
    const double reach = std::sqrt(au / 4.8) + std::sqrt(av / 4.8);
    if (reach < 1) {
      const Vec3 n = tilted(u < 0 ? -0.7 : 0.7, v < 0 ? -0.7 : 0.7, 1.0);
      const Sample s = lit(kGold, n, 0.15, 0.8, 16);
      return {s.ramp, s.t * dim};
    }
  } else {
    const double diamond = (au + av) / 3.6;
    if (diamond < 1) {
      const Vec3 n = tilted(u < 0 ? -0.7 : 0.7, v < 0 ? -0.7 : 0.7, diamond * 1.2);
      const Sample s = lit(kCrimson, n, 0.12, 0.9, 16);
      return {s.ramp, s.t * dim};
    }
  }
  // The face of the tile: a little cloudy, like glazed stone.
  const double glaze = fbm(dx / 9, dy / 9, blue ? 91 : 92, 3);
  return {ramp, clamp01((0.3 + 0.25 * glaze + 0.08 * (u + v) / kTile) * dim)};
}

Sample shade(double x, double y) {
  const double dx = x - kCentreX;
  const double dy = y - kCentreY;
  const Polar p{std::sqrt(dx * dx + dy * dy), polar_angle(dx, dy)};
  const Spoke s = spoke_of(p.angle, 8, kGemPhase);
  if (octagon_apothem(p, s) < kSetting) return gem(p);
  if (p.r < kRosetteOuter) return rosette(p);
  if (p.r < kRingOuter) return beaded_ring(p);
  const RayHit hit = ray_at(dx, dy);
  if (hit.ray != nullptr) return star_ray(hit);
  return floor_tile(dx, dy);
}

// Renders like art_common's render, but each pixel takes the ramp most of its
// samples hit instead of dithering between ramps at edges: magnified by the
// view, a dithered edge would show as a coarse checkerboard, a clean one as
// a crisp stair of blocks. Ramps marked `rounded` take the nearest entry
// instead of a dithered one, for surfaces seen so close that a dither
// pattern would show.
Pixels render_crisp(const std::vector<Ramp>& ramps, const std::vector<bool>& rounded, int n,
                    const Shader& shader) {
  Pixels pixels(static_cast<std::size_t>(kWidth * kHeight));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::vector<int> hits(ramps.size());
      std::vector<double> sum(ramps.size());
      for (int sy = 0; sy < n; ++sy) {
        for (int sx = 0; sx < n; ++sx) {
          const Sample s = shader(x + (sx + 0.5) / n, y + (sy + 0.5) / n);
          hits[static_cast<std::size_t>(s.ramp)] += 1;
          sum[static_cast<std::size_t>(s.ramp)] += s.t;
        }
      }
      std::size_t pick = 0;
      for (std::size_t i = 1; i < ramps.size(); ++i) {
        if (hits[i] > hits[pick]) pick = i;
      }
      const Ramp& ramp = ramps[pick];
      const double t = sum[pick] / hits[pick];
      pixels[static_cast<std::size_t>(y * kWidth + x)] =
          rounded[pick] ? static_cast<std::uint8_t>(ramp.first +
                                                    std::floor(clamp01(t) * (ramp.count - 1) + 0.5))
                        : dither(ramp, t, x, y);
    }
  }
  return pixels;
}

// The picture's palette: long ramps with steps of about one DAC unit, so the
// shading needs no visible dither and the fades run smoothly through every colour.
std::vector<Ramp> star_ramps(Palette& p) {
  std::vector<Ramp> ramps(7);
  ramps[kShadow] = p.ramp(0, 12, {{0.0, {0, 0, 0}}, {1.0, {6, 4, 12}}});
  ramps[kTileBlue] = p.ramp(
      12, 36, {{0.0, {1, 2, 8}}, {0.35, {5, 9, 25}}, {0.7, {14, 23, 45}}, {1.0, {36, 47, 63}}});
  ramps[kTileTeal] = p.ramp(
      48, 36, {{0.0, {0, 5, 6}}, {0.35, {2, 18, 20}}, {0.7, {8, 36, 34}}, {1.0, {34, 58, 52}}});
  ramps[kGold] = p.ramp(84, 48,
                        {{0.0, {5, 2, 0}},
                         {0.25, {24, 12, 1}},
                         {0.5, {45, 29, 4}},
                         {0.75, {60, 47, 14}},
                         {1.0, {63, 62, 44}}});
  ramps[kCrimson] = p.ramp(132, 44,
                           {{0.0, {5, 0, 2}},
                            {0.3, {27, 2, 9}},
                            {0.6, {46, 7, 14}},
                            {0.85, {59, 22, 22}},
                            {1.0, {63, 42, 38}}});
  ramps[kViolet] = p.ramp(
      176, 40, {{0.0, {3, 1, 8}}, {0.35, {16, 5, 29}}, {0.7, {33, 17, 49}}, {1.0, {53, 42, 63}}});
  ramps[kIce] = p.ramp(216, 40,
                       {{0.0, {0, 3, 10}},
                        {0.3, {2, 16, 34}},
                        {0.6, {10, 38, 56}},
                        {0.85, {36, 58, 63}},
                        {1.0, {63, 63, 63}}});
  return ramps;
}

// What the star (not the floor) shows at a point, if it is there.
bool star_sample(double dx, double dy, Sample& sample) {
  const double r = std::sqrt(dx * dx + dy * dy);
  if (r < kRingOuter) {
    sample = shade(kCentreX + dx, kCentreY + dy);
    return true;
  }
  const RayHit hit = ray_at(dx, dy);
  if (hit.ray == nullptr) return false;
  sample = star_ray(hit);
  return true;
}

}  // namespace

Artwork rotozoom_source_picture() {
  Artwork art;
  const std::vector<Ramp> ramps = star_ramps(art.palette);
  // The stone fills the screen at the far end of the track.
  std::vector<bool> rounded(ramps.size(), false);
  rounded[kIce] = true;
  art.pixels = render_crisp(ramps, rounded, 4, shade);
  return art;
}

RgbaImage star_icon(int size) {
  Palette palette;
  const std::vector<Ramp> ramps = star_ramps(palette);
  const auto& dac = palette.dac();
  // The longest points reach 92 pixels out; the icon keeps a pixel's margin.
  constexpr double kHalfSpan = 94;
  const double step = 2 * kHalfSpan / size;
  // Samples at most half a picture pixel apart, so small icons average the
  // detail instead of catching it at random.
  const int n = std::max(2, static_cast<int>(std::ceil(2 * step)));
  RgbaImage icon{size, std::vector<std::uint8_t>(static_cast<std::size_t>(4 * size * size))};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double rgb[3] = {0, 0, 0};
      int inside = 0;
      for (int sy = 0; sy < n; ++sy) {
        for (int sx = 0; sx < n; ++sx) {
          const double dx = -kHalfSpan + (x + (sx + 0.5) / n) * step;
          const double dy = -kHalfSpan + (y + (sy + 0.5) / n) * step;
          Sample sample;
          if (!star_sample(dx, dy, sample)) continue;
          ++inside;
          // The ramp's colour at that shade, between its entries rather than dithered.
          const Ramp& ramp = ramps[static_cast<std::size_t>(sample.ramp)];
          const double v = clamp01(sample.t) * (ramp.count - 1);
          const int i0 = std::min(static_cast<int>(std::floor(v)), ramp.count - 1);
          const int i1 = std::min(i0 + 1, ramp.count - 1);
          for (std::size_t c = 0; c < 3; ++c) {
            const double a = dac[3 * static_cast<std::size_t>(ramp.first + i0) + c];
            const double b = dac[3 * static_cast<std::size_t>(ramp.first + i1) + c];
            rgb[c] += mix(a, b, v - i0) * 255.0 / 63.0;
          }
        }
      }
      std::uint8_t* out = &icon.rgba[4 * static_cast<std::size_t>(y * size + x)];
      for (std::size_t c = 0; c < 3; ++c) {
        out[c] = inside == 0 ? 0 : static_cast<std::uint8_t>(std::floor(rgb[c] / inside + 0.5));
      }
      out[3] = static_cast<std::uint8_t>(std::floor(255.0 * inside / (n * n) + 0.5));
    }
  }
  return icon;
}

bool write_rotozoom_art(const std::string& assets_dir) {
  return write_artwork(assets_dir + "/rotozoom", "source_picture", "target_palette",
                       rotozoom_source_picture());
}

}  // namespace artgen
