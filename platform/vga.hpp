#pragma once

#include <array>
#include <cstdint>

#include "platform/frame.hpp"

namespace platform {

// VGA port numbers the adapter decodes.
namespace port {
inline constexpr std::uint16_t sequencer_index = 0x3C4;
inline constexpr std::uint16_t sequencer_data = 0x3C5;
inline constexpr std::uint16_t dac_pel_mask = 0x3C6;
inline constexpr std::uint16_t dac_read_index = 0x3C7;
inline constexpr std::uint16_t dac_write_index = 0x3C8;
inline constexpr std::uint16_t dac_data = 0x3C9;
inline constexpr std::uint16_t misc_output_read = 0x3CC;
inline constexpr std::uint16_t graphics_index = 0x3CE;
inline constexpr std::uint16_t graphics_data = 0x3CF;
inline constexpr std::uint16_t crtc_index = 0x3D4;
inline constexpr std::uint16_t crtc_data = 0x3D5;
inline constexpr std::uint16_t input_status_1 = 0x3DA;
inline constexpr std::uint16_t keyboard_data = 0x60;
}  // namespace port

// Register indices inside the indexed groups.
namespace reg {
inline constexpr std::uint8_t map_mask = 0x02;            // sequencer
inline constexpr std::uint8_t memory_mode = 0x04;         // sequencer
inline constexpr std::uint8_t read_map_select = 0x04;     // graphics controller
inline constexpr std::uint8_t graphics_mode = 0x05;       // graphics controller
inline constexpr std::uint8_t miscellaneous = 0x06;       // graphics controller
inline constexpr std::uint8_t start_address_high = 0x0C;  // CRTC
inline constexpr std::uint8_t start_address_low = 0x0D;   // CRTC
inline constexpr std::uint8_t offset = 0x13;              // CRTC
inline constexpr std::uint8_t underline_location = 0x14;  // CRTC
inline constexpr std::uint8_t mode_control = 0x17;        // CRTC
}  // namespace reg

using Plane = std::array<std::uint8_t, 65536>;
using Dac = std::array<std::uint8_t, 768>;

// The standard VGA palette that the BIOS loads with mode 13h.
Dac default_palette();

// The adapter at register level: four planes, the sequencer, graphics
// controller and CRT controller registers that matter, and the DAC.
// Indices wrap to the size of each register group, so any sequence of
// accesses stays inside the model.
class Vga {
 public:
  Vga();

  // BIOS mode 13h: standard registers, memory cleared, default palette.
  void set_mode_13h();

  void write_port(std::uint16_t port, std::uint8_t value);
  // Every readable port but Input Status 1 and the keyboard, which the PC answers.
  std::uint8_t read_port(std::uint16_t port);

  void write_memory(std::uint16_t offset, std::uint8_t value) {
    const std::uint8_t mask = seq_[reg::map_mask] & 0x0F;
    const std::uint8_t mode = seq_[reg::memory_mode];
    if (mode & 0x08) {  // chain-4: plane from the low two bits
      const unsigned p = offset & 3u;
      if ((mask >> p) & 1u) planes_[p][offset & 0xFFFCu] = value;
    } else if (mode & 0x04) {  // unchained: every enabled plane at the same offset
      for (unsigned p = 0; p < 4; ++p) {
        if ((mask >> p) & 1u) planes_[p][offset] = value;
      }
    } else {  // odd/even: even offsets to planes 0 and 2, odd ones to 1 and 3
      const unsigned odd = offset & 1u;
      const unsigned planes = mask & (odd ? 0x0Au : 0x05u);
      for (unsigned p = 0; p < 4; ++p) {
        if ((planes >> p) & 1u) planes_[p][offset & 0xFFFEu] = value;
      }
    }
  }

  std::uint8_t read_memory(std::uint16_t offset) const {
    const std::uint8_t mode = seq_[reg::memory_mode];
    if (mode & 0x08) return planes_[offset & 3u][offset & 0xFFFCu];
    const unsigned plane = gc_[reg::read_map_select] & 3u;
    if (mode & 0x04) return planes_[plane][offset];
    return planes_[(plane & 2u) | (offset & 1u)][offset & 0xFFFEu];
  }

  // Scan-out of the whole screen from the given start address into `f`
  // (pixels, DAC, start, offset, chain-4).
  void compose(Frame& f, std::uint16_t start) const;

  std::uint16_t start_address() const {
    return static_cast<std::uint16_t>(crtc_[reg::start_address_high] << 8 |
                                      crtc_[reg::start_address_low]);
  }

  // Read-only views for tests and tools.
  const Plane& plane(unsigned p) const { return planes_[p & 3u]; }
  std::uint8_t sequencer(std::uint8_t index) const { return seq_[index & 7u]; }
  std::uint8_t graphics(std::uint8_t index) const { return gc_[index & 15u]; }
  std::uint8_t crtc(std::uint8_t index) const { return crtc_[index & 31u]; }
  const Dac& dac() const { return dac_; }

 private:
  std::array<Plane, 4> planes_{};
  std::array<std::uint8_t, 8> seq_{};
  std::array<std::uint8_t, 16> gc_{};
  std::array<std::uint8_t, 32> crtc_{};
  std::uint8_t seq_index_ = 0;
  std::uint8_t gc_index_ = 0;
  std::uint8_t crtc_index_ = 0;

  Dac dac_{};
  std::uint8_t pel_mask_ = 0xFF;
  std::uint8_t dac_write_index_ = 0;
  std::uint8_t dac_read_index_ = 0;
  std::uint8_t dac_write_component_ = 0;
  std::uint8_t dac_read_component_ = 0;
  bool dac_reading_ = false;
};

}  // namespace platform
