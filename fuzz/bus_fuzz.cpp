// The emulated PC's bus under random traffic: port and memory accesses and
// mode sets, each checked against a small model of the adapter written apart
// from it (its addressing, the DAC's indices, the raster's clock), and now and
// then a retrace whose frame is checked pixel by pixel.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/pc.hpp"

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

// The adapter as its documentation tells it, kept as plainly as possible:
// memory as bytes by (plane, offset), registers by group and index.
struct Model {
  static constexpr std::size_t plane_bytes = 65536;

  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(4 * plane_bytes);
  std::vector<std::uint32_t> touched;  // memory cells to clear before the next input
  std::array<std::uint8_t, 8> sequencer{};
  std::array<std::uint8_t, 16> graphics{};
  std::array<std::uint8_t, 32> crtc{};
  std::uint8_t sequencer_index = 0, graphics_index = 0, crtc_index = 0;
  std::array<std::uint8_t, 768> dac{};
  std::uint8_t pel_mask = 0xFF;
  unsigned write_entry = 0, write_component = 0, read_entry = 0, read_component = 0;
  bool reading = false;
  // Emulated time, the refreshes seen and the traffic since the last one.
  std::uint64_t now_ns = 0;
  std::uint32_t refreshes = 0;
  std::uint32_t dac_writes = 0, mem_writes = 0, port_writes = 0;

  std::uint8_t& cell(unsigned plane, unsigned offset) {
    return memory[plane * plane_bytes + (offset & 0xFFFFu)];
  }
  void put(unsigned plane, unsigned offset, std::uint8_t v) {
    touched.push_back(static_cast<std::uint32_t>(plane * plane_bytes + (offset & 0xFFFFu)));
    cell(plane, offset) = v;
  }
  void clear_memory() {
    for (const std::uint32_t i : touched) memory[i] = 0;
    touched.clear();
  }

  // What BIOS mode 13h sets, from the adapter's documentation.
  void mode_13h(const std::array<std::uint8_t, 768>& default_palette) {
    clear_memory();
    sequencer = {0x03, 0x01, 0x0F, 0x00, 0x0E, 0, 0, 0};
    graphics = {};
    graphics[5] = 0x40;
    graphics[6] = 0x05;
    graphics[7] = 0x0F;
    graphics[8] = 0xFF;
    crtc = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
    sequencer_index = graphics_index = crtc_index = 0;
    dac = default_palette;
    pel_mask = 0xFF;
    write_entry = write_component = read_entry = read_component = 0;
    reading = false;
  }

  bool chain4() const { return (sequencer[4] & 0x08) != 0; }
  bool odd_even_off() const { return (sequencer[4] & 0x04) != 0; }

  void store(std::uint16_t a, std::uint8_t v) {
    const unsigned mask = sequencer[2] & 0x0Fu;
    for (unsigned plane = 0; plane < 4; ++plane) {
      if (((mask >> plane) & 1u) == 0) continue;
      if (chain4()) {
        if ((a & 3u) == plane) put(plane, a & ~3u, v);
      } else if (odd_even_off()) {
        put(plane, a, v);
      } else if ((plane & 1u) == (a & 1u)) {
        put(plane, a & ~1u, v);
      }
    }
  }
  std::uint8_t load(std::uint16_t a) {
    if (chain4()) return cell(a & 3u, a & ~3u);
    const unsigned selected = graphics[4] & 3u;
    if (odd_even_off()) return cell(selected, a);
    return cell((selected & 2u) + (a & 1u), a & ~1u);
  }

  void out(std::uint16_t port, std::uint8_t v) {
    ++port_writes;
    switch (port) {
      case 0x3C4:
        sequencer_index = v;
        break;
      case 0x3C5:
        sequencer[sequencer_index % 8] = v;
        break;
      case 0x3CE:
        graphics_index = v;
        break;
      case 0x3CF:
        graphics[graphics_index % 16] = v;
        break;
      case 0x3D4:
        crtc_index = v;
        break;
      case 0x3D5:
        crtc[crtc_index % 32] = v;
        break;
      case 0x3C6:
        pel_mask = v;
        break;
      case 0x3C7:
        read_entry = v;
        read_component = 0;
        reading = true;
        break;
      case 0x3C8:
        write_entry = v;
        write_component = 0;
        reading = false;
        break;
      case 0x3C9:
        ++dac_writes;
        dac[3 * write_entry + write_component] = v % 64;
        if (++write_component == 3) {
          write_component = 0;
          write_entry = (write_entry + 1) % 256;
        }
        break;
      default:
        break;
    }
  }

