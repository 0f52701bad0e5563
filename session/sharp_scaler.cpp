#include "session/sharp_scaler.hpp"

#include <algorithm>
#include <cstring>

#include "platform/frame.hpp"

namespace session {

namespace {

template <std::size_t K>
void repeat_each(const std::uint32_t* coloured, std::uint32_t* row) {
  for (std::size_t x = 0; x < platform::screen_width; ++x) {
    for (std::size_t k = 0; k < K; ++k) row[K * x + k] = coloured[x];
  }
}

}  // namespace

std::vector<SharpScaler::Tap> SharpScaler::taps(int outputs, int source, int factor) {
  std::vector<Tap> out(static_cast<std::size_t>(std::max(outputs, 0)));
  const std::int64_t blown = std::int64_t{source} * factor;  // pixels of the whole-factor picture
  const std::int64_t n = outputs;
  for (std::int64_t i = 0; i < n; ++i) {
    // The sample's centre in the blown-up picture, as a linear filter sees it:
    // u = (i + 1/2) * blown / n - 1/2, kept as a fraction over 2n.
    const std::int64_t u2n =
        std::clamp<std::int64_t>((2 * i + 1) * blown - n, 0, 2 * n * (blown - 1));
    const std::int64_t whole = u2n / (2 * n);
    const std::int64_t next = std::min(whole + 1, blown - 1);
    Tap& t = out[static_cast<std::size_t>(i)];
    t.first = static_cast<std::uint16_t>(whole / factor);
    t.second = static_cast<std::uint16_t>(next / factor);
    const std::int64_t weight = t.first == t.second ? 0 : (u2n % (2 * n) * 256 + n) / (2 * n);
    t.weight = static_cast<std::uint16_t>(weight);
  }
  return out;
}

void SharpScaler::set_layout(int width, int height, int kx, int ky) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  columns_ = taps(width_, platform::screen_width, kx);
  rows_ = taps(height_, platform::screen_height, ky);
  wide_.assign(static_cast<std::size_t>(width_) * platform::screen_height, 0);
  repeat_ = width_ % platform::screen_width == 0
                ? static_cast<std::size_t>(width_ / platform::screen_width)
                : 0;
}

void SharpScaler::draw(const std::uint8_t* pixels, const std::array<std::uint32_t, 256>& colours,
                       std::uint8_t* out, int pitch) {
  const auto w = static_cast<std::size_t>(width_);
  // Across: each frame row once.
  std::array<std::uint32_t, platform::screen_width> coloured;
  for (std::size_t r = 0; r < platform::screen_height; ++r) {
    const std::uint8_t* in = pixels + r * platform::screen_width;
    for (std::size_t x = 0; x < coloured.size(); ++x) coloured[x] = colours[in[x]];
    std::uint32_t* row = wide_.data() + r * w;
    if (repeat_ > 0) {
      // The picture is exactly repeat_ window pixels wide per frame pixel: copies only.
      switch (repeat_) {
        case 2:
          repeat_each<2>(coloured.data(), row);
          break;
        case 3:
          repeat_each<3>(coloured.data(), row);
          break;
        case 4:
          repeat_each<4>(coloured.data(), row);
          break;
        default:
          for (std::size_t x = 0; x < coloured.size(); ++x) {
            for (std::size_t k = 0; k < repeat_; ++k) *row++ = coloured[x];
          }
      }
    } else {
      for (std::size_t x = 0; x < w; ++x) {
        const Tap& t = columns_[x];
        // Most samples fall inside one blown-up pixel: that pixel as it is.
        row[x] = t.weight == 0 ? coloured[t.first]
                               : mix(coloured[t.first], coloured[t.second], t.weight);
      }
    }
  }
  // Down: each window row is one of those rows, or a mix of two.
  for (std::size_t y = 0; y < rows_.size(); ++y) {
    const Tap& t = rows_[y];
    auto* dst = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * pitch);
    const std::uint32_t* a = wide_.data() + std::size_t{t.first} * w;
    if (t.weight == 0) {
      std::memcpy(dst, a, w * 4);
    } else {
      // Channel by channel, as mix() does, in 16 bits so that it runs in vector lanes.
      const auto* a8 = reinterpret_cast<const std::uint8_t*>(a);
      const auto* b8 =
          reinterpret_cast<const std::uint8_t*>(wide_.data() + std::size_t{t.second} * w);
      auto* d8 = reinterpret_cast<std::uint8_t*>(dst);
      const std::uint16_t weight = t.weight;
      const auto keep = static_cast<std::uint16_t>(256 - weight);
      for (std::size_t i = 0; i < 4 * w; ++i) {
        d8[i] = static_cast<std::uint8_t>(
            static_cast<std::uint16_t>(a8[i] * keep + b8[i] * weight) >> 8);
      }
    }
  }
}

}  // namespace session
