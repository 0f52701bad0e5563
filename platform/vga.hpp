#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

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
inline constexpr std::uint8_t set_reset = 0x00;           // graphics controller
inline constexpr std::uint8_t enable_set_reset = 0x01;    // graphics controller
inline constexpr std::uint8_t colour_compare = 0x02;      // graphics controller
inline constexpr std::uint8_t data_rotate = 0x03;         // graphics controller
inline constexpr std::uint8_t read_map_select = 0x04;     // graphics controller
inline constexpr std::uint8_t graphics_mode = 0x05;       // graphics controller
inline constexpr std::uint8_t miscellaneous = 0x06;       // graphics controller
inline constexpr std::uint8_t colour_dont_care = 0x07;    // graphics controller
inline constexpr std::uint8_t bit_mask = 0x08;            // graphics controller
inline constexpr std::uint8_t overflow = 0x07;            // CRTC
inline constexpr std::uint8_t preset_row_scan = 0x08;     // CRTC
inline constexpr std::uint8_t maximum_scan_line = 0x09;   // CRTC
inline constexpr std::uint8_t start_address_high = 0x0C;  // CRTC
inline constexpr std::uint8_t start_address_low = 0x0D;   // CRTC
inline constexpr std::uint8_t offset = 0x13;              // CRTC
inline constexpr std::uint8_t underline_location = 0x14;  // CRTC
inline constexpr std::uint8_t mode_control = 0x17;        // CRTC
inline constexpr std::uint8_t line_compare = 0x18;        // CRTC
// How many registers each group decodes: an index wraps to these.
inline constexpr std::size_t sequencer_count = 8;
inline constexpr std::size_t graphics_count = 16;
inline constexpr std::size_t crtc_count = 32;
}  // namespace reg

// The register bits the adapter acts on.
namespace bit {
inline constexpr std::uint8_t map_mask_planes = 0x0F;  // Map Mask: the planes a store writes
inline constexpr std::uint8_t odd_even_off = 0x04;     // Memory Mode: each plane at every offset
inline constexpr std::uint8_t chain_4 = 0x08;   // Memory Mode: CPU offset bits 0-1 pick the plane
inline constexpr std::uint8_t read_map = 0x03;  // Read Map Select: the plane a load reads
// Set/Reset, Enable Set/Reset, Colour Compare, Colour Don't Care: one bit per plane.
inline constexpr std::uint8_t planes = 0x0F;
inline constexpr std::uint8_t rotate_count = 0x07;      // Data Rotate: right by this many bits
inline constexpr std::uint8_t logical_function = 0x18;  // Data Rotate: none, AND, OR, XOR
inline constexpr std::uint8_t write_mode = 0x03;        // Graphics Mode: write modes 0-3
inline constexpr std::uint8_t read_mode_1 = 0x08;       // Graphics Mode: colour compare reads
inline constexpr std::uint8_t host_odd_even = 0x10;     // Graphics Mode: odd/even reads
inline constexpr std::uint8_t double_word = 0x40;  // Underline Location: double-word addressing
inline constexpr std::uint8_t byte_mode = 0x40;    // Mode Control: byte (else word) addressing
}  // namespace bit

// Chain-4 addressing: CPU offset a reaches plane a mod 4 at plane offset a
// with its two low bits clear; plane offsets with those bits set are never reached.
inline constexpr std::uint16_t chain4_offset_mask = 0xFFFC;
constexpr unsigned chain4_plane(unsigned a) {
  return a & 3u;
}
constexpr std::uint16_t chain4_offset(unsigned a) {
  return static_cast<std::uint16_t>(a & chain4_offset_mask);
}

// The CRT controller's address mapping, for scan-out and for tools that show
// where a pixel comes from. The address counter starts display row y at
// start + 2 * Offset * y and counts once per group of four pixels (the four
// planes' bytes at one plane offset). The counter reaches the planes by the
// addressing unit: byte mode takes it as it is; word mode shifts it up one,
// bringing bit 13 round into bit 0; double-word mode shifts it up two,
// bringing bits 14 and 15 round into bits 0 and 1. Double-word wins over byte.
namespace scan {
enum class Unit : unsigned { byte = 1, word = 2, double_word = 4 };  // plane offsets per count

// Counts from one display row to the next.
constexpr unsigned row_step(std::uint8_t offset) {
  return 2u * offset;
}
// The counter at the start of display row `row`.
constexpr std::uint16_t row_counter(std::uint16_t start, std::uint8_t offset, unsigned row) {
  return static_cast<std::uint16_t>(start + row_step(offset) * row);
}
// The plane offset the counter value `c` reads.
constexpr std::uint16_t address(Unit unit, std::uint16_t c) {
  switch (unit) {
    case Unit::double_word:
      return static_cast<std::uint16_t>(c << 2 | c >> 14);
    case Unit::word:
      return static_cast<std::uint16_t>(unsigned{c} << 1 | ((c >> 13) & 1u));
    case Unit::byte:
      break;
  }
  return c;
}
}  // namespace scan