  // The raster: 25.175 MHz, 800 dots a line, 449 lines, retrace on 412 and 413.
  static std::uint64_t dot(std::uint64_t t) { return t * 1007 / 40000; }
  static std::uint64_t retrace_ns(std::uint64_t k) {
    const std::uint64_t d = k * 800 * 449 + 412 * 800;
    return (d * 40000 + 1006) / 1007;
  }
  std::uint8_t input_status() const {
    const std::uint64_t d = dot(now_ns) % (800 * 449);
    const std::uint64_t line = d / 800;
    std::uint8_t s = 0;
    if (line >= 400 || d % 800 >= 640) s |= 0x01;
    if (line == 412 || line == 413) s |= 0x08;
    return s;
  }

  // Whether a read of this port has a value the model can tell.
  std::optional<std::uint8_t> in(std::uint16_t port) {
    switch (port) {
      case 0x3C4:
        return sequencer_index;
      case 0x3C5:
        return sequencer[sequencer_index % 8];
      case 0x3CE:
        return graphics_index;
      case 0x3CF:
        return graphics[graphics_index % 16];
      case 0x3D4:
        return crtc_index;
      case 0x3D5:
        return crtc[crtc_index % 32];
      case 0x3C6:
        return pel_mask;
      case 0x3C7:
        return static_cast<std::uint8_t>(reading ? 3 : 0);
      case 0x3C8:
        return static_cast<std::uint8_t>(write_entry);
      case 0x3C9: {
        const std::uint8_t v = dac[3 * read_entry + read_component];
        if (++read_component == 3) {
          read_component = 0;
          read_entry = (read_entry + 1) % 256;
        }
        return v;
      }
      case 0x3DA:
        return input_status();
      case 0x60:
        return std::uint8_t{0};  // no key was delivered
      case 0x3CC:
        return std::nullopt;
      default:
        return std::uint8_t{0xFF};  // nothing drives the bus
    }
  }

  // Screen pixel (x, y) by the CRTC's scan-out.
  __attribute__((no_sanitize("coverage"))) std::uint8_t pixel(std::uint16_t start, unsigned x,
                                                              unsigned y) {
    const unsigned c = (start + 2u * crtc[0x13] * y + x / 4) & 0xFFFFu;
    unsigned a;
    if (crtc[0x14] & 0x40) {
      a = ((c << 2) | (c >> 14)) & 0xFFFFu;  // double words
    } else if (crtc[0x17] & 0x40) {
      a = c;  // bytes
    } else {
      a = ((c << 1) | ((c >> 13) & 1u)) & 0xFFFFu;  // words
    }
    return memory.data()[(x % 4) * plane_bytes + a];
  }
};

// Checks every frame the PC composes against the model.
class CheckingSink : public platform::FrameSink {
 public:
  explicit CheckingSink(Model& m) : m_(m) {}
  __attribute__((no_sanitize("coverage"))) void frame(const platform::Frame& f) override {
    check("refresh", f.refresh, m_.refreshes + 1);
    check("retrace time", f.time_ns, Model::retrace_ns(m_.refreshes));
    ++m_.refreshes;
    const auto start = static_cast<std::uint16_t>(m_.crtc[0x0C] << 8 | m_.crtc[0x0D]);
    check("start", f.start, start);
    check("offset", f.offset, m_.crtc[0x13]);
    check("chain-4", f.chain4, m_.chain4());
    check("DAC writes", f.dac_writes, m_.dac_writes);
    check("memory writes", f.mem_writes, m_.mem_writes);
    check("port writes", f.port_writes, m_.port_writes);
    m_.dac_writes = m_.mem_writes = m_.port_writes = 0;
    for (std::size_t i = 0; i < f.dac.size(); ++i) check("DAC", f.dac[i], m_.dac[i]);
    check_pixels(f, start);
  }

