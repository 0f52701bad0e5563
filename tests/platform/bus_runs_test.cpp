// The bus's runs and its polling wait against the single accesses they stand
// for: the same planes, the same frames at the same times with the same
// traffic and time split, and the same accesses shown to an observer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/pc.hpp"

namespace {

using namespace platform;

// Every frame a PC shows, whole, and its last one.
class FrameLog : public FrameSink {
 public:
  void frame(const Frame& f) override { frames.push_back(f); }
  void program_end(const Frame& last, int /*exit_code*/) override { frames.push_back(last); }
  std::vector<Frame> frames;
};

struct Seen {
  BusObserver::Access kind;
  std::uint16_t address;
  std::uint32_t value;
  bool operator==(const Seen&) const = default;
};
class AccessLog : public BusObserver {
 public:
  void access(Access kind, std::uint16_t address, std::uint32_t value) override {
    accesses.push_back({kind, address, value});
  }
  std::vector<Seen> accesses;
};

struct Machine {
  explicit Machine(const BusCosts& costs) : pc(std::make_unique<Pc>(costs)) { pc->add_sink(log); }
  std::unique_ptr<Pc> pc;
  FrameLog log;
};

void expect_same_frame(const Frame& a, const Frame& b, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(a.refresh, b.refresh);
  EXPECT_EQ(a.time_ns, b.time_ns);
  EXPECT_EQ(a.start, b.start);
  EXPECT_EQ(a.chain4, b.chain4);
  EXPECT_EQ(a.dac_writes, b.dac_writes);
  EXPECT_EQ(a.mem_writes, b.mem_writes);
  EXPECT_EQ(a.port_writes, b.port_writes);
  EXPECT_EQ(a.spent, b.spent);
  EXPECT_TRUE(a.pixels == b.pixels);
  EXPECT_TRUE(a.dac == b.dac);
}

// One random step, made on `runs` with the bus's runs and on `singles` one
// access at a time. Returns whether it was a run.
bool random_step(std::mt19937& rng, Pc& runs, Pc& singles) {
  const auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
  const auto offset = static_cast<std::uint16_t>(rng());
  const auto value = static_cast<std::uint8_t>(rng());
  // Short runs, runs of a row or two, and runs of up to a frame's time.
  const unsigned length = pick(8);
  const std::size_t count = length < 2 ? pick(8) : length < 6 ? pick(3000) : pick(40000);
  switch (pick(12)) {
    case 0: {  // rep movsb
      std::vector<std::uint8_t> bytes(count);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
      runs.store8_run(offset, bytes.data(), bytes.size());
      for (std::size_t i = 0; i < count; ++i)
        singles.store8(static_cast<std::uint16_t>(offset + i), bytes[i]);
      return true;
    }
    case 1: {  // a row or a column of one byte
      const auto stride = static_cast<std::uint16_t>(pick(2) == 0 ? 1 : rng());
      runs.fill8(offset, stride, value, count);
      for (std::size_t i = 0; i < count; ++i)
        singles.store8(static_cast<std::uint16_t>(offset + stride * i), value);
      return true;
    }
    case 2: {  // rep stosw
      const auto word = static_cast<std::uint16_t>(rng());
      runs.fill16(offset, word, count);
      for (std::size_t i = 0; i < count; ++i)
        singles.store16(static_cast<std::uint16_t>(offset + 2 * i), word);
      return true;
    }
    case 3: {  // a block; half of them from groups' starts, as rotozoom's
      const auto word = static_cast<std::uint16_t>(rng());
      const bool aligned = pick(2) == 0;
      const auto start = static_cast<std::uint16_t>(aligned ? offset & ~3u : offset);
      const auto pitch = static_cast<std::uint16_t>(aligned ? rng() & ~3u : rng());
      const std::size_t words = 1 + pick(4);
      const std::size_t rows = count / words;
      runs.fill16_block(start, pitch, words, rows, word);
      for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t w = 0; w < words; ++w)
          singles.store16(static_cast<std::uint16_t>(start + pitch * r + 2 * w), word);
      }
      return true;
    }
    case 4: {  // Map Mask, Memory Mode, the data path or a DAC pair, as out16
      static constexpr std::uint16_t ports[] = {port::sequencer_index, port::graphics_index,
                                                port::dac_write_index, port::crtc_index};
      // Half of these put the data path back as mode 13h has it, so that the
      // runs go through the plain plans as well as the general one.
      static constexpr std::uint8_t data_path[] = {reg::read_map_select, reg::graphics_mode,
                                                   reg::data_rotate, reg::bit_mask};
      const std::uint16_t p = ports[pick(4)];
      const std::uint8_t index = p == port::sequencer_index
                                     ? (pick(2) ? reg::map_mask : reg::memory_mode)
                                 : p == port::graphics_index ? data_path[pick(4)]
                                 : p == port::crtc_index     ? reg::start_address_low
                                                             : value;
      // Every plane enabled half the time, as the programs' fills have it.
      auto data = static_cast<std::uint8_t>(pick(2) == 0 ? 0x0F : rng());
      if (p == port::graphics_index && pick(2) == 0) {
        data = index == reg::bit_mask ? 0xFF : index == reg::graphics_mode ? 0x40 : 0;
      }
      const auto word = static_cast<std::uint16_t>(data << 8 | index);
      runs.out16(p, word);
      singles.out8(p, static_cast<std::uint8_t>(word));
      singles.out8(static_cast<std::uint16_t>(p + 1), static_cast<std::uint8_t>(word >> 8));
      return false;
    }
    case 5:
    case 6: {  // a wait on the retrace bit
      const bool set = pick(2) == 0;
      const std::uint8_t got = runs.poll_retrace_until(set);
      std::uint8_t polled;
      do {
        polled = singles.in8(port::input_status_1);
      } while (((polled & raster::status_vertical_retrace) != 0) != set);
      EXPECT_EQ(got, polled);
      return false;
    }
    case 7: {
      EXPECT_EQ(runs.load8(offset), singles.load8(offset));
      runs.busy_loop(static_cast<std::uint32_t>(count));
      singles.busy_loop(static_cast<std::uint32_t>(count));
      return false;
    }
    case 8: {  // a column at a new Map Mask
      const auto mask = static_cast<std::uint8_t>(rng());
      const auto stride = static_cast<std::uint16_t>(pick(2) == 0 ? 80 : rng());
      runs.fill8_masked(mask, offset, stride, value, count);
      singles.out8(port::sequencer_index, reg::map_mask);
      singles.out8(port::sequencer_data, mask);
      for (std::size_t i = 0; i < count; ++i)
        singles.store8(static_cast<std::uint16_t>(offset + stride * i), value);
      return true;
    }
    case 9: {  // a dot across two bytes: a column at each of two masks
      const auto first_mask = static_cast<std::uint8_t>(rng());
      const auto second_mask = static_cast<std::uint8_t>(pick(2) == 0 ? ~first_mask : rng());
      const auto stride = static_cast<std::uint16_t>(pick(2) == 0 ? 80 : rng());
      const std::size_t rows = count % 64;
      runs.fill8_masked_pair(first_mask, second_mask, offset, stride, value, rows);
      for (const auto& [mask, at] :
           {std::pair{first_mask, offset},
            std::pair{second_mask, static_cast<std::uint16_t>(offset + 1)}}) {
        singles.out8(port::sequencer_index, reg::map_mask);
        singles.out8(port::sequencer_data, mask);
        for (std::size_t i = 0; i < rows; ++i)
          singles.store8(static_cast<std::uint16_t>(at + stride * i), value);
      }
      return true;
    }
    case 10: {  // a read from a plane picked just before
      singles.out8(port::graphics_index, reg::read_map_select);
      singles.out8(port::graphics_data, value);
      EXPECT_EQ(runs.load8_plane(value, offset), singles.load8(offset));
      return false;
    }
    default:
      runs.store8(offset, value);
      singles.store8(offset, value);
      return false;
  }
}