using Dac = std::array<std::uint8_t, 768>;

// One plane of the adapter's memory as tests and tools read it: 65536 bytes,
// indexed by plane offset.
class PlaneView {
 public:
  explicit PlaneView(const std::uint8_t* first) : first_(first) {}
  std::uint8_t operator[](std::size_t offset) const { return first_[4 * (offset & 0xFFFFu)]; }
  static constexpr std::size_t size() { return 65536; }
  // Byte for byte the same as a plane kept as a plain array (a model's, say).
  friend bool operator==(const PlaneView& view, const std::array<std::uint8_t, 65536>& bytes) {
    for (std::size_t a = 0; a < bytes.size(); ++a) {
      if (view[a] != bytes[a]) return false;
    }
    return true;
  }

 private:
  const std::uint8_t* first_;
};

// The standard VGA palette that the BIOS loads with mode 13h.
Dac default_palette();

// Told of every write to one plane byte and one DAC entry, for a pixel's
// history: a watched adapter sends every store through the data path, so
// that the plain plans pay nothing for it.
class WriteWatch {
 public:
  virtual ~WriteWatch() = default;
  struct Store {
    std::uint16_t cpu_offset;  // where the store went, as the CPU addressed it
    std::uint8_t value;        // the CPU's byte
    std::uint8_t written;      // what the watched byte holds after it
    std::uint8_t map_mask;
    std::uint8_t write_mode;
    std::array<std::uint8_t, 4> latches;  // plane by plane
    bool mode_set;                        // the BIOS's clear, not a store
  };
  virtual void store(const Store& s) = 0;
  // Component `component` (0 red, 1 green, 2 blue) of the watched entry took
  // `value` (6 bits); a mode set loads all three.
  virtual void dac(unsigned component, std::uint8_t value, bool mode_set) = 0;
};

// The adapter at register level: four planes with their latches, the
// sequencer, graphics controller and CRT controller registers that matter,
// and the DAC. Indices wrap to the size of each register group, so any
// sequence of accesses stays inside the model.
//
// A store goes through the graphics controller's data path: Data Rotate and
// its logical function, Set/Reset, the Bit Mask and the write mode, against
// the latches the last load filled. Programs that leave it as mode 13h sets
// it (write mode 0, no rotate, no Set/Reset, Bit Mask FFh) store the CPU's
// byte unchanged, so their plans skip it; any other setting picks the general
// plan, which works the data path out store by store.
class Vga {
 public:
  Vga();

  // BIOS mode 13h: standard registers, memory cleared, default palette.
  void set_mode_13h();

  // The registers the store path depends on are written inline, so that a
  // program changing the Map Mask for every dot pays little for it.
  [[gnu::always_inline]] void write_port(std::uint16_t port, std::uint8_t value) {
    if (port == port::sequencer_index) {
      seq_index_ = value;
    } else if (port == port::sequencer_data) {
      const unsigned index = seq_index_ % reg::sequencer_count;
      seq_[index] = value;
      ++marks_.sequencer[index];
      if (index == reg::map_mask) {
        write_plan_ = &write_plans_row_[value & bit::map_mask_planes];
      } else if (index == reg::memory_mode) {
        update_plans();
      }
    } else {
      write_other_port(port, value);
    }
  }
  // Every readable port but Input Status 1 and the keyboard, which the PC answers.
  std::uint8_t read_port(std::uint16_t port);

