/*
 * Computes pictures of palette indices together with six-bit palettes, and writes both to disk.
 * Shaders can draw on the maths and on noise that depends only on coordinates and seed, so equal
 * input repeats the same pattern. Palette ramps turn colour stops into runs of consecutive
 * entries; render samples a shader, settles on one ramp per pixel and dithers the shade into an
 * index of that run. write_artwork then stores the indices and palette as a PNG and as raw bytes.
 */
#include "tools/artgen/art_common.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "media/png_file.hpp"
#include "platform/dac.hpp"

namespace artgen {

// ---- math ----------------------------------------------------------------

double smoothstep(double edge0, double edge1, double x) {
  // Clamping makes the result exactly 0 before edge0 and 1 past edge1; the two edges must differ,
  // as their distance is the divisor.
  const double t = clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3.0 - 2.0 * t);
}

double sine(double x) {
  // Fold into [-pi/2, pi/2], where the Taylor series to x^13 is good to 1e-9.
  const double turns = std::floor(x / (2.0 * kPi) + 0.5);
  // r now lies within half a turn of zero; reflecting about a quarter turn keeps the sine. For x =
  // 3, turns is 0 and r becomes kPi - 3, about 0.1416.
  double r = x - turns * (2.0 * kPi);
  if (r > kPi / 2) r = kPi - r;
  if (r < -kPi / 2) r = -kPi - r;
  const double r2 = r * r;
  double sum = 1.0 / 6227020800.0;  // 1/13!
  sum = 1.0 / 39916800.0 - r2 * sum;
  sum = 1.0 / 362880.0 - r2 * sum;
  sum = 1.0 / 5040.0 - r2 * sum;
  sum = 1.0 / 120.0 - r2 * sum;
  sum = 1.0 / 6.0 - r2 * sum;
  sum = 1.0 - r2 * sum;
  return r * sum;
}

double cosine(double x) {
  return sine(x + kPi / 2);
}

double power(double base, int exponent) {
  // Squares base once per exponent bit and multiplies in the set ones: exponent 5 (binary 101)
  // takes base and base^4. An exponent of zero or less gives 1.
  double result = 1.0;
  while (exponent > 0) {
    if (exponent & 1) result *= base;
    base *= base;
    exponent >>= 1;
  }
  return result;
}

Vec3 normalize(Vec3 v) {
  const double len = std::sqrt(dot(v, v));
  // A zero vector comes back unchanged instead of being divided by zero.
  return len > 0 ? v * (1.0 / len) : v;
}

// ---- noise ---------------------------------------------------------------

std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  // Unsigned arithmetic keeps the overflow well defined, and negative coordinates simply wrap. The
  // rotation between mixing in x and y makes their order matter.
  std::uint32_t h = seed * 0x9E3779B9u;
  h ^= static_cast<std::uint32_t>(x) * 0x85EBCA6Bu;
  h = (h << 13) | (h >> 19);
  h ^= static_cast<std::uint32_t>(y) * 0xC2B2AE35u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

double hash01(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  // Dividing by 2^32 keeps the result below 1.
  return hash(x, y, seed) / 4294967296.0;
}

double value_noise(double x, double y, std::uint32_t seed) {
  // floor, not a plain cast, keeps cells even below zero: x = -0.25 falls in cell -1 at fraction
  // 0.75.
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const auto ix = static_cast<std::int32_t>(fx);
  const auto iy = static_cast<std::int32_t>(fy);
  const double u = smoothstep(0.0, 1.0, x - fx);
  const double v = smoothstep(0.0, 1.0, y - fy);
  const double a = mix(hash01(ix, iy, seed), hash01(ix + 1, iy, seed), u);
  const double b = mix(hash01(ix, iy + 1, seed), hash01(ix + 1, iy + 1, seed), u);
  return mix(a, b, v);
}

double fbm(double x, double y, std::uint32_t seed, int octaves, double gain) {
  double sum = 0.0;
  double amplitude = 1.0;
  double total = 0.0;
  for (int i = 0; i < octaves; ++i) {
    sum += amplitude * value_noise(x, y, seed + static_cast<std::uint32_t>(i) * 101u);
    // Dividing by the summed weights keeps the result in the range of a single octave: three
    // octaves at gain 0.5 weigh 1, 0.5 and 0.25, total 1.75. octaves must be at least 1.
    total += amplitude;
    amplitude *= gain;
    // Rotate a little between octaves so the lattice does not show.
    const double nx = 1.6 * x + 1.2 * y + 17.0;
    // Both updates need the old x, hence nx. The step also doubles the frequency, since (1.6, 1.2)
    // has length 2.
    y = -1.2 * x + 1.6 * y + 31.0;
    x = nx;
  }
  return sum / total;
}

// ---- palette -------------------------------------------------------------

namespace {
std::uint8_t component(double v) {
  return static_cast<std::uint8_t>(clamp(std::floor(v + 0.5), 0.0, 63.0));
}
}  // namespace

void Palette::set(int index, Colour c) {
  const auto i = static_cast<std::size_t>(index) * 3;
  dac_[i] = component(c.r);
  dac_[i + 1] = component(c.g);
  dac_[i + 2] = component(c.b);
}

