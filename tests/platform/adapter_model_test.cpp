// The emulated PC against a small model of the adapter written here from its
// description (addressing in each memory mode, the Map Mask and Read Map
// Select, scan-out in each addressing mode, the DAC's indices, the raster and
// the bus costs), driven by random traffic: every read, every composed frame,
// the planes, the DAC and the clock must agree.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>

#include "platform/pc.hpp"

namespace {

using platform::Pc;

struct Model {
  std::array<std::array<std::uint8_t, 65536>, 4> planes{};
  std::array<std::uint8_t, 8> seq{};
  std::array<std::uint8_t, 16> gc{};
  std::array<std::uint8_t, 32> crtc{};
  std::uint8_t seq_index = 0, gc_index = 0, crtc_index = 0;
  std::array<std::uint8_t, 768> dac{};
  std::uint8_t pel_mask = 0xFF;
  std::uint8_t write_index = 0, write_component = 0;
  std::uint8_t read_index = 0, read_component = 0;
  bool reading = false;
  std::uint64_t now = 0;
  // Retraces so far; the display the newest one latched.
  std::uint32_t refreshes = 0;
  std::uint16_t shown_start = 0;
  std::uint8_t shown_offset = 0;
  bool shown_chain4 = false;
  std::array<std::uint8_t, 64000> shown_pixels{};
  std::array<std::uint8_t, 768> shown_dac{};

  // Retrace k (from 0) begins at the first nanosecond of dot k·359200 + 412·800.
  static std::uint64_t retrace_start(std::uint64_t k) {
    const std::uint64_t dot = k * 800 * 449 + 412 * 800;
    return (dot * 1000000 + 25175 - 1) / 25175;
  }
  // Time passes for an access; at each retrace start the display latches the
  // start address and shows what memory and the DAC hold.
  void take(std::uint64_t ns) {
    now += ns;
    while (now >= retrace_start(refreshes)) {
      ++refreshes;
      shown_start = start();
      shown_offset = crtc[0x13];
      shown_chain4 = (seq[4] & 0x08) != 0;
      for (unsigned y = 0; y < 200; ++y) {
        for (unsigned x = 0; x < 320; ++x) shown_pixels[320 * y + x] = pixel(x, y);
      }
      shown_dac = dac;
    }
  }

  // The BIOS mode 13h registers the programs rely on, cleared memory, and the
  // default palette. What else the BIOS writes is the adapter's own business:
  // those registers are taken from `vga`.
  void set_mode_13h(const platform::Vga& vga) {
    for (std::uint8_t i = 0; i < 32; ++i) {
      if (i < 8) seq[i] = vga.sequencer(i);
      if (i < 16) gc[i] = vga.graphics(i);
      crtc[i] = vga.crtc(i);
    }
    for (auto& p : planes) p.fill(0);
    seq[2] = 0x0F;
    seq[4] = 0x0E;
    gc[4] = 0x00;
    gc[5] = 0x40;
    gc[6] = 0x05;
    crtc[0x0C] = crtc[0x0D] = 0;
    crtc[0x13] = 0x28;
    crtc[0x14] = 0x40;
    crtc[0x17] = 0xA3;
    seq_index = gc_index = crtc_index = 0;
    pel_mask = 0xFF;
    write_index = write_component = read_index = read_component = 0;
    reading = false;
    dac = default_palette();
  }

  static std::array<std::uint8_t, 768> default_palette() {
    std::array<std::uint8_t, 768> d{};
    const std::uint8_t ega[16][3] = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
        {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
        {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
        {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F}};
    const std::uint8_t greys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                    0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
    const std::uint8_t levels[9][5] = {
        {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F},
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
        if (k < 4)
          put(e, s[k], s[0], s[4]);
        else if (k < 8)
          put(e, s[4], s[0], s[8 - k]);
        else if (k < 12)
          put(e, s[4], s[k - 8], s[0]);
        else if (k < 16)
          put(e, s[16 - k], s[4], s[0]);
        else if (k < 20)
          put(e, s[0], s[4], s[k - 16]);
        else
          put(e, s[0], s[24 - k], s[4]);
      }
    }
    return d;
  }

  void write_memory(std::uint16_t a, std::uint8_t v) {
    const unsigned mask = seq[2] & 0x0Fu;
    const unsigned mode = seq[4];
    for (unsigned p = 0; p < 4; ++p) {
      if (!(mask & (1u << p))) continue;
      if (mode & 0x08) {
        if (p == (a & 3u)) planes[p][a & 0xFFFCu] = v;
      } else if (mode & 0x04) {
        planes[p][a] = v;
      } else if ((p & 1u) == (a & 1u)) {
        planes[p][a & 0xFFFEu] = v;
      }
    }
  }
  std::uint8_t read_memory(std::uint16_t a) const {
    const unsigned mode = seq[4];
    const unsigned map = gc[4] & 3u;
    if (mode & 0x08) return planes[a & 3u][a & 0xFFFCu];
    if (mode & 0x04) return planes[map][a];
    return planes[(map & 2u) | (a & 1u)][a & 0xFFFEu];
  }

