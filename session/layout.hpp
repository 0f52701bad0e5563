#pragma once

namespace session {

// Where pictures go on the host's drawable area, in its pixels. The frame's
// 320 x 200 pixels are shown 4:3, each 1.2 times taller than wide, as a VGA
// monitor shows mode 13h.

// The 4:3 picture's height for a width of 320.
inline constexpr int picture_width = 320;
inline constexpr int picture_height = 240;

// The frame's place: a centred rectangle, and the integer factors that blow
// 320 x 200 up to at least its size before the smooth scale down to it.
struct Layout {
  int x, y, width, height;
  int kx, ky;

  bool operator==(const Layout&) const = default;
};

enum class Fit {
  fill,   // the largest centred 4:3 rectangle
  whole,  // the largest whole multiple of 320 x 240 that fits, else as `fill`
};

Layout layout_for(int drawable_width, int drawable_height, Fit fit = Fit::fill);

// The largest scale, at most `wanted`, whose window of 320 x 240 per step
// fits in `usable_width` x `usable_height`; at least 1.
int fitting_scale(int wanted, int usable_width, int usable_height);

struct ViewRect {
  int x, y, width, height;

  bool operator==(const ViewRect&) const = default;
};

// The largest centred rectangle of `picture_width` x `picture_height`'s
// aspect in a drawable area (letterboxed or pillarboxed); empty for an empty
// area or picture.
ViewRect fit_centred(int drawable_width, int drawable_height, int picture_width,
                     int picture_height);

// The same, but at the largest whole multiple of the picture that the area
// holds, centred, so that the view's text and lines stay as sharp as drawn
// (1x in a 1920 x 1080 full screen, not 1.125); shrunk as `fit_centred` only
// where even 1x does not fit. The window and the page show the inspector so.
ViewRect fit_whole(int drawable_width, int drawable_height, int picture_width, int picture_height);

// Where `part`, a rectangle of a `native_width` x `native_height` picture,
// lands when that picture is drawn at `view` (its corners rounded to the
// nearest pixel, so neighbouring parts meet).
ViewRect part_of_view(const ViewRect& view, int native_width, int native_height,
                      const ViewRect& part);

struct WindowSize {
  int width, height;

  bool operator==(const WindowSize&) const = default;
};

// The window size for showing a `native_width` x `native_height` picture in a
// window now `current`: the native size where the usable area holds it, else
// the largest of its aspect that fits there; never smaller than the window
// already is, never larger than the usable area. A window that already holds
// the native size stays as it is. An unknown usable area (0) limits nothing.
WindowSize grown_window_size(WindowSize current, int native_width, int native_height,
                             int usable_width, int usable_height);

}  // namespace session
