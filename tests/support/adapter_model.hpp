#pragma once

// A small model of the adapter and the bus, written from the adapter's
// description and apart from platform/ (its own register numbers, its own
// palette table, memory as four plain planes): how each memory mode and the
// Map Mask and Read Map Select route CPU accesses, the graphics controller's
// write modes, logical functions and colour compare against the latches a
// load fills, scan-out in each addressing mode through the DAC's PEL mask,
// the DAC's indices, the raster's clock and the bus costs.
// The model test and the bus fuzz target drive it and the emulated PC with
// the same traffic; every read, every frame and the clock must agree.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/frame.hpp"

namespace adapter_model {

// The ports and register bits as the adapter's description numbers them.
namespace port {
inline constexpr std::uint16_t sequencer_index = 0x3C4, sequencer_data = 0x3C5;
inline constexpr std::uint16_t pel_mask = 0x3C6, dac_read_index = 0x3C7;
inline constexpr std::uint16_t dac_write_index = 0x3C8, dac_data = 0x3C9;
inline constexpr std::uint16_t misc_output_read = 0x3CC;
inline constexpr std::uint16_t graphics_index = 0x3CE, graphics_data = 0x3CF;
inline constexpr std::uint16_t crtc_index = 0x3D4, crtc_data = 0x3D5;
inline constexpr std::uint16_t input_status_1 = 0x3DA, keyboard = 0x60;
}  // namespace port

// What each access costs, in emulated nanoseconds.
struct Costs {
  std::uint64_t port_write = 770, port_read = 1000, store = 360, load = 600, busy_iteration = 250;
};

// What one retrace latched: the display and the traffic since the previous one.
struct Display {
  std::uint32_t refresh = 0;
  std::uint64_t time_ns = 0;
  std::uint16_t start = 0;
  std::uint8_t offset = 0;
  bool chain4 = false;
  std::uint32_t dac_writes = 0, mem_writes = 0, port_writes = 0;
  std::array<std::uint8_t, 768> dac{};
  std::array<std::uint8_t, 64000> pixels{};
};

class Model {
 public:
  using Plane = std::array<std::uint8_t, 65536>;

  // As the PC starts: in mode 13h, at time 0, before any retrace.
  explicit Model(Costs costs = {}) : costs_(costs) { reset(); }
  // The same again, for a model kept from one run to the next.
  void reset() {
    set_mode_13h();
    now_ = 0;
    refreshes_ = 0;
    next_retrace_ = retrace_ns(0);
    scan_code = 0;
    latched.clear();
    dac_writes_ = mem_writes_ = port_writes_ = 0;
  }

  // ---- state, as tests read it ------------------------------------------
  std::array<Plane, 4> planes{};
  std::array<std::uint8_t, 8> seq{};
  std::array<std::uint8_t, 16> gc{};
  std::array<std::uint8_t, 32> crtc{};
  std::array<std::uint8_t, 768> dac{};
  std::array<std::uint8_t, 4> latches{};  // one byte per plane, filled by every load
  std::uint8_t scan_code = 0;             // what the keyboard controller holds for port 60h
  // The retraces since the harness last took them, oldest first.
  std::vector<Display> latched;
  // Emulated time, and the retraces so far.
  std::uint64_t now() const { return now_; }
  std::uint32_t refreshes() const { return refreshes_; }

