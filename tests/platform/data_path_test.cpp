// The graphics controller's data path: write modes 0-3 against the latches,
// Data Rotate and its logical functions, Set/Reset, the Bit Mask, read mode
// 1's colour compare and the DAC's PEL mask. Each path is checked two ways:
// as the planar idiom it exists for (worked out here from what the registers
// mean for a 16-colour pixel), and against the adapter model under every
// addressing, single stores and the bus's runs alike.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pc.hpp"
#include "tests/support/adapter_model.hpp"

namespace {

using namespace platform;

constexpr std::uint16_t gc = port::graphics_index;
constexpr std::uint16_t seq = port::sequencer_index;

void set_gc(Pc& pc, std::uint8_t index, std::uint8_t value) {
  pc.out16(gc, static_cast<std::uint16_t>(value << 8 | index));
}

// A PC set up as the 16-colour planar modes use it: unchained, every plane
// written, and each plane holding its own pattern.
std::unique_ptr<Pc> planar_pc() {
  auto pc = std::make_unique<Pc>();
  pc->set_video_mode(0x13);
  pc->out16(seq, 0x0604);
  for (unsigned p = 0; p < 4; ++p) {
    pc->out16(seq, static_cast<std::uint16_t>((1u << p) << 8 | reg::map_mask));
    for (unsigned a = 0; a < 64; ++a) {
      pc->store8(static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(a * 37 + p * 91 + 5));
    }
  }
  pc->out16(seq, 0x0F02);
  return pc;
}

std::uint8_t planes_at(const Pc& pc, unsigned p, std::uint16_t a) {
  return pc.vga().plane(p)[a];
}

// The 16-colour pixel `bit` of the group at offset a: bit p of it from plane p.
unsigned colour_at(const Pc& pc, std::uint16_t a, unsigned bit) {
  unsigned c = 0;
  for (unsigned p = 0; p < 4; ++p) c |= ((planes_at(pc, p, a) >> bit) & 1u) << p;
  return c;
}

TEST(DataPath, WriteModeOneCopiesTheLatchesWhateverTheCpuWrites) {
  auto pc = planar_pc();
  set_gc(*pc, reg::graphics_mode, 0x41);
  set_gc(*pc, reg::bit_mask, 0x00);     // ignored in write mode 1
  set_gc(*pc, reg::data_rotate, 0x18);  // so is the logical function
  pc->load8(10);
  pc->store8(200, 0x5A);
  for (unsigned p = 0; p < 4; ++p) {
    EXPECT_EQ(planes_at(*pc, p, 200), planes_at(*pc, p, 10)) << "plane " << p;
    EXPECT_EQ(pc->vga().latch(p), planes_at(*pc, p, 10));
  }
}

TEST(DataPath, SetResetPaintsAColourUnderTheBitMask) {
  auto pc = planar_pc();
  const std::array<std::uint8_t, 4> before = {planes_at(*pc, 0, 20), planes_at(*pc, 1, 20),
                                              planes_at(*pc, 2, 20), planes_at(*pc, 3, 20)};
  set_gc(*pc, reg::set_reset, 0x0B);
  set_gc(*pc, reg::enable_set_reset, 0x0F);
  set_gc(*pc, reg::bit_mask, 0x90);  // pixels 0 and 3 of the group (bits 7 and 4)
  pc->load8(20);
  pc->store8(20, 0x00);  // the CPU's byte does not matter when every plane is set/reset
  for (unsigned bit = 0; bit < 8; ++bit) {
    unsigned old = 0;
    for (unsigned p = 0; p < 4; ++p) old |= ((before[p] >> bit) & 1u) << p;
    EXPECT_EQ(colour_at(*pc, 20, bit), bit == 7 || bit == 4 ? 0x0Bu : old) << "bit " << bit;
  }
}

TEST(DataPath, EnableSetResetPicksThePlanesItTakes) {
  auto pc = planar_pc();
  set_gc(*pc, reg::set_reset, 0x01);
  set_gc(*pc, reg::enable_set_reset, 0x03);  // planes 0 and 1 from Set/Reset, 2 and 3 the CPU's
  pc->store8(30, 0x3C);
  EXPECT_EQ(planes_at(*pc, 0, 30), 0xFF);
  EXPECT_EQ(planes_at(*pc, 1, 30), 0x00);
  EXPECT_EQ(planes_at(*pc, 2, 30), 0x3C);
  EXPECT_EQ(planes_at(*pc, 3, 30), 0x3C);
}

TEST(DataPath, RotateAndTheLogicalFunctions) {
  struct Case {
    const char* name;
    std::uint8_t rotate;
    std::uint8_t (*expect)(std::uint8_t rotated, std::uint8_t latch);
  };
  const Case cases[] = {
      {"rotate 3", 0x03, [](std::uint8_t r, std::uint8_t) { return r; }},
      {"AND", 0x08, [](std::uint8_t r, std::uint8_t l) { return std::uint8_t(r & l); }},
      {"OR, rotate 1", 0x11, [](std::uint8_t r, std::uint8_t l) { return std::uint8_t(r | l); }},
      {"XOR, rotate 7", 0x1F, [](std::uint8_t r, std::uint8_t l) { return std::uint8_t(r ^ l); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto pc = planar_pc();
    set_gc(*pc, reg::data_rotate, k.rotate);
    pc->load8(40);
    const std::uint8_t v = 0xB1;  // 1011 0001
    pc->store8(41, v);
    const unsigned n = k.rotate & 7u;
    const auto rotated = static_cast<std::uint8_t>((v >> n | v << (8 - n)) & 0xFF);
    for (unsigned p = 0; p < 4; ++p) {
      EXPECT_EQ(planes_at(*pc, p, 41), k.expect(rotated, pc->vga().latch(p))) << "plane " << p;
    }
  }
}

TEST(DataPath, XorTwiceGivesThePlanesBack) {
  auto pc = planar_pc();
  std::array<std::uint8_t, 4> before{};
  for (unsigned p = 0; p < 4; ++p) before[p] = planes_at(*pc, p, 50);
  set_gc(*pc, reg::data_rotate, 0x18);
  for (int i = 0; i < 2; ++i) {
    pc->load8(50);
    pc->store8(50, 0x6E);
  }
  for (unsigned p = 0; p < 4; ++p) EXPECT_EQ(planes_at(*pc, p, 50), before[p]);
}

TEST(DataPath, WriteModeTwoSpreadsTheColourUnderTheBitMask) {
  auto pc = planar_pc();
  set_gc(*pc, reg::graphics_mode, 0x42);
  set_gc(*pc, reg::bit_mask, 0x0F);  // the group's last four pixels
  pc->load8(60);
  const std::array<std::uint8_t, 4> latches = {pc->vga().latch(0), pc->vga().latch(1),
                                               pc->vga().latch(2), pc->vga().latch(3)};
  pc->store8(60, 0xF6);  // colour 6; the high nibble plays no part
  for (unsigned bit = 0; bit < 8; ++bit) {
    unsigned old = 0;
    for (unsigned p = 0; p < 4; ++p) old |= ((latches[p] >> bit) & 1u) << p;
    EXPECT_EQ(colour_at(*pc, 60, bit), bit < 4 ? 6u : old) << "bit " << bit;
  }
}

TEST(DataPath, WriteModeThreeMasksSetResetByTheRotatedByte) {
  auto pc = planar_pc();
  set_gc(*pc, reg::graphics_mode, 0x43);
  set_gc(*pc, reg::set_reset, 0x0C);
  set_gc(*pc, reg::enable_set_reset, 0x00);  // not used in write mode 3
  set_gc(*pc, reg::data_rotate, 0x02);
  set_gc(*pc, reg::bit_mask, 0xF0);
  pc->load8(63);
  const std::array<std::uint8_t, 4> latches = {pc->vga().latch(0), pc->vga().latch(1),
                                               pc->vga().latch(2), pc->vga().latch(3)};
  pc->store8(63, 0x0F);  // rotated right by 2: 1100 0011, with the Bit Mask 1100 0000
  for (unsigned bit = 0; bit < 8; ++bit) {
    unsigned old = 0;
    for (unsigned p = 0; p < 4; ++p) old |= ((latches[p] >> bit) & 1u) << p;
    EXPECT_EQ(colour_at(*pc, 63, bit), bit >= 6 ? 0x0Cu : old) << "bit " << bit;
  }
}

TEST(DataPath, ReadModeOneFindsAColourAndDontCareDropsPlanes) {
  auto pc = planar_pc();
  set_gc(*pc, reg::graphics_mode, 0x48);
  for (const unsigned care : {0x0Fu, 0x05u, 0x00u}) {
    for (const unsigned colour : {0x00u, 0x07u, 0x0Du}) {
      set_gc(*pc, reg::colour_compare, static_cast<std::uint8_t>(colour));
      set_gc(*pc, reg::colour_dont_care, static_cast<std::uint8_t>(care));
      for (const std::uint16_t a : {std::uint16_t{0}, std::uint16_t{17}, std::uint16_t{33}}) {
        unsigned want = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
          if ((colour_at(*pc, a, bit) & care) == (colour & care)) want |= 1u << bit;
        }
        EXPECT_EQ(pc->load8(a), want)
            << "care " << +care << " colour " << +colour << " offset " << a;
        EXPECT_EQ(pc->vga().latch(2), planes_at(*pc, 2, a));  // a compare loads the latches too
      }
    }
  }
  // Read mode 0 again answers the Read Map Select's plane.
  set_gc(*pc, reg::graphics_mode, 0x40);
  set_gc(*pc, reg::read_map_select, 3);
  EXPECT_EQ(pc->load8(17), planes_at(*pc, 3, 17));
}

TEST(DataPath, ThePelMaskStandsBetweenMemoryAndTheDac) {
  auto pc = std::make_unique<Pc>();
  adapter_model::FrameLog log;
  pc->add_sink(log);
  pc->set_video_mode(0x13);
  for (unsigned x = 0; x < 256; ++x)
    pc->store8(static_cast<std::uint16_t>(x), static_cast<std::uint8_t>(x));
  pc->out8(port::dac_pel_mask, 0x0F);
  EXPECT_EQ(pc->in8(port::dac_pel_mask), 0x0F);
  while (log.frames.empty()) pc->busy_loop(1000);
  for (unsigned x = 0; x < 256; ++x) EXPECT_EQ(log.frames.back().pixels[x], x & 0x0F) << x;
  EXPECT_EQ(pc->vga().plane(1)[0xFC], 0xFD);  // memory keeps the byte
}

// Every path against the model: each setting of the data path, under each
// addressing and a few Map Masks, with loads between the stores, and each of
// the bus's runs (which write through the plan they start with).
TEST(DataPath, EverySettingAgreesWithTheModelInEveryAddressing) {
  struct Setting {
    const char* name;
    std::array<std::uint8_t, 9> gc;  // registers 0-8
    bool general;                    // stores go through the data path
  };
  const Setting settings[] = {
      {"mode 13h's", {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF}, false},
      {"rotate 5", {0x00, 0x00, 0x00, 0x05, 0x00, 0x40, 0x05, 0x0F, 0xFF}, true},
      {"AND", {0x00, 0x00, 0x00, 0x08, 0x00, 0x40, 0x05, 0x0F, 0xFF}, true},
      {"OR, bit mask", {0x00, 0x00, 0x00, 0x10, 0x00, 0x40, 0x05, 0x0F, 0x5A}, true},
      {"XOR, rotate 2", {0x00, 0x00, 0x00, 0x1A, 0x00, 0x40, 0x05, 0x0F, 0xFF}, true},
      {"set/reset 2 of 4", {0x09, 0x0C, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF}, true},
      {"bit mask 0", {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0x00}, true},
      {"write mode 1", {0x00, 0x00, 0x00, 0x18, 0x00, 0x41, 0x05, 0x0F, 0x00}, true},
      {"write mode 2, OR", {0x00, 0x00, 0x00, 0x13, 0x00, 0x42, 0x05, 0x0F, 0xC3}, true},
      {"write mode 3, XOR", {0x05, 0x0F, 0x00, 0x1C, 0x00, 0x43, 0x05, 0x0F, 0x7E}, true},
      {"read mode 1", {0x00, 0x00, 0x0A, 0x00, 0x02, 0x48, 0x05, 0x0E, 0xFF}, false},
      {"read mode 1, write mode 2", {0x00, 0x00, 0x03, 0x09, 0x01, 0x4A, 0x05, 0x07, 0x99}, true},
  };
  const std::uint8_t memory_modes[] = {0x0E, 0x06, 0x02};  // chain-4, unchained, odd/even
  for (const Setting& s : settings) {
    for (const std::uint8_t memory_mode : memory_modes) {
      for (const unsigned map_mask : {0x0Fu, 0x06u, 0x09u}) {
        SCOPED_TRACE(testing::Message()
                     << s.name << ", memory mode " << +memory_mode << ", map mask " << +map_mask);
        auto pc = std::make_unique<Pc>();
        auto model = std::make_unique<adapter_model::Model>();
        adapter_model::FrameLog log;
        pc->add_sink(log);
        model->set_mode_13h();
        pc->set_video_mode(0x13);
        model->take(pc->now_ns() - model->now());
        const auto out16 = [&](std::uint16_t p, std::uint16_t v) {
          pc->out16(p, v);
          model->out16(p, v);
        };
        const auto store8 = [&](std::uint16_t a, std::uint8_t v) {
          pc->store8(a, v);
          model->store8(a, v);
        };
        out16(seq, static_cast<std::uint16_t>(memory_mode << 8 | reg::memory_mode));
        for (unsigned a = 0; a < 512; ++a)
          store8(static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(a * 29 + a / 7));
        for (std::uint8_t i = 0; i < s.gc.size(); ++i)
          out16(gc, static_cast<std::uint16_t>(s.gc[i] << 8 | i));
        out16(seq, static_cast<std::uint16_t>(map_mask << 8 | reg::map_mask));
        EXPECT_EQ(pc->vga().general_writes(), s.general);
        for (unsigned i = 0; i < 64; ++i) {
          const auto from = static_cast<std::uint16_t>(i * 5);
          const auto to = static_cast<std::uint16_t>(256 + i * 3);
          ASSERT_EQ(pc->load8(from), model->load8(from)) << "load at " << from;
          store8(to, static_cast<std::uint8_t>(i * 53 + 11));
          pc->store16(static_cast<std::uint16_t>(to + 1), static_cast<std::uint16_t>(i * 4099));
          model->store16(static_cast<std::uint16_t>(to + 1), static_cast<std::uint16_t>(i * 4099));
        }
        // The runs, each after a load so that the latches hold something new.
        const std::vector<std::uint8_t> bytes = {1, 0x80, 0x7F, 0xFE, 0x33, 0xC4, 0x0F};
        model->load8(3);
        pc->load8(3);
        pc->store8_run(400, bytes.data(), bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i)
          model->store8(static_cast<std::uint16_t>(400 + i), bytes[i]);
        pc->fill8(420, 3, 0xA5, 9);
        for (std::size_t i = 0; i < 9; ++i)
          model->store8(static_cast<std::uint16_t>(420 + 3 * i), 0xA5);
        model->load8(9);
        pc->load8(9);
        pc->fill16_block(450, 16, 3, 4, 0x1E2D);
        for (unsigned r = 0; r < 4; ++r) {
          for (unsigned w = 0; w < 3; ++w)
            model->store16(static_cast<std::uint16_t>(450 + 16 * r + 2 * w), 0x1E2D);
        }
        pc->fill8_masked(0x05, 500, 1, 0x96, 6);
        model->out16(seq, 0x0502);
        for (unsigned i = 0; i < 6; ++i) model->store8(static_cast<std::uint16_t>(500 + i), 0x96);
        for (unsigned p = 0; p < 4; ++p) {
          ASSERT_EQ(pc->vga().plane(p), model->planes[p]) << "plane " << p;
          ASSERT_EQ(pc->vga().latch(p), model->latches[p]) << "latch " << p;
        }
        pc->busy_loop(60000);
        model->busy_loop(60000);
        ASSERT_EQ(adapter_model::compare_frames(*model, log), "");
      }
    }
  }
}

}  // namespace

namespace {

// Keeps what a watch is told.
class Told : public WriteWatch {
 public:
  void store(const Store& s) override { stores.push_back(s); }
  void dac(unsigned component, std::uint8_t value, bool mode_set) override {
    dacs.push_back({component, value, mode_set});
  }
  std::vector<Store> stores;
  struct Dac {
    unsigned component;
    std::uint8_t value;
    bool mode_set;
  };
  std::vector<Dac> dacs;
};

// A watch on one plane byte and one DAC entry hears of every write to them,
// by single stores and by each of the bus's runs, and of nothing else; the
// watched PC's memory stays the unwatched one's.
TEST(WriteWatch, HearsEveryWriteToItsByteAndChangesNothing) {
  auto watched = std::make_unique<Pc>();
  auto plain = std::make_unique<Pc>();
  Told told;
  watched->watch_writes(&told, 1, 100, 7);
  struct Step {
    const char* what;
    void (*make)(Pc&);
    std::vector<std::uint8_t> values;  // what the watch should hear stored, in order
  };
  const Step steps[] = {
      {"mode set", [](Pc& pc) { pc.set_video_mode(0x13); }, {0}},
      {"unchained store, plane 1 enabled",
       [](Pc& pc) {
         pc.out16(seq, 0x0604);
         pc.out16(seq, 0x0202);
         pc.store8(100, 0x11);
       },
       {0x11}},
      {"a store elsewhere, and one with plane 1 masked off",
       [](Pc& pc) {
         pc.store8(101, 0x12);
         pc.out16(seq, 0x0D02);
         pc.store8(100, 0x13);
       },
       {}},
      {"a row, a column and a block across it",
       [](Pc& pc) {
         pc.out16(seq, 0x0F02);
         const std::uint8_t row[] = {1, 2, 3, 4, 5};
         pc.store8_run(98, row, 5);
         pc.fill8(20, 80, 0x21, 3);  // 20, 100, 180
         pc.fill16_block(99, 80, 1, 2, 0x3231);
       },
       {3, 0x21, 0x32}},
      {"a dot across two bytes",
       [](Pc& pc) { pc.fill8_masked_pair(0x0C, 0x03, 99, 80, 0x41, 2); },
       {0x41}},
      {"chain-4: plane 1 at CPU offset 101",
       [](Pc& pc) {
         pc.out16(seq, 0x0E04);
         pc.store8(100, 0x51);
         pc.store8(101, 0x52);
       },
       {0x52}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    told.stores.clear();
    step.make(*watched);
    step.make(*plain);
    std::vector<std::uint8_t> heard;
    for (const WriteWatch::Store& s : told.stores) heard.push_back(s.mode_set ? 0 : s.value);
    EXPECT_EQ(heard, step.values);
    for (unsigned p = 0; p < 4; ++p) {
      for (std::size_t a = 0; a < 512; ++a) {
        ASSERT_EQ(watched->vga().plane(p)[a], plain->vga().plane(p)[a])
            << "plane " << p << " @" << a;
      }
    }
    if (!told.stores.empty()) {
      EXPECT_EQ(told.stores.back().written, watched->vga().plane(1)[100]);
    }
  }
  // The DAC entry: the mode set's palette, then each component written.
  told.dacs.clear();
  watched->out8(port::dac_write_index, 6);
  for (const unsigned v : {1u, 2u, 3u, 4u, 5u, 0x46u, 7u}) {
    watched->out8(port::dac_data, static_cast<std::uint8_t>(v));
  }
  ASSERT_EQ(told.dacs.size(), 3u);
  EXPECT_EQ(told.dacs[2].component, 2u);
  EXPECT_EQ(told.dacs[2].value, 0x06);  // six bits
  // Unwatched, the store to the byte goes unheard.
  const std::size_t heard = told.stores.size();
  watched->watch_writes(nullptr, 0, 0, 0);
  watched->store8(101, 9);
  EXPECT_EQ(told.stores.size(), heard);
  EXPECT_EQ(watched->vga().plane(1)[100], 9);
}

}  // namespace