 private:
  // The whole screen, left out of the fuzzer's coverage: 64000 comparisons
  // that tell it nothing new would cost more than the rest of a run.
  __attribute__((no_sanitize("coverage"))) void check_pixels(const platform::Frame& f,
                                                             std::uint16_t start) {
    std::array<std::uint8_t, 320> row{};
    for (unsigned y = 0; y < 200; ++y) {
      for (unsigned x = 0; x < 320; ++x) row[x] = m_.pixel(start, x, y);
      if (std::memcmp(row.data(), f.pixels.data() + 320 * y, row.size()) != 0) {
        for (unsigned x = 0; x < 320; ++x) check("pixel", f.pixels[320 * y + x], row[x]);
      }
    }
  }

 public:
  void mode_set(std::uint64_t /*time_ns*/) override {}

 private:
  Model& m_;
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
  static Model model;
  static const std::array<std::uint8_t, 768> palette = platform::default_palette();
  // A fresh PC for every input, in storage kept from one to the next.
  // Every access costs a nanosecond: frames come only when the input asks.
  static std::optional<platform::Pc> storage;
  storage.emplace(platform::BusCosts{1, 1, 1, 1, 1});
  platform::Pc* pc = &*storage;
  model.mode_13h(palette);
  model.now_ns = 0;
  model.refreshes = 0;
  model.dac_writes = model.mem_writes = model.port_writes = 0;
  CheckingSink sink(model);
  pc->add_sink(sink);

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
    // A retrace costs a whole screen's checks: only the one op value 0xFF asks for one.
    switch (op == 0xFF ? 7 : op % 8 == 7 ? 8 : op % 8) {
      case 0: {
        const std::uint16_t port = pick_port(in);
        const std::uint8_t v = in.byte();
        model.out(port, v);
        ++model.now_ns;
        pc->out8(port, v);
        break;
      }
      case 1: {
        const std::uint16_t port = pick_port(in);
        const std::uint16_t v = in.word();
        model.out(port, static_cast<std::uint8_t>(v & 0xFF));
        model.out(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(v >> 8));
        model.now_ns += 2;
        pc->out16(port, v);
        break;
      }
      case 2: {
        const std::uint16_t port = pick_port(in);
        const auto want = model.in(port);
        ++model.now_ns;
        const std::uint8_t got = pc->in8(port);
        if (want) check("port read", got, *want);
        break;
      }
      case 3: {
        const std::uint16_t a = in.word();
        const std::uint8_t v = in.byte();
        model.store(a, v);
        ++model.mem_writes;
        ++model.now_ns;
        pc->store8(a, v);
        break;
      }
      case 4: {
        const std::uint16_t a = in.word();
        const std::uint16_t v = in.word();
        model.store(a, static_cast<std::uint8_t>(v & 0xFF));
        model.store(static_cast<std::uint16_t>(a + 1), static_cast<std::uint8_t>(v >> 8));
        ++model.mem_writes;
        ++model.now_ns;
        pc->store16(a, v);
        break;
      }
      case 5: {
        const std::uint16_t a = in.word();
        const std::uint8_t want = model.load(a);
        ++model.now_ns;
        check("memory read", pc->load8(a), want);
        break;
      }
      case 6: {
        // A mode set clears 256 KiB: a few an input are enough.
        if (++mode_sets > 2) break;
        const std::uint8_t mode = in.byte() & 0x01 ? 0x13 : in.byte();
        const std::uint64_t before = pc->now_ns();
        // The model first: a retrace during the mode set's own traffic shows mode 13h.
        if (mode == 0x13) model.mode_13h(palette);
        pc->set_video_mode(mode);
        if (mode == 0x13) {
          if (pc->now_ns() <= before) mismatch("a mode set costs time", 0, 1);
          model.now_ns = pc->now_ns();  // the BIOS's own traffic is its business
          model.refreshes = pc->refresh_count();
        } else if (pc->now_ns() != before) {
          mismatch("an unknown mode costs nothing", 1, 0);
        }
        break;
      }
      case 7: {
        if (!frame_allowed) break;
        frame_allowed = false;
        const std::uint32_t n = 14'300'000;
        model.now_ns += n;
        pc->busy_loop(n);
        break;
      }
      case 8: {
        const std::uint32_t n = in.byte();
        model.now_ns += n;
        pc->busy_loop(n);
        break;
      }
    }
    check("time", pc->now_ns(), model.now_ns);
    check("refreshes", pc->refresh_count(), model.refreshes);
  }
  return 0;
}