Ramp Palette::ramp(int first, int count, std::initializer_list<Stop> stops) {
  for (int i = 0; i < count; ++i) {
    // A single entry takes position 0, avoiding a division by zero.
    const double at = count == 1 ? 0.0 : static_cast<double>(i) / (count - 1);
    const Stop* lo = stops.begin();
    const Stop* hi = stops.begin();
    // Stops must be in ascending order, with at least one given. lo ends as the last stop at or
    // before the position, hi as the first at or after it; beyond either end both are the same
    // stop, so its colour holds. With stops at 0, 0.5 and 1, position 0.25 blends the first two
    // equally.
    for (const Stop* s = stops.begin(); s != stops.end(); ++s) {
      if (s->at <= at) lo = s;
      hi = s;
      if (s->at >= at) break;
    }
    const double span = hi->at - lo->at;
    const double f = span > 0 ? (at - lo->at) / span : 0.0;
    set(first + i, {mix(lo->colour.r, hi->colour.r, f), mix(lo->colour.g, hi->colour.g, f),
                    mix(lo->colour.b, hi->colour.b, f)});
  }
  return {first, count};
}

// ---- dither and rendering ------------------------------------------------

double bayer(int x, int y) {
  // Interleave the bit-reversed bits of x ^ y and y to get the classic matrix.
  const int a = x & 7;
  const int b = (x ^ y) & 7;
  const int m = ((b & 1) << 5) | ((a & 1) << 4) | ((b & 2) << 2) | ((a & 2) << 1) | ((b & 4) >> 1) |
                ((a & 4) >> 2);
  // The half step keeps thresholds strictly between 0 and 1: (0, 0) gives 0.5/64, (1, 0) gives
  // 48.5/64.
  return (m + 0.5) / 64.0;
}

std::uint8_t dither(const Ramp& ramp, double t, int x, int y) {
  // The threshold decides whether a fractional shade rounds up: t = 0.5 on 16 entries is 7.5, so
  // half of each 8 x 8 tile gets step 8 and half step 7.
  const double v = clamp01(t) * (ramp.count - 1) + bayer(x, y);
  const int step = static_cast<int>(clamp(std::floor(v), 0.0, ramp.count - 1.0));
  return static_cast<std::uint8_t>(ramp.first + step);
}

Pixels render(const std::vector<Ramp>& ramps, int n, const Shader& shader) {
  Pixels pixels(static_cast<std::size_t>(kWidth * kHeight));
  constexpr int kSlots = 8;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::array<int, kSlots> id{};
      std::array<int, kSlots> hits{};
      std::array<double, kSlots> sum{};
      int used = 0;
      for (int sy = 0; sy < n; ++sy) {
        for (int sx = 0; sx < n; ++sx) {
          // Samples sit at the centres of an n x n grid inside the pixel; n must be at least 1, or
          // there would be no hits to divide by.
          const Sample s = shader(x + (sx + 0.5) / n, y + (sy + 0.5) / n);
          int slot = 0;
          while (slot < used && id[static_cast<std::size_t>(slot)] != s.ramp) ++slot;
          if (slot == used && used < kSlots) id[static_cast<std::size_t>(used++)] = s.ramp;
          // Once all slots are taken, samples of a further ramp are dropped.
          if (slot == kSlots) continue;
          hits[static_cast<std::size_t>(slot)] += 1;
          sum[static_cast<std::size_t>(slot)] += s.t;
        }
      }
      std::size_t first = 0;
      std::size_t second = 0;
      for (std::size_t i = 1; i < static_cast<std::size_t>(used); ++i) {
        // Finds the two ramps with most hits; second == first means no runner-up yet, and ties
        // keep the ramp met earlier.
        if (hits[i] > hits[first]) {
          second = first;
          first = i;
        } else if (second == first || hits[i] > hits[second]) {
          second = i;
        }
      }
      std::size_t pick = first;
      if (second != first) {
        // A different cell of the matrix than the shade dither uses, so edge
        // and shade patterns do not lock together.
        const double share = static_cast<double>(hits[second]) / (hits[first] + hits[second]);
        // With 12 hits against 4 the share is 0.25, so a quarter of the matrix cells show the
        // runner-up.
        if (share > bayer(y + 3, x + 5)) pick = second;
      }
      const Ramp& ramp = ramps[static_cast<std::size_t>(id[pick])];
      // Only the chosen ramp's own samples are averaged, as t has meaning only within its ramp.
      pixels[static_cast<std::size_t>(y * kWidth + x)] = dither(ramp, sum[pick] / hits[pick], x, y);
    }
  }
  return pixels;
}

bool write_bytes(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing first flushes the buffer, so the one test below catches failures to open, write or
  // flush.
  out.close();
  if (!out) {
    std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool write_artwork(const std::string& dir, const std::string& picture, const std::string& palette,
                   const Artwork& art) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "artgen: cannot create %s\n", dir.c_str());
    return false;
  }
  media::IndexedImage image;
  image.width = kWidth;
  image.height = kHeight;
  image.pixels = art.pixels;
  image.palette = platform::dac_to_8bit(art.palette.dac());
  const std::string png = dir + "/" + picture + ".png";
  if (!media::write_indexed_png(png, image)) {
    std::fprintf(stderr, "artgen: cannot write %s\n", png.c_str());
    return false;
  }
  // The raw files hold the indices and the unscaled DAC components; a failed first write skips the
  // second, and files already written stay.
  return write_bytes(dir + "/" + picture + ".pic", art.pixels.data(), art.pixels.size()) &&
         write_bytes(dir + "/" + palette + ".pal", art.palette.dac().data(),
                     art.palette.dac().size());
}

}  // namespace artgen
