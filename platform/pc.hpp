#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/frame.hpp"
#include "platform/raster.hpp"
#include "platform/vga.hpp"

namespace platform {

// What each kind of bus traffic costs in emulated nanoseconds. The standard
// figures model a 486 with a fast 16-bit ISA VGA.
struct BusCosts {
  std::uint64_t port_write_ns = 770;
  std::uint64_t port_read_ns = 1000;
  std::uint64_t memory_write_ns = 360;
  std::uint64_t memory_read_ns = 600;
  std::uint64_t busy_iteration_ns = 250;

  // Every cost scaled by `speed` (2 = a PC twice as slow), at least 1 ns.
  static BusCosts scaled(double speed);
};

// Whether a PC can have a BusObserver. Only the tests that watch the bus
// build with it (against libraries of their own, see cmake/observed.cmake):
// everything else leaves the check out of every access.
#ifndef PLATFORM_BUS_OBSERVER
#define PLATFORM_BUS_OBSERVER 0
#endif
inline constexpr bool bus_observer = PLATFORM_BUS_OBSERVER != 0;

// Sees every bus access as the program makes it, before it takes effect; for
// tests and tools that check traffic. A PC has none unless one is set.
class BusObserver {
 public:
  enum class Access { out8, in8, store8, store16, load8, busy_loop, mode_set };
  virtual ~BusObserver() = default;
  // `address` is the port or offset (0 for a busy loop or mode set); `value` the
  // byte or word written or read, the iteration count or the mode.
  virtual void access(Access kind, std::uint16_t address, std::uint32_t value) = 0;
};

// Thrown by terminate(): unwinds the program back to run_program().
struct ProgramExit {
  int code;
};

// The emulated PC as a program sees it: I/O ports, the video memory window at
// A000h, the BIOS video service, DOS terminate and a counted busy loop. Every
// access costs emulated time; at each start of a vertical retrace the adapter
// latches the start address and composes the frame the display shows next.
//
// Its names differ with and without the observer, so that a program linking
// code built both ways fails to link instead of running one bus here and the
// other there.
#if PLATFORM_BUS_OBSERVER
inline namespace observed_bus {
#else
inline namespace plain_bus {
#endif
class Pc {
 public:
  explicit Pc(BusCosts costs = {});

  // ---- the program's side -------------------------------------------------
  [[gnu::always_inline]] void out8(std::uint16_t port, std::uint8_t value) {
    observe(BusObserver::Access::out8, port, value);
    counts_.dac_writes += port == port::dac_data;
    ++counts_.port_writes;
    vga_.write_port(port, value);
    advance(costs_.port_write_ns, Kind::port_write);
  }
  // Two port writes, as the bus makes them (an observer sees two out8). When
  // no retrace can fall inside the first, both take one update of the clock.
  [[gnu::always_inline]] void out16(std::uint16_t port, std::uint16_t value) {
    const auto low = static_cast<std::uint8_t>(value & 0xFF);
    const auto high = static_cast<std::uint8_t>(value >> 8);
    const auto next = static_cast<std::uint16_t>(port + 1);
    if (observed() || left_ns_ <= static_cast<std::int64_t>(costs_.port_write_ns)) [[unlikely]] {
      out8(port, low);
      out8(next, high);
      return;
    }
    counts_.dac_writes += std::uint64_t{port == port::dac_data} + (next == port::dac_data);
    counts_.port_writes += 2;
    vga_.write_port(port, low);
    vga_.write_port(next, high);
    advance(2 * costs_.port_write_ns, Kind::port_write);
  }
  // Polls of Input Status 1 are not shown to an observer: they are the retrace
  // waits' hot loop, and a wait shows as the time that passes.
  [[gnu::always_inline]] std::uint8_t in8(std::uint16_t port) {
    std::uint8_t value;
    if (port == port::input_status_1) {
      // A retrace wait polls this thousands of times a frame: the status is
      // worked out again only once the raster can have moved past a boundary.
      if (left_ns_ <= status_left_floor_) {
        const std::uint64_t now = now_ns();
        status_ = raster::input_status(now);
        // Steady while the time left before the retrace stays above this.
        status_left_floor_ = static_cast<std::int64_t>(next_retrace_ns_) -
                             static_cast<std::int64_t>(raster::status_steady_until(now));
      }
      value = status_;
    } else {
      value = port == port::keyboard_data ? scan_code_ : vga_.read_port(port);
      observe(BusObserver::Access::in8, port, value);
    }
    advance(costs_.port_read_ns, Kind::port_read);
    return value;
  }
  [[gnu::always_inline]] void store8(std::uint16_t offset, std::uint8_t value) {
    observe(BusObserver::Access::store8, offset, value);
    ++counts_.mem_writes;
    vga_.write_memory(offset, value);
    advance(costs_.memory_write_ns, Kind::store);
  }
  // Low byte at `offset`, high byte at offset + 1, wrapping at 64 KiB.
  [[gnu::always_inline]] void store16(std::uint16_t offset, std::uint16_t value) {
    observe(BusObserver::Access::store16, offset, value);
    ++counts_.mem_writes;
    vga_.write_memory(offset, static_cast<std::uint8_t>(value & 0xFF));
    vga_.write_memory(static_cast<std::uint16_t>(offset + 1),
                      static_cast<std::uint8_t>(value >> 8));
    advance(costs_.memory_write_ns, Kind::store);
  }
  [[gnu::always_inline]] std::uint8_t load8(std::uint16_t offset) {
    const std::uint8_t value = vga_.read_memory(offset);
    observe(BusObserver::Access::load8, offset, value);
    ++counts_.mem_reads;
    advance(costs_.memory_read_ns, Kind::load);
    return value;
  }
  // out16 of Read Map Select (`plane` into graphics register 4), then load8.
  // With no retrace inside, one update of the clock.
  [[gnu::always_inline]] std::uint8_t load8_plane(std::uint8_t plane, std::uint16_t offset) {
    const std::uint64_t cost = 2 * costs_.port_write_ns + costs_.memory_read_ns;
    if (observed() || static_cast<std::uint64_t>(left_ns_) <= cost) [[unlikely]] {
      out16(port::graphics_index, static_cast<std::uint16_t>(plane << 8 | reg::read_map_select));
      return load8(offset);
    }
    vga_.write_read_map_select(plane);
    const std::uint8_t value = vga_.read_memory(offset);
    counts_.port_writes += 2;
    ++counts_.mem_reads;
    left_ns_ -= static_cast<std::int64_t>(cost);
    return value;
  }
  // Polls Input Status 1 until its vertical retrace bit reads `set`, as a
  // loop of in8 would: the same polls, each at its full cost, and the
  // retraces they pass. The polls before the bit changes are made at once.
  // Returns the status the last poll read.
  std::uint8_t poll_retrace_until(bool set);

  // ---- runs, as the PC's string instructions make them ---------------------
  // Each is the single stores it names, in order, with their traffic, costs
  // and retrace split, but one update of the clock and the counts per stretch
  // up to the next retrace. An observer sees every single store.

  // rep movsb: `count` bytes to offset, offset + 1, ... (wrapping at 64 KiB).
  [[gnu::always_inline]] void store8_run(std::uint16_t offset, const std::uint8_t* bytes,
                                         std::size_t count) {
    if (observed()) [[unlikely]] {
      for (std::size_t i = 0; i < count; ++i)
        store8(static_cast<std::uint16_t>(offset + i), bytes[i]);
      return;
    }
    store_run(count, [&](std::size_t first, std::size_t last) {
      vga_.write_bytes(static_cast<std::uint16_t>(offset + first), bytes + first, last - first);
    });
  }
  // One byte `count` times, `stride` bytes apart: a row (rep stosb) or a column.
  [[gnu::always_inline]] void fill8(std::uint16_t offset, std::uint16_t stride, std::uint8_t value,
                                    std::size_t count) {
    if (observed()) [[unlikely]] {
      for (std::size_t i = 0; i < count; ++i)
        store8(static_cast<std::uint16_t>(offset + stride * i), value);
      return;
    }
    store_run(count, [&](std::size_t first, std::size_t last) {
      vga_.fill_bytes(static_cast<std::uint16_t>(offset + stride * first), stride, value,
                      last - first);
    });
  }
  // out16 of the Map Mask (`mask` into sequencer register 2), then fill8: a
  // column of dots in the planes it names. Its port writes and stores as the
  // single accesses make them; with no retrace inside, one update of the
  // clock and the counts for all of them.
  [[gnu::always_inline]] void fill8_masked(std::uint8_t mask, std::uint16_t offset,
                                           std::uint16_t stride, std::uint8_t value,
                                           std::size_t count) {
    const std::uint64_t cost = 2 * costs_.port_write_ns + count * costs_.memory_write_ns;
    if (observed() || static_cast<std::uint64_t>(left_ns_) <= cost) [[unlikely]] {
      out16(port::sequencer_index, static_cast<std::uint16_t>(mask << 8 | reg::map_mask));
      fill8(offset, stride, value, count);
      return;
    }
    vga_.write_map_mask(mask);
    vga_.fill_bytes(offset, stride, value, count);
    counts_.port_writes += 2;
    counts_.mem_writes += count;
    left_ns_ -= static_cast<std::int64_t>(cost);
  }
  // fill8_masked(first_mask, offset, ...), then fill8_masked(second_mask,
  // offset + 1, ...): a dot four pixels wide that straddles two bytes. With
  // no retrace inside, one update of the clock and the counts, and both
  // columns' words written row by row where they cannot meet.
  [[gnu::always_inline]] void fill8_masked_pair(std::uint8_t first_mask, std::uint8_t second_mask,
                                                std::uint16_t offset, std::uint16_t stride,
                                                std::uint8_t value, std::size_t count) {
    const std::uint64_t cost = 4 * costs_.port_write_ns + 2 * count * costs_.memory_write_ns;
    if (observed() || static_cast<std::uint64_t>(left_ns_) <= cost ||
        !vga_.fill_column_pair(first_mask, second_mask, offset, stride, value, count))
        [[unlikely]] {
      fill8_masked(first_mask, offset, stride, value, count);
      fill8_masked(second_mask, static_cast<std::uint16_t>(offset + 1), stride, value, count);
      return;
    }
    counts_.port_writes += 4;
    counts_.mem_writes += 2 * count;
    left_ns_ -= static_cast<std::int64_t>(cost);
  }
  // rep stosw: `count` 16-bit stores of `value` at offset, offset + 2, ...
  [[gnu::always_inline]] void fill16(std::uint16_t offset, std::uint16_t value, std::size_t count) {
    fill16_block(offset, 0, count, 1, value);
  }
  // `rows` rows `pitch` bytes apart, each of `words` 16-bit stores of `value`,
  // row by row.
  [[gnu::always_inline]] void fill16_block(std::uint16_t offset, std::uint16_t pitch,
                                           std::size_t words, std::size_t rows,
                                           std::uint16_t value) {
    if (observed()) [[unlikely]] {
      for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t w = 0; w < words; ++w)
          store16(static_cast<std::uint16_t>(offset + pitch * r + 2 * w), value);
      }
      return;
    }
    if (words == 0) return;
    store_run(words * rows, [&](std::size_t first, std::size_t last) {
      vga_.fill_word_rows(offset, pitch, words, value, first, last);
    });
  }

  // BIOS interrupt 10h, AH = 00h. Only mode 13h exists on this adapter model;
  // other modes are ignored.
  void set_video_mode(std::uint8_t mode);
  // DOS interrupt 21h, AH = 4Ch.
  [[noreturn]] void terminate(int code);
  [[gnu::always_inline]] void busy_loop(std::uint32_t iterations) {
    observe(BusObserver::Access::busy_loop, 0, iterations);
    counts_.busy_iterations += iterations;
    advance(iterations * costs_.busy_iteration_ns, Kind::busy);
  }

  // The program's routine now running, named as its code names it: each
  // routine that writes video memory or the DAC names itself as it starts,
  // so that a pixel's history can say who made each write. One store.
  void enter(const char* routine) { routine_ = routine; }

  // ---- the host's side ----------------------------------------------------
  void add_sink(FrameSink& sink) { sinks_.push_back(&sink); }
  void set_host(HostLink& host) { host_ = &host; }
#if PLATFORM_BUS_OBSERVER
  void set_observer(BusObserver* observer) {
    observer_ = observer;
  }
#endif
  // The keyboard controller latches a set-1 scan code for port 60h.
  void deliver_scan_code(std::uint8_t code) {
    scan_code_ = code;
  }
  // Composes the last frame, the display as the program leaves it, and tells the sinks.
  void end_program(int exit_code);

  // The routine the program last entered (empty before any).
  const char* routine() const {
    return routine_ != nullptr ? routine_ : "";
  }
  // Every write to one plane byte and one DAC entry from now on, told to
  // `watch` (null: none), at the cost of the fast store paths.
  void watch_writes(WriteWatch* watch, unsigned plane, std::uint16_t offset, std::uint8_t entry) {
    vga_.watch(watch, plane, offset, entry);
  }
  const Vga& vga() const {
    return vga_;
  }
  std::uint64_t now_ns() const {
    return next_retrace_ns_ - static_cast<std::uint64_t>(left_ns_);
  }
  std::uint32_t refresh_count() const {
    return refresh_;
  }
  const BusCosts& costs() const {
    return costs_;
  }

 private:
  // The kinds of access whose time a frame reports (TimeSpent).
  enum class Kind : unsigned { store, load, port_write, port_read, busy, bios };
  static constexpr std::size_t kinds = 6;

  // The clock counts down to the next retrace: one subtraction and its sign
  // per access. `kind` says whose time a retrace inside the access splits.
  [[gnu::always_inline]] void advance(std::uint64_t ns, Kind kind) {
    left_ns_ -= static_cast<std::int64_t>(ns);
    if (left_ns_ <= 0) [[unlikely]]
      begin_retraces(kind);
  }
  void begin_retraces(Kind kind);
  // A run of `count` stores by stretches: `write(first, last)` makes stores
  // first..last-1, the last of them the one a retrace falls inside, if any.
  template <typename Write>
  [[gnu::always_inline]] void store_run(std::size_t count, Write write) {
    const std::uint64_t cost = costs_.memory_write_ns;
    // Most runs end before the next retrace: one stretch, no division.
    if (static_cast<std::uint64_t>(left_ns_) > count * cost) [[likely]] {
      write(0, count);
      counts_.mem_writes += count;
      left_ns_ -= static_cast<std::int64_t>(count * cost);
      return;
    }
    std::size_t done = 0;
    while (done < count) {
      // The stores that end before the next retrace, and the one it falls in.
      const auto fit =
          static_cast<std::size_t>((static_cast<std::uint64_t>(left_ns_) + cost - 1) / cost);
      const std::size_t n = std::min(count - done, fit);
      write(done, done + n);
      counts_.mem_writes += n;
      advance(n * cost, Kind::store);
      done += n;
    }
  }
  void begin_retrace(Kind kind);
  // Out of line, so the bus without an observer pays one predicted branch.
  [[gnu::always_inline]] void observe(BusObserver::Access kind, std::uint16_t address,
                                      std::uint32_t value) {
    if (observed()) [[unlikely]]
      notify(kind, address, value);
  }
  bool observed() const {
    return bus_observer && observer_ != nullptr;
  }
  void notify(BusObserver::Access kind, std::uint16_t address, std::uint32_t value);
  // What a BIOS mode set costs: its port writes and the clear of the window.
  std::uint64_t mode_set_ns() const;
  // The display as it stands: latched start, colours, the traffic counts and,
  // when `pixels`, the picture.
  void compose_frame(std::uint64_t time_ns, bool pixels);

  // 64-bit, so the 32-bit stores into video memory need not be assumed to alias them.
  struct Counts {
    std::uint64_t dac_writes = 0;
    std::uint64_t mem_writes = 0;
    std::uint64_t port_writes = 0;
    std::uint64_t mem_reads = 0;
    std::uint64_t busy_iterations = 0;
    std::uint64_t mode_sets = 0;
  };

  Vga vga_;
  BusCosts costs_;
  std::uint64_t next_retrace_ns_;
  std::int64_t left_ns_;  // emulated time now is next_retrace_ns_ - left_ns_
  // Beside the clock, whose line every routine that stores has in its cache.
  const char* routine_ = nullptr;
  std::uint32_t refresh_ = 0;
  std::uint8_t scan_code_ = 0;
  // Input Status 1 as last worked out; it holds while left_ns_ is above the floor.
  std::uint8_t status_ = 0;
  std::int64_t status_left_floor_ = std::numeric_limits<std::int64_t>::max();
  Counts counts_;
  // Time is counted per access in full; an access a retrace falls inside
  // moves its part after the retrace from one frame's kind to the next's
  // (begin_retrace says how the kinds add up exactly).
  std::array<std::int64_t, kinds> carried_ns_{};
  std::uint64_t frame_start_ns_ = 0;  // when the time the next frame reports began
  Frame frame_;
  std::vector<FrameSink*> sinks_;
  HostLink* host_ = nullptr;
  BusObserver* observer_ = nullptr;
};
}  // namespace observed_bus or plain_bus

// Runs a program's entry on the PC to its end, returns its exit code (0 if the
// entry returned without terminating) and hands the last frame to the sinks.
using ProgramEntry = void (*)(Pc&);
int run_program(Pc& pc, ProgramEntry entry);

}  // namespace platform
