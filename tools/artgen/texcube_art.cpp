#include "tools/artgen/texcube_art.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "media/png_file.hpp"
#include "platform/dac.hpp"

namespace artgen {

namespace {

// The cube shows each texel as a 4 x 4-pixel dot, so the textures are drawn
// as relief: a height field per texture, lit from the top left, every texel
// one material whose ramp the light picks a shade from.

constexpr int kSize = 32;
constexpr double kCentre = kSize / 2.0;

enum Material { kIvory, kPip, kEmerald, kGold, kNavy, kEnamel, kSteel, kMaterials };

// Palette entries 15..245: seven ramps of 33, dark to bright.
constexpr int kFirstEntry = 15;
constexpr int kRampLength = 33;

struct Surface {
  Material material;
  double height;  // in texels
  double gloss;   // strength of the highlight
};
using SurfaceFunction = Surface (*)(double x, double y);

double distance_from_edge(double x, double y) {
  return std::min(std::min(x, kSize - x), std::min(y, kSize - y));
}

// A rounded bevel: rises along a quarter circle over `width` texels.
double rounded_bevel(double d, double width, double height) {
  if (d >= width) return height;
  const double u = 1.0 - clamp01(d / width);
  return height * std::sqrt(1.0 - u * u);
}

// ---- texture 0: a die face with six pips --------------------------------

Surface die(double x, double y) {
  const double body = rounded_bevel(distance_from_edge(x, y), 4.0, 3.0);
  constexpr double kPipRadius = 3.4;
  // Two columns of three: the face shows which way up it is.
  constexpr double kPipCentres[6][2] = {{9.5, 8.0},   {22.5, 8.0}, {9.5, 16.0},
                                        {22.5, 16.0}, {9.5, 24.0}, {22.5, 24.0}};
  for (const auto& c : kPipCentres) {
    const double dx = x - c[0];
    const double dy = y - c[1];
    const double r2 = dx * dx + dy * dy;
    if (r2 < kPipRadius * kPipRadius) {
      // A spherical dimple: lit on the side away from the light.
      const double depth = std::sqrt(kPipRadius * kPipRadius - r2);
      return {kPip, body - 0.8 * depth, 0.6};
    }
  }
  return {kIvory, body, 0.35};
}

// ---- texture 1: an octagon-cut gem in a gold setting --------------------

// Distance in an octagonal metric: the gem's outline is a regular octagon.
double octagon_distance(double dx, double dy) {
  const double ax = std::abs(dx);
  const double ay = std::abs(dy);
  return std::max(std::max(ax, ay), (ax + ay) * (1.0 / std::sqrt(2.0)));
}

Surface gem(double x, double y) {
  const double dx = x - kCentre;
  const double dy = y - kCentre;
  const double d = octagon_distance(dx, dy);
  constexpr double kTable = 4.5;
  constexpr double kGirdle = 10.5;
  constexpr double kBezel = 13.0;
  if (d < kTable) return {kEmerald, 6.0, 0.9};
  if (d < kGirdle) {
    // Eight flat crown facets slope from the table down to the girdle.
    return {kEmerald, 6.0 - 4.5 * (d - kTable) / (kGirdle - kTable), 1.0};
  }
  if (d < kBezel) {
    const double across = (d - kGirdle) / (kBezel - kGirdle);  // 0..1
    return {kGold, 1.0 + 2.4 * std::sqrt(clamp01(1.0 - (2 * across - 1) * (2 * across - 1))), 0.8};
  }
  // Velvet with a bevelled rim at the face's edge.
  return {kNavy, rounded_bevel(distance_from_edge(x, y), 2.0, 1.0), 0.1};
}

// ---- texture 2: a compass star on red enamel in a steel frame -----------

// A ridged arm: a flat-sided pyramid along the direction (ux, uy).
double arm_height(double dx, double dy, double ux, double uy, double length, double half_width) {
  const double along = std::abs(dx * ux + dy * uy);
  const double across = std::abs(dx * uy - dy * ux);
  const double h = 1.0 - along / length - across / half_width;
  return h;
}

Surface emblem(double x, double y) {
  const double edge = distance_from_edge(x, y);
  constexpr double kFrame = 3.0;
  if (edge < kFrame) {
    // The frame's outer bevel rises and its inner one falls towards the enamel.
    const double across = edge / kFrame;  // 0..1
    return {kSteel, 3.0 * std::sqrt(clamp01(1.0 - (2 * across - 1) * (2 * across - 1))), 0.9};
  }
  const double dx = x - kCentre;
  const double dy = y - kCentre;
  const double star =
      std::max(arm_height(dx, dy, 1, 0, 13.0, 5.0), arm_height(dx, dy, 0, 1, 13.0, 5.0));
  if (star > 0) return {kGold, 5.0 * star, 1.0};
  const double r = std::sqrt(dx * dx + dy * dy);
  constexpr double kRingInner = 7.4;
  constexpr double kRingOuter = 10.0;
  if (r > kRingInner && r < kRingOuter) {
    const double across = (r - kRingInner) / (kRingOuter - kRingInner);
    return {kSteel, 2.0 * std::sqrt(clamp01(1.0 - (2 * across - 1) * (2 * across - 1))), 0.9};
  }
  // A round stud in each corner.
  const double cx = std::abs(dx) - 9.6;
  const double cy = std::abs(dy) - 9.6;
  constexpr double kStud = 2.3;
  if (cx * cx + cy * cy < kStud * kStud) {
    return {kGold, 0.6 + std::sqrt(kStud * kStud - cx * cx - cy * cy), 0.9};
  }
  // The enamel sits a little below the frame, with a gentle dome.
  return {kEnamel, 0.6 - 0.004 * (dx * dx + dy * dy), 0.25};
}

// ---- lighting and sampling ------------------------------------------------

const Vec3 kLight = normalize({-1.0, -1.0, 1.4});  // from the top left, texel y down
const Vec3 kHalfway = normalize(kLight + Vec3{0, 0, 1});

// Shade 0..1 of the surface at (x, y).
double shade(SurfaceFunction surface, double x, double y) {
  constexpr double e = 0.125;
  const double hx = surface(x + e, y).height - surface(x - e, y).height;
  const double hy = surface(x, y + e).height - surface(x, y - e).height;
  const Vec3 normal = normalize({-hx / (2 * e), -hy / (2 * e), 1.0});
  const double diffuse = std::max(0.0, dot(normal, kLight));
  const double highlight = power(std::max(0.0, dot(normal, kHalfway)), 24);
  return clamp01(0.12 + 0.7 * diffuse + surface(x, y).gloss * 0.55 * highlight);
}

// Each texel takes the material most of its 4 x 4 samples show and the mean
// shade of those samples.
void render_texture(SurfaceFunction surface, std::uint8_t* texels) {
  constexpr int n = 4;
  for (int k = 0; k < kSize; ++k) {
    for (int j = 0; j < kSize; ++j) {
      std::array<int, kMaterials> hits{};
      std::array<double, kMaterials> sum{};
      for (int sy = 0; sy < n; ++sy) {
        for (int sx = 0; sx < n; ++sx) {
          const double x = j + (sx + 0.5) / n;
          const double y = k + (sy + 0.5) / n;
          const Material m = surface(x, y).material;
          hits[m] += 1;
          sum[m] += shade(surface, x, y);
        }
      }
      int best = 0;
      for (int m = 1; m < kMaterials; ++m) {
        if (hits[static_cast<std::size_t>(m)] > hits[static_cast<std::size_t>(best)]) best = m;
      }
      const auto b = static_cast<std::size_t>(best);
      const double t = sum[b] / hits[b];
      const int step = static_cast<int>(std::floor(t * (kRampLength - 1) + 0.5));
      texels[kSize * k + j] = static_cast<std::uint8_t>(kFirstEntry + kRampLength * best + step);
    }
  }
}

void build_palette(Palette& p) {
  const auto ramp = [&](Material m, std::initializer_list<Stop> stops) {
    p.ramp(kFirstEntry + kRampLength * m, kRampLength, stops);
  };
  ramp(kIvory, {{0.0, {8, 6, 4}},
                {0.35, {32, 28, 20}},
                {0.7, {52, 49, 40}},
                {0.88, {61, 59, 52}},
                {1.0, {63, 63, 62}}});
  ramp(kPip, {{0.0, {3, 0, 1}}, {0.4, {22, 2, 5}}, {0.75, {44, 6, 9}}, {1.0, {62, 36, 32}}});
  ramp(kEmerald, {{0.0, {0, 4, 2}},
                  {0.35, {2, 22, 11}},
                  {0.7, {8, 46, 24}},
                  {0.88, {30, 60, 42}},
                  {1.0, {58, 63, 60}}});
  ramp(kGold, {{0.0, {8, 3, 0}},
               {0.35, {30, 17, 2}},
               {0.7, {54, 39, 8}},
               {0.88, {62, 56, 26}},
               {1.0, {63, 63, 52}}});
  ramp(kNavy, {{0.0, {1, 1, 5}}, {0.4, {4, 7, 20}}, {0.8, {12, 18, 38}}, {1.0, {30, 36, 54}}});
  ramp(kEnamel, {{0.0, {5, 0, 1}}, {0.4, {28, 2, 5}}, {0.75, {50, 8, 10}}, {1.0, {63, 40, 34}}});
  ramp(kSteel, {{0.0, {5, 6, 8}},
                {0.35, {22, 25, 30}},
                {0.7, {42, 46, 52}},
                {0.88, {56, 59, 62}},
                {1.0, {63, 63, 63}}});
}

}  // namespace

TexcubeArt texcube_art() {
  TexcubeArt art;
  build_palette(art.palette);
  const SurfaceFunction surfaces[3] = {die, gem, emblem};
  for (int t = 0; t < 3; ++t) render_texture(surfaces[t], art.textures.data() + 1024 * t);
  return art;
}

bool write_texcube_art(const std::string& assets_dir) {
  const std::string dir = assets_dir + "/texcube";
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "artgen: cannot create %s\n", dir.c_str());
    return false;
  }
  const TexcubeArt art = texcube_art();

  // The preview: the three textures side by side, each texel an 8 x 8 block.
  constexpr int kScale = 8;
  media::IndexedImage preview;
  preview.width = 3 * kSize * kScale;
  preview.height = kSize * kScale;
  preview.pixels.resize(static_cast<std::size_t>(preview.width * preview.height));
  for (int y = 0; y < preview.height; ++y) {
    for (int x = 0; x < preview.width; ++x) {
      const int t = x / (kSize * kScale);
      const int j = (x % (kSize * kScale)) / kScale;
      const int k = y / kScale;
      preview.pixels[static_cast<std::size_t>(y * preview.width + x)] =
          art.textures[static_cast<std::size_t>(1024 * t + kSize * k + j)];
    }
  }
  preview.palette = platform::dac_to_8bit(art.palette.dac());
  const std::string png = dir + "/textures.png";
  if (!media::write_indexed_png(png, preview)) {
    std::fprintf(stderr, "artgen: cannot write %s\n", png.c_str());
    return false;
  }
  return write_bytes(dir + "/textures.bin", art.textures.data(), art.textures.size()) &&
         write_bytes(dir + "/target_palette.pal", art.palette.dac().data(),
                     art.palette.dac().size());
}

}  // namespace artgen
