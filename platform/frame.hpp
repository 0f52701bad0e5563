#pragma once

#include <array>
#include <cstdint>

namespace platform {

inline constexpr int screen_width = 320;
inline constexpr int screen_height = 200;

// Emulated time by kind of bus access. Time passes only through the bus, so
// the kinds of a frame add up to the time since the previous frame (or since
// the PC started): an access that a retrace falls inside is split there.
struct TimeSpent {
  std::uint64_t stores_ns = 0;       // video memory writes
  std::uint64_t loads_ns = 0;        // video memory reads
  std::uint64_t port_writes_ns = 0;  // out8 (an out16 is two)
  std::uint64_t port_reads_ns = 0;   // in8, mostly polls of Input Status 1
  std::uint64_t busy_ns = 0;         // busy loops
  std::uint64_t bios_ns = 0;         // BIOS mode sets

  std::uint64_t total() const {
    return stores_ns + loads_ns + port_writes_ns + port_reads_ns + busy_ns + bios_ns;
  }
  bool operator==(const TimeSpent&) const = default;
};

// What the display shows from one vertical retrace to the next, as the
// adapter composed it when the retrace began.
struct Frame {
  std::array<std::uint8_t, screen_width * screen_height>
      pixels{};                         // palette indices after the PEL mask, rows top down
  std::array<std::uint8_t, 768> dac{};  // 6-bit R, G, B per entry
  std::uint32_t refresh = 0;            // 1, 2, ... from the program's start
  std::uint64_t time_ns = 0;            // emulated time of the retrace start
  std::uint16_t start = 0;              // start address latched for this frame
  std::uint8_t offset = 0;              // CRTC Offset register
  bool chain4 = false;                  // Sequencer Memory Mode bit 3
  // Bus traffic since the previous frame.
  std::uint32_t dac_writes = 0;   // writes to port 3C9h
  std::uint32_t mem_writes = 0;   // video memory stores (a 16-bit store counts once)
  std::uint32_t port_writes = 0;  // all port writes (an out16 counts twice)
  TimeSpent spent;                // emulated time since the previous frame, by kind
};

// Receives every displayed frame: the window, the recorders, the trace.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void frame(const Frame& f) = 0;
  // Whether frame() of this refresh reads the pixels. Composing them is most
  // of a refresh's cost, so when no sink wants them the frame carries only
  // its other fields and the pixels of an earlier refresh.
  virtual bool wants_pixels(std::uint32_t /*refresh*/) const { return true; }
  // A BIOS mode set happened at this emulated time.
  virtual void mode_set(std::uint64_t /*time_ns*/) {}
  // The program has ended; `last` shows the display as the program left it.
  // Its refresh number is that of the last retrace frame (0 if there was none).
  virtual void program_end(const Frame& /*last*/, int /*exit_code*/) {}
};

// The real machine's side of the emulated PC: pacing and keyboard input.
class HostLink {
 public:
  virtual ~HostLink() = default;
  // Called at every retrace start, after the sinks have the frame. A window
  // host sleeps here until the frame's wall-clock deadline and delivers keys;
  // it may throw to abandon the run.
  virtual void refresh(const Frame& f) = 0;
};

}  // namespace platform
