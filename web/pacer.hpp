#pragma once

#include <cstdint>

namespace web {

// Paces emulated time to the browser's clock, in the page's milliseconds
// (performance.now()). start() ties an emulated time to a wall time; a frame
// is due once the wall clock has reached its emulated time. At each browser
// frame the page shows the newest due frame.
class Pacer {
 public:
  // Beyond this the page has fallen behind (a hidden tab, a stall): the
  // clock starts afresh instead of rushing through the missed refreshes.
  static constexpr double late_limit_ms = 250.0;

  // The PC's emulated time `emulated_ns` is now: 0 for a fresh PC, the time
  // reached so far when the show's next program starts on the same PC.
  void start(double now_ms, std::uint64_t emulated_ns = 0) {
    origin_ms_ = now_ms - to_ms(emulated_ns);
  }

  // Whether the frame at emulated `time_ns` is due at `now_ms`. A frame more
  // than the late limit overdue moves the clock so that it is due just now.
  bool due(std::uint64_t time_ns, double now_ms) {
    const double at = origin_ms_ + to_ms(time_ns);
    if (now_ms - at > late_limit_ms) {
      origin_ms_ = now_ms - to_ms(time_ns);
      return true;
    }
    return at <= now_ms;
  }

  // Emulated time stood still for `ms` (a pause): every deadline moves on.
  void hold(double ms) { origin_ms_ += ms; }

 private:
  static double to_ms(std::uint64_t ns) { return static_cast<double>(ns) / 1e6; }

  double origin_ms_ = 0.0;
};

}  // namespace web
