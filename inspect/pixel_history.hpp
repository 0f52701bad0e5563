#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vga.hpp"

namespace inspect {

// A pixel (x, y) of the frame shown at the PC's refresh `refresh`.
struct PixelPoint {
  int x = 0;
  int y = 0;
  std::uint32_t refresh = 0;
};

// Why a pixel is the colour it is: where the scan-out fetched it, the byte
// there and its colour, and every write the byte took up to that refresh.
// For a byte of video memory rather than a pixel (`pixel` false) the
// scan-out is not part of it and `index` is the byte's value.
struct PixelHistory {
  struct Write {
    std::uint32_t refresh;  // the first refresh whose frame can show it
    std::uint16_t address;  // the CPU offset stored to
    std::uint8_t value;     // the CPU's byte
    std::uint8_t written;   // the byte after it
    std::uint8_t map_mask;
    std::uint8_t write_mode;
    std::array<std::uint8_t, 4> latches;
    bool mode_set;        // the BIOS's clear, not a store
    std::string routine;  // the program's routine, as its code names it
  };
  std::string program;  // playing at the refresh
  PixelPoint at;
  bool pixel = true;
  // The scan-out: the latched start, the CRTC's Offset, the addressing, the
  // row's counter and the pixel's, the plane offset it reaches.
  std::uint16_t start = 0;
  std::uint8_t crtc_offset = 0;
  platform::scan::Unit unit = platform::scan::Unit::byte;
  bool chain4 = false;
  std::uint16_t row_counter = 0;
  std::uint16_t counter = 0;
  unsigned plane = 0;
  std::uint16_t offset = 0;   // in the plane
  std::uint16_t address = 0;  // a CPU offset that reaches it under the memory mode
  std::uint8_t byte = 0;      // the plane's byte
  std::uint8_t pel_mask = 0xFF;
  std::uint8_t index = 0;  // the DAC entry shown: byte & PEL mask
  std::array<std::uint8_t, 3> rgb6{};
  std::array<std::uint8_t, 3> rgb{};
  // The write that last set a component of the entry.
  bool dac_known = false;
  std::uint32_t dac_refresh = 0;
  std::string dac_routine;
  bool dac_mode_set = false;
  std::vector<Write> writes;  // newest first
};

}  // namespace inspect
