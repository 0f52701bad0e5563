#pragma once

#include <cstdint>

namespace session {

// Presenting on the display's vertical blank: which emulated refresh a
// display refresh shows. The emulated PC keeps its 70.086 Hz; the display
// has its own rate, so some emulated refreshes are shown twice (a faster
// display) or not at all (a slower one). Each display refresh shows the
// newest emulated refresh that has begun by then, except that the steady
// cadence (the next one after the last shown) is kept while it is within
// `frame_choice_slack_ns` of that: the time of a blank as the host sees it
// jitters, and a display close to 70 Hz would otherwise skip and repeat in
// turn whenever the two clocks are near a boundary.

// An eighth of an emulated refresh: well above the jitter of a wake-up,
// well below the gap between two emulated refreshes.
inline constexpr std::int64_t frame_choice_slack_ns = 1783'000;

// The newest emulated refresh (1, 2, ...) that has begun at emulated time
// `t_ns`; 0 before the first.
std::uint32_t refresh_begun_at(std::int64_t t_ns);

// The emulated refresh a display refresh at emulated time `t_ns` shows, when
// the previous display refresh showed `shown` (0: none yet). Never goes back.
std::uint32_t choose_refresh(std::uint32_t shown, std::int64_t t_ns);

}  // namespace session
