#include "host/inspector_view.hpp"

#include <algorithm>
#include <cstring>

namespace host {

ViewRect fit_centred(int w, int h, int pw, int ph) {
  if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0) return {0, 0, 0, 0};
  int dw = w;
  int dh = h;
  // Round to nearest; the result never exceeds the other side.
  if (std::int64_t{w} * ph <= std::int64_t{h} * pw) {
    dh = static_cast<int>(std::min<std::int64_t>(h, (std::int64_t{w} * ph + pw / 2) / pw));
  } else {
    dw = static_cast<int>(std::min<std::int64_t>(w, (std::int64_t{h} * pw + ph / 2) / ph));
  }
  return {(w - dw) / 2, (h - dh) / 2, dw, dh};
}

WindowSize grown_window_size(WindowSize current, int nw, int nh, int uw, int uh) {
  if (current.width >= nw && current.height >= nh) return current;
  WindowSize wanted{nw, nh};
  if (uw > 0 && uh > 0 && (nw > uw || nh > uh)) {
    const ViewRect fits = fit_centred(uw, uh, nw, nh);
    wanted = {fits.width, fits.height};
  }
  WindowSize grown{std::max(current.width, wanted.width), std::max(current.height, wanted.height)};
  if (uw > 0 && uh > 0) {
    // A window already past the usable area is the user's choice: not shrunk.
    grown.width = std::max(current.width, std::min(grown.width, uw));
    grown.height = std::max(current.height, std::min(grown.height, uh));
  }
  return grown;
}

namespace {

constexpr int weight_bits = 16;
constexpr std::uint32_t weight_one = 1u << weight_bits;

}  // namespace

void PictureScaler::plan(int from, int to, std::vector<Tap>& taps,
                         std::vector<std::uint32_t>& weights) {
  taps.clear();
  weights.clear();
  // In units of 1/to of a source pixel: source pixel s covers [s·to, (s+1)·to),
  // target pixel t covers [t·from, (t+1)·from).
  for (int t = 0; t < to; ++t) {
    const std::int64_t begin = std::int64_t{t} * from;
    const std::int64_t end = begin + from;
    const int first = static_cast<int>(begin / to);
    const int last = static_cast<int>((end - 1) / to);
    Tap tap{first, last - first + 1, static_cast<int>(weights.size())};
    std::uint32_t given = 0;
    for (int s = first; s <= last; ++s) {
      const std::int64_t overlap =
          std::min(end, std::int64_t{s + 1} * to) - std::max(begin, std::int64_t{s} * to);
      std::uint32_t w = static_cast<std::uint32_t>(overlap * weight_one / from);
      // The weights add up to exactly one, so a flat area stays exactly its colour.
      if (s == last) w = weight_one - given;
      given += w;
      weights.push_back(w);
    }
    taps.push_back(tap);
  }
}

void PictureScaler::draw(const std::uint32_t* from, int fw, int fh, std::uint8_t* to, int pitch,
                         int tw, int th) {
  if (fw <= 0 || fh <= 0 || tw <= 0 || th <= 0) return;
  if (fw == tw && fh == th) {
    for (int y = 0; y < th; ++y) {
      std::memcpy(to + static_cast<std::ptrdiff_t>(y) * pitch,
                  from + static_cast<std::ptrdiff_t>(y) * fw, static_cast<std::size_t>(fw) * 4);
    }
    return;
  }
  if (fw != from_width_ || tw != to_width_) plan(fw, tw, columns_, column_weights_);
  if (fh != from_height_ || th != to_height_) plan(fh, th, rows_, row_weights_);
  from_width_ = fw;
  from_height_ = fh;
  to_width_ = tw;
  to_height_ = th;
  std::vector<std::uint64_t>& sums = sums_;
  sums.resize(static_cast<std::size_t>(tw) * 3);
  for (int ty = 0; ty < th; ++ty) {
    std::fill(sums.begin(), sums.end(), 0);
    const Tap& rt = rows_[static_cast<std::size_t>(ty)];
    for (int k = 0; k < rt.count; ++k) {
      const std::uint64_t wy = row_weights_[static_cast<std::size_t>(rt.weights_at + k)];
      const std::uint32_t* row = from + static_cast<std::ptrdiff_t>(rt.first + k) * fw;
      std::uint64_t* sum = sums.data();
      for (const Tap& ct : columns_) {
        std::uint32_t r = 0;
        std::uint32_t g = 0;
        std::uint32_t b = 0;
        const std::uint32_t* wx = column_weights_.data() + ct.weights_at;
        for (int j = 0; j < ct.count; ++j) {
          const std::uint32_t p = row[ct.first + j];
          r += ((p >> 16) & 0xFF) * wx[j];
          g += ((p >> 8) & 0xFF) * wx[j];
          b += (p & 0xFF) * wx[j];
        }
        sum[0] += r * wy;
        sum[1] += g * wy;
        sum[2] += b * wy;
        sum += 3;
      }
    }
    auto* out = reinterpret_cast<std::uint32_t*>(to + static_cast<std::ptrdiff_t>(ty) * pitch);
    constexpr int shift = 2 * weight_bits;
    constexpr std::uint64_t half = std::uint64_t{1} << (shift - 1);
    for (int tx = 0; tx < tw; ++tx) {
      const std::uint64_t* s = sums.data() + 3 * tx;
      out[tx] = static_cast<std::uint32_t>((s[0] + half) >> shift) << 16 |
                static_cast<std::uint32_t>((s[1] + half) >> shift) << 8 |
                static_cast<std::uint32_t>((s[2] + half) >> shift);
    }
  }
}

}  // namespace host