  // ---- the bus, access by access -----------------------------------------
  void out8(std::uint16_t p, std::uint8_t v) {
    ++port_writes_;
    switch (p) {
      case port::sequencer_index:
        seq_index_ = v;
        break;
      case port::sequencer_data:
        seq[seq_index_ % 8] = v;
        break;
      case port::graphics_index:
        gc_index_ = v;
        break;
      case port::graphics_data:
        gc[gc_index_ % 16] = v;
        break;
      case port::crtc_index:
        crtc_index_ = v;
        break;
      case port::crtc_data:
        crtc[crtc_index_ % 32] = v;
        break;
      case port::pel_mask:
        pel_mask_ = v;
        break;
      case port::dac_read_index:
        read_entry_ = v, read_component_ = 0, reading_ = true;
        break;
      case port::dac_write_index:
        write_entry_ = v, write_component_ = 0, reading_ = false;
        break;
      case port::dac_data:
        ++dac_writes_;
        dac[3u * write_entry_ + write_component_] = v & 0x3F;  // six bits a component
        if (++write_component_ == 3) write_component_ = 0, ++write_entry_;
        break;
      default:
        break;  // not the adapter's
    }
    take(costs_.port_write);
  }
  void out16(std::uint16_t p, std::uint16_t v) {
    out8(p, static_cast<std::uint8_t>(v & 0xFF));
    out8(static_cast<std::uint16_t>(p + 1), static_cast<std::uint8_t>(v >> 8));
  }
  std::uint8_t in8(std::uint16_t p) {
    std::uint8_t v = 0xFF;  // nothing drives the bus
    switch (p) {
      case port::sequencer_index:
        v = seq_index_;
        break;
      case port::sequencer_data:
        v = seq[seq_index_ % 8];
        break;
      case port::graphics_index:
        v = gc_index_;
        break;
      case port::graphics_data:
        v = gc[gc_index_ % 16];
        break;
      case port::crtc_index:
        v = crtc_index_;
        break;
      case port::crtc_data:
        v = crtc[crtc_index_ % 32];
        break;
      case port::pel_mask:
        v = pel_mask_;
        break;
      case port::dac_read_index:
        v = reading_ ? 0x03 : 0x00;
        break;
      case port::dac_write_index:
        v = write_entry_;
        break;
      case port::dac_data:
        v = dac[3u * read_entry_ + read_component_];
        if (++read_component_ == 3) read_component_ = 0, ++read_entry_;
        break;
      case port::misc_output_read:
        v = 0x63;
        break;  // mode 13h's clock and sync polarity
      case port::input_status_1:
        v = input_status();
        break;
      case port::keyboard:
        v = scan_code;
        break;
      default:
        break;
    }
    take(costs_.port_read);
    return v;
  }
  void store8(std::uint16_t a, std::uint8_t v) {
    write(a, v);
    ++mem_writes_;
    take(costs_.store);
  }
  // Low byte at a, high byte at a + 1 (wrapping), one store on the bus.
  void store16(std::uint16_t a, std::uint16_t v) {
    write(a, static_cast<std::uint8_t>(v & 0xFF));
    write(static_cast<std::uint16_t>(a + 1), static_cast<std::uint8_t>(v >> 8));
    ++mem_writes_;
    take(costs_.store);
  }
  std::uint8_t load8(std::uint16_t a) {
    const std::uint8_t v = read(a);
    take(costs_.load);
    return v;
  }
  void busy_loop(std::uint32_t iterations) { take(costs_.busy_iteration * iterations); }

  // BIOS mode 13h's registers, cleared memory and the standard palette. Its
  // own traffic is the BIOS's business: the harness passes the time it took
  // with take() afterwards, so that a retrace inside it shows mode 13h.
  void set_mode_13h() {
    clear_memory();
    seq = {0x03, 0x01, 0x0F, 0x00, 0x0E, 0, 0, 0};
    gc = {};
    gc[5] = 0x40;
    gc[6] = 0x05;
    gc[7] = 0x0F;
    gc[8] = 0xFF;
    crtc = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF, 0,    0,    0};
    seq_index_ = gc_index_ = crtc_index_ = 0;
    static const std::array<std::uint8_t, 768> palette = default_palette();
    dac = palette;
    latches = {};
    pel_mask_ = 0xFF;
    write_entry_ = write_component_ = read_entry_ = read_component_ = 0;
    reading_ = false;
  }

  // Time passes; at each retrace start the display latches the start address
  // and shows what memory and the DAC hold.
  void take(std::uint64_t ns) {
    now_ += ns;
    while (now_ >= next_retrace_) latch();
  }