  // One read-modify-write of the word holding the four planes' bytes at the
  // plan's offset: the lanes mask says which planes take the value, so the
  // cost is the same whatever the Map Mask and memory mode are. The general
  // plan is a chained one whose lanes are all clear, so neither fast path
  // pays for its test.
  [[gnu::always_inline]] void write_memory(std::uint16_t offset, std::uint8_t value) {
    if (write_plan_->chained) {
      const unsigned lane = chain4_plane(offset);
      if (write_plan_->lanes[lane] != 0) {
        std::memcpy(reinterpret_cast<std::uint8_t*>(words_.data()) +
                        4 * std::size_t{chain4_offset(offset)} + lane,
                    &value, 1);
      } else if (write_plan_->general) [[unlikely]] {
        write_general(offset, value);
      }
      return;
    }
    std::uint32_t& word = words_[offset & write_plan_->address_mask];
    const std::uint32_t lanes = write_plan_->lanes[offset & 3u];
    word = (word & ~lanes) | (value * 0x01010101u & lanes);
  }

  // The write plan as it stands, apart from the adapter, so that a run of
  // stores keeps it in registers: no register changes inside a run. Each
  // store is the one write_memory makes, for a plan other than the general
  // one (whose stores the runs make with write_general; here they do nothing).
  class Writer {
   public:
    void operator()(std::uint16_t offset, std::uint8_t value) const {
      const std::uint32_t lanes = lanes_[offset & 3u];
      if (chained_) {
        if (lanes != 0) {
          std::memcpy(reinterpret_cast<std::uint8_t*>(words_) +
                          4 * std::size_t{chain4_offset(offset)} + chain4_plane(offset),
                      &value, 1);
        }
        return;
      }
      std::uint32_t& word = words_[offset & address_mask_];
      word = (word & ~lanes) | (value * 0x01010101u & lanes);
    }

   private:
    friend class Vga;
    std::uint32_t* words_;
    std::array<std::uint32_t, 4> lanes_;
    std::uint16_t address_mask_;
    bool chained_;
  };
  Writer writer() { return writer(*write_plan_); }

  // Runs of stores, as the bus's string instructions make them: each is the
  // stores write_memory makes one by one, in order, at the plan as it stands.
  // Where the plan allows, a plane word takes several at once: chain-4 puts
  // CPU offsets 4k..4k+3 in one word, and an unchained store sets its word's
  // enabled lanes, every plane's when the Map Mask is full. The general plan
  // takes them one by one.
  // rep movsb: bytes[i] to offset + i.
  void write_bytes(std::uint16_t offset, const std::uint8_t* bytes, std::size_t count);
  // `value` `count` times, `stride` bytes apart.
  void fill_bytes(std::uint16_t offset, std::uint16_t stride, std::uint8_t value,
                  std::size_t count);
  // rep stosw: `count` 16-bit stores of `value` at offset, offset + 2, ...
  void fill_words(std::uint16_t offset, std::uint16_t value, std::size_t count);
  // Stores first..last-1 of a block of rows `pitch` bytes apart, each of
  // `words` 16-bit stores of `value`, row by row. A chain-4 row of two that
  // begins a group is that group's word, as rotozoom's blocks are.
  [[gnu::always_inline]] void fill_word_rows(std::uint16_t offset, std::uint16_t pitch,
                                             std::size_t words, std::uint16_t value,
                                             std::size_t first, std::size_t last) {
    if (words == 2 && write_plan_->grouped && (offset & 3u) == 0 && (pitch & 3u) == 0 &&
        first % 2 == 0 && last % 2 == 0) {
      const std::uint32_t lanes = write_plan_->group_lanes;
      const std::uint32_t pattern = word_pattern(value);
      for (std::size_t r = first / 2; r < last / 2; ++r) {
        std::uint32_t& word = words_[static_cast<std::uint16_t>(offset + pitch * r)];
        word = lanes == ~0u ? pattern : (word & ~lanes) | (pattern & lanes);
      }
      return;
    }
    fill_word_rows_slow(offset, pitch, words, value, first, last);
  }
  // An out16 of the Map Mask, the sequencer's index and then its register:
  // only the write plan depends on it, and the memory mode picks the plan's row.
  [[gnu::always_inline]] void write_map_mask(std::uint8_t mask) {
    seq_index_ = reg::map_mask;
    seq_[reg::map_mask] = mask;
    ++marks_.sequencer[reg::map_mask];
    write_plan_ = &write_plans_row_[mask & bit::map_mask_planes];
  }
  // An out16 of Read Map Select, the graphics controller's index and then its
  // register: only the read plan depends on it.
  [[gnu::always_inline]] void write_read_map_select(std::uint8_t plane) {
    gc_index_ = reg::read_map_select;
    gc_[reg::read_map_select] = plane;
    ++marks_.graphics[reg::read_map_select];
    read_plan_ = &read_plans_row_[plane & bit::read_map];
  }
  // Two columns of `count` stores of `value`, `stride` bytes apart: at
  // `offset` under Map Mask `first_mask`, then at offset + 1 under
  // `second_mask`, as write_map_mask and fill_bytes make them, the registers
  // left at the second. Unchained, where the columns neither meet nor wrap,
  // both words of a row at once; returns false, having done nothing, elsewhere.
  [[gnu::always_inline]] bool fill_column_pair(std::uint8_t first_mask, std::uint8_t second_mask,
                                               std::uint16_t offset, std::uint16_t stride,
                                               std::uint8_t value, std::size_t count) {
    const WritePlan& first = write_plans_row_[first_mask & bit::map_mask_planes];
    const WritePlan& second = write_plans_row_[second_mask & bit::map_mask_planes];
    if (first.chained || first.address_mask != 0xFFFF || stride < 2 || count == 0 ||
        offset + 1 + std::size_t{stride} * (count - 1) > 0xFFFF)
      return false;
    write_map_mask(first_mask);
    write_map_mask(second_mask);
    const std::uint32_t all = value * 0x01010101u;
    const std::uint32_t a = first.group_lanes;
    const std::uint32_t b = second.group_lanes;
    std::uint32_t* p = words_.data() + offset;
    for (std::size_t i = 0; i < count; ++i, p += stride) {
      p[0] = (p[0] & ~a) | (all & a);
      p[1] = (p[1] & ~b) | (all & b);
    }
    return true;
  }

