#include "tools/artgen/credits_art.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "media/png_file.hpp"
#include "platform/dac.hpp"

namespace artgen {

namespace {

// ---- the text --------------------------------------------------------------

// One entry per line, centred when written out. The first line and the last
// ten are blank: the scroll starts on an empty window and ends on one.
constexpr std::string_view kLines[kCreditsLines] = {
    "",
    "THE CREDITS",
    "",
    "",
    "HOLD ESC TO",
    "LEAVE EARLY.",
    "",
    "",
    "EVERY BYTE",
    "OF THIS SHOW",
    "WAS MADE BY",
    "A SMALL CREW",
    "WITH OLD",
    "HABITS.",
    "",
    "",
    "- CODE -",
    "SCROLLER",
    "FADES",
    "RETRACES",
    "PLANE MASKS",
    "FIXED-POINT",
    "KERNEL",
    "",
    "- PIXELS -",
    "PICTURES,",
    "PALETTES,",
    "TEXTURES",
    "AND THE FONT",
    "",
    "- EFFECTS -",
    "SLIDESHOW",
    "ROTOZOOMER",
    "POLYGONS",
    "DOT CUBES",
    "THE CUBE",
    "WITH SKINS",
    "",
    "- TOOLS -",
    "ART MAKER",
    "TEST BENCH",
    "AND A VGA",
    "CARD MADE",
    "OF SOFTWARE",
    "",
    "- TIMING -",
    "ONE ROW PER",
    "RETRACE AT",
    "SEVENTY HZ",
    "",
    "",
    "- TESTING -",
    "EVERY FRAME,",
    "EVERY FADE",
    "AND EVERY",
    "PALETTE STEP",
    "CHECKED.",
    "",
    "",
    "",
    "GREETINGS",
    "GO OUT TO:",
    "",
    "",
    "EVERYONE WHO",
    "STILL CODES",
    "FOR THE VGA",
    "",
    "ALL PIXEL",
    "ARTISTS WHO",
    "DRAW BY HAND",
    "",
    "ALL WHO",
    "COUNT CYCLES",
    "",
    "KEEPERS OF",
    "OLD PCS AND",
    "CRT SCREENS",
    "",
    "THE ARCHIVES",
    "THAT SAVE",
    "OLD DEMOS",
    "",
    "EVERY PARTY",
    "AND ITS BIG",
    "SCREEN",
    "",
    "THOSE WHO",
    "SHARE THEIR",
    "TRICKS",
    "",
    "AND YOU, FOR",
    "WATCHING!",
    "",
    "",
    "",
    "SEE YOU AT",
    "THE NEXT",
    "RETRACE.",
    "",
    "",
    "",
    "THE END",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
};

constexpr std::string_view kCharacters = " !,-.:ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kBlankLines = 41;

// ---- the font --------------------------------------------------------------

// The letter shapes, drawn on a 13 x 13 grid: stems four pixels wide, bars
// three rows tall (a pixel is 1.2 times taller than wide, so they look
// alike), outer corners cut on the diagonal.
constexpr int kInk = 13;
struct GlyphDrawing {
  char code;
  const char* rows[kInk];
};
constexpr GlyphDrawing kDrawings[] = {
    {'A',
     {
         "..#########..",
         ".###########.",
         "#############",
         "####.....####",
         "####.....####",
         "####.....####",
         "#############",
         "#############",
         "#############",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
     }},
    {'B',
     {
         "###########..",
         "############.",
         "#############",
         "####.....####",
         "####.....####",
         "############.",
         "###########..",
         "############.",
         "####.....####",
         "####.....####",
         "#############",
         "############.",
         "###########..",
     }},
    {'C',
     {
         "..#########..",
         ".###########.",
         "#############",
         "####.....####",
         "####.........",
         "####.........",
         "####.........",
         "####.........",
         "####.........",
         "####.....####",
         "#############",
         ".###########.",
         "..#########..",
     }},
    {'D',
     {
         "##########...",
         "###########..",
         "############.",
         "####....#####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####....#####",
         "############.",
         "###########..",
         "##########...",
     }},
    {'E',
     {
         "#############",
         "#############",
         "#############",
         "####.........",
         "####.........",
         "##########...",
         "##########...",
         "##########...",
         "####.........",
         "####.........",
         "#############",
         "#############",
         "#############",
     }},
    {'F',
     {
         "#############",
         "#############",
         "#############",
         "####.........",
         "####.........",
         "##########...",
         "##########...",
         "##########...",
         "####.........",
         "####.........",
         "####.........",
         "####.........",
         "####.........",
     }},
    {'G',
     {
         "..#########..",
         ".###########.",
         "#############",
         "####.....####",
         "####.........",
         "####.........",
         "####...######",
         "####...######",
         "####...######",
         "####.....####",
         "#############",
         ".###########.",
         "..#########..",
     }},
    {'H',
     {
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "#############",
         "#############",
         "#############",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
     }},
    {'I',
     {
         "..#########..",
         "..#########..",
         "..#########..",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         "..#########..",
         "..#########..",
         "..#########..",
     }},
    {'J',
     {
         "....#########",
         "....#########",
         "....#########",
         ".........####",
         ".........####",
         ".........####",
         ".........####",
         ".........####",
         "####.....####",
         "####.....####",
         "#############",
         ".###########.",
         "..#########..",
     }},
    {'K',
     {
         "####.....####",
         "####....####.",
         "####...####..",
         "####..####...",
         "####.####....",
         "########.....",
         "#######......",
         "########.....",
         "####.####....",
         "####..####...",
         "####...####..",
         "####....####.",
         "####.....####",
     }},
    {'L',
     {
         "####.........",
         "####.........",
         "####.........",
         "####.........",
         "####.........",
         "####.........",
         "####.........",
         "####.........",
         "####.........",
         "####.........",
         "#############",
         "#############",
         "#############",
     }},
    {'M',
     {
         "####.....####",
         "#####...#####",
         "######.######",
         "#############",
         "####.###.####",
         "####..#..####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
     }},
    {'N',
     {
         "####.....####",
         "#####....####",
         "######...####",
         "#######..####",
         "####.###.####",
         "####..#######",
         "####...######",
         "####....#####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
     }},
    {'O',
     {
         "..#########..",
         ".###########.",
         "#############",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "#############",
         ".###########.",
         "..#########..",
     }},
    {'P',
     {
         "###########..",
         "############.",
         "#############",
         "####.....####",
         "####.....####",
         "#############",
         "############.",
         "###########..",
         "####.........",
         "####.........",
         "####.........",
         "####.........",
         "####.........",
     }},
    {'Q',
     {
         "..#########..",
         ".###########.",
         "#############",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####..##.####",
         "####..#######",
         "####...######",
         "#############",
         ".############",
         "..###########",
     }},
    {'R',
     {
         "###########..",
         "############.",
         "#############",
         "####.....####",
         "####.....####",
         "#############",
         "############.",
         "###########..",
         "####...####..",
         "####....####.",
         "####.....####",
         "####.....####",
         "####.....####",
     }},
    {'S',
     {
         "..#########..",
         ".###########.",
         "#############",
         "####.....####",
         "####.........",
         "############.",
         "#############",
         ".############",
         ".........####",
         "####.....####",
         "#############",
         ".###########.",
         "..#########..",
     }},
    {'T',
     {
         "#############",
         "#############",
         "#############",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
     }},
    {'U',
     {
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "#############",
         ".###########.",
         "..#########..",
     }},
    {'V',
     {
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         ".####...####.",
         ".####...####.",
         "..####.####..",
         "..####.####..",
         "...#######...",
         "...#######...",
         "....#####....",
         ".....###.....",
     }},
    {'W',
     {
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####..#..####",
         "####.###.####",
         "#############",
         "######.######",
         "#####...#####",
         "####.....####",
     }},
    {'X',
     {
         "####.....####",
         "####.....####",
         ".####...####.",
         "..####.####..",
         "...#######...",
         "....#####....",
         "....#####....",
         "....#####....",
         "...#######...",
         "..####.####..",
         ".####...####.",
         "####.....####",
         "####.....####",
     }},
    {'Y',
     {
         "####.....####",
         "####.....####",
         "####.....####",
         ".####...####.",
         "..####.####..",
         "...#######...",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
     }},
    {'Z',
     {
         "#############",
         "#############",
         "#############",
         "........####.",
         ".......####..",
         "......####...",
         ".....####....",
         "....####.....",
         "...####......",
         "..####.......",
         "#############",
         "#############",
         "#############",
     }},
    {'0',
     {
         "..#########..",
         ".###########.",
         "#############",
         "####....#####",
         "####...######",
         "####..##.####",
         "####.##..####",
         "######...####",
         "#####....####",
         "####.....####",
         "#############",
         ".###########.",
         "..#########..",
     }},
    {'1',
     {
         "...######....",
         "..#######....",
         ".########....",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         ".###########.",
         ".###########.",
         ".###########.",
     }},
    {'2',
     {
         "..#########..",
         ".###########.",
         "#############",
         "####.....####",
         ".........####",
         ".############",
         "#############",
         "############.",
         "####.........",
         "####.........",
         "#############",
         "#############",
         "#############",
     }},
    {'3',
     {
         "..#########..",
         ".###########.",
         "#############",
         "####.....####",
         ".........####",
         "....#########",
         "....########.",
         "....#########",
         ".........####",
         "####.....####",
         "#############",
         ".###########.",
         "..#########..",
     }},
    {'4',
     {
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "####.....####",
         "#############",
         "#############",
         "#############",
         ".........####",
         ".........####",
         ".........####",
         ".........####",
         ".........####",
     }},
    {'5',
     {
         "#############",
         "#############",
         "#############",
         "####.........",
         "####.........",
         "###########..",
         "############.",
         "#############",
         ".........####",
         "####.....####",
         "#############",
         ".###########.",
         "..#########..",
     }},
    {'6',
     {
         "..#########..",
         ".###########.",
         "#############",
         "####.....####",
         "####.........",
         "###########..",
         "############.",
         "#############",
         "####.....####",
         "####.....####",
         "#############",
         ".###########.",
         "..#########..",
     }},
    {'7',
     {
         "#############",
         "#############",
         "#############",
         ".........####",
         "........####.",
         ".......####..",
         "......####...",
         ".....####....",
         "....####.....",
         "....####.....",
         "....####.....",
         "....####.....",
         "....####.....",
     }},
    {'8',
     {
         "..#########..",
         ".###########.",
         "#############",
         "####.....####",
         "####.....####",
         ".###########.",
         ".###########.",
         "#############",
         "####.....####",
         "####.....####",
         "#############",
         ".###########.",
         "..#########..",
     }},
    {'9',
     {
         "..#########..",
         ".###########.",
         "#############",
         "####.....####",
         "####.....####",
         "#############",
         ".############",
         "..###########",
         ".........####",
         "####.....####",
         "#############",
         ".###########.",
         "..#########..",
     }},
    {'!',
     {
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         "....#####....",
         ".....###.....",
         ".....###.....",
         ".............",
         "....#####....",
         "....#####....",
         "....#####....",
     }},
    {'-',
     {
         ".............",
         ".............",
         ".............",
         ".............",
         ".............",
         "..#########..",
         "..#########..",
         "..#########..",
         ".............",
         ".............",
         ".............",
         ".............",
         ".............",
     }},
    {'.',
     {
         ".............",
         ".............",
         ".............",
         ".............",
         ".............",
         ".............",
         ".............",
         ".............",
         ".............",
         ".............",
         "....#####....",
         "....#####....",
         "....#####....",
     }},
    {':',
     {
         ".............",
         ".............",
         "....#####....",
         "....#####....",
         "....#####....",
         ".............",
         ".............",
         ".............",
         ".............",
         ".............",
         "....#####....",
         "....#####....",
         "....#####....",
     }},

};

// Colours a drawn shape as a bevelled slab lit from the upper left: the rows
// facing up and the columns facing left catch the light, the faces turned
// down or right fall into shadow, and a dark outline runs round the whole.
// The shape sits one pixel in from the top left, so the cell's last row and
// column stay 0 and neighbouring glyphs and lines keep a gap.
void draw_glyph(const GlyphDrawing& drawing, std::uint8_t* cell) {
  const auto ink = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < kInk && y < kInk && drawing.rows[y][x] == '#';
  };
  for (int y = 0; y < kGlyphSize; ++y) {
    for (int x = 0; x < kGlyphSize; ++x) {
      const int ix = x - 1;
      const int iy = y - 1;
      std::uint8_t colour = 0;
      if (ink(ix, iy)) {
        if (!ink(ix, iy - 1)) {
          colour = kGlyphHighlight;
        } else if (!ink(ix, iy + 1)) {
          colour = kGlyphShadow;
        } else if (!ink(ix - 1, iy)) {
          colour = kGlyphHighlight;
        } else if (!ink(ix + 1, iy)) {
          colour = kGlyphShadow;
        } else {
          colour = kGlyphBody;
        }
      } else {
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            if (ink(ix + dx, iy + dy)) colour = kGlyphOutline;
          }
        }
      }
      cell[y * kGlyphSize + x] = colour;
    }
  }
}