  // ---- the raster and scan-out -------------------------------------------
  // 25.175 MHz (1007 dots per 40000 ns), 800 dots by 449 lines; retrace k
  // starts at the first whole nanosecond of dot k * 800 * 449 + 412 * 800.
  static std::uint64_t retrace_ns(std::uint64_t k) {
    const std::uint64_t dot = k * 800 * 449 + 412 * 800;
    return (dot * 40000 + 1006) / 1007;
  }
  // Display disabled (bit 0) outside the 640 x 400 active dots; vertical
  // retrace (bit 3) on lines 412 and 413.
  std::uint8_t input_status() const {
    const std::uint64_t dot = now_ * 1007 / 40000 % (800 * 449);
    const std::uint64_t line = dot / 800;
    std::uint8_t s = 0;
    if (line >= 400 || dot % 800 >= 640) s |= 0x01;
    if (line == 412 || line == 413) s |= 0x08;
    return s;
  }
  std::uint16_t start() const { return static_cast<std::uint16_t>(crtc[0x0C] << 8 | crtc[0x0D]); }
  bool chain4() const { return (seq[4] & 0x08) != 0; }
  // Pixel (x, y): counter c = start + 2 * Offset * y + x div 4, mapped by the
  // addressing mode (double-word wins over byte), in plane x mod 4.
  std::uint8_t pixel(std::uint16_t from, unsigned x, unsigned y) const {
    const auto c = static_cast<std::uint16_t>(from + 2u * crtc[0x13] * y + x / 4);
    std::uint16_t a = c;
    if (crtc[0x14] & 0x40) {
      a = static_cast<std::uint16_t>(c << 2 | c >> 14);  // double words
    } else if (!(crtc[0x17] & 0x40)) {
      a = static_cast<std::uint16_t>(unsigned{c} << 1 | (c >> 13 & 1u));  // words
    }
    return planes[x % 4][a];
  }

  static std::array<std::uint8_t, 768> default_palette();

