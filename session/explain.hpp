#pragma once

#include <functional>
#include <span>
#include <string>

#include "inspect/inspector.hpp"
#include "inspect/pixel_history.hpp"
#include "platform/frame.hpp"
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

class Player;

// A viewer's choice in the inspector (a pixel of the picture, a byte of the
// memory panel) explained at `shown`, the frame on show: by the program
// playing alone, from its start, counted in its own refreshes as the view's
// header counts them. False with `error` for nothing chosen or a frame
// before the program's first.
bool explain_choice(const Player& player, const platform::Frame& shown,
                    const inspect::Inspector::Pick& pick, const std::function<bool()>& give_up,
                    PixelHistory& history, std::string& error);
// The choice a history was made for.
inspect::Inspector::Pick choice_of(const PixelHistory& history);
// That choice moved by (dx, dy): over the picture, or over the memory panel
// as `vga` addresses it; none where it cannot go.
inspect::Inspector::Pick moved_choice(const PixelHistory& history, const platform::Vga& vga, int dx,
                                      int dy);

}  // namespace session