// ---- the background --------------------------------------------------------

namespace page {

enum RampId { kWindow, kTrim, kBackdrop, kSteel, kEmblem, kGlow };

// Rectangles [x0, x1) x [y0, y1) in screen pixels.
struct Rect {
  double x0, y0, x1, y1;
  bool contains(double x, double y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// The text window, and the display set into the panel on the right, level
// with it.
constexpr Rect kWindowRect{10, 35, 202, 165};
constexpr Rect kInsetRect{221, 35, 310, 165};

// Each opening has the same bezel, from the opening outward: a sunken lip,
// a gold bead, a raised steel frame.
constexpr double kLip = 2;
constexpr double kBead = 1;
constexpr double kFrame = 4;
constexpr double kBezel = kLip + kBead + kFrame;

// The light comes from the upper left and a little from the front; screen
// axes, y down, z towards the viewer.
const Vec3 kLight = normalize({-0.55, -0.75, 0.55});

// Where a point lies round an opening: how far outside it (the largest of
// the four edge distances, so corners are mitred) and which way it faces.
struct Around {
  double distance;
  double out_x, out_y;  // the outward direction of the nearest side
};
Around around(const Rect& r, double x, double y) {
  Around a{r.y0 - y, 0, -1};
  if (r.x0 - x > a.distance) a = {r.x0 - x, -1, 0};
  if (y - r.y1 > a.distance) a = {y - r.y1, 0, 1};
  if (x - r.x1 > a.distance) a = {x - r.x1, 1, 0};
  return a;
}

// Light on a facet tilted outward from the screen's plane by `tilt`
// (sine and cosine given), on the side facing (out_x, out_y).
double facet_light(const Around& a, double tilt_sin, double tilt_cos) {
  const Vec3 n{a.out_x * tilt_sin, a.out_y * tilt_sin, tilt_cos};
  return clamp01(dot(n, kLight));
}

// A bezel round `r`, or nothing (ramp -1) outside it.
Sample bezel(const Rect& r, double x, double y) {
  const Around a = around(r, x, y);
  if (a.distance < 0 || a.distance >= kBezel) return {-1, 0};
  // Fine horizontal brushing on the steel.
  const double brush = 0.06 * (fbm(x / 40.0, y * 1.3, 81, 3) - 0.5);
  const double d = a.distance;
  if (d < kLip) {
    // Slopes down into the opening: turned away from the side it is on.
    return {kSteel, clamp01(0.04 + 0.5 * facet_light(a, -0.7, 0.7) + brush)};
  }
  if (d < kLip + kBead) {
    return {kTrim, clamp01(0.2 + 0.85 * facet_light(a, 0.5, 0.85))};
  }
  // The frame: a chamfer up from the bead, a flat top, a chamfer down to the
  // page, one, two and one pixel wide.
  const double u = d - kLip - kBead;
  double t;
  if (u < 1) {
    t = 0.1 + 0.8 * facet_light(a, -0.7, 0.7);
  } else if (u < 3) {
    t = 0.2 + 0.55 * facet_light(a, 0, 1) + 0.1 * (1 - y / kHeight);
  } else {
    t = 0.05 + 0.95 * facet_light(a, 0.7, 0.7);
  }
  return {kSteel, clamp01(t + brush)};
}

Rect outer(const Rect& r) {
  return {r.x0 - kBezel, r.y0 - kBezel, r.x1 + kBezel, r.y1 + kBezel};
}

// A floor of glowing grid lines seen from above its plane: `across` pixels
// from the vanishing point, `below` rows under the horizon, `height` sets the
// perspective, `rows` the lines per unit of depth. The lines fade into a haze
// towards the horizon; all of it on one ramp, so the supersampling smooths
// the lines instead of dithering them against another ramp.
Sample grid_floor(double across, double below, double height, double rows, double bright) {
  const double depth = height / (below + 0.5);
  const double u = across / height * depth;
  const double v = depth * rows;
  const double fu = u - std::floor(u + 0.5);
  const double fv = v - std::floor(v + 0.5);
  // Lines about a pixel wide wherever they are: half widths from how fast u
  // and v change per pixel.
  const double per_column = depth / height;
  const double per_row = rows * depth * depth / height;
  const bool line = std::abs(fu) < 0.55 * per_column || std::abs(fv) < 0.55 * per_row;
  const double near = clamp01(1.2 - depth / 12);
  const double haze = 0.28 * (1 - near);
  const double t = line ? 0.25 + 0.75 * near * near : 0.06;
  return {kGlow, clamp01((haze + (1 - haze) * t) * bright)};
}

// ---- the emblem in the panel: a steel cube with gold edges ----

struct Basis {
  Vec3 x, y, z;  // the cube's axes in the world (y up, z away from the viewer)
};

Basis cube_basis() {
  const double yaw = 0.62;    // about the vertical
  const double pitch = 0.48;  // then tipped towards the viewer
  const double cy = cosine(yaw), sy = sine(yaw), cp = cosine(pitch), sp = sine(pitch);
  // Rotation about y, then about x.
  return {{cy, sy * sp, sy * cp}, {0, cp, -sp}, {-sy, cy * sp, cy * cp}};
}

constexpr double kCubeX = 265.5;
constexpr double kCubeY = 86;
constexpr double kCubeScale = 21;  // pixels per half edge

// The cube, seen head on (orthographic): its face and position on the face,
// or no hit.
struct CubeHit {
  bool hit;
  Vec3 normal;  // world
  double a, b;  // position on the face, -1..1
};
CubeHit trace_cube(const Basis& k, double x, double y) {
  const Vec3 origin{(x - kCubeX) / kCubeScale, (kCubeY - y) * kPixelRatio / kCubeScale, -4};
  const Vec3 dir{0, 0, 1};
  const Vec3 axes[3] = {k.x, k.y, k.z};
  double o[3], d[3];
  for (int i = 0; i < 3; ++i) {
    o[i] = dot(origin, axes[i]);
    d[i] = dot(dir, axes[i]);
  }
  double near = -1e30, far = 1e30;
  int face = 0;
  double side = 1;
  for (int i = 0; i < 3; ++i) {
    if (std::abs(d[i]) < 1e-12) {
      if (std::abs(o[i]) > 1) return {false, {}, 0, 0};
      continue;
    }
    double t0 = (-1 - o[i]) / d[i];
    double t1 = (1 - o[i]) / d[i];
    double s = -1;
    if (t0 > t1) {
      std::swap(t0, t1);
      s = 1;
    }
    if (t0 > near) {
      near = t0;
      face = i;
      side = s;
    }
    if (t1 < far) far = t1;
  }
  if (near > far) return {false, {}, 0, 0};
  double p[3];
  for (int i = 0; i < 3; ++i) p[i] = o[i] + d[i] * near;
  const double a = p[(face + 1) % 3];
  const double b = p[(face + 2) % 3];
  return {true, axes[face] * side, a, b};
}

Sample cube_shade(const CubeHit& h) {
  // World light: upper left, in front.
  const Vec3 light = normalize({-0.5, 0.65, -0.6});
  const double lambert = clamp01(dot(h.normal, light));
  const Vec3 view{0, 0, -1};
  const Vec3 half = normalize(light + view);
  const double specular = power(clamp01(dot(h.normal, half)), 24);
  const double edge = std::max(std::abs(h.a), std::abs(h.b));
  if (edge > 0.86) {
    return {kTrim, clamp01(0.15 + 0.7 * lambert + 0.4 * specular)};
  }
  // A recessed square in each face: a dark groove, then the inner plate.
  double t = 0.12 + 0.62 * lambert + 0.5 * specular;
  if (edge > 0.5 && edge < 0.58) t *= 0.45;
  if (edge < 0.5) t = t * 0.9 + 0.06;
  return {kEmblem, clamp01(t)};
}

// The inside of the panel: a dark screen with a glow behind the cube and a
// floor of grid lines below it.
Sample inset(const Basis& k, double x, double y) {
  const CubeHit hit = trace_cube(k, x, y);
  if (hit.hit) return cube_shade(hit);
  constexpr double kHorizon = 128;
  if (y > kHorizon) return grid_floor(x - kCubeX, y - kHorizon, 26, 2, 1.0);
  const double gx = (x - kCubeX) / 48;
  const double gy = (y - kCubeY) * kPixelRatio / 48;
  const double glow = 1 / (1 + 2.5 * (gx * gx + gy * gy));
  const double horizon = smoothstep(kHorizon - 30, kHorizon, y);
  return {kBackdrop, clamp01(0.04 + 0.5 * glow * glow + 0.3 * horizon * horizon)};
}

// ---- the page ----

// The backdrop the frames stand on: a violet dusk above, a floor of glowing
// grid lines below, stars at the top.
Sample backdrop(double x, double y) {
  constexpr double kHorizon = 170;
  // The frames cast a shadow down and to the right.
  const bool shaded =
      outer(kWindowRect).contains(x - 3, y - 3) || outer(kInsetRect).contains(x - 3, y - 3);
  const double dim = shaded ? 0.45 : 1.0;
  if (y > kHorizon) {
    const Sample floor = grid_floor(x - 160, y - kHorizon, 60, 1, 0.8);
    return {floor.ramp, floor.t * dim};
  }
  const double u = y / kHorizon;
  double t = 0.02 + 0.6 * u * u;
  const auto px = static_cast<std::int32_t>(std::floor(x));
  const auto py = static_cast<std::int32_t>(std::floor(y));
  const double star = hash01(px, py, 91);
  if (star < 0.02 * (1 - u)) t = 0.55 + 0.4 * star / 0.02;
  return {kBackdrop, clamp01(t * dim)};
}

Sample shade(const Basis& k, double x, double y) {
  if (kWindowRect.contains(x, y)) return {kWindow, 0};
  if (kInsetRect.contains(x, y)) return inset(k, x, y);
  const Sample frame = bezel(kWindowRect, x, y);
  if (frame.ramp >= 0) return frame;
  const Sample panel = bezel(kInsetRect, x, y);
  if (panel.ramp >= 0) return panel;
  return backdrop(x, y);
}

}  // namespace page

// ---- files -----------------------------------------------------------------

// The text as people read it: one numbered line each, framed so the blanks
// and the centring show.
std::string text_preview(const CreditsText& text) {
  std::string out;
  for (int n = 0; n < kCreditsLines; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%3d |", n);
    out += number;
    out.append(reinterpret_cast<const char*>(text.data()) + n * kCreditsLineLength,
               kCreditsLineLength);
    out += "|\n";
  }
  return out;
}

// All 128 glyphs, 16 to a row, each pixel shown as 2 x 2, in the page's
// colours.
bool write_font_sheet(const std::string& path, const CreditsFont& font, const Palette& palette) {
  constexpr int kZoom = 2;
  media::IndexedImage sheet;
  sheet.width = 16 * kGlyphSize * kZoom;
  sheet.height = 8 * kGlyphSize * kZoom;
  sheet.pixels.assign(static_cast<std::size_t>(sheet.width * sheet.height), 0);
  sheet.palette = platform::dac_to_8bit(palette.dac());
  for (int c = 0; c < kGlyphCount; ++c) {
    for (int y = 0; y < kGlyphSize * kZoom; ++y) {
      for (int x = 0; x < kGlyphSize * kZoom; ++x) {
        const int sx = (c % 16) * kGlyphSize * kZoom + x;
        const int sy = (c / 16) * kGlyphSize * kZoom + y;
        sheet.pixels[static_cast<std::size_t>(sy * sheet.width + sx)] =
            font[static_cast<std::size_t>(c * 256 + (y / kZoom) * kGlyphSize + x / kZoom)];
      }
    }
  }
  if (!media::write_indexed_png(path, sheet)) {
    std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

CreditsText credits_text() {
  CreditsText text;
  text.fill(' ');
  for (int n = 0; n < kCreditsLines; ++n) {
    const std::string_view line = kLines[n];
    const auto left =
        static_cast<std::size_t>((kCreditsLineLength - static_cast<int>(line.size())) / 2);
    std::memcpy(text.data() + n * kCreditsLineLength + left, line.data(), line.size());
  }
  return text;
}

CreditsFont credits_font() {
  CreditsFont font{};
  for (const GlyphDrawing& g : kDrawings) {
    draw_glyph(g, font.data() + static_cast<std::size_t>(g.code) * kGlyphSize * kGlyphSize);
  }
  return font;
}

Artwork credits_background() {
  using namespace page;
  Artwork art;
  Palette& p = art.palette;
  std::vector<Ramp> ramps(6);
  // Colour 0 is the window's own: the deep blue the text scrolls over.
  ramps[kWindow] = p.ramp(0, 1, {{0.0, {1, 2, 9}}});
  // The font's gold, kept out of the ramps so the page can share it.
  p.set(kGlyphHighlight, {63, 60, 42});
  p.set(kGlyphBody, {58, 42, 12});
  p.set(kGlyphShadow, {36, 19, 5});
  p.set(kGlyphOutline, {3, 2, 6});
  ramps[kTrim] = p.ramp(
      4, 19, {{0.0, {14, 7, 2}}, {0.4, {40, 26, 6}}, {0.75, {58, 44, 14}}, {1.0, {63, 60, 40}}});
  ramps[kBackdrop] = p.ramp(24, 64,
                            {{0.0, {1, 1, 6}},
                             {0.3, {6, 3, 16}},
                             {0.6, {16, 6, 28}},
                             {0.85, {30, 10, 36}},
                             {1.0, {44, 18, 40}}});
  ramps[kSteel] = p.ramp(88, 64,
                         {{0.0, {2, 3, 8}},
                          {0.3, {10, 12, 20}},
                          {0.6, {24, 27, 38}},
                          {0.85, {40, 44, 54}},
                          {1.0, {60, 62, 63}}});
  ramps[kEmblem] = p.ramp(152, 64,
                          {{0.0, {1, 3, 9}},
                           {0.3, {4, 14, 24}},
                           {0.6, {12, 32, 44}},
                           {0.85, {30, 50, 58}},
                           {1.0, {58, 63, 63}}});
  ramps[kGlow] = p.ramp(216, 40,
                        {{0.0, {6, 2, 14}},
                         {0.4, {30, 6, 36}},
                         {0.7, {54, 16, 36}},
                         {0.9, {63, 36, 30}},
                         {1.0, {63, 56, 44}}});
  const Basis cube = cube_basis();
  art.pixels = render(ramps, 4, [&](double x, double y) { return shade(cube, x, y); });
  return art;
}

bool write_credits_art(const std::string& assets_dir) {
  const std::string dir = assets_dir + "/credits";
  // The text must keep to the characters the font draws and to the blank
  // lines the scroll relies on.
  int blank = 0;
  for (const std::string_view line : kLines) {
    if (line.size() > static_cast<std::size_t>(kCreditsLineLength) ||
        line.find_first_not_of(kCharacters) != std::string_view::npos) {
      std::fprintf(stderr, "artgen: credits line \"%.*s\" does not fit the font\n",
                   static_cast<int>(line.size()), line.data());
      return false;
    }
    if (line.find_first_not_of(' ') == std::string_view::npos) ++blank;
  }
  if (blank != kBlankLines) {
    std::fprintf(stderr, "artgen: the credits have %d blank lines, not %d\n", blank, kBlankLines);
    return false;
  }
  const Artwork background = credits_background();
  if (!write_artwork(dir, "background_picture", "target_palette", background)) return false;
  const CreditsText text = credits_text();
  const CreditsFont font = credits_font();
  const std::string preview = text_preview(text);
  return write_bytes(dir + "/text_lines.bin", text.data(), text.size()) &&
         write_bytes(dir + "/text_lines.txt", preview.data(), preview.size()) &&
         write_bytes(dir + "/font_glyphs.bin", font.data(), font.size()) &&
         write_font_sheet(dir + "/font_glyphs.png", font, background.palette);
}

}  // namespace artgen