// At each speed, with retraces falling inside many runs; and with an
// observer on both, which must see the same single accesses. Built twice:
// on the bus as it ships, without, and on the observed bus, with.
TEST(BusRuns, RunsAndWaitsAreTheSingleAccessesTheyStandFor) {
  for (const double speed : {0.5, 1.0, 2.0, 4.0, 37.0}) {
    for (const bool observed : {false, true}) {
      if (observed != platform::bus_observer) continue;
      SCOPED_TRACE(::testing::Message() << "speed " << speed << (observed ? ", observed" : ""));
      const BusCosts costs = BusCosts::scaled(speed);
      Machine runs(costs), singles(costs);
      AccessLog runs_seen, singles_seen;
#if PLATFORM_BUS_OBSERVER
      runs.pc->set_observer(&runs_seen);
      singles.pc->set_observer(&singles_seen);
#endif
      for (Pc* pc : {runs.pc.get(), singles.pc.get()}) pc->set_video_mode(0x13);
      std::mt19937 rng(static_cast<unsigned>(speed * 100) + observed);
      int retraces_inside_runs = 0;
      for (int step = 0; step < 1000; ++step) {
        const std::uint32_t before = runs.pc->refresh_count();
        const bool run = random_step(rng, *runs.pc, *singles.pc);
        retraces_inside_runs += run && runs.pc->refresh_count() != before;
        ASSERT_EQ(runs.pc->now_ns(), singles.pc->now_ns()) << "step " << step;
      }
      runs.pc->end_program(0);
      singles.pc->end_program(0);
      EXPECT_GE(retraces_inside_runs, 5);
      ASSERT_EQ(runs.log.frames.size(), singles.log.frames.size());
      for (std::size_t i = 0; i < runs.log.frames.size(); ++i) {
        expect_same_frame(runs.log.frames[i], singles.log.frames[i],
                          i + 1 == runs.log.frames.size() ? "the last frame" : "a refresh");
      }
      for (unsigned p = 0; p < 4; ++p) {
        for (std::size_t a = 0; a < PlaneView::size(); ++a) {
          ASSERT_EQ(runs.pc->vga().plane(p)[a], singles.pc->vga().plane(p)[a])
              << "plane " << p << " offset " << a;
        }
      }
      EXPECT_TRUE(runs_seen.accesses == singles_seen.accesses);
      EXPECT_EQ(runs_seen.accesses.empty(), !observed);
    }
  }
}

