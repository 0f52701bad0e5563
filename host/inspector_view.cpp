#include "host/inspector_view.hpp"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// Weights of 1/256: the red and blue lanes of a pixel then scale in one
// 32-bit multiply without reaching each other, and green in another.
constexpr std::uint32_t weight_one = 256;

std::uint32_t lanes_to_pixel(std::uint32_t rb, std::uint32_t g) {
  return (((rb + 0x800080u) >> 8) & 0xFF00FFu) | (((g + 0x8000u) >> 8) & 0xFF00u);
}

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

ViewRect PictureScaler::reach(const ViewRect& changed, int fw, int fh, int tw, int th) {
  if (fw == tw && fh == th) return changed;
  // Target pixel t covers source [t fw / tw, (t + 1) fw / tw).
  const auto span = [](int begin, int end, int from, int to) {
    const auto first = static_cast<int>(std::int64_t{begin} * to / from) - 1;
    const auto last = static_cast<int>((std::int64_t{end} * to + from - 1) / from) + 1;
    return std::pair{std::clamp(first, 0, to), std::clamp(last, 0, to)};
  };
  const auto [x0, x1] = span(changed.x, changed.x + changed.width, fw, tw);
  const auto [y0, y1] = span(changed.y, changed.y + changed.height, fh, th);
  return {x0, y0, x1 - x0, y1 - y0};
}

void PictureScaler::draw(const std::uint32_t* from, int fw, int fh, std::uint8_t* to, int pitch,
                         int tw, int th, ViewRect part) {
  if (fw <= 0 || fh <= 0 || tw <= 0 || th <= 0) return;
  const int tx0 = std::max(part.x, 0), tx1 = std::min(part.x + part.width, tw);
  const int ty0 = std::max(part.y, 0), ty1 = std::min(part.y + part.height, th);
  if (tx0 >= tx1 || ty0 >= ty1) return;
  const auto across = static_cast<std::size_t>(tx1 - tx0);
  if (fw == tw && fh == th) {
    for (int y = ty0; y < ty1; ++y) {
      std::memcpy(to + static_cast<std::ptrdiff_t>(y) * pitch + std::ptrdiff_t{tx0} * 4,
                  from + static_cast<std::ptrdiff_t>(y) * fw + tx0, across * 4);
    }
    return;
  }
  if (fw != from_width_ || tw != to_width_) plan(fw, tw, columns_, column_weights_);
  if (fh != from_height_ || th != to_height_) plan(fh, th, rows_, row_weights_);
  from_width_ = fw;
  from_height_ = fh;
  to_width_ = tw;
  to_height_ = th;
  const auto width = static_cast<std::size_t>(fw);
  rb_.resize(width);
  g_.resize(width);
  row_.resize(width);
  // The source columns the part's columns take.
  std::size_t s0 = static_cast<std::size_t>(tx0), s1 = static_cast<std::size_t>(tx1);
  if (fw != tw) {
    const Tap& last = columns_[static_cast<std::size_t>(tx1 - 1)];
    s0 = static_cast<std::size_t>(columns_[static_cast<std::size_t>(tx0)].first);
    s1 = static_cast<std::size_t>(last.first + last.count);
  }
  for (int ty = ty0; ty < ty1; ++ty) {
    // Down first, over the source rows' columns taken (the compiler's vectors do this part),
    const Tap& rt = rows_[static_cast<std::size_t>(ty)];
    const std::uint32_t* row = from + static_cast<std::ptrdiff_t>(rt.first) * fw;
    if (rt.count > 1) {
      std::fill(rb_.begin() + static_cast<std::ptrdiff_t>(s0),
                rb_.begin() + static_cast<std::ptrdiff_t>(s1), 0u);
      std::fill(g_.begin() + static_cast<std::ptrdiff_t>(s0),
                g_.begin() + static_cast<std::ptrdiff_t>(s1), 0u);
      for (int k = 0; k < rt.count; ++k) {
        const std::uint32_t w = row_weights_[static_cast<std::size_t>(rt.weights_at + k)];
        const std::uint32_t* src = row + static_cast<std::ptrdiff_t>(k) * fw;
        for (std::size_t x = s0; x < s1; ++x) {
          rb_[x] += (src[x] & 0xFF00FFu) * w;
          g_[x] += (src[x] & 0xFF00u) * w;
        }
      }
      for (std::size_t x = s0; x < s1; ++x) row_[x] = lanes_to_pixel(rb_[x], g_[x]);
      row = row_.data();
    }
    // then across, on the one row that makes.
    auto* out = reinterpret_cast<std::uint32_t*>(to + static_cast<std::ptrdiff_t>(ty) * pitch);
    if (fw == tw) {
      std::memcpy(out + tx0, row + tx0, across * 4);
      continue;
    }
    for (int tx = tx0; tx < tx1; ++tx) {
      const Tap& ct = columns_[static_cast<std::size_t>(tx)];
      std::uint32_t rb = 0;
      std::uint32_t g = 0;
      const std::uint32_t* wx = column_weights_.data() + ct.weights_at;
      const std::uint32_t* src = row + ct.first;
      for (int j = 0; j < ct.count; ++j) {
        rb += (src[j] & 0xFF00FFu) * wx[j];
        g += (src[j] & 0xFF00u) * wx[j];
      }
      out[tx] = lanes_to_pixel(rb, g);
    }
  }
}

}  // namespace host
