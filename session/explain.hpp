#pragma once

#include <functional>
#include <span>
#include <string>

#include "inspect/pixel_history.hpp"
#include "session/course.hpp"

namespace session {

using inspect::PixelHistory;
using inspect::PixelPoint;

// The course a history is replayed in, from its start, as the viewer left it
// alone; `give_up` (may be empty) is asked at each refresh whether to stop.
struct ExplainCourse {
  std::span<const Program> programs;
  bool show = false;
  double speed = 1.0;
  std::function<bool()> give_up;
};

// Plays the course to `point.refresh` twice, unseen, as a seek replays it:
// once to learn where the scan-out fetches the pixel, then again with a watch
// on that plane byte and on its DAC entry. False with `error` when the course
// ends (or is given up) before the refresh.
bool explain_pixel(const ExplainCourse& course, const PixelPoint& point, PixelHistory& history,
                   std::string& error);

// The same for the byte at `offset` of plane `plane` at refresh `refresh`:
// its value is the DAC entry it would show.
bool explain_byte(const ExplainCourse& course, unsigned plane, std::uint16_t offset,
                  std::uint32_t refresh, PixelHistory& history, std::string& error);

}  // namespace session