// The entries that put port writes and stores together, each with the
// retrace falling inside each of its accesses in turn, at its first and last
// nanosecond, and just past it. Each PC is first brought to `before` ns short
// of the retrace; the frame the retrace shows splits the time as the singles
// do, and the registers, their marks and the planes end the same.
struct Entry {
  const char* name;
  void (*run)(Pc&);
  void (*singles)(Pc&);
  // The single accesses' kinds, in order: 'p' a port write, 's' a store, 'l' a load.
  const char* accesses;
};

void column_singles(Pc& pc, std::uint8_t mask, std::uint16_t at) {
  pc.out8(port::sequencer_index, reg::map_mask);
  pc.out8(port::sequencer_data, mask);
  for (std::uint16_t r = 0; r < 5; ++r) pc.store8(static_cast<std::uint16_t>(at + 80 * r), 0xC3);
}

const Entry mixed_entries[] = {
    {"a column at a mask", [](Pc& pc) { pc.fill8_masked(0x06, 0x1234, 80, 0xC3, 5); },
     [](Pc& pc) { column_singles(pc, 0x06, 0x1234); }, "ppsssss"},
    {"a dot across two bytes",
     [](Pc& pc) { pc.fill8_masked_pair(0x0E, 0x01, 0x1234, 80, 0xC3, 5); },
     [](Pc& pc) {
       column_singles(pc, 0x0E, 0x1234);
       column_singles(pc, 0x01, 0x1235);
     },
     "ppssssspps"
     "ssss"},
    // The second column's last store at 10000h: the 16-bit offset wraps to 0.
    {"a dot whose second column wraps to the window's start",
     [](Pc& pc) { pc.fill8_masked_pair(0x0C, 0x03, 0xFEBF, 80, 0xC3, 5); },
     [](Pc& pc) {
       column_singles(pc, 0x0C, 0xFEBF);
       column_singles(pc, 0x03, 0xFEC0);
     },
     "ppssssspps"
     "ssss"},
    {"a read from a plane", [](Pc& pc) { EXPECT_EQ(pc.load8_plane(2, 0x1236), 0x5A); },
     [](Pc& pc) {
       pc.out8(port::graphics_index, reg::read_map_select);
       pc.out8(port::graphics_data, 2);
       EXPECT_EQ(pc.load8(0x1236), 0x5A);
     },
     "ppl"},
};

