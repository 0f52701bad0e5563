#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.hpp"

// VGA set-up, the visible window and frame pacing: each operation is a short,
// fixed sequence of BIOS, DOS or VGA register accesses on the emulated PC.
namespace display {

using platform::Pc;

// 320 x 200 pixels, rows top down, one palette index per byte.
using ChunkyPicture = std::array<std::uint8_t, 64000>;

void set_chunky_mode(Pc& pc);
void set_unchained_mode(Pc& pc);
// Inline: the dot and span programs set the Map Mask before almost every store.
[[gnu::always_inline]] inline void set_plane_mask(Pc& pc, std::uint8_t mask) {
  pc.out16(platform::port::sequencer_index,
           static_cast<std::uint16_t>(mask << 8 | platform::reg::map_mask));
}
void set_read_plane(Pc& pc, std::uint8_t plane);
void set_row_pitch(Pc& pc, std::uint8_t value);
void set_display_start(Pc& pc, std::uint16_t start);
void wait_retrace_start(Pc& pc);
void wait_retrace_end(Pc& pc);
void wait_retrace_delay(Pc& pc);
void copy_picture_to_planes(Pc& pc, const ChunkyPicture& picture);
[[noreturn]] void exit_program(Pc& pc);

}  // namespace display
