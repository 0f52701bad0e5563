#pragma once

#include <cstdint>

#include "platform/pc.hpp"

// A tiny program for the host's tests: mode 13h, a pattern in video memory,
// three DAC entries, a scroll by one row after three retraces, then three more
// retraces, one more DAC entry that only the final frame shows, and terminate(1).
namespace host_test {

constexpr std::uint8_t pattern(int x, int y) {
  return static_cast<std::uint8_t>((x + 3 * y) & 0xFF);
}

struct DacEntry {
  std::uint8_t index, r, g, b;
};
inline constexpr DacEntry dac_entries[] = {{1, 63, 0, 0}, {2, 0, 63, 31}, {200, 10, 20, 45}};
// Written after the last retrace: the trace's exit line must account for it.
inline constexpr DacEntry tail_entry = {3, 7, 14, 21};

// The CRTC start address after the scroll: one row of 320 bytes in double-word mode.
inline constexpr std::uint16_t scrolled_start = 80;
inline constexpr int retraces_after_scroll = 3;

// Port writes the program makes: a DAC index and three components per entry
// (the tail entry too), then the start address as index/data pairs.
inline constexpr std::uint32_t port_writes = 4 * 4 + 4;
inline constexpr std::uint32_t dac_writes = 4 * 3;
inline constexpr std::uint32_t mem_writes = 320 * 200;

void run(platform::Pc& pc);
// The same, then it waits for retraces until the process is stopped, with a
// little real time at each.
void run_forever(platform::Pc& pc);

}  // namespace host_test
