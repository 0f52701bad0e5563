#pragma once

#include <cstdint>
#include <vector>

namespace host {

// How the window shows the inspector's picture: where it goes in the
// drawable area, how large the window grows for it, and (for the software
// path) scaling it onto the window's pixels.

struct ViewRect {
  int x, y, width, height;

  bool operator==(const ViewRect&) const = default;
};

// The largest centred rectangle of `picture_width` x `picture_height`'s
// aspect in a drawable area (letterboxed or pillarboxed); empty for an empty
// area or picture.
ViewRect fit_centred(int drawable_width, int drawable_height, int picture_width,
                     int picture_height);

// Where the window shows the inspector's picture: at the largest whole
// multiple that the drawable area holds, centred, so that the view's text and
// lines stay as sharp as drawn (1x in a 1920 x 1080 full screen, not 1.125);
// shrunk as `fit_centred` only where even 1x does not fit.
ViewRect fit_whole_multiple(int drawable_width, int drawable_height, int picture_width,
                            int picture_height);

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

// Scales a 0x00RRGGBB picture onto 32-bit pixels of the same layout at
// `to` (rows `to_pitch` bytes apart), `to_width` x `to_height`: each target
// pixel is the average of the source area it covers, so text and the thin
// lines of a picture shrink without breaking up. The same size is a copy.
class PictureScaler {
 public:
  void draw(const std::uint32_t* from, int from_width, int from_height, std::uint8_t* to,
            int to_pitch, int to_width, int to_height);

 private:
  struct Tap {
    int first;       // the first source index
    int count;       // how many source pixels from there
    int weights_at;  // into weights_
  };
  static void plan(int from, int to, std::vector<Tap>& taps, std::vector<std::uint32_t>& weights);

  int from_width_ = 0, from_height_ = 0, to_width_ = 0, to_height_ = 0;
  std::vector<Tap> columns_, rows_;
  std::vector<std::uint32_t> column_weights_, row_weights_;
  std::vector<std::uint32_t> rb_, g_;  // a row's red and blue, and green, summed down
  std::vector<std::uint32_t> row_;     // that row as pixels
};

}  // namespace host