  // A load fills the four latches with the planes' bytes at the plane offset
  // it reaches, then answers with one plane's byte (read mode 0) or the
  // colour compare (read mode 1).
  [[gnu::always_inline]] std::uint8_t read_memory(std::uint16_t offset) {
    const std::size_t at = offset & read_plan_->address_mask;
    latches_ = words_[at];
    if (read_plan_->compare) [[unlikely]]
      return colour_compare();
    return bytes()[4 * at + read_plan_->plane[offset & 3u]];
  }
  // The byte a read mode 0 load would answer, leaving the latches as they are;
  // for tests and tools.
  std::uint8_t peek_memory(std::uint16_t offset) const {
    const ReadPlan& plan = read_plans_[read_plan_->plain];
    return bytes()[4 * static_cast<std::size_t>(offset & plan.address_mask) +
                   plan.plane[offset & 3u]];
  }
  // Latch p holds plane p's byte from the last load.
  std::uint8_t latch(unsigned p) const {
    std::uint8_t b[4];
    std::memcpy(b, &latches_, 4);
    return b[p & 3u];
  }

  // Scan-out of the whole screen from the given start address into `f`
  // (pixels, DAC, start, offset, chain-4).
  void compose(Frame& f, std::uint16_t start) const;
  // The same without the pixels: DAC, start, offset, chain-4.
  void describe(Frame& f, std::uint16_t start) const;

  std::uint16_t start_address() const {
    return static_cast<std::uint16_t>(crtc_[reg::start_address_high] << 8 |
                                      crtc_[reg::start_address_low]);
  }

  // Read-only views for tests and tools.
  PlaneView plane(unsigned p) const { return PlaneView(bytes() + (p & 3u)); }
  // All four planes as they lie: plane p's byte at offset a is byte 4a + p.
  std::span<const std::uint8_t, 4 * 65536> memory() const {
    return std::span<const std::uint8_t, 4 * 65536>(bytes(), 4 * 65536);
  }
  std::uint8_t sequencer(std::uint8_t index) const { return seq_[index % reg::sequencer_count]; }
  std::uint8_t graphics(std::uint8_t index) const { return gc_[index % reg::graphics_count]; }
  std::uint8_t crtc(std::uint8_t index) const { return crtc_[index % reg::crtc_count]; }
  // Memory Mode's chain-4: CPU offset bits 0-1 choose the plane.
  bool chain4() const { return (seq_[reg::memory_mode] & bit::chain_4) != 0; }
  // How the CRT controller's counter reaches the planes now.
  scan::Unit scan_unit() const {
    if (crtc_[reg::underline_location] & bit::double_word) return scan::Unit::double_word;
    if (crtc_[reg::mode_control] & bit::byte_mode) return scan::Unit::byte;
    return scan::Unit::word;
  }
  const Dac& dac() const { return dac_; }
  // The DAC's PEL mask: scan-out looks up each pixel's index ANDed with it.
  std::uint8_t pel_mask() const { return pel_mask_; }
  // The index registers and the DAC's write position, as the next data write will use them.
  std::uint8_t sequencer_index() const { return seq_index_; }
  std::uint8_t graphics_index() const { return gc_index_; }
  std::uint8_t crtc_index() const { return crtc_index_; }
  std::uint8_t dac_write_index() const { return dac_write_index_; }

