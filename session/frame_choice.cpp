/*
 * Turns emulated time into refresh numbers by the raster's retrace starts; choose_refresh tries
 * the next refresh first and falls back on refresh_begun_at.
 */
#include "session/frame_choice.hpp"

#include <algorithm>

#include "platform/raster.hpp"

namespace session {

namespace {

namespace raster = platform::raster;

// When emulated refresh r (from 1) begins.
std::int64_t begins(std::uint32_t r) {
  return static_cast<std::int64_t>(raster::retrace_start_ns(std::uint64_t{r} - 1));
}

}  // namespace

std::uint32_t refresh_begun_at(std::int64_t t_ns) {
  if (t_ns < begins(1)) return 0;
  const std::uint64_t dots = raster::dot_at(static_cast<std::uint64_t>(t_ns));
  const std::uint64_t first = raster::retrace_first_line * raster::dots_per_line;
  auto r = static_cast<std::uint32_t>((dots - first) / raster::dots_per_frame + 1);
  // dot_at rounds down and time_of_dot up: settle the last nanosecond exactly.
  while (r > 1 && begins(r) > t_ns) --r;
  while (begins(r + 1) <= t_ns) ++r;
  return r;
}

std::uint32_t choose_refresh(std::uint32_t shown, std::int64_t t_ns) {
  const std::uint32_t next = shown + 1;
  // The slack widens both ends: after refresh 5, refresh 6 is chosen from 1.783 ms before it
  // begins until 1.783 ms after 7 begins.
  if (t_ns >= begins(next) - frame_choice_slack_ns &&
      t_ns < begins(next + 1) + frame_choice_slack_ns) {
    return next;
  }
  // A time earlier than the shown refresh repeats it.
  return std::max(shown, refresh_begun_at(t_ns));
}

}  // namespace session
