#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/pc.hpp"
#include "platform/raster.hpp"

namespace {

using namespace platform;

// Keeps each frame's time split and the adapter's marks as the frame's sinks see them.
class AccountSink : public FrameSink {
 public:
  explicit AccountSink(const Pc& pc) : pc_(pc) {}
  struct Seen {
    std::uint32_t refresh;
    std::uint64_t time_ns;
    TimeSpent spent;
    Vga::WriteMarks marks;
  };
  void frame(const Frame& f) override {
    seen.push_back({f.refresh, f.time_ns, f.spent, pc_.vga().marks()});
  }
  void program_end(const Frame& f, int) override {
    seen.push_back({f.refresh, f.time_ns, f.spent, pc_.vga().marks()});
  }
  std::vector<Seen> seen;

 private:
  const Pc& pc_;
};

struct AccountedRun {
  explicit AccountedRun(ProgramEntry entry) : sink(pc) {
    pc.add_sink(sink);
    run_program(pc, entry);
  }
  Pc pc;
  AccountSink sink;
};

constexpr BusCosts costs{};
constexpr std::uint32_t past_first_retrace = 60000;  // 15 ms of busy loop

// A program whose every access is known: a few of each kind in refresh 1,
// then a busy loop that runs through two retraces, then a few polls.
constexpr std::uint32_t long_loop = 2 * 60000;  // 30 ms
void known_traffic(Pc& pc) {
  for (int i = 0; i < 10; ++i) pc.store8(static_cast<std::uint16_t>(i), 1);
  pc.store16(100, 0x0101);
  for (int i = 0; i < 5; ++i) pc.out8(port::dac_write_index, 0);
  for (int i = 0; i < 3; ++i) pc.load8(0);
  for (int i = 0; i < 7; ++i) pc.in8(port::input_status_1);
  pc.busy_loop(100);
  pc.busy_loop(long_loop);
  for (int i = 0; i < 4; ++i) pc.in8(port::input_status_1);
  pc.terminate(1);
}

TEST(TimeSpent, EachKindIsItsAccessesSplitAtTheRetraces) {
  AccountedRun run(known_traffic);
  const auto& seen = run.sink.seen;
  ASSERT_EQ(seen.size(), 3u);  // two retraces inside the loop, then the end
  const std::uint64_t first = raster::retrace_start_ns(0);
  const std::uint64_t second = raster::retrace_start_ns(1);
  const std::uint64_t before_loop = 11 * costs.memory_write_ns + 5 * costs.port_write_ns +
                                    3 * costs.memory_read_ns + 7 * costs.port_read_ns +
                                    100 * costs.busy_iteration_ns;
  const std::uint64_t loop = long_loop * costs.busy_iteration_ns;

  const TimeSpent one = seen[0].spent;
  EXPECT_EQ(one.stores_ns, 11 * costs.memory_write_ns);
  EXPECT_EQ(one.port_writes_ns, 5 * costs.port_write_ns);
  EXPECT_EQ(one.loads_ns, 3 * costs.memory_read_ns);
  EXPECT_EQ(one.port_reads_ns, 7 * costs.port_read_ns);
  EXPECT_EQ(one.busy_ns, first - (before_loop - 100 * costs.busy_iteration_ns));
  EXPECT_EQ(one.bios_ns, 0u);

  const TimeSpent two = seen[1].spent;
  EXPECT_EQ(two, (TimeSpent{0, 0, 0, 0, second - first, 0}));

  const TimeSpent end = seen[2].spent;
  EXPECT_EQ(end.busy_ns, before_loop + loop - second);
  EXPECT_EQ(end.port_reads_ns, 4 * costs.port_read_ns);
  EXPECT_EQ(end.stores_ns + end.loads_ns + end.port_writes_ns + end.bios_ns, 0u);

  std::uint64_t previous = 0;
  for (const auto& s : seen) {
    EXPECT_EQ(s.spent.total(), s.time_ns - previous) << "refresh " << s.refresh;
    previous = s.time_ns;
  }
}

void mode_set_then_wait(Pc& pc) {
  pc.set_video_mode(0x13);
  while ((pc.in8(port::input_status_1) & raster::status_vertical_retrace) == 0) {
  }
  pc.terminate(1);
}

TEST(TimeSpent, AModeSetIsTheBiosAndTheWaitIsPolling) {
  AccountedRun run(mode_set_then_wait);
  const auto& seen = run.sink.seen;
  ASSERT_GE(seen.size(), 1u);
  const TimeSpent& s = seen.front().spent;  // refresh 1: the mode set, then the wait
  // What the BIOS puts on the bus for mode 13h: about 60 indexed registers,
  // Miscellaneous Output, the 768 DAC components and the window cleared as words.
  const std::uint64_t bios =
      (2 * 60 + 2 + 768) * costs.port_write_ns + 32768 * costs.memory_write_ns;
  EXPECT_EQ(s, (TimeSpent{0, 0, 0, raster::retrace_start_ns(0) - bios, 0, bios}));
}

// A mode set that a retrace falls inside, as in a show, where a program
// starts wherever the one before it ended.
constexpr std::uint32_t to_near_the_retrace = 52000;  // 13.0 ms of the first 13.09
void mode_set_across_a_retrace(Pc& pc) {
  pc.busy_loop(to_near_the_retrace);
  pc.set_video_mode(0x13);
  pc.terminate(1);
}

TEST(TimeSpent, AModeSetARetraceFallsInsideIsSplitThere) {
  AccountedRun run(mode_set_across_a_retrace);
  const auto& seen = run.sink.seen;
  ASSERT_EQ(seen.size(), 2u);
  const std::uint64_t busy = to_near_the_retrace * costs.busy_iteration_ns;
  const std::uint64_t bios =
      (2 * 60 + 2 + 768) * costs.port_write_ns + 32768 * costs.memory_write_ns;
  const std::uint64_t first = raster::retrace_start_ns(0);
  EXPECT_EQ(seen[0].spent, (TimeSpent{0, 0, 0, 0, busy, first - busy}));
  EXPECT_EQ(seen[1].spent, (TimeSpent{0, 0, 0, 0, 0, busy + bios - first}));
}

// A load that a retrace falls inside: 1 ns of it before the retrace.
void load_across_a_retrace(Pc& pc) {
  pc.busy_loop(static_cast<std::uint32_t>(raster::retrace_start_ns(0) - 1));
  pc.load8(0);
  pc.terminate(1);
}

TEST(TimeSpent, ALoadARetraceFallsInsideIsSplitThere) {
  Pc pc(BusCosts{770, 1000, 360, 600, 1});  // a busy-loop iteration of 1 ns
  AccountSink sink(pc);
  pc.add_sink(sink);
  run_program(pc, load_across_a_retrace);
  ASSERT_EQ(sink.seen.size(), 2u);
  EXPECT_EQ(sink.seen[0].spent.loads_ns, 1u);
  EXPECT_EQ(sink.seen[1].spent.loads_ns, 599u);
}

// The clock's edge: an access that ends 1 ns before a retrace leaves it to
// the next access, before and after a retrace has passed inside one.
TEST(Clock, AnAccessEndingJustBeforeARetraceDoesNotBeginIt) {
  Pc pc(BusCosts{770, 1000, 360, 600, 1});
  pc.busy_loop(static_cast<std::uint32_t>(raster::retrace_start_ns(0) - 1));
  EXPECT_EQ(pc.refresh_count(), 0u);
  pc.busy_loop(
      static_cast<std::uint32_t>(raster::retrace_start_ns(1) - raster::retrace_start_ns(0)));
  EXPECT_EQ(pc.refresh_count(), 1u);
  EXPECT_EQ(pc.now_ns(), raster::retrace_start_ns(1) - 1);
  pc.busy_loop(1);
  EXPECT_EQ(pc.refresh_count(), 2u);
}

void marked_writes(Pc& pc) {
  pc.set_video_mode(0x13);
  pc.busy_loop(60000);                      // past the first retrace: the mode set's marks are gone
  pc.out16(port::sequencer_index, 0x0F02);  // Map Mask, its value unchanged
  pc.out16(port::sequencer_index, 0x0F02);
  pc.out16(port::crtc_index, 0x500C);  // Start Address High
  pc.out8(port::graphics_index, 0x05);
  pc.out8(port::graphics_data, 0x40);
  pc.out8(port::dac_write_index, 5);
  for (int i = 0; i < 4; ++i) pc.out8(port::dac_data, 63);  // entry 5 and one component of 6
  pc.busy_loop(60000);
  pc.busy_loop(60000);  // a refresh with nothing written
  pc.terminate(1);
}

TEST(WriteMarks, CountEachRegistersWritesAndTheDacEntriesOfOneRefresh) {
  AccountedRun run(marked_writes);
  const auto& seen = run.sink.seen;
  ASSERT_EQ(seen.size(), 5u);
  // The first refresh holds the mode set: every register, the whole DAC.
  const Vga::WriteMarks& set = seen[0].marks;
  EXPECT_EQ(set.sequencer[reg::map_mask], 1u);
  EXPECT_EQ(set.crtc[reg::offset], 1u);
  EXPECT_EQ(set.graphics[reg::miscellaneous], 1u);
  for (const bool d : set.dac) EXPECT_TRUE(d);

  const Vga::WriteMarks& m = seen[2].marks;  // the writes land in the third refresh
  Vga::WriteMarks expected;
  expected.sequencer[reg::map_mask] = 2;
  expected.crtc[reg::start_address_high] = 1;
  expected.graphics[reg::graphics_mode] = 1;
  expected.dac[5] = expected.dac[6] = true;
  EXPECT_EQ(m.sequencer, expected.sequencer);
  EXPECT_EQ(m.graphics, expected.graphics);
  EXPECT_EQ(m.crtc, expected.crtc);
  EXPECT_EQ(m.dac, expected.dac);

  const Vga::WriteMarks& quiet = seen[3].marks;
  EXPECT_EQ(quiet.sequencer, Vga::WriteMarks{}.sequencer);
  EXPECT_EQ(quiet.crtc, Vga::WriteMarks{}.crtc);
  EXPECT_EQ(quiet.dac, Vga::WriteMarks{}.dac);
}

void writes_and_ends(Pc& pc) {
  pc.out16(port::sequencer_index, 0x0302);
  pc.out8(port::dac_write_index, 9);
  pc.out8(port::dac_data, 1);
  pc.terminate(1);
}
void writes_nothing(Pc& pc) {
  pc.busy_loop(past_first_retrace);
  pc.terminate(1);
}

// In a show one PC runs program after program: what one program wrote after
// its last retrace is its own end's, not the next program's first refresh's.
TEST(WriteMarks, AProgramsEndTakesItsMarksWithIt) {
  Pc pc;
  AccountSink sink(pc);
  pc.add_sink(sink);
  run_program(pc, writes_and_ends);
  run_program(pc, writes_nothing);
  ASSERT_EQ(sink.seen.size(), 3u);  // the first's end, the second's retrace and end
  EXPECT_EQ(sink.seen[0].marks.sequencer[reg::map_mask], 1u);
  EXPECT_TRUE(sink.seen[0].marks.dac[9]);
  EXPECT_EQ(sink.seen[1].marks.sequencer, Vga::WriteMarks{}.sequencer);
  EXPECT_EQ(sink.seen[1].marks.dac, Vga::WriteMarks{}.dac);
}

}  // namespace