  // What was written since the marks were last cleared (the PC clears them
  // after every retrace's frame): data writes per register, and the DAC
  // entries that took a component. A mode set writes every register once and
  // the whole DAC.
  struct WriteMarks {
    std::array<std::uint32_t, reg::sequencer_count> sequencer{};
    std::array<std::uint32_t, reg::graphics_count> graphics{};
    std::array<std::uint32_t, reg::crtc_count> crtc{};
    std::array<bool, 256> dac{};
  };
  const WriteMarks& marks() const { return marks_; }
  void clear_marks() { marks_ = {}; }

  // How CPU accesses reach the planes under the current memory mode, Map Mask
  // and Read Map Select: worked out when one of those registers is written.
  struct WritePlan {
    std::uint16_t address_mask;  // the plane offset is the CPU offset & this
    std::array<std::uint32_t, 4>
        lanes;  // by CPU offset & 3: 0xFF in the byte of each plane written
    bool chained;
    bool general;  // through the data path (write_general); chained, no lanes
    bool grouped;  // chain-4's own: CPU offsets 4k..4k+3 are one word, written whole
    // The lanes of all four: what a group of chain-4 stores, or one unchained
    // store, writes (the Map Mask's planes).
    std::uint32_t group_lanes;
  };
  struct ReadPlan {
    std::uint16_t address_mask;
    std::array<std::uint8_t, 4> plane;  // by CPU offset & 3: the plane read
    bool compare;                       // read mode 1
    std::uint8_t plain;                 // the read mode 0 plan of the same addressing
  };
  // Whether stores now go through the data path: anything but write mode 0
  // with no rotate, no logical function, no Set/Reset and Bit Mask FFh.
  bool general_writes() const { return data_path_; }
  // Watches plane `plane`'s byte at plane offset `offset` and DAC entry
  // `entry`; null stops watching.
  void watch(WriteWatch* watch, unsigned plane, std::uint16_t offset, std::uint8_t entry);
  // A read mode 1 load's answer for latches `latches`: bit i is set where
  // every plane Colour Don't Care names has bit i equal to its Colour Compare bit.
  std::uint8_t colour_compare(std::uint32_t latches) const;

 private:
  void write_other_port(std::uint16_t port, std::uint8_t value);
  void fill_word_rows_slow(std::uint16_t offset, std::uint16_t pitch, std::size_t words,
                           std::uint16_t value, std::size_t first, std::size_t last);
  // A chain-4 run of `count` bytes from `offset`, byte(i) the i-th: one by
  // one up to a group's start, then whole groups, then the rest.
  template <typename Byte, typename Group>
  void write_chained(std::uint16_t offset, std::size_t count, Byte byte, Group group);
  // A chain-4 run's whole groups: bytes first..last-1 of the run from `offset`
  // (a group's start at `first`), group(i) the four from the i-th in memory order.
  // The general plan's run: `count` stores `stride` apart from `offset`, byte(i) the i-th.
  template <typename Byte>
  void write_general_run(std::uint16_t offset, std::uint16_t stride, std::size_t count, Byte byte);
  template <typename Group>
  void write_groups(std::uint16_t offset, std::size_t first, std::size_t last, Group group);
  // An unchained run's plane words, `stride` apart, none wrapping: word(i) the i-th's bytes.
  template <typename Word>
  void write_words(std::uint16_t offset, std::uint16_t stride, std::size_t count, Word word);
  // The 16-bit value twice over, in memory order: a chain-4 group of rep stosw.
  static std::uint32_t word_pattern(std::uint16_t value) {
    const std::uint8_t b[4] = {
        static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
    std::uint32_t w;
    std::memcpy(&w, b, 4);
    return w;
  }
  Writer writer(const WritePlan& plan) {
    Writer w;
    w.words_ = words_.data();
    w.lanes_ = plan.lanes;
    w.address_mask_ = plan.address_mask;
    w.chained_ = plan.chained;
    return w;
  }
  // Memory Mode's addressing: 0 chain-4, 1 unchained, 2 odd/even.
  unsigned addressing() const {
    return chain4() ? 0u : (seq_[reg::memory_mode] & bit::odd_even_off) ? 1u : 2u;
  }
  void update_plans() {
    const unsigned a = addressing();
    write_plans_row_ = general_ ? general_plans_.data() : &write_plans_[a * 16];
    write_plan_ = &write_plans_row_[seq_[reg::map_mask] & bit::map_mask_planes];
    const bool compare = (gc_[reg::graphics_mode] & bit::read_mode_1) != 0;
    read_plans_row_ = &read_plans_[(compare ? 12u : 0u) + a * 4];
    read_plan_ = &read_plans_row_[gc_[reg::read_map_select] & bit::read_map];
  }
  // One store through the graphics controller's data path, into the planes
  // the addressing and the Map Mask name.
  void write_general(std::uint16_t offset, std::uint8_t value);
  std::uint8_t colour_compare() const { return colour_compare(latches_); }
  // The planes' bytes in memory order.
  const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(words_.data()); }

