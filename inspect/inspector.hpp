#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame.hpp"
#include "platform/vga.hpp"

namespace inspect {

// An RGB picture, 0x00RRGGBB per pixel, rows top down.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// The course now playing, as the host knows it.
struct Course {
  std::string program;
  std::size_t index = 0;  // in a show, which of `count` programs
  std::size_t count = 1;
  std::uint32_t refreshes = 0;  // how long the course runs when left alone; 0: not known
};

// Follows the emulated PC refresh by refresh and draws, when asked, a view of
// how the picture is made: the four planes and the whole video memory as the
// programs address it with the shown and the other page outlined, the DAC
// with the entries written this refresh marked, the registers that matter
// with those written this refresh marked, a timeline of where the emulated
// time of the last few seconds went, and the course.
class Inspector {
 public:
  static constexpr int width = 1600;
  static constexpr int height = 960;

  // `vga` is the adapter the frames come from; it outlives the inspector.
  explicit Inspector(const platform::Vga& vga);

  // A program starts on the PC; frames from now on are its.
  void now_playing(const Course& course);
  // The course's length once it is known (measured after the start).
  void set_course_refreshes(std::uint32_t refreshes);

  // Every retrace frame, in order, as the PC hands it to its sinks (the
  // adapter's marks still hold what this refresh wrote): the timeline and the
  // marks are kept.
  void frame(const platform::Frame& f);
  // The program's last frame (the display as it leaves it).
  void program_end(const platform::Frame& last);

  // The view of the latest frame, `f` (whose pixels must be composed).
  const Picture& draw(const platform::Frame& f);
};

}  // namespace inspect
