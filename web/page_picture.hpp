#pragma once

#include <cstdint>
#include <vector>

#include "session/sharp_scaler.hpp"
#include "session/shown_frame.hpp"

namespace web {

// The picture for the page's 2D canvas: the frame on show scaled sharply to
// the canvas's size, as the window's software path draws it, in RGBA bytes;
// drawn again only when the frame or the size changed.
class PagePicture {
 public:
  // `shown`'s frame at width x height, from the frame blown up kx x ky.
  const std::uint8_t* draw(const session::ShownFrame& shown, int width, int height, int kx, int ky);

 private:
  session::SharpScaler scaler_;
  std::vector<std::uint8_t> rgba_;
  std::uint64_t version_ = 0;  // of the frame in rgba_
  int kx_ = 0, ky_ = 0;
};

}  // namespace web
