#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace inspect {

// When a host draws the inspector's view again: no more often than the
// display shows a picture (one draw a display period, however the PC's
// refreshes fall against it; a period missed is made up once at most), and on a
// machine too slow for that only once the last draw took at most half the
// time since it began, so that the emulated PC keeps its pace. Times are the
// host's clock, in nanoseconds.
class ViewCadence {
 public:
  bool due(std::int64_t now_ns) const { return now_ns >= next_ns_; }
  // A view was drawn from `began_ns` to `ended_ns`, for a display that shows
  // a new picture every `period_ns`.
  void drawn(std::int64_t began_ns, std::int64_t ended_ns, std::int64_t period_ns) {
    next_ns_ = std::max(
        {next_ns_ + period_ns, began_ns - period_ns, began_ns + 2 * (ended_ns - began_ns)});
  }

 private:
  std::int64_t next_ns_ = std::numeric_limits<std::int64_t>::min() / 2;
};

}  // namespace inspect
