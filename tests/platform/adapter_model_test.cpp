// The emulated PC against the adapter model (tests/support), driven by random
// traffic: every read, every composed frame, the planes, the registers, the
// DAC and the clock must agree.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>

#include "platform/pc.hpp"
#include "tests/support/adapter_model.hpp"

namespace {

using adapter_model::compare_frames;
using platform::Pc;

void expect_registers_match(const platform::Vga& v, const adapter_model::Model& m) {
  for (std::uint8_t i = 0; i < 8; ++i) ASSERT_EQ(v.sequencer(i), m.seq[i]) << "sequencer " << +i;
  for (std::uint8_t i = 0; i < 16; ++i) ASSERT_EQ(v.graphics(i), m.gc[i]) << "graphics " << +i;
  for (std::uint8_t i = 0; i < 32; ++i) ASSERT_EQ(v.crtc(i), m.crtc[i]) << "CRTC " << +i;
  ASSERT_EQ(v.dac(), m.dac);
  for (unsigned p = 0; p < 4; ++p) ASSERT_EQ(v.latch(p), m.latches[p]) << "latch " << p;
}

TEST(AdapterModel, RandomTrafficAgreesWithTheModel) {
  auto pc = std::make_unique<Pc>();
  auto model = std::make_unique<adapter_model::Model>();
  adapter_model::FrameLog log;
  pc->add_sink(log);
  std::mt19937 rng(2024);  // 32-bit results
  const auto pick = [&](auto const& list) { return list[rng() % std::size(list)]; };
  const std::uint16_t ports[] = {0x3C4, 0x3C5, 0x3C6, 0x3C7, 0x3C8, 0x3C9, 0x3CE, 0x3CF,
                                 0x3D4, 0x3D5, 0x3DA, 0x60,  0x3CC, 0x3C0, 0x1234};
  // Register values that reach every addressing path, and some noise.
  const std::uint8_t memory_modes[] = {0x0E, 0x06, 0x02, 0x0A, 0x04, 0x00, 0x08, 0x0F};
  const std::uint8_t crtc_indices[] = {0x0C, 0x0D, 0x13, 0x14, 0x17};
  // The data path's registers, each with its mode 13h value first and values
  // that reach every write mode, rotate, logical function and read mode.
  struct DataPath {
    std::uint8_t index;
    std::array<std::uint8_t, 4> values;
  };
  const DataPath data_path[] = {
      {0x00, {0x00, 0x0F, 0x05, 0x0A}},  // Set/Reset
      {0x01, {0x00, 0x0F, 0x03, 0x08}},  // Enable Set/Reset
      {0x02, {0x00, 0x0F, 0x06, 0x01}},  // Colour Compare
      {0x03, {0x00, 0x08, 0x13, 0x1D}},  // Data Rotate: AND, OR 3, XOR 5
      {0x05, {0x40, 0x41, 0x42, 0x4B}},  // Graphics Mode: write modes, read mode 1
      {0x05, {0x40, 0x43, 0x48, 0x4A}}, {0x07, {0x0F, 0x00, 0x05, 0x0E}},  // Colour Don't Care
      {0x08, {0xFF, 0x00, 0x81, 0x3C}},                                    // Bit Mask
  };
  model->scan_code = 0x1C;
  pc->deliver_scan_code(model->scan_code);

  const auto mode_set = [&] {
    model->set_mode_13h();
    pc->set_video_mode(0x13);
    // The BIOS's own work costs what it costs.
    ASSERT_GT(pc->now_ns(), model->now());
    model->take(pc->now_ns() - model->now());
    ASSERT_NO_FATAL_FAILURE(expect_registers_match(pc->vga(), *model));
  };
  ASSERT_NO_FATAL_FAILURE(mode_set());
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
        const auto word = static_cast<std::uint16_t>(v << 8 | index);
        pc->out16(0x3C4, word);
        model->out16(0x3C4, word);
        break;
      }
      case 2: {  // Read Map Select, the data path, all of it as mode 13h has it, or any register
        if (r & 0x40) {
          for (const DataPath& d : data_path) {
            const auto word = static_cast<std::uint16_t>(d.values[0] << 8 | d.index);
            pc->out16(0x3CE, word);
            model->out16(0x3CE, word);
          }
          break;
        }
        std::uint16_t word = static_cast<std::uint16_t>(rng() << 8 | (byte % 18));
        if (r & 0x10) {
          word = static_cast<std::uint16_t>(rng() << 8 | 4);
        } else if (r & 0x20) {
          const DataPath& d = pick(data_path);
          word = static_cast<std::uint16_t>(pick(d.values) << 8 | d.index);
        }
        pc->out16(0x3CE, word);
        model->out16(0x3CE, word);
        break;
      }
      case 3: {  // the CRTC: start, Offset, addressing
        const std::uint8_t index = r & 0x10 ? pick(crtc_indices) : byte % 34;
        const auto word = static_cast<std::uint16_t>(rng() << 8 | index);
        pc->out16(0x3D4, word);
        model->out16(0x3D4, word);
        break;
      }
      case 4:
      case 5: {  // any single port write, the DAC's among them
        const std::uint16_t port = r & 0x10 ? 0x3C9 : pick(ports);
        pc->out8(port, byte);
        model->out8(port, byte);
        break;
      }
      case 6:
      case 7: {
        const std::uint16_t port = r & 0x10 ? 0x3DA : pick(ports);
        const std::uint8_t got = pc->in8(port);
        ASSERT_EQ(got, model->in8(port)) << "in8 of port " << port << " at op " << i;
        break;
      }
      case 8:
      case 9:
      case 10:
        pc->store8(offset, byte);
        model->store8(offset, byte);
        break;
      case 11: {
        const auto v = static_cast<std::uint16_t>(rng());
        pc->store16(offset, v);
        model->store16(offset, v);
        break;
      }
      case 12:
      case 13:
        ASSERT_EQ(pc->load8(offset), model->load8(offset)) << "load8 at op " << i;
        break;
      case 14:
        pc->busy_loop(byte);
        model->busy_loop(byte);
        break;
      case 15:
        if (byte == 0) {
          ASSERT_NO_FATAL_FAILURE(mode_set()) << "mode set at op " << i;
        }
        break;
    }
    ASSERT_EQ(pc->now_ns(), model->now()) << "the clock at op " << i;
    ASSERT_EQ(pc->refresh_count(), model->refreshes()) << "refreshes at op " << i;
    frames_seen += static_cast<std::uint32_t>(log.frames.size());
    ASSERT_EQ(compare_frames(*model, log), "") << "frame at op " << i;
  }
  EXPECT_GT(frames_seen, 20u);
  const platform::Vga& v = pc->vga();
  for (unsigned p = 0; p < 4; ++p) ASSERT_EQ(v.plane(p), model->planes[p]) << "plane " << p;
  expect_registers_match(v, *model);
}

}  // namespace
