#pragma once

#include <cstdint>
#include <vector>

#include "session/layout.hpp"

namespace host {

// The inspector's picture on the window's software path; where it goes is
// the session's layout.
using session::fit_centred;
using session::grown_window_size;
using session::part_of_view;
using session::ViewRect;
using session::WindowSize;

// Scales a 0x00RRGGBB picture onto 32-bit pixels of the same layout at
// `to` (rows `to_pitch` bytes apart), `to_width` x `to_height`: each target
// pixel is the average of the source area it covers, so text and the thin
// lines of a picture shrink without breaking up. The same size is a copy.
class PictureScaler {
 public:
  void draw(const std::uint32_t* from, int from_width, int from_height, std::uint8_t* to,
            int to_pitch, int to_width, int to_height) {
    draw(from, from_width, from_height, to, to_pitch, to_width, to_height,
         {0, 0, to_width, to_height});
  }
  // Only the target's pixels in `part` (in target pixels, `to` still the
  // target's first): exactly what a whole draw makes there.
  void draw(const std::uint32_t* from, int from_width, int from_height, std::uint8_t* to,
            int to_pitch, int to_width, int to_height, ViewRect part);
  // The part of a `to_width` x `to_height` target that the source pixels in
  // `changed` reach (a pixel to spare all round when it is scaled).
  static ViewRect reach(const ViewRect& changed, int from_width, int from_height, int to_width,
                        int to_height);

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
