/*
 * Drives an emulated PC through port writes, memory accesses and simulated time, then checks the
 * planes, registers, palette, status bits and frames that result. Tests that need a machine build
 * a new Pc, so registers and memory do not carry over from one test to the next. Bus calls and
 * busy loops advance the simulated clock, and the registered sinks get a frame when it passes a
 * retrace start. A picture test therefore sets registers, stores bytes and burns time until a
 * retrace has passed before it looks at its sink. Expected values come from small models and
 * formulas kept beside the checks.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

#include "platform/pc.hpp"
#include "tests/support/recording_sink.hpp"

namespace {

using namespace platform;
using testing_support::RecordingSink;

// A 16-bit write to one of these index ports carries the register number in the low byte and its
// value in the high byte, so 0x0604 sent to seq puts 06h into register 4.
constexpr std::uint16_t seq = port::sequencer_index;
constexpr std::uint16_t gc = port::graphics_index;
constexpr std::uint16_t crtc = port::crtc_index;

// Unchained addressing with byte scan-out, as a four-plane program sets it up.
void go_unchained(Pc& pc) {
  // The mode set must come first, since it restores the standard chain-4 and addressing values and
  // would undo the three writes below.
  pc.set_video_mode(0x13);
  pc.out16(seq, 0x0604);   // Memory Mode: chain-4 off, odd/even disabled
  // Double-word addressing wins over byte addressing, so this bit has to be cleared before the
  // Mode Control value can have its effect.
  pc.out16(crtc, 0x0014);  // Underline Location: double-word off
  pc.out16(crtc, 0xE317);  // Mode Control: byte addressing
}

std::unique_ptr<Pc> make_pc() {
  return std::make_unique<Pc>();
}

TEST(Vga, UnchainedStoreWritesEveryEnabledPlane) {
  auto pc = make_pc();
  go_unchained(*pc);
  pc->out16(seq, 0x0F02);
  pc->store8(1000, 0x11);
  pc->out16(seq, 0x0502);  // planes 0 and 2 only
  pc->store8(1000, 0x22);
  const auto& v = pc->vga();
  EXPECT_EQ(v.plane(0)[1000], 0x22);
  EXPECT_EQ(v.plane(1)[1000], 0x11);
  EXPECT_EQ(v.plane(2)[1000], 0x22);
  EXPECT_EQ(v.plane(3)[1000], 0x11);
  // An unchained address is the plane offset itself, so the stores at 1000 must leave both
  // neighbours zero.
  EXPECT_EQ(v.plane(0)[999], 0);
  EXPECT_EQ(v.plane(0)[1001], 0);
}

TEST(Vga, ReadsComeFromTheReadPlaneWhateverTheMask) {
  auto pc = make_pc();
  go_unchained(*pc);
  for (std::uint8_t p = 0; p < 4; ++p) {
    // Enables one plane at a time, so the four stores to the same address leave a different byte
    // in each plane. For p = 2 the value is 0x0402.
    pc->out16(seq, static_cast<std::uint16_t>((1 << p) << 8 | 0x02));
    pc->store8(77, static_cast<std::uint8_t>(0xA0 + p));
  }
  pc->out16(seq, 0x0E02);  // mask without plane 0
  // Read Map Select is still 0 from the mode set, so plane 0 answers although the Map Mask has
  // just shut it off for writes.
  EXPECT_EQ(pc->load8(77), 0xA0);
  pc->out16(gc, 0x0204);  // Read Map Select 2
  EXPECT_EQ(pc->load8(77), 0xA2);
  pc->out16(seq, 0x0102);
  EXPECT_EQ(pc->load8(77), 0xA2);
}

TEST(Vga, ChainFourAddressesPlaneByLowBitsAndScansOutLinearly) {
  auto pc = make_pc();
  RecordingSink sink([](std::uint32_t) { return true; });
  pc->add_sink(sink);
  pc->set_video_mode(0x13);
  for (std::uint32_t a = 0; a < 64000; ++a) {
    // The a / 320 term shifts the pattern by one on each row, so a picture displaced by whole rows
    // does not match by accident.
    pc->store8(static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(a * 7 + a / 320));
  }
  // Byte 1234 lives in plane 2 at offset 1232, and reads back through chain-4.
  EXPECT_EQ(pc->vga().plane(2)[1232], static_cast<std::uint8_t>(1234 * 7 + 1234 / 320));
  // The low two address bits pick the plane and the rest give the offset: 1234 & 3 is 2, and 1234
  // with those bits cleared is 1232.
  EXPECT_EQ(pc->load8(1234), static_cast<std::uint8_t>(1234 * 7 + 1234 / 320));
  // At 250 ns an iteration this takes 25 ms, longer than the 14.3 ms frame period, so at least one
  // retrace follows the last store. Frames composed while the loop was still storing are
  // incomplete, which is why the newest one is checked.
  pc->busy_loop(100000);  // let a retrace compose the screen
  ASSERT_FALSE(sink.kept.empty());
  const Frame& f = sink.kept.rbegin()->second;
  EXPECT_TRUE(f.chain4);
  for (std::uint32_t i = 0; i < 64000; ++i) {
    // The fatal check stops at the first wrong pixel instead of reporting up to 64000 of them.
    ASSERT_EQ(f.pixels[i], static_cast<std::uint8_t>(i * 7 + i / 320)) << "pixel " << i;
  }
}

// A PC in byte mode with every plane byte p·64 + (offset mod 64) marking where a pixel came from.
struct MarkedPlanes {
  std::unique_ptr<Pc> pc = make_pc();
  RecordingSink sink{[](std::uint32_t) { return true; }};
  MarkedPlanes() {
    pc->add_sink(sink);
    go_unchained(*pc);
    for (std::uint8_t p = 0; p < 4; ++p) {
      pc->out16(seq, static_cast<std::uint16_t>((1 << p) << 8 | 0x02));
      // The counter is wider than 16 bits because a 16-bit one would wrap to 0 before reaching
      // 65536 and the loop would not end.
      for (std::uint32_t a = 0; a < 65536; ++a) {
        pc->store8(static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(p * 64 + a % 64));
      }
    }
  }
  // Waits for the refresh count to move, so registers written before the call are in force for the
  // frame returned. The reference points into this object's sink and must not outlive it.
  const Frame& next_frame() {
    const std::uint32_t before = pc->refresh_count();
    while (pc->refresh_count() == before) pc->busy_loop(100);
    if (sink.kept.empty()) {
      // A function that returns a value cannot use the fatal assertions, so the failure is
      // recorded and a static empty frame keeps the returned reference valid.
      ADD_FAILURE() << "no frame reached the sink";
      static const Frame none{};
      return none;
    }
    return sink.kept.rbegin()->second;
  }
  // The top two bits name the plane and the low six the offset, so offsets 64 apart look alike.
  // Plane 2 at offset 130 gives 128 + 2 = 130.
  static std::uint8_t mark(unsigned plane, std::uint32_t offset) {
    return static_cast<std::uint8_t>(plane * 64 + offset % 64);
  }
};

TEST(Vga, ByteModeScanOutWrapsInsideARow) {
  MarkedPlanes m;
  m.pc->out16(crtc, 0x5013);  // Offset 80: rows 160 bytes apart
  // The start address is written in two halves, high byte in register 0Ch and low byte in 0Dh:
  // F974h is 63860.
  m.pc->out16(crtc, 0xF90C);  // start 63860
  m.pc->out16(crtc, 0x740D);
  const Frame& f = m.next_frame();
  EXPECT_EQ(f.start, 63860);
  EXPECT_EQ(f.offset, 80);
  // Row 10 starts at 63860 + 1600 = 65460 and reaches 65535 at group 75,
  // then wraps to offsets 0..3; row 11 begins at offset 84.
  const auto pixel = [&](int x, int y) { return f.pixels[static_cast<std::size_t>(320 * y + x)]; };
  EXPECT_EQ(pixel(0, 10), MarkedPlanes::mark(0, 65460));
  EXPECT_EQ(pixel(4 * 75 + 3, 10), MarkedPlanes::mark(3, 65535));
  EXPECT_EQ(pixel(4 * 76, 10), MarkedPlanes::mark(0, 0));
  EXPECT_EQ(pixel(4 * 79 + 2, 10), MarkedPlanes::mark(2, 3));
  EXPECT_EQ(pixel(0, 11), MarkedPlanes::mark(0, 84));
  // Column 317 is group 79, plane 1. The sum 63860 + 31840 + 79 = 95779 wraps to offset 30243,
  // whose mark is 64 + 35 = 99.
  EXPECT_EQ(pixel(317, 199), MarkedPlanes::mark(1, (63860 + 160 * 199 + 79) % 65536));
}

TEST(Vga, AddressingModesMapTheCounter) {
  struct Case {
    const char* name;
    std::uint16_t underline, mode_control;  // out16 values
    // Turns the display counter into a plane offset. The double-word map rotates 16 bits left by
    // two, so C012h becomes 004Bh. The word map shifts left by one and puts bit 13 into bit 0, so
    // FE91h becomes FD23h.
    std::uint32_t (*map)(std::uint32_t c);
  };
  const Case cases[] = {
      {"double-word", 0x4014, 0xA317, [](std::uint32_t c) { return (c << 2 | c >> 14) & 0xFFFF; }},
      {"double-word beats byte", 0x4014, 0xE317,
       [](std::uint32_t c) { return (c << 2 | c >> 14) & 0xFFFF; }},
      {"byte", 0x0014, 0xE317, [](std::uint32_t c) { return c; }},
      {"word", 0x0014, 0xA317, [](std::uint32_t c) { return (c << 1 | (c >> 13 & 1)) & 0xFFFF; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new machine for each case keeps one case's addressing registers out of the next.
    MarkedPlanes m;
    m.pc->out16(crtc, k.underline);
    m.pc->out16(crtc, k.mode_control);
    m.pc->out16(crtc, 0xC00C);  // start C012h: bits 13 and 14-15 matter for the maps
    m.pc->out16(crtc, 0x120D);
    const Frame& f = m.next_frame();
    // The points include the last row because bit 13 of the counter is clear at C012h but set
    // there: C012h + 80 * 199 is FE42h, which exercises the word map's low bit.
    for (const auto& [x, y] : {std::pair{0, 0}, {5, 0}, {319, 0}, {1, 1}, {158, 123}, {319, 199}}) {
      const std::uint32_t c =
          (0xC012u + 80u * static_cast<std::uint32_t>(y) + static_cast<std::uint32_t>(x / 4)) &
          0xFFFF;
      EXPECT_EQ(f.pixels[static_cast<std::size_t>(320 * y + x)],
                MarkedPlanes::mark(static_cast<unsigned>(x % 4), k.map(c)))
          << "pixel " << x << "," << y;
    }
  }
}

TEST(Vga, DacAdvancesAfterEveryThirdComponentAndKeepsSixBits) {
  auto pc = make_pc();
  pc->out8(port::dac_write_index, 254);
  // Seven components fill entries 254 and 255 and start entry 0. Bits 6 and 7 are dropped, so 0x40
  // is kept as 0, 0xFF as 0x3F and 0xC3 as 0x03.
  const std::uint8_t written[] = {0x3F, 0x40, 0xFF, 0x81, 0x02, 0xC3, 0x15};
  for (std::uint8_t v : written) pc->out8(port::dac_data, v);
  const auto& dac = pc->vga().dac();
  EXPECT_EQ(dac[3 * 254 + 0], 0x3F);
  EXPECT_EQ(dac[3 * 254 + 1], 0x00);
  EXPECT_EQ(dac[3 * 254 + 2], 0x3F);
  EXPECT_EQ(dac[3 * 255 + 0], 0x01);
  EXPECT_EQ(dac[3 * 255 + 1], 0x02);
  EXPECT_EQ(dac[3 * 255 + 2], 0x03);
  EXPECT_EQ(dac[0], 0x15);  // the index wraps from 255 to 0
  // The read index advances by the same rule as the write index: three reads give entry 255, and
  // the fourth wraps to the red of entry 0.
  pc->out8(port::dac_read_index, 255);
  EXPECT_EQ(pc->in8(port::dac_data), 0x01);
  EXPECT_EQ(pc->in8(port::dac_data), 0x02);
  EXPECT_EQ(pc->in8(port::dac_data), 0x03);
  EXPECT_EQ(pc->in8(port::dac_data), 0x15);
}

TEST(Vga, DefaultPaletteTellingEntries) {
  const Dac d = default_palette();
  struct Entry {
    int index;
    std::uint8_t r, g, b;
  };
  // Samples the ends and turning points of each run: the first sixteen colours, the greys from 16
  // to 31, the hue ring starting at 32, a paler and two darker rings, and the black tail.
  const Entry entries[] = {
      {0, 0x00, 0x00, 0x00},   {1, 0x00, 0x00, 0x2A},   {6, 0x2A, 0x15, 0x00},
      {7, 0x2A, 0x2A, 0x2A},   {8, 0x15, 0x15, 0x15},   {14, 0x3F, 0x3F, 0x15},
      {15, 0x3F, 0x3F, 0x3F},  {16, 0x00, 0x00, 0x00},  {23, 0x18, 0x18, 0x18},
      {31, 0x3F, 0x3F, 0x3F},  {32, 0x00, 0x00, 0x3F},  {33, 0x10, 0x00, 0x3F},
      {36, 0x3F, 0x00, 0x3F},  {39, 0x3F, 0x00, 0x10},  {40, 0x3F, 0x00, 0x00},
      {44, 0x3F, 0x3F, 0x00},  {48, 0x00, 0x3F, 0x00},  {52, 0x00, 0x3F, 0x3F},
      {55, 0x00, 0x10, 0x3F},  {56, 0x1F, 0x1F, 0x3F},  {104, 0x00, 0x00, 0x1C},
      {128, 0x0E, 0x0E, 0x1C}, {176, 0x00, 0x00, 0x10}, {247, 0x0B, 0x0C, 0x10},
      {248, 0x00, 0x00, 0x00}, {255, 0x00, 0x00, 0x00},
  };
  for (const Entry& e : entries) {
    const auto i = static_cast<std::size_t>(3 * e.index);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // arguments at the commas inside the braces.
    EXPECT_EQ((std::array{d[i], d[i + 1], d[i + 2]}), (std::array{e.r, e.g, e.b}))
        << "entry " << e.index;
  }
}

TEST(Vga, ModeSetRestoresStandardStateAndClearsMemory) {
  auto pc = make_pc();
  go_unchained(*pc);
  pc->out16(seq, 0x0F02);
  // Spreads 66 non-zero bytes over every plane. With the palette and start address changed below,
  // a mode set that skipped one of these would be caught.
  for (std::uint32_t a = 0; a < 65536; a += 997) pc->store8(static_cast<std::uint16_t>(a), 9);
  pc->out8(port::dac_write_index, 0);
  pc->out8(port::dac_data, 63);
  pc->out16(crtc, 0x120C);
  pc->set_video_mode(0x13);
  const auto& v = pc->vga();
  EXPECT_EQ(v.sequencer(reg::memory_mode), 0x0E);
  EXPECT_EQ(v.sequencer(reg::map_mask), 0x0F);
  EXPECT_EQ(v.graphics(reg::read_map_select), 0x00);
  EXPECT_EQ(v.graphics(reg::graphics_mode), 0x40);
  EXPECT_EQ(v.graphics(reg::miscellaneous), 0x05);
  EXPECT_EQ(v.crtc(reg::offset), 0x28);
  EXPECT_EQ(v.crtc(reg::underline_location), 0x40);
  EXPECT_EQ(v.crtc(reg::mode_control), 0xA3);
  EXPECT_EQ(v.start_address(), 0);
  EXPECT_EQ(v.dac(), default_palette());
  for (unsigned p = 0; p < 4; ++p) {
    for (std::uint32_t a = 0; a < 65536; ++a) ASSERT_EQ(v.plane(p)[a], 0);
  }
}

TEST(Vga, SixteenBitStoreWrapsAtTheTopOfTheWindow) {
  auto pc = make_pc();
  go_unchained(*pc);
  pc->out16(seq, 0x0F02);
  pc->store16(0xFFFF, 0xBBAA);
  // The low byte goes to the given address and the high byte to the next one, which is computed in
  // 16 bits: FFFFh is followed by 0000h.
  EXPECT_EQ(pc->vga().plane(0)[0xFFFF], 0xAA);
  EXPECT_EQ(pc->vga().plane(3)[0x0000], 0xBB);
}

// Any sequence of accesses stays inside the model (the sanitizer build checks
// the memory side); the DAC keeps six bits whatever is written.
TEST(Vga, RandomTrafficStaysInsideTheModel) {
  auto pc = make_pc();
  // The fixed seed makes a failing sequence repeat exactly.
  std::mt19937 rng(12345);
  const std::uint16_t ports[] = {0x3C4, 0x3C5, 0x3C6, 0x3C7, 0x3C8, 0x3C9, 0x3CE,
                                 0x3CF, 0x3D4, 0x3D5, 0x3DA, 0x60,  0x3C0, 0xFFFF};
  for (int i = 0; i < 200000; ++i) {
    // One draw supplies the action, the port and the value. The memory cases draw again for their
    // address.
    const auto r = rng();
    const auto value = static_cast<std::uint16_t>(r >> 8);
    const std::uint16_t p = ports[(r >> 4) % std::size(ports)];
    switch (r % 6) {
      case 0:
        pc->out8(p, static_cast<std::uint8_t>(value));
        break;
      case 1:
        pc->out16(p, value);
        break;
      case 2:
        pc->in8(p);
        break;
      case 3:
        pc->store8(static_cast<std::uint16_t>(rng()), static_cast<std::uint8_t>(value));
        break;
      case 4:
        pc->store16(static_cast<std::uint16_t>(rng()), value);
        break;
      case 5:
        pc->load8(static_cast<std::uint16_t>(rng()));
        break;
    }
  }
  for (std::uint8_t c : pc->vga().dac()) ASSERT_LE(c, 63);
  // Even at 360 ns, the cheapest default bus cost, 200000 steps take 72 ms, well past the first
  // retrace start at 13.1 ms.
  EXPECT_GT(pc->refresh_count(), 0u);
}

// Stores and loads under every memory mode, Map Mask and Read Map Select, in
// any order of register writes, against the adapter's rules written plainly.
TEST(Vga, EveryModeMaskAndReadPlaneReachTheRightBytes) {
  auto pc = make_pc();
  // Mirrors the four planes and is not cleared between modes, so bytes left by one mode must
  // survive the stores of the next exactly as they do in the adapter.
  std::array<std::vector<std::uint8_t>, 4> model;
  for (auto& plane : model) plane.assign(65536, 0);
  const std::uint8_t modes[] = {0x0E, 0x06, 0x02};  // chain-4, unchained, odd/even
  // 1234h to 1237h cover the four values of the low two address bits. The others probe both ends
  // of the window and an odd address in its upper half.
  const std::uint16_t offsets[] = {0x0000, 0x1234, 0x1235, 0x1236, 0x1237, 0x8001, 0xFFFE, 0xFFFF};
  std::uint8_t value = 1;
  for (const std::uint8_t mode : modes) {
    pc->out16(seq, static_cast<std::uint16_t>(mode << 8 | reg::memory_mode));
    for (unsigned mask = 0; mask < 16; ++mask) {
      pc->out16(seq, static_cast<std::uint16_t>(mask << 8 | reg::map_mask));
      for (const std::uint16_t a : offsets) {
        SCOPED_TRACE(testing::Message() << "mode " << int{mode} << " mask " << mask << " @" << a);
        // Consecutive values always differ, because 7v + 3 - v is odd and so is never 0 modulo
        // 256. A store that was wrongly dropped or let through therefore shows.
        value = static_cast<std::uint8_t>(value * 7 + 3);
        pc->store8(a, value);
        for (unsigned p = 0; p < 4; ++p) {
          if (!((mask >> p) & 1u)) continue;
          if (mode & 0x08) {
            // Under chain-4 the address picks the plane, but the mask can still block it: 1236h
            // reaches plane 2 at offset 1234h only if mask bit 2 is set.
            if ((a & 3u) == p) model[p][a & 0xFFFCu] = value;
          } else if (mode & 0x04) {
            model[p][a] = value;
          } else if ((a & 1u) == (p & 1u)) {
            // Odd addresses go to planes 1 and 3 and even ones to planes 0 and 2, with address bit
            // 0 cleared: 1235h lands at offset 1234h.
            model[p][a & 0xFFFEu] = value;
          }
        }
        // Checks the aligned group of four around the address after each store, where a mistake in
        // the low bits would land. The full comparison at the end finds stray writes elsewhere.
        for (unsigned p = 0; p < 4; ++p) {
          for (unsigned near = 0; near < 4; ++near) {
            const auto at = static_cast<std::uint16_t>((a & 0xFFFCu) + near);
            ASSERT_EQ(pc->vga().plane(p)[at], model[p][at]) << "plane " << p << " @" << at;
          }
        }
        for (unsigned select = 0; select < 4; ++select) {
          pc->out16(gc, static_cast<std::uint16_t>(select << 8 | reg::read_map_select));
          std::uint8_t want = 0;
          if (mode & 0x08) {
            want = model[a & 3u][a & 0xFFFCu];
          } else if (mode & 0x04) {
            want = model[select][a];
          } else {
            // Select bit 1 picks the plane pair and address bit 0 the plane within it, so select 3
            // at 1234h reads plane 2. Select bit 0 has no effect here.
            want = model[(select & 2u) | (a & 1u)][a & 0xFFFEu];
          }
          ASSERT_EQ(pc->load8(a), want) << "read plane " << select;
        }
      }
    }
  }
  for (unsigned p = 0; p < 4; ++p) {
    for (std::uint32_t a = 0; a < 65536; ++a) ASSERT_EQ(pc->vga().plane(p)[a], model[p][a]);
  }
}

TEST(Clock, RetraceTimingOfMode13h) {
  // 25.175 MHz, 800 dots by 449 lines; the pulse covers lines 412 and 413.
  EXPECT_EQ(raster::retrace_start_ns(0), 13092354u);  // 329600 dots
  // Averaging over 70086 frames, about 1000 seconds, makes the rounding of single times to whole
  // nanoseconds negligible.
  const double period =
      static_cast<double>(raster::retrace_start_ns(70086) - raster::retrace_start_ns(0)) / 70086.0;
  EXPECT_NEAR(1e9 / period, 70.086, 0.0005);
  struct Probe {
    std::uint64_t t_ns;
    std::uint8_t status;
  };
  const std::uint64_t line = 31778;  // ns, rounded up
  // Bit 0 marks blanking and bit 3 the vertical retrace. Dots from 640 on blank each visible line,
  // lines from 400 on are blank throughout, and 09h appears only in the pulse. The 100 ns margin
  // stays inside the pulse despite the rounded line length.
  const Probe probes[] = {
      {0, 0x00},
      {raster::time_of_dot(639), 0x00},
      {raster::time_of_dot(640), 0x01},  // horizontal blank
      {raster::time_of_dot(800), 0x00},  // next line
      {raster::time_of_dot(400 * 800), 0x01},
      {raster::retrace_start_ns(0) - 1, 0x01},
      {raster::retrace_start_ns(0), 0x09},
      {raster::retrace_start_ns(0) + 2 * line - 100, 0x09},
      {raster::time_of_dot(414 * 800), 0x01},
      {raster::time_of_dot(449 * 800), 0x00},  // the next frame's first line
      {raster::retrace_start_ns(5), 0x09},
  };
  for (const Probe& p : probes) EXPECT_EQ(raster::input_status(p.t_ns), p.status) << p.t_ns;
}

TEST(Clock, PollingSeesOneRetracePerFrameAndFramesAreComposedAtItsStart) {
  auto pc = make_pc();
  RecordingSink sink;
  pc->add_sink(sink);
  int rises = 0;
  bool was = false;
  std::uint64_t first_rise = 0;
  while (pc->refresh_count() < 10) {
    const bool now = (pc->in8(port::input_status_1) & 0x08) != 0;
    // The read has already been charged to the clock, so its cost is subtracted to get the time at
    // which the status was sampled. The increment runs on every rising edge, but only the first
    // stores a time.
    if (now && !was && rises++ == 0) first_rise = pc->now_ns() - pc->costs().port_read_ns;
    was = now;
  }
  EXPECT_EQ(rises, 9);  // the tenth frame was composed after the last read
  ASSERT_EQ(sink.headers.size(), 10u);
  for (std::size_t k = 0; k < 10; ++k) {
    // Refresh numbers start at 1 while retrace starts are indexed from 0.
    EXPECT_EQ(sink.headers[k].refresh, k + 1);
    EXPECT_EQ(sink.headers[k].time_ns, raster::retrace_start_ns(k));
  }
  // The first read that sees the bit comes within one read of the retrace start.
  EXPECT_GE(first_rise, raster::retrace_start_ns(0));
  EXPECT_LT(first_rise, raster::retrace_start_ns(0) + pc->costs().port_read_ns);
}

// Input Status 1 read at every kind of step through several frames, fine
// enough to land on every boundary, always says what the raster says then.
TEST(Clock, PolledStatusFollowsTheRasterAtEveryStep) {
  for (const std::uint64_t read_ns : {1u, 37u, 1000u}) {
    SCOPED_TRACE(read_ns);
    auto pc = std::make_unique<Pc>(BusCosts{770, read_ns, 360, 600, 7});
    std::mt19937 rng(read_ns);
    while (pc->refresh_count() < 3) {
      // Taken before the read, because the status returned is that of the moment the read begins,
      // not the moment its cost has elapsed.
      const std::uint64_t at = pc->now_ns();
      ASSERT_EQ(pc->in8(port::input_status_1), raster::input_status(at)) << "at " << at;
      const auto r = static_cast<std::uint32_t>(rng());
      if (r % 4 == 0) pc->busy_loop(r >> 24);  // up to 255 iterations of 7 ns
      if (r % 16 == 1) pc->busy_loop(5000);    // past a whole line or more
      if (r % 64 == 2) pc->store8(0, 1);
    }
  }
  // Where the status may change next: after t, and nothing changes before it.
  for (std::uint64_t t = raster::retrace_start_ns(0) - 100000; t < raster::retrace_start_ns(1);
       t += 997) {
    const std::uint64_t until = raster::status_steady_until(t);
    // The bound is exclusive and need not be a real change: during vertical blank the status stays
    // the same across line ends, yet the bound is still at most one line away.
    ASSERT_GT(until, t);
    ASSERT_EQ(raster::input_status(until - 1), raster::input_status(t)) << t;
    ASSERT_LE(until - t, 31778u);  // within one line
  }
}

// A frame is composed only for sinks that read its pixels; the others still
// get everything else the display shows.
TEST(Clock, PixelsAreComposedForTheSinksThatWantThem) {
  class Picky : public RecordingSink {
   public:
    using RecordingSink::RecordingSink;
    bool wants_pixels(std::uint32_t refresh) const override { return refresh == 3; }
  };
  auto pc = make_pc();
  // The override decides which frames are composed and the predicate which are kept, so both name
  // refresh 3.
  Picky picky{[](std::uint32_t refresh) { return refresh == 3; }};
  pc->add_sink(picky);
  const int code = run_program(*pc, [](Pc& p) {
    p.set_video_mode(0x13);
    for (std::uint8_t k = 1; k <= 5; ++k) {
      p.store8(static_cast<std::uint16_t>(100 + k), k);  // a mark per refresh
      p.out8(port::dac_write_index, k);
      p.out8(port::dac_data, static_cast<std::uint8_t>(10 * k));
      // The count is taken after the mark and colour are written, so the refresh that ends the
      // wait is the first to include them.
      const std::uint32_t before = p.refresh_count();
      while (p.refresh_count() == before) p.busy_loop(100);
    }
    p.store8(200, 9);
    p.terminate(1);
  });
  EXPECT_EQ(code, 1);
  ASSERT_GE(picky.headers.size(), 5u);
  for (std::uint8_t k = 1; k <= 5; ++k) {
    const auto& h = picky.headers[k - 1u];
    EXPECT_EQ(h.dac[3u * k], 10 * k) << int{k};  // the colours come whatever the pixels
    EXPECT_TRUE(h.chain4);
    EXPECT_EQ(h.offset, 40);
  }
  ASSERT_EQ(picky.kept.count(3), 1u);
  const Frame& third = picky.kept.at(3);
  // Marks 4 and 5 were stored after refresh 3, so the kept frame still has 0 there.
  for (std::uint8_t k = 1; k <= 5; ++k) EXPECT_EQ(third.pixels[100u + k], k <= 3 ? k : 0);
  // The last frame always has its picture.
  for (std::uint8_t k = 1; k <= 5; ++k) EXPECT_EQ(picky.last.pixels[100u + k], k);
  EXPECT_EQ(picky.last.pixels[200], 9);
}

TEST(Clock, BusTrafficCostsAndCounts) {
  auto pc = make_pc();
  RecordingSink sink;
  pc->add_sink(sink);
  const std::uint64_t t0 = pc->now_ns();
  pc->out8(0x3C8, 0);
  pc->out8(0x3C9, 1);
  pc->out16(0x3C4, 0x0F02);
  pc->in8(0x3DA);
  pc->store8(0, 1);
  pc->store16(2, 1);
  pc->load8(0);
  pc->busy_loop(4);
  // A 16-bit port write is charged as two byte writes, giving four in all, while a 16-bit store
  // costs the same as an 8-bit one. The total is 6400 ns.
  EXPECT_EQ(pc->now_ns() - t0, 4 * 770 + 1000 + 2 * 360 + 600 + 4 * 250);
  while (pc->refresh_count() == 0) pc->busy_loop(1000);
  ASSERT_EQ(sink.headers.size(), 1u);
  EXPECT_EQ(sink.headers[0].dac_writes, 1u);
  EXPECT_EQ(sink.headers[0].port_writes, 4u);
  EXPECT_EQ(sink.headers[0].mem_writes, 2u);

  const BusCosts slow = BusCosts::scaled(2.0);
  EXPECT_EQ(slow.port_write_ns, 1540u);
  EXPECT_EQ(slow.busy_iteration_ns, 500u);
}

TEST(Clock, AStartAddressTakesEffectAtTheNextRetrace) {
  auto pc = make_pc();
  RecordingSink sink;
  pc->add_sink(sink);
  pc->out16(crtc, 0x120C);
  pc->out16(crtc, 0x340D);
  while (pc->refresh_count() < 2) pc->busy_loop(10);
  // Changes the high byte alone after refresh 2 has been composed. That frame keeps 1234h, and the
  // next combines 56h with the old low byte.
  pc->out16(crtc, 0x560C);
  ASSERT_FALSE(sink.headers.empty());
  EXPECT_EQ(sink.headers.back().start, 0x1234);
  while (pc->refresh_count() < 3) pc->busy_loop(10);
  EXPECT_EQ(sink.headers.back().start, 0x5634);
}

TEST(Program, TerminateEndsTheRunWithALastFrame) {
  auto pc = make_pc();
  RecordingSink sink;
  pc->add_sink(sink);
  const int code = run_program(*pc, [](Pc& p) {
    p.set_video_mode(0x13);
    p.busy_loop(200000);  // 50 ms: three or four refreshes
    p.store8(5, 42);
    p.terminate(1);
  });
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(sink.ended);
  EXPECT_EQ(sink.exit_code, 1);
  EXPECT_EQ(sink.mode_sets.size(), 1u);
  EXPECT_EQ(sink.last.refresh, pc->refresh_count());
  EXPECT_EQ(sink.last.pixels[5], 42);  // the store after the last retrace shows
  EXPECT_EQ(sink.last.mem_writes, 1u);
}

// An entry that returns instead of terminating ends with code 0, and still
// leaves a last frame.
TEST(Program, AnEntryThatReturnsEndsWithCodeZero) {
  auto pc = make_pc();
  RecordingSink sink;
  pc->add_sink(sink);
  EXPECT_EQ(run_program(*pc, [](Pc& p) { p.store8(7, 9); }), 0);
  EXPECT_TRUE(sink.ended);
  EXPECT_EQ(sink.exit_code, 0);
  // The entry sets no mode, so address 7 showing up as pixel 7 depends on the state a new Pc
  // starts in.
  EXPECT_EQ(sink.last.pixels[7], 9);
}

}  // namespace

// What the adapter does not act on is told only where its value would matter.
TEST(Vga, TellsTheSettingsItDoesNotActOnWhereTheyWouldMatter) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> out16s;  // port, value
    bool odd_even_reads, line_compare, panning;
  };
  // Odd/even counts when reads and writes disagree outside chain-4. Line compare joins register
  // 18h, bit 4 of 07h as bit 8 and bit 6 of 09h as bit 9: 8Fh + 100h is 399, the last of 400 scan
  // lines, while C8h + 200h is 712, below the picture.
  const Case cases[] = {
      {"mode 13h", {}, false, false, false},
      {"unchained, as the programs set it", {{seq, 0x0604}, {gc, 0x4005}}, false, false, false},
      {"host odd/even on, unchained", {{seq, 0x0604}, {gc, 0x5005}}, true, false, false},
      {"odd/even writes, reads not", {{seq, 0x0204}, {gc, 0x4005}}, true, false, false},
      {"odd/even both ways", {{seq, 0x0204}, {gc, 0x5005}}, false, false, false},
      {"host odd/even under chain-4", {{gc, 0x5005}}, false, false, false},
      {"line compare 399", {{crtc, 0x8F18}, {crtc, 0x1F07}, {crtc, 0x0109}}, false, true, false},
      {"line compare 400", {{crtc, 0x9018}, {crtc, 0x1F07}, {crtc, 0x0109}}, false, false, false},
      {"line compare 200, bit 9 set",
       {{crtc, 0xC818}, {crtc, 0x0F07}, {crtc, 0x4109}},
       false,
       false,
       false},
      {"preset row scan", {{crtc, 0x0308}}, false, false, true},
      {"byte panning", {{crtc, 0x2008}}, false, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto pc = make_pc();
    // The mode set gives each case the same starting registers, so its list needs to hold only the
    // differences.
    pc->set_video_mode(0x13);
    for (const auto& [p, v] : k.out16s) pc->out16(p, v);
    const Unmodelled u = unmodelled(pc->vga());
    EXPECT_EQ(u.odd_even_reads, k.odd_even_reads);
    EXPECT_EQ(u.line_compare, k.line_compare);
    EXPECT_EQ(u.panning, k.panning);
    EXPECT_EQ(u.any(), k.odd_even_reads || k.line_compare || k.panning);
  }
}