  void out(std::uint16_t port, std::uint8_t v) {
    switch (port) {
      case 0x3C4:
        seq_index = v;
        break;
      case 0x3C5:
        seq[seq_index % 8] = v;
        break;
      case 0x3CE:
        gc_index = v;
        break;
      case 0x3CF:
        gc[gc_index % 16] = v;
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
        read_index = v, read_component = 0, reading = true;
        break;
      case 0x3C8:
        write_index = v, write_component = 0, reading = false;
        break;
      case 0x3C9:
        dac[3u * write_index + write_component] = v & 0x3F;
        if (++write_component == 3) write_component = 0, ++write_index;
        break;
      default:
        break;
    }
    take(770);
  }

  // Input Status 1 from the mode 13h raster: 25.175 MHz, 800 x 449 dots, active
  // 640 x 400, the vertical retrace on lines 412 and 413.
  std::uint8_t input_status() const {
    const std::uint64_t dot = now * 25175 / 1000000 % (800 * 449);
    const std::uint64_t line = dot / 800;
    std::uint8_t s = 0;
    if (line >= 400 || dot % 800 >= 640) s |= 0x01;
    if (line == 412 || line == 413) s |= 0x08;
    return s;
  }

  // What a read of the port returns.
  std::uint8_t in(std::uint16_t port, std::uint8_t scan_code) {
    std::uint8_t v;
    switch (port) {
      case 0x3C4:
        v = seq_index;
        break;
      case 0x3C5:
        v = seq[seq_index % 8];
        break;
      case 0x3CE:
        v = gc_index;
        break;
      case 0x3CF:
        v = gc[gc_index % 16];
        break;
      case 0x3D4:
        v = crtc_index;
        break;
      case 0x3D5:
        v = crtc[crtc_index % 32];
        break;
      case 0x3C6:
        v = pel_mask;
        break;
      case 0x3C7:
        v = reading ? 0x03 : 0x00;
        break;
      case 0x3C8:
        v = write_index;
        break;
      case 0x3C9:
        v = dac[3u * read_index + read_component];
        if (++read_component == 3) read_component = 0, ++read_index;
        break;
      case 0x3DA:
        v = input_status();
        break;
      case 0x60:
        v = scan_code;
        break;
      case 0x3CC:
        v = 0x63;
        break;
      default:
        v = 0xFF;
        break;  // nothing drives the bus
    }
    take(1000);
    return v;
  }

  std::uint16_t start() const { return static_cast<std::uint16_t>(crtc[0x0C] << 8 | crtc[0x0D]); }

