#pragma once

#include <cstdint>

#include "platform/frame.hpp"

namespace session {

// Whether two frames show the same picture: the same pixels in the same
// colours. Most refreshes of a fade's hold or a still picture change
// nothing, and drawing is the costly part of showing a frame.
inline bool same_picture(const platform::Frame& a, const platform::Frame& b) {
  return a.pixels == b.pixels && a.dac == b.dac;
}

// The frame on show, and whether its picture needs drawing again: "same
// frame, no redraw". Its version grows with every frame that looks different.
class ShownFrame {
 public:
  // `f` is on show now; true when it looks different from the frame before.
  bool take(const platform::Frame& f) {
    const bool changed = !same_picture(f, frame_);
    frame_ = f;
    if (changed) ++version_;
    return changed;
  }
  const platform::Frame& frame() const { return frame_; }
  std::uint64_t version() const { return version_; }

 private:
  platform::Frame frame_{};
  std::uint64_t version_ = 0;
};

}  // namespace session
