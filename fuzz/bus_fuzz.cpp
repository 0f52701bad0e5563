// The emulated PC's bus under random traffic: port and memory accesses, the
// bus's runs and retrace waits, and mode sets, each checked against the
// adapter model (which makes every run and wait one access at a time) (tests/support: its
// addressing, the graphics controller's data path and latches, the DAC's
// indices and PEL mask, the raster's clock), and now and then a retrace whose
// frame is checked pixel by pixel.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc.hpp"
#include "tests/support/adapter_model.hpp"

namespace {

[[noreturn]] void mismatch(const char* what, std::uint64_t pc, std::uint64_t model) {
  std::fprintf(stderr, "bus model mismatch: %s: PC %llu, model %llu\n", what,
               static_cast<unsigned long long>(pc), static_cast<unsigned long long>(model));
  std::abort();
}

void check(const char* what, std::uint64_t pc, std::uint64_t model) {
  if (pc != model) mismatch(what, pc, model);
}

// Reads the input a byte at a time; zeros once it is used up.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t word() {
    const std::uint8_t lo = byte();
    return static_cast<std::uint16_t>(lo | byte() << 8);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

constexpr std::uint16_t ports[] = {0x3C4, 0x3C5, 0x3C6, 0x3C7, 0x3C8, 0x3C9, 0x3CC,
                                   0x3CE, 0x3CF, 0x3D4, 0x3D5, 0x3DA, 0x60};

std::uint16_t pick_port(Reader& in) {
  const std::uint8_t b = in.byte();
  if (b < sizeof ports / sizeof ports[0]) return ports[b];
  if (b < 0xF0) return ports[b % (sizeof ports / sizeof ports[0])];
  return in.word();  // any port at all
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Every access costs a nanosecond: frames come only when the input asks.
  static adapter_model::Model model(adapter_model::Costs{1, 1, 1, 1, 1});
  // A fresh PC for every input, in storage kept from one to the next.
  static std::optional<platform::Pc> storage;
  storage.emplace(platform::BusCosts{1, 1, 1, 1, 1});
  platform::Pc* pc = &*storage;
  model.reset();
  adapter_model::FrameLog log;
  pc->add_sink(log);

  Reader in(data, size);
  // Only one input in sixteen may compose a frame, and only one: a frame costs
  // as much as thousands of accesses. Which ones is fixed by the input's bytes,
  // so a run of any input is the same every time.
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  bool frame_allowed = hash % 16 == 0;
  int mode_sets = 0;
  while (in.more()) {
    const std::uint8_t op = in.byte();
    // A retrace costs a whole screen's checks: only the one op value 0xFF asks
    // for one, or 0xF8..0xFE for one inside the run or wait that follows.
    // 0xF0..0xF7 set the whole data path at once (write and read mode,
    // rotate and function, Set/Reset, compare, Bit Mask), or put it back.
    const unsigned kind = op >= 0xF8    ? (op == 0xFF ? 7u : 14u)
                          : op >= 0xF0  ? 18u
                          : op >= 0x80  ? ((op & 7u) < 5u    ? 9u + (op & 7u)
                                           : (op & 7u) == 7u ? 15u
                                                             : 11u + (op & 7u))
                          : op % 8 == 7 ? 8u
                                        : op % 8u;
    switch (kind) {
      case 0: {
        const std::uint16_t port = pick_port(in);
        const std::uint8_t v = in.byte();
        model.out8(port, v);
        pc->out8(port, v);
        break;
      }
      case 1: {
        const std::uint16_t port = pick_port(in);
        const std::uint16_t v = in.word();
        model.out16(port, v);
        pc->out16(port, v);
        break;
      }
      case 2: {
        const std::uint16_t port = pick_port(in);
        const std::uint8_t want = model.in8(port);
        check("port read", pc->in8(port), want);
        break;
      }
      case 3: {
        const std::uint16_t a = in.word();
        const std::uint8_t v = in.byte();
        model.store8(a, v);
        pc->store8(a, v);
        break;
      }
      case 4: {
        const std::uint16_t a = in.word();
        const std::uint16_t v = in.word();
        model.store16(a, v);
        pc->store16(a, v);
        break;
      }
      case 5: {
        const std::uint16_t a = in.word();
        const std::uint8_t want = model.load8(a);
        check("memory read", pc->load8(a), want);
        for (unsigned p = 0; p < 4; ++p) check("latch", pc->vga().latch(p), model.latches[p]);
        break;
      }
      case 6: {
        // A mode set clears 256 KiB: a few an input are enough.
        if (++mode_sets > 2) break;
        const std::uint8_t mode = in.byte() & 0x01 ? 0x13 : in.byte();
        const std::uint64_t before = pc->now_ns();
        if (mode == 0x13) model.set_mode_13h();
        pc->set_video_mode(mode);
        if (mode == 0x13) {
          if (pc->now_ns() <= before) mismatch("a mode set costs time", 0, 1);
          model.take(pc->now_ns() - model.now());  // the BIOS's own traffic is its business
        } else if (pc->now_ns() != before) {
          mismatch("an unknown mode costs nothing", 1, 0);
        }
        break;
      }
      case 7: {
        if (!frame_allowed) break;
        frame_allowed = false;
        const std::uint32_t n = 14'300'000;
        model.busy_loop(n);
        pc->busy_loop(n);
        break;
      }
      case 8: {
        const std::uint32_t n = in.byte();
        model.busy_loop(n);
        pc->busy_loop(n);
        break;
      }
      case 9: {  // rep movsb
        const std::uint16_t a = in.word();
        std::vector<std::uint8_t> bytes(in.byte());
        for (auto& b : bytes) b = in.byte();
        for (std::size_t i = 0; i < bytes.size(); ++i) {
          model.store8(static_cast<std::uint16_t>(a + i), bytes[i]);
        }
        pc->store8_run(a, bytes.data(), bytes.size());
        break;
      }
      case 10: {  // a row or a column of one byte
        const std::uint16_t a = in.word();
        const std::uint16_t stride = in.word();
        const std::uint8_t v = in.byte();
        const std::size_t n = in.byte();
        for (std::size_t i = 0; i < n; ++i) {
          model.store8(static_cast<std::uint16_t>(a + stride * i), v);
        }
        pc->fill8(a, stride, v, n);
        break;
      }
      case 11: {  // rep stosw
        const std::uint16_t a = in.word();
        const std::uint16_t v = in.word();
        const std::size_t n = in.byte();
        for (std::size_t i = 0; i < n; ++i) model.store16(static_cast<std::uint16_t>(a + 2 * i), v);
        pc->fill16(a, v, n);
        break;
      }
      case 12: {  // a block of words, row by row
        const std::uint16_t a = in.word();
        const std::uint16_t pitch = in.word();
        const std::size_t words = in.byte() % 8u;
        const std::size_t rows = in.byte() % 32u;
        const std::uint16_t v = in.word();
        for (std::size_t r = 0; r < rows; ++r) {
          for (std::size_t w = 0; w < words; ++w) {
            model.store16(static_cast<std::uint16_t>(a + pitch * r + 2 * w), v);
          }
        }
        pc->fill16_block(a, pitch, words, rows, v);
        break;
      }
      case 13: {  // a wait on the retrace bit, only a short one: the model polls one by one
        const bool set = (in.byte() & 1u) != 0;
        const std::uint64_t now = pc->now_ns();
        if (platform::raster::retrace_bit_changes_at(now) - now > 200'000) break;
        std::uint8_t want;
        do {
          want = model.in8(0x3DA);
        } while (((want & 0x08) != 0) != set);
        check("retrace wait", pc->poll_retrace_until(set), want);
        break;
      }
      case 15: {  // a column at a new Map Mask: its out16, then its stores
        const std::uint8_t mask = in.byte();
        const std::uint16_t a = in.word();
        const std::uint16_t stride = in.word();
        const std::uint8_t v = in.byte();
        const std::size_t n = in.byte();
        model.out16(0x3C4, static_cast<std::uint16_t>(mask << 8 | 0x02));
        for (std::size_t i = 0; i < n; ++i) {
          model.store8(static_cast<std::uint16_t>(a + stride * i), v);
        }
        pc->fill8_masked(mask, a, stride, v, n);
        break;
      }
      case 16: {  // a dot across two bytes: two columns, each at its own Map Mask
        const std::uint8_t first_mask = in.byte();
        const std::uint8_t second_mask = in.byte();
        const std::uint16_t a = in.word();
        const std::uint16_t stride = in.word();
        const std::uint8_t v = in.byte();
        const std::size_t n = in.byte();
        for (const auto& [mask, at] : {std::pair{first_mask, a},
                                       std::pair{second_mask, static_cast<std::uint16_t>(a + 1)}}) {
          model.out16(0x3C4, static_cast<std::uint16_t>(mask << 8 | 0x02));
          for (std::size_t i = 0; i < n; ++i) {
            model.store8(static_cast<std::uint16_t>(at + stride * i), v);
          }
        }
        pc->fill8_masked_pair(first_mask, second_mask, a, stride, v, n);
        break;
      }
      case 17: {  // a read from a plane picked just before
        const std::uint8_t plane = in.byte();
        const std::uint16_t a = in.word();
        model.out16(0x3CE, static_cast<std::uint16_t>(plane << 8 | 0x04));
        const std::uint8_t want = model.load8(a);
        check("memory read from a plane", pc->load8_plane(plane, a), want);
        break;
      }
      case 18: {  // graphics controller registers 0-8, from the input or as mode 13h has them
        static constexpr std::uint8_t mode_13h[9] = {0x00, 0x00, 0x00, 0x00, 0x00,
                                                     0x40, 0x05, 0x0F, 0xFF};
        const bool plain = (op & 1u) != 0;
        for (std::uint8_t i = 0; i < 9; ++i) {
          if (i == 4 || i == 6) continue;  // Read Map Select and Miscellaneous have ops enough
          const std::uint8_t v = plain ? mode_13h[i] : in.byte();
          const auto word = static_cast<std::uint16_t>(v << 8 | i);
          model.out16(0x3CE, word);
          pc->out16(0x3CE, word);
        }
        break;
      }
      case 14: {  // up to just before the next retrace, so that one falls inside what follows
        if (!frame_allowed) break;
        frame_allowed = false;
        const std::uint64_t left =
            platform::raster::retrace_start_ns(pc->refresh_count()) - pc->now_ns();
        const std::uint64_t short_of = in.byte();
        if (left <= short_of) break;
        const auto n = static_cast<std::uint32_t>(left - short_of);
        model.busy_loop(n);
        pc->busy_loop(n);
        break;
      }
    }
    check("time", pc->now_ns(), model.now());
    check("refreshes", pc->refresh_count(), model.refreshes());
    if (!log.frames.empty() || !model.latched.empty()) {
      const std::string difference = adapter_model::compare_frames(model, log);
      if (!difference.empty()) {
        std::fprintf(stderr, "bus model mismatch: %s\n", difference.c_str());
        std::abort();
      }
    }
  }
  return 0;
}
