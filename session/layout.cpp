/*
 * Works out where pictures and windows go, in integer pixels. layout_for places the 4:3 frame, at
 * a whole multiple if asked and possible, else through filled; fit_centred and fit_whole do the
 * same for pictures of other shapes. part_of_view maps a rectangle into a view so placed, and
 * grown_window_size uses fit_centred to shrink a wish to the usable area. Products are taken in 64
 * bits where large sizes could overflow an int.
 */
#include "session/layout.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/frame.hpp"

namespace session {

namespace {

constexpr int width = platform::screen_width;
constexpr int height = platform::screen_height;

int ceil_div(int a, int b) {
  return (a + b - 1) / b;
}

Layout filled(int w, int h) {
  // The factors stay at 1 even for an empty area, so they are never zero.
  if (w <= 0 || h <= 0) return {0, 0, 0, 0, 1, 1};
  int dw = w;
  int dh = h;
  // Round to nearest; the result never exceeds the other side.
  if (std::int64_t{w} * 3 <= std::int64_t{h} * 4) {
    dh = static_cast<int>((std::int64_t{w} * 3 + 2) / 4);
  } else {
    dw = static_cast<int>((std::int64_t{h} * 4 + 1) / 3);
  }
  // A 1920 x 1080 area gives 1440 x 1080 at x = 240, with factors 5 and 6 (4.5 and 5.4 rounded
  // up).
  return {(w - dw) / 2,
          (h - dh) / 2,
          dw,
          dh,
          std::max(1, ceil_div(dw, width)),
          std::max(1, ceil_div(dh, height))};
}

}  // namespace

Layout layout_for(int w, int h, Fit fit) {
  if (fit == Fit::whole) {
    // 1920 x 1080 gives min(6, 4) = 4, so 1280 x 960; an area too small or empty gives k below 1
    // and goes to filled.
    const int k = std::min(w / width, h / picture_height);
    if (k >= 1) {
      const int dw = width * k;
      const int dh = picture_height * k;
      return {(w - dw) / 2, (h - dh) / 2, dw, dh, k, ceil_div(dh, height)};
    }
  }
  return filled(w, h);
}

int fitting_scale(int wanted, int usable_width, int usable_height) {
  int scale = wanted;
  // Wanting 4 in 1000 x 700 ends at 2, since 3 would need 720 lines.
  while (scale > 1 &&
         (picture_width * scale > usable_width || picture_height * scale > usable_height)) {
    --scale;
  }
  return std::max(1, scale);
}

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

ViewRect part_of_view(const ViewRect& view, int nw, int nh, const ViewRect& part) {
  if (nw <= 0 || nh <= 0) return {view.x, view.y, 0, 0};
  const auto at = [](int origin, int size, int native, int v) {
    return origin + static_cast<int>((std::int64_t{v} * size + native / 2) / native);
  };
  const int x0 = at(view.x, view.width, nw, part.x);
  const int y0 = at(view.y, view.height, nh, part.y);
  // Far edges are mapped like near ones and the size is their difference: three one-pixel columns
  // in a view 10 wide get edges 0, 3, 7, 10, without gaps.
  const int x1 = at(view.x, view.width, nw, part.x + part.width);
  const int y1 = at(view.y, view.height, nh, part.y + part.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

WindowSize grown_window_size(WindowSize current, int nw, int nh, int uw, int uh) {
  if (current.width >= nw && current.height >= nh) return current;
  WindowSize wanted{nw, nh};
  if (uw > 0 && uh > 0 && (nw > uw || nh > uh)) {
    const ViewRect fits = fit_centred(uw, uh, nw, nh);
    wanted = {fits.width, fits.height};
  }
  // Each side grows on its own, so the result may lose the picture's aspect: 640 x 800 wanting
  // 1280 x 720 becomes 1280 x 800.
  WindowSize grown{std::max(current.width, wanted.width), std::max(current.height, wanted.height)};
  if (uw > 0 && uh > 0) {
    // A window already past the usable area is the user's choice: not shrunk.
    grown.width = std::max(current.width, std::min(grown.width, uw));
    grown.height = std::max(current.height, std::min(grown.height, uh));
  }
  return grown;
}

ViewRect fit_whole(int w, int h, int pw, int ph) {
  if (pw <= 0 || ph <= 0) return {0, 0, 0, 0};
  const int k = std::min(w / pw, h / ph);
  if (k < 1) return fit_centred(w, h, pw, ph);
  return {(w - pw * k) / 2, (h - ph * k) / 2, pw * k, ph * k};
}

}  // namespace session
