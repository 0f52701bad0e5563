#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/options.hpp"
#include "platform/vga.hpp"
#include "session/course.hpp"

namespace host {

// Why a pixel is the colour it is: where the scan-out fetched it, the byte
// there and its colour, and every write the byte took up to that refresh.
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
  ExplainPoint at;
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

// Plays the course to `point.refresh` twice, unseen, as a seek replays it:
// once to learn where the scan-out fetches the pixel, then again with a watch
// on that plane byte and on its DAC entry. False with `error` when the course
// ends before the refresh.
bool explain_pixel(std::span<const session::Program> programs, bool show, double speed,
                   const ExplainPoint& point, PixelHistory& history, std::string& error);

// The history as one JSON object on one line (the README gives every field).
std::string to_json(const PixelHistory& history);

}  // namespace host
