#include "display/vga_display.hpp"

namespace display {

namespace {

using namespace platform::port;
using namespace platform::reg;

constexpr std::uint8_t mode_13h = 0x13;
constexpr std::uint32_t retrace_delay_iterations = 5000;

// Read-modify-write of an indexed register: select it, read it, write back
// with `clear` bits cleared and `set` bits set.
void modify_register(Pc& pc, std::uint16_t index_port, std::uint8_t index, std::uint8_t clear,
                     std::uint8_t set) {
  const auto data_port = static_cast<std::uint16_t>(index_port + 1);
  pc.out8(index_port, index);
  const std::uint8_t value = pc.in8(data_port);
  pc.out8(data_port, static_cast<std::uint8_t>((value & ~clear) | set));
}

}  // namespace

void set_chunky_mode(Pc& pc) {
  pc.enter("set_chunky_mode");
  pc.set_video_mode(mode_13h);
}

void set_unchained_mode(Pc& pc) {
  pc.enter("set_unchained_mode");
  pc.set_video_mode(mode_13h);
  modify_register(pc, sequencer_index, memory_mode, 0x08, 0x04);    // chain-4 off, odd/even off
  modify_register(pc, graphics_index, graphics_mode, 0x10, 0x00);   // host odd/even off
  modify_register(pc, graphics_index, miscellaneous, 0x02, 0x00);   // chain odd/even off
  pc.out16(sequencer_index, 0x0F00 | map_mask);                     // all four planes
  pc.fill16(0, 0, 32768);                                           // rep stosw over 64 KiB
  modify_register(pc, crtc_index, underline_location, 0x40, 0x00);  // double-word off
  modify_register(pc, crtc_index, mode_control, 0x00, 0x40);        // byte addressing on
}

void set_read_plane(Pc& pc, std::uint8_t plane) {
  pc.out16(graphics_index, static_cast<std::uint16_t>(plane << 8 | read_map_select));
}

void set_row_pitch(Pc& pc, std::uint8_t value) {
  pc.out16(crtc_index, static_cast<std::uint16_t>(value << 8 | platform::reg::offset));
}

void set_display_start(Pc& pc, std::uint16_t start) {
  pc.out16(crtc_index, static_cast<std::uint16_t>((start & 0xFF00) | start_address_high));
  pc.out16(crtc_index, static_cast<std::uint16_t>((start & 0x00FF) << 8 | start_address_low));
}

// Each wait polls Input Status 1 until bit 3 (the vertical retrace) reads as
// it asks, poll by poll as a loop of `in al, dx` and `test al, 8` does.
void wait_retrace_start(Pc& pc) {
  pc.poll_retrace_until(false);  // out of a retrace already under way
  pc.poll_retrace_until(true);
}

void wait_retrace_end(Pc& pc) {
  pc.poll_retrace_until(true);
  pc.poll_retrace_until(false);
}

void wait_retrace_delay(Pc& pc) {
  pc.poll_retrace_until(true);
  pc.busy_loop(retrace_delay_iterations);
}

void copy_picture_to_planes(Pc& pc, const ChunkyPicture& picture) {
  pc.enter("copy_picture_to_planes");
  for (unsigned p = 0; p < 4; ++p) {
    for (unsigned r = 0; r < 200; ++r) {
      for (unsigned k = 0; k < 80; ++k) {
        set_plane_mask(pc, static_cast<std::uint8_t>(1u << p));
        pc.store8(static_cast<std::uint16_t>(160 * r + k), picture[320 * r + 4 * k + p]);
      }
    }
  }
  set_plane_mask(pc, 0x0F);
}

void exit_program(Pc& pc) {
  pc.terminate(1);
}

}  // namespace display