TEST(BusRuns, EntriesOfPortWritesAndStoresSplitAtARetraceAsTheirSingleAccessesDo) {
  BusCosts costs;
  costs.busy_iteration_ns = 1;  // to stop the clock anywhere
  for (const Entry& entry : mixed_entries) {
    std::vector<std::uint64_t> befores{1};  // the retrace 1 ns ahead: inside the first access
    std::uint64_t ahead = 0;
    for (const char* a = entry.accesses; *a != 0; ++a) {
      ahead += *a == 'p'   ? costs.port_write_ns
               : *a == 's' ? costs.memory_write_ns
                           : costs.memory_read_ns;
      befores.push_back(ahead);      // at the access's last nanosecond
      befores.push_back(ahead + 1);  // just past it
    }
    for (const bool unchained : {true, false}) {
      for (const std::uint64_t before : befores) {
        SCOPED_TRACE(::testing::Message() << entry.name << ", retrace " << before << " ns ahead"
                                          << (unchained ? ", unchained" : ", chain-4"));
        Machine runs(costs), singles(costs);
        for (Pc* pc : {runs.pc.get(), singles.pc.get()}) {
          pc->set_video_mode(0x13);
          if (unchained) pc->out16(port::sequencer_index, 0x0600 | reg::memory_mode);
          pc->fill8_masked(0x0F, 0x1230, 1, 0x5A, 300);  // something for the masks to keep
          pc->busy_loop(static_cast<std::uint32_t>(raster::retrace_start_ns(pc->refresh_count()) -
                                                   pc->now_ns() - before));
        }
        const std::uint32_t refreshes = runs.pc->refresh_count();
        entry.run(*runs.pc);
        entry.singles(*singles.pc);
        ASSERT_EQ(runs.pc->now_ns(), singles.pc->now_ns());
        // The retrace fell inside the entry exactly when it was no more than the entry ahead.
        EXPECT_EQ(runs.pc->refresh_count(), refreshes + (before <= ahead));
        runs.pc->store8(0x4321, 0x77);  // at the mask the entry left
        singles.pc->store8(0x4321, 0x77);
        runs.pc->end_program(0);
        singles.pc->end_program(0);
        ASSERT_EQ(runs.log.frames.size(), singles.log.frames.size());
        for (std::size_t i = 0; i < runs.log.frames.size(); ++i)
          expect_same_frame(runs.log.frames[i], singles.log.frames[i], "a frame");
        const Vga& got = runs.pc->vga();
        const Vga& want = singles.pc->vga();
        EXPECT_EQ(got.sequencer_index(), want.sequencer_index());
        EXPECT_EQ(got.sequencer(reg::map_mask), want.sequencer(reg::map_mask));
        EXPECT_EQ(got.graphics_index(), want.graphics_index());
        EXPECT_EQ(got.graphics(reg::read_map_select), want.graphics(reg::read_map_select));
        EXPECT_EQ(got.marks().sequencer, want.marks().sequencer);
        EXPECT_EQ(got.marks().graphics, want.marks().graphics);
        for (unsigned p = 0; p < 4; ++p) {
          for (std::size_t a = 0; a < PlaneView::size(); ++a) {
            ASSERT_EQ(got.plane(p)[a], want.plane(p)[a]) << "plane " << p << " offset " << a;
          }
        }
      }
    }
  }
}

// The bit changes exactly where the raster says: one nanosecond before, the
// old value; at the change, the new.
TEST(BusRuns, TheRetraceBitChangesWhereTheRasterSaysItDoes) {
  const auto bit = [](std::uint64_t t) {
    return (raster::input_status(t) & raster::status_vertical_retrace) != 0;
  };
  for (const std::uint64_t t :
       {std::uint64_t{0}, raster::retrace_start_ns(0) - 1, raster::retrace_start_ns(0),
        raster::retrace_start_ns(0) + 40000, raster::retrace_start_ns(3) + 70000,
        raster::retrace_start_ns(1000) - 5}) {
    SCOPED_TRACE(t);
    const std::uint64_t change = raster::retrace_bit_changes_at(t);
    ASSERT_GT(change, t);
    EXPECT_EQ(bit(change - 1), bit(t));
    EXPECT_NE(bit(change), bit(t));
    // Nothing changes in between (sampled).
    for (std::uint64_t u = t; u < change; u += 997) EXPECT_EQ(bit(u), bit(t));
  }
}

}  // namespace
