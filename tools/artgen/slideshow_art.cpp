#include "tools/artgen/slideshow_art.hpp"

#include <algorithm>
#include <cmath>

namespace artgen {

namespace {

// ---- shared shapes -------------------------------------------------------

struct Point {
  double x, y;
};

// Nearest point on a quadratic curve a-b-c, found by sampling: the point,
// its distance and its curve parameter (0 at a, 1 at c).
struct CurveHit {
  Point at;
  double distance;
  double s;
};
CurveHit nearest_on_curve(Point a, Point b, Point c, double x, double y, int steps) {
  CurveHit best{a, 1e30, 0};
  for (int i = 0; i <= steps; ++i) {
    const double s = static_cast<double>(i) / steps;
    const double u = 1 - s;
    const Point p{u * u * a.x + 2 * u * s * b.x + s * s * c.x,
                  u * u * a.y + 2 * u * s * b.y + s * s * c.y};
    const double d2 = (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
    if (d2 < best.distance) best = {p, d2, s};
  }
  best.distance = std::sqrt(best.distance);
  return best;
}

// ---- picture 1: sunset over the sea ---------------------------------------

namespace sunset {

constexpr double kHorizon = 128;
constexpr double kSunX = 166;
constexpr double kSunY = 100;
constexpr double kSunR = 50;

enum RampId { kSky, kSun, kCloud, kHills, kShadow, kWater };

// Brightness of the sky: dark violet at the top, gold at the horizon, with a
// glow round the sun.
double sky_shade(double x, double y) {
  const double u = clamp01(y / kHorizon);
  const double base = 0.25 * u + 0.75 * u * u;
  const double dx = (x - kSunX) / kSunR;
  const double dy = (y - kSunY) / kSunR;
  const double glow = 0.42 / (1 + 0.9 * (dx * dx + 2.2 * dy * dy));
  return clamp01(base + glow * (0.3 + 0.7 * u));
}

// Horizontal bars cut through the lower half of the sun, widening downwards.
bool in_sun_bar(double y) {
  for (int i = 0; i < 7; ++i) {
    const double centre = kSunY + 4 + i * 4.8;
    const double half = 0.55 + 0.32 * i;
    if (std::abs(y - centre) < half) return true;
  }
  return false;
}

bool in_sun(double x, double y) {
  const double dx = x - kSunX;
  const double dy = (y - kSunY) * kPixelRatio;
  return dx * dx + dy * dy < kSunR * kSunR && !in_sun_bar(y);
}

double sun_shade(double x, double y) {
  const double dx = (x - kSunX) / kSunR;
  const double dy = (y - kSunY) * kPixelRatio / kSunR;
  const double vertical = 1 - (dy + 1) * 0.5;  // 1 at the top
  const double limb = dx * dx + dy * dy;
  return clamp01(0.12 + 0.9 * vertical - 0.12 * limb * limb);
}

// Height of the far mountain ridge: low in the middle, where the sun sets.
double ridge(double x) {
  const double n = fbm(x / 70.0, 3.7, 11, 5);
  const double sharp = 1 - std::abs(2 * n - 1);
  const double fine = fbm(x / 18.0, 9.1, 12, 3);
  const double side = 0.12 + 0.88 * smoothstep(30, 125, std::abs(x - kSunX));
  return kHorizon - 2 - side * (10 + 34 * sharp + 8 * fine);
}

struct CloudBand {
  double y, half, x0, x1;
  std::uint32_t seed;
};
constexpr CloudBand kClouds[] = {
    {28, 10, -40, 180, 21}, {46, 8, 150, 380, 22}, {68, 7, -50, 125, 23},
    {80, 6, 205, 380, 24},  {92, 5, 75, 215, 25},
};

// Where a cloud band covers column x: its top and bottom edges. The top is
// puffy, the bottom flatter, and the band tapers off at both ends.
struct CloudSpan {
  double top, bottom;
};
CloudSpan cloud_span(const CloudBand& c, double x) {
  const double along = smoothstep(c.x0, c.x0 + 70, x) * (1 - smoothstep(c.x1 - 70, c.x1, x));
  const double puff = smoothstep(0.25, 0.75, fbm(x / 30.0, 1.5, c.seed, 4));
  const double up = c.half * (0.1 + 1.0 * puff) * along;
  const double down = c.half * (0.15 + 0.35 * fbm(x / 40.0, 7.5, c.seed + 7, 3)) * along;
  return {c.y - up, c.y + down};
}

// Water brightness: the sky mirrored, broken by waves, with the sun's glitter.
// The water is cut into bands that are thin near the horizon and thick near
// the viewer, as rows of waves look from afar; each band shifts the
// mirror image a little and carries its own dashes of glitter.
double water_shade(double x, double y) {
  const double depth = y - kHorizon + 0.5;  // rows below the horizon
  const double near = depth / (kHeight - kHorizon);
  const double persp = 1.0 / (depth + 1);
  const double z = 1300 * persp;
  const auto band = static_cast<std::int32_t>(std::floor(z));
  const double in_band = z - std::floor(z);  // 0 at the far edge of the band
  const double jitter = hash01(band, 0, 31) - 0.5;
  const double along = (x - kSunX) * persp * 0.9;
  const double wave = value_noise(along + jitter * 7, band * 0.37, 32);
  const double shift = jitter * (1 + depth * 0.12);
  const double mirror = kHorizon - depth - (wave - 0.5) * (2 + depth * 0.3);
  const double r = ridge(x + shift);
  double t;
  if (mirror > r) {
    // The mountains, mirrored darker.
    t = 0.2 + 0.14 * (mirror - r) / (kHorizon - r);
  } else {
    t = sky_shade(x + shift, mirror) * (0.97 - 0.32 * near);
  }
  // The near side of each wave faces the sky and is a little brighter.
  t += (0.08 + 0.1 * near) * (in_band - 0.5) + 0.12 * (wave - 0.5);
  // The sun's path: dashes of glitter, widest near the viewer.
  const double half_width = kSunR * (0.45 + 1.0 * near);
  const double column = 1 - std::abs(x - kSunX) / half_width;
  if (column > 0) {
    const double dash = value_noise(along * 5 + band * 5.3, band * 1.7, 33);
    const double spark = dash + 0.55 * column - 0.7 + 0.1 * near;
    if (spark > 0) t = 0.74 + spark * 1.4 + 0.1 * column;
  }
  return clamp01(t);
}

// The palm on the shore at the left.
constexpr Point kTrunkBase{36, 210};
constexpr Point kTrunkBend{20, 128};
constexpr Point kCrown{70, 66};

struct Frond {
  Point bend, tip;
  double width;
};
constexpr Frond kFronds[] = {
    {{102, 44}, {140, 86}, 6.5}, {{94, 62}, {112, 112}, 6.0}, {{70, 56}, {74, 116}, 5.5},
    {{44, 44}, {18, 94}, 6.0},   {{38, 56}, {2, 66}, 6.0},    {{84, 30}, {130, 50}, 6.0},
    {{52, 26}, {20, 34}, 5.5},   {{70, 28}, {92, 22}, 4.0},   {{56, 62}, {40, 106}, 5.0},
};

// Brightness within the palm's silhouette, or -1 outside it.
double palm_shade(double x, double y) {
  if (x > 150 || y < 16) return -1;
  const CurveHit trunk = nearest_on_curve(kTrunkBase, kTrunkBend, kCrown, x, y, 48);
  const double trunk_half = 3.2 + 3.6 * (1 - trunk.s);
  if (trunk.distance < trunk_half) {
    // Rings on the trunk, and a rim of light on the side facing the sun.
    const double ring = std::abs(sine(trunk.s * 90)) < 0.25 ? 0.0 : 0.1;
    const double rim = smoothstep(trunk_half * 0.35, trunk_half, x - trunk.at.x);
    return clamp01(ring + 0.95 * rim * (0.5 + 0.5 * trunk.s));
  }
  for (const Frond& f : kFronds) {
    const CurveHit hit = nearest_on_curve(kCrown, f.bend, f.tip, x, y, 40);
    // Leaflets: the frond's edge is cut into teeth that taper to the tip.
    const double taper = f.width * (0.35 + 0.65 * sine(kPi * (0.15 + 0.85 * hit.s)));
    const double saw = hit.s * 16 - std::floor(hit.s * 16);
    const double half = taper * (0.55 + 0.45 * saw);
    if (hit.distance < half) return clamp01(0.25 * hit.s * (1 - hit.distance / half));
  }
  return -1;
}

// A small sailing boat far out, dark against the setting sun.
bool in_boat(double x, double y) {
  const double bx = x - 194;
  const double by = y - kHorizon;
  if (by > -3 && by < 0.6) return std::abs(bx) < 9 - 1.4 * (by + 3);  // hull
  if (by > -20 && by <= -3 && std::abs(bx) < 0.7) return true;        // mast
  if (by > -19 && by <= -4) {
    const double up = (-4 - by) / 15;  // 0 at the foot of the sails
    return (bx > 0.7 && bx < 0.7 + 8 * (1 - up)) || (bx < -0.7 && bx > -0.7 - 5.5 * (1 - up));
  }
  return false;
}

// The beach the palm stands on.
bool in_shore(double x, double y) {
  const double dx = (x + 30) / 120;
  const double dy = (y - 214) / 36;
  return dx * dx + dy * dy < 1 + 0.08 * (fbm(x / 9, 3, 41, 2) - 0.5);
}

Sample shade(double x, double y) {
  const double palm = palm_shade(x, y);
  if (palm >= 0) return {kShadow, palm};
  if (in_shore(x, y)) return {kShadow, 0.05 + 0.2 * smoothstep(190, 180, y)};
  if (in_boat(x, y)) return {kShadow, 0.2};
  if (y >= kHorizon) return {kWater, water_shade(x, y)};
  for (const CloudBand& c : kClouds) {
    const CloudSpan span = cloud_span(c, x);
    if (y < span.top || y > span.bottom) continue;
    // Lit from below by the low sun: a dark body with a glowing underside.
    const double v = (y - span.top) / (span.bottom - span.top + 0.01);
    const double rim = smoothstep(span.bottom - 2.8, span.bottom - 0.2, y);
    const double dx = (x - kSunX) / 110;
    const double near_sun = 1 / (1 + 5 * dx * dx);
    const double body = 0.04 + 0.22 * v * v + 0.12 * fbm(x / 7, y / 2, c.seed + 3, 2);
    return {kCloud,
            clamp01(body + (0.4 + 0.5 * near_sun) * rim + 0.15 * near_sun + 0.15 * y / kHorizon)};
  }
  const double r = ridge(x);
  if (y > r) {
    const double haze = (y - r) / (kHorizon - r);
    // Rock faces turned to the sun catch a little light; the rest fades
    // into the haze over the water.
    const double rock = fbm(x / 14, y / 9, 13, 4);
    const double face = fbm((x + 1.5) / 14, y / 9, 13, 4) - fbm((x - 1.5) / 14, y / 9, 13, 4);
    const double lit = clamp01((x < kSunX ? face : -face) * 6 + 0.3);
    const double rim = y - r < 1.5 ? 0.3 : 0.0;
    return {kHills, clamp01(0.1 + 0.5 * haze * haze + 0.25 * lit * rock + rim)};
  }
  if (in_sun(x, y)) return {kSun, sun_shade(x, y)};
  // The bars across the sun show the sky behind, held darker than the glow.
  const double sx = x - kSunX;
  const double sy = (y - kSunY) * kPixelRatio;
  if (sx * sx + sy * sy < kSunR * kSunR) return {kSky, sky_shade(x, y) * 0.72};
  // A sparse field of stars, whole pixels, fading out towards the horizon.
  const auto px = static_cast<std::int32_t>(std::floor(x));
  const auto py = static_cast<std::int32_t>(std::floor(y));
  const double star = hash01(px, py, 5);
  const double chance = 0.012 * (1 - smoothstep(10, 70, y));
  if (star < chance) return {kSun, 0.55 + 0.45 * star / chance};
  return {kSky, sky_shade(x, y)};
}

}  // namespace sunset

// ---- picture 2: a ringed planet --------------------------------------------

namespace planet {

// The planet is a unit sphere at the origin, drawn as a flat projection:
// screen x = kCentreX + X * kRadius, screen y = kCentreY - Y * kRadius /
// kPixelRatio, with +Z towards the viewer. It sits above the picture's
// centre because the bottom rows never reach the screen.
constexpr double kCentreX = 160;
constexpr double kCentreY = 95;
constexpr double kRadius = 58;

enum RampId { kBackground, kHalo, kBandLight, kBandDark, kRing, kMoonRamp };

struct Scene {
  Vec3 axis;   // the planet's pole and the rings' normal
  Vec3 east;   // in the ring plane, rising to the right on screen
  Vec3 north;  // completes the frame
  Vec3 light;  // towards the sun
};

Scene make_scene() {
  const double tilt = 0.45;  // how far the rings open towards the viewer
  const double roll = 0.3;   // how steeply they rise to the right
  Scene s;
  s.axis = {-sine(roll) * cosine(tilt), cosine(roll) * cosine(tilt), sine(tilt)};
  s.east = {cosine(roll), sine(roll), 0};
  s.north = cross(s.axis, s.east);
  s.light = normalize({-0.8, 0.32, 0.5});
  return s;
}

// Opacity of the rings at radius r (in planet radii). The edges fade rather
// than stop, so they meet the dark sky without a ragged line of dither.
double ring_density(double r) {
  if (r < 1.26 || r > 2.3) return 0;
  const double fine = 0.12 * value_noise(r * 70, 0.5, 51) + 0.08 * value_noise(r * 23, 4.5, 52);
  double d;
  if (r < 1.55) {
    d = 0.22 + 0.25 * smoothstep(1.26, 1.55, r);  // the faint inner ring
  } else if (r < 2.0) {
    d = 0.72 + 0.18 * smoothstep(1.55, 1.8, r);  // the bright ring
  } else {
    d = 0.56 + 0.1 * smoothstep(2.3, 2.05, r);
  }
  d += fine;
  d *= smoothstep(1.26, 1.3, r) * smoothstep(2.3, 2.25, r);
  d *= 1 - smoothstep(1.95, 1.965, r) * smoothstep(2.065, 2.05, r);  // the wide gap
  d *= 0.45 + 0.55 * smoothstep(0.004, 0.02, std::abs(r - 2.2));     // a dark ringlet
  return d;
}

// Thinner than this, the rings let the planet or the sky show through.
constexpr double kRingClear = 0.05;

// True when the planet blocks the sun from point p.
bool planet_shadow(const Scene& s, Vec3 p) {
  const double b = dot(p, s.light);
  const double c = dot(p, p) - 1;
  return b < 0 && b * b - c > 0;
}

// Ring opacity between point p and the sun: the rings' shadow.
double ring_shadow(const Scene& s, Vec3 p) {
  const double along = dot(s.light, s.axis);
  const double t = -dot(p, s.axis) / along;
  if (t <= 0) return 0;
  const Vec3 q = p + s.light * t;
  return ring_density(std::sqrt(dot(q, q)));
}

struct PlanetShade {
  bool dark_band;
  double t;
};

PlanetShade planet_surface(const Scene& s, Vec3 n) {
  const double lat = dot(n, s.axis);
  const double u = dot(n, s.east);
  const double v = dot(n, s.north);
  // Bands of cloud along lines of latitude, their edges stirred by turbulence.
  const double stir = fbm(u * 4 + 3, v * 4 + lat * 12, 61, 5) - 0.5;
  const double band_lat = lat + 0.07 * stir;
  const double kind = value_noise(band_lat * 7.5 + 20, 0.5, 62) + 0.22 * sine(band_lat * 31);
  bool dark = kind > 0.6;
  double tone = 0.78 + 0.22 * value_noise(band_lat * 40 + 5, u * 3, 63);
  // A great oval storm just north of the equator, where it is in view.
  const double sx = (u + 0.32) / 0.2;
  const double sy = (lat - 0.12) / 0.075;
  const double storm = sx * sx + sy * sy;
  if (storm < 1) {
    // A rust-red eye inside a pale collar.
    dark = storm < 0.7;
    tone = dark ? 1.0 - 0.15 * storm : 1.08;
  }
  // Sunlight, softened at the terminator; the limb darkens a little.
  const double lambert = dot(n, s.light);
  const double light = smoothstep(-0.12, 1.0, lambert);
  const double eased = light * light * (3 - 2 * light);
  double t = (0.03 + 0.485 * eased + 0.5 * light) * tone;
  t *= 0.78 + 0.22 * n.z;
  // The rings' shadow across the disc (n is also the point on the unit sphere).
  t *= 1 - 0.7 * clamp01(ring_shadow(s, n));
  return {dark, clamp01(t)};
}

struct Moon {
  double x, y, radius;
};
constexpr Moon kMoon{44, 36, 14};

Sample shade(const Scene& s, double sx, double sy) {
  const double x = (sx - kCentreX) / kRadius;
  const double y = (kCentreY - sy) * kPixelRatio / kRadius;
  const double rr = x * x + y * y;
  // The ring plane through the origin, seen along -Z.
  const double ring_z = -(s.axis.x * x + s.axis.y * y) / s.axis.z;
  const Vec3 ring_p{x, y, ring_z};
  const double ring_r = std::sqrt(dot(ring_p, ring_p));
  const double density = ring_density(ring_r);
  const double planet_z = rr < 1 ? std::sqrt(1 - rr) : -1e9;
  if (density > kRingClear && ring_z > planet_z) {
    const double lit = planet_shadow(s, ring_p) ? 0.12 : 1.0;
    // The side of the rings turned to the sun is a little brighter.
    const double sheen = 0.85 + 0.15 * dot(normalize(ring_p), s.light);
    return {kRing, clamp01(density * lit * sheen)};
  }
  if (rr < 1) {
    const PlanetShade p = planet_surface(s, {x, y, planet_z});
    return {p.dark_band ? kBandDark : kBandLight, p.t};
  }
  const double r = std::sqrt(rr);
  if (r < 1.07) {
    // A thin haze of atmosphere round the limb, brightest on the sunlit side.
    const double h = 1 - (r - 1) / 0.07;
    const double lit = clamp01(0.15 + (x * s.light.x + y * s.light.y) / r);
    return {kHalo, clamp01(h * h * (0.25 + 0.75 * lit))};
  }
  const double mx = (sx - kMoon.x) / kMoon.radius;
  const double my = (kMoon.y - sy) * kPixelRatio / kMoon.radius;
  const double mr = mx * mx + my * my;
  if (mr < 1) {
    const Vec3 n{mx, my, std::sqrt(1 - mr)};
    const double lambert = clamp01(dot(n, s.light));
    const double maria = fbm(mx * 2.5 + 7, my * 2.5, 71, 4);
    return {kMoonRamp, clamp01((0.04 + 0.96 * lambert) * (1.15 - 0.5 * maria))};
  }
  return {kBackground, 0};
}

}  // namespace planet

// ---- picture 3: spheres over a checkerboard --------------------------------

namespace spheres {

enum RampId { kSky, kTileGreen, kTileIvory, kRed, kGold };
enum class Material { kChrome, kRed, kGold };

struct Ball {
  Vec3 centre;
  double radius;
  Material material;
};
constexpr Ball kBalls[] = {
    {{-0.2, 1.25, 0.4}, 1.25, Material::kChrome},
    {{2.15, 0.72, -0.95}, 0.72, Material::kRed},
    {{-2.25, 0.55, -1.35}, 0.55, Material::kGold},
    {{0.95, 0.3, -2.3}, 0.3, Material::kChrome},
};

const Vec3 kLight = normalize({-0.55, 0.8, -0.4});
constexpr double kTile = 1.4;

// Distance along the ray to the ball, or a negative number for a miss.
double hit_ball(const Ball& b, Vec3 origin, Vec3 dir) {
  const Vec3 oc = origin - b.centre;
  const double half_b = dot(oc, dir);
  const double c = dot(oc, oc) - b.radius * b.radius;
  const double disc = half_b * half_b - c;
  if (disc < 0) return -1;
  const double root = std::sqrt(disc);
  double t = -half_b - root;
  if (t < 1e-6) t = -half_b + root;
  return t > 1e-6 ? t : -1;
}

// The sky by the height of the direction: pale at the horizon, deep blue
// above, with thin fair-weather cloud on a plane high over the floor.
Sample sky(Vec3 dir) {
  const double up = clamp01(dir.y);
  double t = 1 - 1.45 * up + 0.55 * up * up;
  if (dir.y > 0.01) {
    const double reach = 40 / dir.y;
    const double cloud = fbm(dir.x * reach * 0.03 + 5, dir.z * reach * 0.06, 81, 5);
    const double cover = smoothstep(0.5, 0.75, cloud) * smoothstep(0.02, 0.12, up);
    t += (0.55 - 0.35 * t) * cover;
  }
  return {kSky, clamp01(t)};
}

// How much light reaches a floor point: each ball casts a shadow whose edge
// softens with the distance the light travels past it.
double daylight(Vec3 p) {
  double light = 1;
  for (const Ball& b : kBalls) {
    const Vec3 oc = b.centre - p;
    const double along = dot(oc, kLight);
    if (along <= 0) continue;
    const double miss = std::sqrt(std::max(0.0, dot(oc, oc) - along * along));
    const double soft = 0.06 + 0.08 * along;
    light *= smoothstep(b.radius - soft, b.radius + soft, miss);
  }
  return light;
}

Sample trace(Vec3 origin, Vec3 dir, int depth);

Sample floor_at(Vec3 p, double distance) {
  const auto cx = static_cast<std::int64_t>(std::floor(p.x / kTile));
  const auto cz = static_cast<std::int64_t>(std::floor(p.z / kTile));
  const bool green = ((cx + cz) & 1) == 0;
  const double lit = 0.2 + 0.56 * daylight(p);
  // Distance fades the tiles towards the pale haze at the horizon, which is
  // the top colour of both tile ramps, so far rows blend into one before
  // they are too fine to draw.
  const double haze = smoothstep(5, 34, distance);
  return {green ? kTileGreen : kTileIvory, mix(lit, 1.0, haze)};
}

// Brightness of whatever a ray sees, for the metals that only mirror it.
double brightness(const Sample& s) {
  switch (s.ramp) {
    case kSky:
      return 0.35 + 0.65 * s.t;
    case kTileGreen:
      return 0.6 * s.t;
    default:
      return s.t;
  }
}

Sample ball_at(const Ball& b, Vec3 p, Vec3 dir, int depth) {
  const Vec3 n = (p - b.centre) * (1 / b.radius);
  const Vec3 r = reflect(dir, n);
  const double highlight = power(clamp01(dot(r, kLight)), 60);
  // The other balls can stand between this one and the sun.
  const double shadowed = daylight(p) < 0.5 && dot(n, kLight) > 0 ? 0.6 : 1.0;
  switch (b.material) {
    case Material::kChrome: {
      Sample seen = trace(p + n * 1e-4, r, depth + 1);
      if (highlight > 0.3) return {kSky, 1.0};
      seen.t *= 0.92;
      return seen;
    }
    case Material::kGold: {
      const Sample seen = trace(p + n * 1e-4, r, depth + 1);
      const double diffuse = clamp01(dot(n, kLight));
      return {kGold, clamp01(0.1 + 0.55 * brightness(seen) + 0.25 * diffuse + highlight)};
    }
    case Material::kRed:
      break;
  }
  const double diffuse = clamp01(dot(n, kLight)) * shadowed;
  // A little of the floor's light bounces up into the underside.
  const double bounce = 0.12 * clamp01(-n.y);
  return {kRed, clamp01(0.06 + 0.6 * diffuse + bounce + 0.9 * highlight)};
}

Sample trace(Vec3 origin, Vec3 dir, int depth) {
  double nearest = 1e30;
  const Ball* ball = nullptr;
  for (const Ball& b : kBalls) {
    const double t = hit_ball(b, origin, dir);
    if (t > 0 && t < nearest) {
      nearest = t;
      ball = &b;
    }
  }
  const double to_floor = dir.y < 0 ? -origin.y / dir.y : 1e30;
  if (ball != nullptr && nearest < to_floor) {
    if (depth > 3) return {kSky, 0.5};
    return ball_at(*ball, origin + dir * nearest, dir, depth);
  }
  if (to_floor < 1e30) return floor_at(origin + dir * to_floor, to_floor);
  return sky(dir);
}

struct Camera {
  Vec3 eye, forward, right, up;
  double focal;  // in pixels
};

Camera make_camera() {
  Camera c;
  c.eye = {0.4, 1.9, -7.8};
  c.forward = normalize(Vec3{0.1, 0.85, 0} - c.eye);
  c.right = normalize({c.forward.z, 0, -c.forward.x});
  c.up = cross(c.forward, c.right);
  c.focal = 300;
  return c;
}

Sample shade(const Camera& c, double x, double y) {
  const double dx = (x - kWidth / 2.0) / c.focal;
  const double dy = (kHeight / 2.0 - y) * kPixelRatio / c.focal;
  const Vec3 dir = normalize(c.forward + c.right * dx + c.up * dy);
  return trace(c.eye, dir, 0);
}

}  // namespace spheres

}  // namespace

Artwork slideshow_picture_1() {
  using namespace sunset;
  Artwork art;
  Palette& p = art.palette;
  p.set(0, {0, 0, 0});  // the slideshow fades this in over a blank screen
  std::vector<Ramp> ramps(6);
  ramps[kSky] = p.ramp(1, 88,
                       {{0.0, {3, 1, 10}},
                        {0.2, {10, 3, 22}},
                        {0.42, {26, 6, 34}},
                        {0.6, {44, 10, 36}},
                        {0.75, {56, 22, 26}},
                        {0.88, {62, 38, 16}},
                        {1.0, {63, 56, 30}}});
  ramps[kSun] =
      p.ramp(89, 40,
             {{0.0, {56, 12, 16}}, {0.4, {62, 32, 12}}, {0.75, {63, 52, 18}}, {1.0, {63, 62, 44}}});
  ramps[kCloud] = p.ramp(129, 32,
                         {{0.0, {8, 3, 16}},
                          {0.35, {22, 8, 30}},
                          {0.6, {42, 14, 38}},
                          {0.85, {60, 30, 28}},
                          {1.0, {63, 48, 24}}});
  ramps[kHills] = p.ramp(161, 24, {{0.0, {9, 3, 19}}, {0.5, {20, 7, 31}}, {1.0, {42, 14, 40}}});
  ramps[kShadow] = p.ramp(185, 16, {{0.0, {1, 0, 3}}, {0.5, {5, 2, 9}}, {1.0, {34, 12, 18}}});
  ramps[kWater] = p.ramp(201, 55,
                         {{0.0, {1, 1, 8}},
                          {0.25, {6, 3, 18}},
                          {0.5, {20, 6, 32}},
                          {0.7, {40, 10, 36}},
                          {0.85, {58, 28, 24}},
                          {0.95, {63, 48, 20}},
                          {1.0, {63, 62, 44}}});
  art.pixels = render(ramps, 4, shade);
  return art;
}

Artwork slideshow_picture_2() {
  using namespace planet;
  Artwork art;
  Palette& p = art.palette;
  // Colour 0 is the deep blue of space: it is also the whole surround the
  // picture slides across.
  const Colour space{1, 2, 10};
  std::vector<Ramp> ramps(6);
  ramps[kBackground] = p.ramp(0, 1, {{0.0, space}});
  ramps[kHalo] = p.ramp(1, 15, {{0.0, {3, 5, 14}}, {1.0, {30, 42, 58}}});
  ramps[kBandLight] = p.ramp(16, 64,
                             {{0.0, {3, 3, 11}},
                              {0.2, {14, 9, 10}},
                              {0.45, {36, 24, 12}},
                              {0.7, {53, 41, 22}},
                              {0.9, {62, 55, 38}},
                              {1.0, {63, 62, 52}}});
  ramps[kBandDark] = p.ramp(80, 64,
                            {{0.0, {3, 2, 10}},
                             {0.2, {15, 6, 7}},
                             {0.45, {37, 15, 8}},
                             {0.7, {52, 29, 14}},
                             {0.9, {61, 45, 28}},
                             {1.0, {63, 56, 44}}});
  ramps[kRing] = p.ramp(144, 64,
                        {{0.0, {3, 4, 13}},
                         {0.25, {12, 13, 24}},
                         {0.5, {27, 28, 39}},
                         {0.75, {43, 43, 52}},
                         {1.0, {62, 61, 63}}});
  ramps[kMoonRamp] = p.ramp(
      208, 48, {{0.0, {3, 3, 12}}, {0.3, {14, 13, 22}}, {0.7, {38, 36, 42}}, {1.0, {60, 58, 58}}});
  const Scene scene = make_scene();
  art.pixels = render(ramps, 4, [&](double x, double y) { return shade(scene, x, y); });
  return art;
}

Artwork slideshow_picture_3() {
  using namespace spheres;
  Artwork art;
  Palette& p = art.palette;
  p.set(0, {0, 0, 0});
  std::vector<Ramp> ramps(5);
  ramps[kSky] = p.ramp(1, 64,
                       {{0.0, {3, 7, 26}},
                        {0.35, {9, 20, 45}},
                        {0.7, {24, 42, 59}},
                        {0.9, {42, 55, 62}},
                        {1.0, {54, 61, 63}}});
  // Both tile ramps end in the haze at the horizon, so distant tiles merge.
  const Colour haze{50, 60, 61};
  ramps[kTileGreen] = p.ramp(65, 48,
                             {{0.0, {1, 5, 5}},
                              {0.3, {3, 18, 13}},
                              {0.6, {8, 36, 24}},
                              {0.8, {22, 48, 36}},
                              {0.9, {43, 58, 55}},
                              {1.0, haze}});
  ramps[kTileIvory] = p.ramp(113, 48,
                             {{0.0, {5, 5, 8}},
                              {0.3, {20, 20, 24}},
                              {0.6, {40, 40, 40}},
                              {0.8, {58, 57, 52}},
                              {0.9, {53, 59, 59}},
                              {1.0, haze}});
  ramps[kRed] = p.ramp(161, 48,
                       {{0.0, {4, 0, 2}},
                        {0.25, {20, 1, 4}},
                        {0.5, {42, 4, 7}},
                        {0.7, {58, 14, 11}},
                        {0.87, {63, 40, 32}},
                        {1.0, {63, 62, 58}}});
  ramps[kGold] = p.ramp(209, 47,
                        {{0.0, {4, 2, 0}},
                         {0.25, {20, 10, 1}},
                         {0.5, {42, 26, 4}},
                         {0.72, {58, 44, 12}},
                         {0.9, {63, 58, 34}},
                         {1.0, {63, 63, 54}}});
  const Camera camera = make_camera();
  art.pixels = render(ramps, 4, [&](double x, double y) { return shade(camera, x, y); });
  return art;
}

bool write_slideshow_art(const std::string& assets_dir) {
  const std::string dir = assets_dir + "/slideshow";
  return write_artwork(dir, "picture_1", "picture_palette_1", slideshow_picture_1()) &&
         write_artwork(dir, "picture_2", "picture_palette_2", slideshow_picture_2()) &&
         write_artwork(dir, "picture_3", "picture_palette_3", slideshow_picture_3());
}

}  // namespace artgen
