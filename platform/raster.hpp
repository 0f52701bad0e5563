#pragma once

#include <cstdint>

// The raster of mode 13h: a 25.175 MHz dot clock, 800 dots per line and 449
// lines per frame (70.086 frames per second). Line 0 starts the active display
// at emulated time 0; lines 0..399 are active (200 rows, each scanned twice),
// the vertical retrace covers lines 412 and 413.
namespace platform::raster {

inline constexpr std::uint64_t dots_per_line = 800;
inline constexpr std::uint64_t lines_per_frame = 449;
inline constexpr std::uint64_t dots_per_frame = dots_per_line * lines_per_frame;
inline constexpr std::uint64_t active_dots = 640;
inline constexpr std::uint64_t active_lines = 400;
inline constexpr std::uint64_t retrace_first_line = 412;
inline constexpr std::uint64_t retrace_end_line = 414;  // first line after the pulse

// 25.175 MHz is 1007 dots per 40000 ns.
inline constexpr std::uint64_t dot_clock_num = 1007;
inline constexpr std::uint64_t dot_clock_den = 40000;

// Dots elapsed at emulated time t.
constexpr std::uint64_t dot_at(std::uint64_t t_ns) {
  return t_ns * dot_clock_num / dot_clock_den;
}
// The first whole nanosecond at which dot d has begun.
constexpr std::uint64_t time_of_dot(std::uint64_t d) {
  return (d * dot_clock_den + dot_clock_num - 1) / dot_clock_num;
}
// When the k-th vertical retrace (k = 0, 1, ...) begins.
constexpr std::uint64_t retrace_start_ns(std::uint64_t k) {
  return time_of_dot(k * dots_per_frame + retrace_first_line * dots_per_line);
}

inline constexpr std::uint8_t status_display_disabled = 0x01;  // Input Status 1 bit 0
inline constexpr std::uint8_t status_vertical_retrace = 0x08;  // Input Status 1 bit 3

// Input Status 1 at emulated time t.
constexpr std::uint8_t input_status(std::uint64_t t_ns) {
  const std::uint64_t d = dot_at(t_ns) % dots_per_frame;
  const std::uint64_t line = d / dots_per_line;
  const std::uint64_t dot = d % dots_per_line;
  std::uint8_t s = 0;
  if (line >= active_lines || dot >= active_dots) s |= status_display_disabled;
  if (line >= retrace_first_line && line < retrace_end_line) s |= status_vertical_retrace;
  return s;
}

// The first time after t at which Input Status 1 may read differently: the end
// of the line's active part or the start of the next line. Until then a poll
// can reuse the status read at t.
constexpr std::uint64_t status_steady_until(std::uint64_t t_ns) {
  const std::uint64_t d = dot_at(t_ns);
  const std::uint64_t dot = d % dots_per_line;
  const std::uint64_t line_start = d - dot;
  return time_of_dot(line_start + (dot < active_dots ? active_dots : dots_per_line));
}

// The first time after t at which the vertical retrace bit of Input Status 1
// reads differently: the start of the next retrace, or the end of this one.
constexpr std::uint64_t retrace_bit_changes_at(std::uint64_t t_ns) {
  const std::uint64_t d = dot_at(t_ns);
  const std::uint64_t frame_start = d - d % dots_per_frame;
  const std::uint64_t line = (d - frame_start) / dots_per_line;
  if (line < retrace_first_line)
    return time_of_dot(frame_start + retrace_first_line * dots_per_line);
  if (line < retrace_end_line) return time_of_dot(frame_start + retrace_end_line * dots_per_line);
  return time_of_dot(frame_start + dots_per_frame + retrace_first_line * dots_per_line);
}

}  // namespace platform::raster