 private:
  bool odd_even_off() const { return (seq[4] & 0x04) != 0; }
  void put(unsigned plane, std::uint16_t a, std::uint8_t v) {
    planes[plane][a] = v;
    if (touched_.size() < max_touched) touched_.push_back(plane << 16 | a);
  }
  // Where CPU offset a lands in the planes: chain-4 drops its two low bits
  // (they name the plane), odd/even its low bit (it names the pair's plane).
  std::uint16_t plane_offset(std::uint16_t a) const {
    if (chain4()) return a & 0xFFFCu;
    if (odd_even_off()) return a;
    return a & 0xFFFEu;
  }
  // Graphics controller registers 0-8: Set/Reset, Enable Set/Reset, Colour
  // Compare, Data Rotate (count in bits 0-2, function in 3-4), Read Map
  // Select, Graphics Mode (write mode in bits 0-1, read mode in bit 3),
  // Miscellaneous, Colour Don't Care, Bit Mask.
  static bool bit(unsigned reg, unsigned n) { return (reg >> n & 1u) != 0; }
  // The byte the data path hands plane p for CPU byte v.
  std::uint8_t plane_data(unsigned p, std::uint8_t v) const {
    const unsigned count = gc[3] & 7u;
    const auto rotated = static_cast<std::uint8_t>((v >> count | v << (8 - count)) & 0xFF);
    const std::uint8_t set_reset = bit(gc[0], p) ? 0xFF : 0x00;
    std::uint8_t data = 0;
    std::uint8_t mask = gc[8];
    switch (gc[5] & 3u) {
      case 0:
        data = bit(gc[1], p) ? set_reset : rotated;
        break;
      case 1:
        return latches[p];  // no function, no mask: the latch as it is
      case 2:
        data = bit(v, p) ? 0xFF : 0x00;
        break;
      case 3:
        data = set_reset;
        mask = rotated & gc[8];
        break;
    }
    switch (gc[3] >> 3 & 3u) {
      case 1:
        data = data & latches[p];
        break;
      case 2:
        data = data | latches[p];
        break;
      case 3:
        data = data ^ latches[p];
        break;
      default:
        break;
    }
    // Bits the mask clears come from the latch.
    return static_cast<std::uint8_t>((data & mask) | (latches[p] & ~mask));
  }
  void write(std::uint16_t a, std::uint8_t v) {
    const unsigned mask = seq[2] & 0x0Fu;
    for (unsigned p = 0; p < 4; ++p) {
      if (!(mask & (1u << p))) continue;
      if (chain4()) {
        if (p == (a & 3u)) put(p, a & 0xFFFCu, plane_data(p, v));  // the plane the low bits name
      } else if (odd_even_off()) {
        put(p, a, plane_data(p, v));  // every enabled plane
      } else if ((p & 1u) == (a & 1u)) {
        put(p, a & 0xFFFEu, plane_data(p, v));  // odd/even: the pair the low bit names
      }
    }
  }
  std::uint8_t read(std::uint16_t a) {
    for (unsigned p = 0; p < 4; ++p) latches[p] = planes[p][plane_offset(a)];
    if (bit(gc[5], 3)) {  // read mode 1: bit i set where each plane cared for matches
      std::uint8_t result = 0;
      for (unsigned i = 0; i < 8; ++i) {
        bool match = true;
        for (unsigned p = 0; p < 4; ++p) {
          if (bit(gc[7], p) && bit(latches[p], i) != bit(gc[2], p)) match = false;
        }
        if (match) result = static_cast<std::uint8_t>(result | 1u << i);
      }
      return result;
    }
    const unsigned map = gc[4] & 3u;
    if (chain4()) return latches[a & 3u];  // Read Map Select ignored
    if (odd_even_off()) return latches[map];
    return latches[(map & 2u) | (a & 1u)];
  }
  // Only what was written since the last clear, unless that was a lot: a
  // fuzzer's mode sets stay cheap.
  void clear_memory() {
    if (touched_.size() >= max_touched) {
      for (Plane& p : planes) p.fill(0);
    } else {
      for (const std::uint32_t t : touched_) planes[t >> 16][t & 0xFFFFu] = 0;
    }
    touched_.clear();
  }
  void latch() {
    Display& d = latched.emplace_back();
    d.refresh = ++refreshes_;
    d.time_ns = next_retrace_;
    next_retrace_ = retrace_ns(refreshes_);
    d.start = start();
    d.offset = crtc[0x13];
    d.chain4 = chain4();
    d.dac_writes = dac_writes_;
    d.mem_writes = mem_writes_;
    d.port_writes = port_writes_;
    dac_writes_ = mem_writes_ = port_writes_ = 0;
    d.dac = dac;
    for (unsigned y = 0; y < 200; ++y) {
      // The PEL mask stands between a pixel's byte and the DAC entry it shows.
      for (unsigned x = 0; x < 320; ++x) d.pixels[320 * y + x] = pixel(d.start, x, y) & pel_mask_;
    }
  }

  static constexpr std::size_t max_touched = 65536;
  Costs costs_;
  std::uint8_t seq_index_ = 0, gc_index_ = 0, crtc_index_ = 0;
  std::uint8_t pel_mask_ = 0xFF;
  std::uint8_t write_entry_ = 0, write_component_ = 0, read_entry_ = 0, read_component_ = 0;
  bool reading_ = false;
  std::uint32_t dac_writes_ = 0, mem_writes_ = 0, port_writes_ = 0;
  std::vector<std::uint32_t> touched_;
  std::uint64_t now_ = 0;
  std::uint32_t refreshes_ = 0;
  std::uint64_t next_retrace_ = 0;  // when retrace number refreshes_ (from 0) begins
};

