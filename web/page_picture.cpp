/*
 * Keeps one RGBA buffer between calls and rescales the shown frame into it only when the layout or
 * the frame's version has changed.
 */
#include "web/page_picture.hpp"

#include <algorithm>
#include <array>

#include "session/colour.hpp"

namespace web {

const std::uint8_t* PagePicture::draw(const session::ShownFrame& shown, int width, int height,
                                      int kx, int ky) {
  // Negative sizes become 0 before the cast, which would otherwise wrap them to huge values; 320 x
  // 200 gives 256000 bytes.
  const std::size_t size = 4 * static_cast<std::size_t>(std::max(width, 0)) *
                           static_cast<std::size_t>(std::max(height, 0));
  if (width != scaler_.width() || height != scaler_.height() || kx != kx_ || ky != ky_) {
    scaler_.set_layout(width, height, kx, ky);
    kx_ = kx;
    ky_ = ky;
    rgba_.assign(size, 0);
    // Forgetting the drawn version makes the test below refill the cleared buffer, even for an
    // unchanged frame.
    version_ = 0;
  }
  if (version_ != shown.version() && size != 0) {
    version_ = shown.version();
    const platform::Frame& f = shown.frame();
    // Words whose bytes in memory are R, G, B and an opaque alpha, as a canvas's ImageData.
    const std::array<std::uint32_t, 256> argb = session::argb_palette(f.dac);
    std::array<std::uint32_t, 256> colours{};
    session::to_rgba(argb.data(), argb.size(), reinterpret_cast<std::uint8_t*>(colours.data()));
    scaler_.draw(f.pixels.data(), colours, rgba_.data(), 4 * width);
  }
  return rgba_.data();
}

}  // namespace web
