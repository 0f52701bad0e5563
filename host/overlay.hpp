#pragma once

#include <cstdint>
#include <vector>

#include "host/osd.hpp"

namespace host {

// The on-screen display drawn once, as a picture that either presenter puts
// over what it shows: 0xAARRGGBB pixels, not premultiplied, covering the
// rectangle at (x, y) of the drawable area that the display's rectangles
// cover. An empty overlay (no width) draws nothing.
struct Overlay {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<std::uint32_t> argb;

  bool empty() const { return width <= 0 || height <= 0; }
  std::uint32_t at(int px, int py) const {
    return argb[static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(px)];
  }
};

// Paints `rects`, each over those before it, into `out`, clipped to a
// drawable area of `area_width` x `area_height`.
void paint_overlay(const std::vector<OsdRect>& rects, int area_width, int area_height,
                   Overlay& out);

// `over` (straight alpha) on top of `under` (straight alpha): the Porter-Duff over.
std::uint32_t over(std::uint32_t under, std::uint32_t over);

}  // namespace host