  // Pixel (x, y): counter c = start + 2·Offset·y + x div 4, mapped by the
  // addressing mode (double-word wins over byte), in plane x mod 4.
  std::uint8_t pixel(unsigned x, unsigned y) const {
    const auto c = static_cast<std::uint16_t>(start() + 2u * crtc[0x13] * y + x / 4);
    std::uint16_t a;
    if (crtc[0x14] & 0x40) {
      a = static_cast<std::uint16_t>(c << 2 | c >> 14);
    } else if (crtc[0x17] & 0x40) {
      a = c;
    } else {
      a = static_cast<std::uint16_t>(unsigned{c} << 1 | (c >> 13 & 1u));
    }
    return planes[x % 4][a];
  }
};

// Keeps the newest frame.
struct LastFrame : platform::FrameSink {
  platform::Frame last;
  void frame(const platform::Frame& f) override { last = f; }
};

void expect_frame_matches(const Model& m, const platform::Frame& f) {
  ASSERT_EQ(f.refresh, m.refreshes);
  ASSERT_EQ(f.start, m.shown_start);
  ASSERT_EQ(f.offset, m.shown_offset);
  ASSERT_EQ(f.chain4, m.shown_chain4);
  ASSERT_EQ(f.dac, m.shown_dac);
  for (std::size_t i = 0; i < m.shown_pixels.size(); ++i) {
    ASSERT_EQ(f.pixels[i], m.shown_pixels[i]) << "pixel " << i % 320 << "," << i / 320;
  }
}

TEST(AdapterModel, RandomTrafficAgreesWithTheModel) {
  auto pc = std::make_unique<Pc>();
  auto model = std::make_unique<Model>();
  LastFrame sink;
  pc->add_sink(sink);
  std::mt19937 rng(2024);  // 32-bit results
  const auto pick = [&](auto const& list) { return list[rng() % std::size(list)]; };
  const std::uint16_t ports[] = {0x3C4, 0x3C5, 0x3C6, 0x3C7, 0x3C8, 0x3C9, 0x3CE, 0x3CF,
                                 0x3D4, 0x3D5, 0x3DA, 0x60,  0x3CC, 0x3C0, 0x1234};
  // Register values that reach every addressing path, and some noise.
  const std::uint8_t memory_modes[] = {0x0E, 0x06, 0x02, 0x0A, 0x04, 0x00, 0x08, 0x0F};
  const std::uint8_t crtc_indices[] = {0x0C, 0x0D, 0x13, 0x14, 0x17};
  const std::uint8_t scan_code = 0x1C;
  pc->deliver_scan_code(scan_code);

  const auto sync_mode_set = [&] {
    pc->set_video_mode(0x13);
    model->set_mode_13h(pc->vga());
    // The BIOS's own work costs what it costs.
    model->take(pc->now_ns() - model->now);
    const platform::Vga& v = pc->vga();
    for (std::uint8_t i = 0; i < 8; ++i) ASSERT_EQ(v.sequencer(i), model->seq[i]) << +i;
    for (std::uint8_t i = 0; i < 16; ++i) ASSERT_EQ(v.graphics(i), model->gc[i]) << +i;
    for (std::uint8_t i = 0; i < 32; ++i) ASSERT_EQ(v.crtc(i), model->crtc[i]) << +i;
    ASSERT_EQ(v.dac(), model->dac);
  };
  ASSERT_NO_FATAL_FAILURE(sync_mode_set());
  std::uint32_t frames_seen = 0;
  for (int i = 0; i < 1000000; ++i) {
    const auto r = static_cast<std::uint32_t>(rng());
    const auto byte = static_cast<std::uint8_t>(r >> 8);
    const auto offset = static_cast<std::uint16_t>(rng());
    switch (r % 16) {
      case 0:
      case 1:  // a register of the sequencer, mostly Map Mask and Memory Mode
      {
        const std::uint8_t index = r & 0x10 ? 2 : r & 0x20 ? 4 : byte % 10;
        const std::uint8_t v = index == 4 ? pick(memory_modes) : static_cast<std::uint8_t>(rng());
        pc->out16(0x3C4, static_cast<std::uint16_t>(v << 8 | index));
        model->out(0x3C4, index);
        model->out(0x3C5, v);
        break;
      }
      case 2: {  // Read Map Select, or any graphics register
        const std::uint8_t index = r & 0x10 ? 4 : byte % 18;
        const auto v = static_cast<std::uint8_t>(rng());
        pc->out16(0x3CE, static_cast<std::uint16_t>(v << 8 | index));
        model->out(0x3CE, index);
        model->out(0x3CF, v);
        break;
      }
      case 3: {  // the CRTC: start, Offset, addressing
        const std::uint8_t index = r & 0x10 ? pick(crtc_indices) : byte % 34;
        const auto v = static_cast<std::uint8_t>(rng());
        pc->out16(0x3D4, static_cast<std::uint16_t>(v << 8 | index));
        model->out(0x3D4, index);
        model->out(0x3D5, v);
        break;
      }
      case 4:
      case 5: {  // any single port write, the DAC's among them
        const std::uint16_t port = r & 0x10 ? 0x3C9 : pick(ports);
        pc->out8(port, byte);
        model->out(port, byte);
        break;
      }
      case 6:
      case 7: {
        const std::uint16_t port = r & 0x10 ? 0x3DA : pick(ports);
        const std::uint8_t got = pc->in8(port);
        ASSERT_EQ(got, model->in(port, scan_code)) << "in8 of port " << port << " at op " << i;
        break;
      }
      case 8:
      case 9:
      case 10:
        pc->store8(offset, byte);
        model->write_memory(offset, byte);
        model->take(360);
        break;
      case 11: {
        const auto v = static_cast<std::uint16_t>(rng());
        pc->store16(offset, v);
        model->write_memory(offset, static_cast<std::uint8_t>(v & 0xFF));
        model->write_memory(static_cast<std::uint16_t>(offset + 1),
                            static_cast<std::uint8_t>(v >> 8));
        model->take(360);
        break;
      }
      case 12:
      case 13:
        ASSERT_EQ(pc->load8(offset), model->read_memory(offset)) << "load8 at op " << i;
        model->take(600);
        break;
      case 14: {
        const std::uint32_t n = byte;
        pc->busy_loop(n);
        model->take(250u * n);
        break;
      }
      case 15:
        if (byte == 0) {
          ASSERT_NO_FATAL_FAILURE(sync_mode_set()) << "mode set at op " << i;
        }
        break;
    }
    ASSERT_EQ(pc->now_ns(), model->now) << "the clock at op " << i;
    ASSERT_EQ(pc->refresh_count(), model->refreshes) << "refreshes at op " << i;
    if (model->refreshes != frames_seen) {
      frames_seen = model->refreshes;
      ASSERT_NO_FATAL_FAILURE(expect_frame_matches(*model, sink.last)) << "frame at op " << i;
    }
  }
  EXPECT_GT(frames_seen, 20u);
  const platform::Vga& v = pc->vga();
  for (unsigned p = 0; p < 4; ++p) ASSERT_EQ(v.plane(p), model->planes[p]) << "plane " << p;
  EXPECT_EQ(v.dac(), model->dac);
  for (std::uint8_t i = 0; i < 8; ++i) EXPECT_EQ(v.sequencer(i), model->seq[i]) << "seq " << +i;
  for (std::uint8_t i = 0; i < 16; ++i) EXPECT_EQ(v.graphics(i), model->gc[i]) << "gc " << +i;
  for (std::uint8_t i = 0; i < 32; ++i) EXPECT_EQ(v.crtc(i), model->crtc[i]) << "crtc " << +i;
}

}  // namespace
