/*
 * Drives a Pc through a fixed series of video memory and port writes, paced by the retrace bit, so
 * that tests can predict each effect. Both entry points share draw_and_scroll and differ only in
 * how they go on. The write counts in the header follow from this code, so the two must change
 * together.
 */
#include "tests/host/test_program.hpp"

#include <chrono>
#include <thread>

namespace host_test {

namespace {

using platform::Pc;

// Leaves a retrace already in progress before waiting for the next to begin; without the first
// loop, two calls within one retrace would count it twice.
void wait_retrace(Pc& pc) {
  while (pc.in8(platform::port::input_status_1) & 0x08) {
  }
  while (!(pc.in8(platform::port::input_status_1) & 0x08)) {
  }
}

void write_dac_entry(Pc& pc, const DacEntry& e) {
  pc.out8(platform::port::dac_write_index, e.index);
  pc.out8(platform::port::dac_data, e.r);
  pc.out8(platform::port::dac_data, e.g);
  pc.out8(platform::port::dac_data, e.b);
}

void draw_and_scroll(Pc& pc) {
  pc.set_video_mode(0x13);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) pc.store8(static_cast<std::uint16_t>(320 * y + x), pattern(x, y));
  }
  for (const DacEntry& e : dac_entries) write_dac_entry(pc, e);
  for (int i = 0; i < 3; ++i) wait_retrace(pc);
  pc.out8(platform::port::crtc_index, platform::reg::start_address_high);
  // 80 is 0x0050, so the high byte is 0 and the low byte 0x50.
  pc.out8(platform::port::crtc_data, static_cast<std::uint8_t>(scrolled_start >> 8));
  pc.out8(platform::port::crtc_index, platform::reg::start_address_low);
  pc.out8(platform::port::crtc_data, static_cast<std::uint8_t>(scrolled_start & 0xFF));
  for (int i = 0; i < retraces_after_scroll; ++i) wait_retrace(pc);
}

}  // namespace

void run(Pc& pc) {
  draw_and_scroll(pc);
  write_dac_entry(pc, tail_entry);
  pc.terminate(1);
}

void run_forever(Pc& pc) {
  draw_and_scroll(pc);
  for (;;) {
    wait_retrace(pc);
    // Real time between refreshes keeps a headless run that waits to be
    // stopped from filling the disk with frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace host_test
