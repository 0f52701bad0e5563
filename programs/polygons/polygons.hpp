#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.hpp"
#include "programs/polygons/mesh.hpp"

namespace programs::polygons {

inline constexpr std::uint8_t row_pitch_value = 80;  // rows 160 bytes apart
inline constexpr std::uint16_t page_bytes = 32000;   // 200 rows of 160 bytes
inline constexpr int frames_per_phase = 120;
inline constexpr int final_scroll_steps = 40;

// The palette entries that flash, and the windows of the driving angle in
// which each one brightens (rising) and dims (falling). Bounds belong to their
// windows; entry 21's windows are open at one end.
struct FlashWindows {
  std::uint8_t entry;
  std::int16_t rising_from, rising_to;
  std::int16_t falling_from, falling_to;
};

inline constexpr std::int16_t lowest_angle = INT16_MIN;
inline constexpr std::int16_t highest_angle = INT16_MAX;

inline constexpr std::array<FlashWindows, 4> flash_windows{{
    {21, 315, highest_angle, lowest_angle, 45},
    {22, 45, 90, 90, 135},
    {23, 135, 180, 180, 225},
    {24, 225, 270, 270, 315},
}};

// The whole show: a box turned about x, then about y while it becomes a
// prism and then a pyramid, its four face colours flashing in turn, drawn on
// two pages of a 640 x 200 virtual screen flipped every frame; at the end the
// last picture slides out to the right. Like the mesh, its data areas are
// open: the routines are watched one at a time by the tests.
struct Polygons {
  explicit Polygons(platform::Pc& machine) : pc(machine) {}

  [[noreturn]] void run();

  void start_up();
  void polygon_frame(int phase);
  void flash_colours(std::int16_t angle);
  void swap_pages();
  void show_and_clear();
  [[noreturn]] void final_scroll();

  platform::Pc& pc;
  PolygonMesh mesh;
  std::uint16_t back_page = 0;
  std::uint16_t front_start = 0;
  std::array<std::uint16_t, 2> show_cycle{32768, 0};
  std::array<std::uint16_t, 2> draw_cycle{0, 32768};
  // One level each for entries 21..24; only the low byte is stepped and shown.
  std::array<std::uint16_t, 4> flash_level{50, 30, 30, 30};
};

// The program's entry.
void run(platform::Pc& pc);

}  // namespace programs::polygons