// The standard VGA palette: 16 EGA colours, 16 greys, nine blocks of 24 hues
// (three intensities at high, medium and low saturation), 8 black.
inline std::array<std::uint8_t, 768> Model::default_palette() {
  std::array<std::uint8_t, 768> d{};
  const std::uint8_t ega[16][3] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
      {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
      {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
      {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F}};
  const std::uint8_t greys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                  0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
  const std::uint8_t levels[9][5] = {{0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F},
                                     {0x2D, 0x31, 0x36, 0x3A, 0x3F}, {0x00, 0x07, 0x0E, 0x15, 0x1C},
                                     {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
                                     {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10},
                                     {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
  const auto put = [&](int entry, int r, int g, int b) {
    d[static_cast<std::size_t>(3 * entry)] = static_cast<std::uint8_t>(r);
    d[static_cast<std::size_t>(3 * entry + 1)] = static_cast<std::uint8_t>(g);
    d[static_cast<std::size_t>(3 * entry + 2)] = static_cast<std::uint8_t>(b);
  };
  for (int i = 0; i < 16; ++i) put(i, ega[i][0], ega[i][1], ega[i][2]);
  for (int i = 0; i < 16; ++i) put(16 + i, greys[i], greys[i], greys[i]);
  for (int b = 0; b < 9; ++b) {
    const std::uint8_t* s = levels[b];
    for (int k = 0; k < 24; ++k) {
      const int e = 32 + 24 * b + k;
      if (k < 4) {
        put(e, s[k], s[0], s[4]);
      } else if (k < 8) {
        put(e, s[4], s[0], s[8 - k]);
      } else if (k < 12) {
        put(e, s[4], s[k - 8], s[0]);
      } else if (k < 16) {
        put(e, s[16 - k], s[4], s[0]);
      } else if (k < 20) {
        put(e, s[0], s[4], s[k - 16]);
      } else {
        put(e, s[0], s[24 - k], s[4]);
      }
    }
  }
  return d;
}

// Keeps every frame the PC hands over until the harness compares them.
class FrameLog : public platform::FrameSink {
 public:
  void frame(const platform::Frame& f) override { frames.push_back(f); }
  std::vector<platform::Frame> frames;
};

// Compares the frames the PC showed with the retraces the model latched, in
// order, and forgets both: what differs first ("" when all agree).
inline std::string compare_frames(Model& m, FrameLog& log) {
  std::string difference;
  const auto differs = [&](const char* what, std::uint64_t pc, std::uint64_t model) {
    if (difference.empty() && pc != model) {
      difference =
          std::string(what) + ": PC " + std::to_string(pc) + ", model " + std::to_string(model);
    }
  };
  differs("frames", log.frames.size(), m.latched.size());
  for (std::size_t k = 0; k < std::min(log.frames.size(), m.latched.size()); ++k) {
    const platform::Frame& f = log.frames[k];
    const Display& d = m.latched[k];
    differs("refresh", f.refresh, d.refresh);
    differs("retrace time", f.time_ns, d.time_ns);
    differs("start", f.start, d.start);
    differs("offset", f.offset, d.offset);
    differs("chain-4", f.chain4, d.chain4);
    differs("DAC writes", f.dac_writes, d.dac_writes);
    differs("memory writes", f.mem_writes, d.mem_writes);
    differs("port writes", f.port_writes, d.port_writes);
    if (difference.empty() && f.dac != d.dac) {
      std::size_t i = 0;
      while (f.dac[i] == d.dac[i]) ++i;
      differs("DAC component", f.dac[i], d.dac[i]);
      difference += " at " + std::to_string(i);
    }
    if (difference.empty() && f.pixels != d.pixels) {
      std::size_t i = 0;
      while (f.pixels[i] == d.pixels[i]) ++i;
      differs("pixel", f.pixels[i], d.pixels[i]);
      difference += " at " + std::to_string(i % 320) + "," + std::to_string(i / 320);
    }
    if (!difference.empty()) {
      difference += " (refresh " + std::to_string(d.refresh) + ")";
      break;
    }
  }
  log.frames.clear();
  m.latched.clear();
  return difference;
}

}  // namespace adapter_model
