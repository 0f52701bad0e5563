/*
 * Flattens a list of filled rectangles into one ARGB picture cut to their common bounds within the
 * area. `paint_overlay` clears it to transparent and blends the rectangles in list order through
 * `over`, so later ones lie on top.
 */
#include "host/overlay.hpp"

#include <algorithm>

namespace host {

std::uint32_t over(std::uint32_t under, std::uint32_t top) {
  const std::uint32_t ta = top >> 24;
  if (ta == 255) return top;
  const std::uint32_t ua = under >> 24;
  if (ta == 0) return under;
  if (ua == 0) return top;
  // In 1/255ths: the result's alpha, and each channel weighted by its share of it.
  const std::uint32_t a = ta + (ua * (255 - ta) + 127) / 255;
  // Colours are not premultiplied, hence the division by `a`, at least 1 here. Rounding can reach
  // 256: white with alpha 128 over white with alpha 1 gives (32767 + 64) / 128, and unclamped that
  // would spill into the next channel.
  const auto channel = [&](int shift) {
    const std::uint32_t t = (top >> shift) & 0xFFu;
    const std::uint32_t u = (under >> shift) & 0xFFu;
    return ((t * ta * 255 + u * ua * (255 - ta)) / 255 + a / 2) / a;
  };
  return a << 24 | std::min(channel(16), 255u) << 16 | std::min(channel(8), 255u) << 8 |
         std::min(channel(0), 255u);
}

void paint_overlay(const std::vector<OsdRect>& rects, int area_width, int area_height,
                   Overlay& out) {
  // The bounds start inside out, so an empty list ends with width and height 0.
  int x0 = area_width;
  int y0 = area_height;
  int x1 = 0;
  int y1 = 0;
  for (const OsdRect& r : rects) {
    x0 = std::min(x0, std::max(r.x, 0));
    y0 = std::min(y0, std::max(r.y, 0));
    x1 = std::max(x1, std::min(r.x + r.w, area_width));
    y1 = std::max(y1, std::min(r.y + r.h, area_height));
  }
  out.x = x0;
  out.y = y0;
  out.width = std::max(0, x1 - x0);
  out.height = std::max(0, y1 - y0);
  out.argb.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
  if (out.empty()) return;
  for (const OsdRect& r : rects) {
    const int rx0 = std::max(r.x, x0);
    const int ry0 = std::max(r.y, y0);
    const int rx1 = std::min(r.x + r.w, x1);
    const int ry1 = std::min(r.y + r.h, y1);
    for (int y = ry0; y < ry1; ++y) {
      std::uint32_t* row =
          out.argb.data() + static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(out.width);
      for (int x = rx0; x < rx1; ++x) row[x - x0] = over(row[x - x0], r.argb);
    }
  }
}

}  // namespace host