  static const std::array<WritePlan, 3 * 16> write_plans_;
  static const std::array<WritePlan, 16> general_plans_;     // one row, whatever the Map Mask
  static const std::array<ReadPlan, 2 * 3 * 4> read_plans_;  // by read mode, addressing, select

  // The four planes interleaved: word a holds the bytes at plane offset a,
  // plane p's in the word's p-th byte in memory order, so a pixel group is
  // one word and a row of groups is a run of bytes.
  std::array<std::uint32_t, 65536> words_{};
  const WritePlan* write_plan_ = nullptr;
  const WritePlan* write_plans_row_ = nullptr;  // the plans for the memory mode, by Map Mask
  const ReadPlan* read_plan_ = nullptr;
  const ReadPlan* read_plans_row_ = nullptr;  // the plans for the memory mode, by Read Map Select
  std::uint32_t latches_ = 0;                 // the four latches, laid out as a word of words_
  bool data_path_ = false;                    // general_writes()
  bool general_ = false;                      // the general plan: the data path, or a watch
  WriteWatch* watch_ = nullptr;
  std::uint32_t watch_lane_ = 0;  // the watched plane's lane of a word
  std::uint16_t watch_offset_ = 0;
  std::uint8_t watch_entry_ = 0;
  std::array<std::uint8_t, reg::sequencer_count> seq_{};
  std::array<std::uint8_t, reg::graphics_count> gc_{};
  std::array<std::uint8_t, reg::crtc_count> crtc_{};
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

  WriteMarks marks_;
};

// What a real VGA would act on that this adapter does not, where the
// registers now hold a value that would matter: tools mark it rather than
// show a picture or a read as the real adapter's when it would not be.
struct Unmodelled {
  // Graphics Mode's host odd/even disagrees with Memory Mode's odd/even
  // disable, which the adapter follows for loads as well as stores.
  bool odd_even_reads = false;
  // The line compare (CRTC 18h, with bit 8 in Overflow and bit 9 in Maximum
  // Scan Line) falls inside the 400 displayed scan lines: a split screen.
  bool line_compare = false;
  std::uint16_t line_compare_value = 0;
  // Preset Row Scan (CRTC 08h) sets a row scan or byte panning.
  bool panning = false;
  bool any() const { return odd_even_reads || line_compare || panning; }
};
inline Unmodelled unmodelled(const Vga& vga) {
  Unmodelled u;
  const bool odd_even_writes = (vga.sequencer(reg::memory_mode) & bit::odd_even_off) == 0;
  const bool odd_even_reads = (vga.graphics(reg::graphics_mode) & bit::host_odd_even) != 0;
  u.odd_even_reads = !vga.chain4() && odd_even_writes != odd_even_reads;
  u.line_compare_value = static_cast<std::uint16_t>(
      vga.crtc(reg::line_compare) | (vga.crtc(reg::overflow) & 0x10u) << 4 |
      (vga.crtc(reg::maximum_scan_line) & 0x40u) << 3);
  u.line_compare = u.line_compare_value < 400;
  u.panning = (vga.crtc(reg::preset_row_scan) & 0x7Fu) != 0;
  return u;
}

}  // namespace platform
