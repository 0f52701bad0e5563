// Pacing as the programs show it: time passes only by bus traffic, so a frame
// with no wait lasts exactly its bus cost; the waits are where and of the kind
// the programs' pacing gives; and the programs that flip pages show only
// pages whose drawing is done.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "display/vga_display.hpp"
#include "platform/pc.hpp"
#include "platform/raster.hpp"
#include "programs/demo/catalog.hpp"
#include "tests/support/bus_recorder.hpp"

namespace {

using platform::BusCosts;
using platform::Pc;
using Access = platform::BusObserver::Access;

platform::ProgramEntry entry_of(std::string_view name) {
  for (const auto& e : programs::catalog()) {
    if (e.name == name) return e.entry;
  }
  return nullptr;
}

TEST(Pacing, AStretchWithNoWaitLastsExactlyItsBusCost) {
  // The costs of a 486 with a fast 16-bit ISA VGA, in nanoseconds, and the
  // same PC twice as slow.
  struct Case {
    double speed;
    std::uint64_t port_write, port_read, memory_write, memory_read, busy_iteration;
  };
  for (const Case& c : {Case{1, 770, 1000, 360, 600, 250}, Case{2, 1540, 2000, 720, 1200, 500}}) {
    SCOPED_TRACE(c.speed);
    auto pc = std::make_unique<Pc>(BusCosts::scaled(c.speed));
    display::set_unchained_mode(*pc);
    testing_support::BusRecorder recorder(*pc);
    const std::uint64_t before = pc->now_ns();
    // Long enough to cross several retraces: composing a frame costs nothing.
    for (int i = 0; i < 20000; ++i) {
      pc->out8(0x3C4, 0x02);                                        // 1 write
      pc->out16(0x3D4, 0x000C);                                     // 2 writes
      pc->store8(static_cast<std::uint16_t>(i), 1);                 // 1 store
      pc->store16(static_cast<std::uint16_t>(3 * i), 0x0101);       // 1 store, two bytes
      static_cast<void>(pc->load8(static_cast<std::uint16_t>(i)));  // 1 load
      static_cast<void>(pc->in8(0x3C5));                            // 1 read
      static_cast<void>(pc->in8(0x3DA));                            // 1 read, no wait
      pc->busy_loop(3);                                             // 3 iterations
    }
    const std::uint64_t per_round = 3 * c.port_write + 2 * c.port_read + 2 * c.memory_write +
                                    c.memory_read + 3 * c.busy_iteration;
    EXPECT_EQ(pc->now_ns() - before, 20000 * per_round);
    EXPECT_GT(pc->refresh_count(), 5u);
    // An observer sees every access but the poll, the 16-bit port write as two.
    ASSERT_EQ(recorder.accesses.size(), 20000u * 8);
    const Access round[] = {Access::out8,    Access::out8,  Access::out8, Access::store8,
                            Access::store16, Access::load8, Access::in8,  Access::busy_loop};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(recorder.accesses[i].kind, round[i]) << i;
  }
}

// What an access costs on a PC with these costs (a mode set's own cost is the
// BIOS's and not checked here).
std::uint64_t cost_of(const BusCosts& c, const testing_support::BusAccess& a) {
  switch (a.kind) {
    case Access::out8:
      return c.port_write_ns;
    case Access::in8:
      return c.port_read_ns;
    case Access::store8:
    case Access::store16:
      return c.memory_write_ns;
    case Access::load8:
      return c.memory_read_ns;
    case Access::busy_loop:
      return a.value * c.busy_iteration_ns;
    case Access::mode_set:
      return 0;
  }
  return 0;
}

// Follows a run access by access. Between two accesses time moves by exactly
// the cost of the first, unless the program waited for the retrace there (the
// polls of Input Status 1 are not reported); each such wait must end where
// its kind ends: one poll after a retrace starts or after one ends.
class WaitTracker : public platform::BusObserver {
 public:
  explicit WaitTracker(Pc& pc) : pc_(pc) { pc.set_observer(this); }
  ~WaitTracker() override { pc_.set_observer(nullptr); }

  void access(Access kind, std::uint16_t address, std::uint32_t value) override {
    const std::uint64_t now = pc_.now_ns();
    if (has_last_ && last_.kind == Access::mode_set) {
      // How long the BIOS takes is its own: only a wait that ends here counts.
      if (wait_kind(now) != nullptr) ++*wait_kind(now);
    } else if (has_last_) {
      const std::uint64_t due = last_.time_ns + cost_of(pc_.costs(), last_);
      if (now != due) classify(due, now);
    }
    last_ = {kind, address, value, now};
    has_last_ = true;
  }

  int waits_for_start = 0, waits_for_end = 0;
  std::string odd;  // the first stretch that is neither bus cost nor a wait

 private:
  // The counter of the wait that ends at `now`, or nullptr: the wait's last
  // poll began at now - read, within one read of the change it waited for.
  int* wait_kind(std::uint64_t now) {
    using namespace platform::raster;
    const std::uint64_t read = pc_.costs().port_read_ns;
    const std::uint64_t seen = now - read;
    const std::uint64_t frame_dot = dot_at(seen) - dot_at(seen) % dots_per_frame;
    const auto within_a_read_of = [&](std::uint64_t line) {
      const std::uint64_t at = time_of_dot(frame_dot + line * dots_per_line);
      return seen >= at && seen < at + read;
    };
    if (within_a_read_of(retrace_first_line)) return &waits_for_start;
    if (within_a_read_of(retrace_end_line)) return &waits_for_end;
    return nullptr;
  }
  void classify(std::uint64_t due, std::uint64_t now) {
    if (now < due || (now - due) % pc_.costs().port_read_ns != 0) {
      remember(due, now, "not a whole number of polls");
    } else if (int* kind = wait_kind(now)) {
      ++*kind;
    } else {
      remember(due, now, "ends neither at a retrace start nor at its end");
    }
  }
  void remember(std::uint64_t due, std::uint64_t now, const char* what) {
    if (!odd.empty()) return;
    std::ostringstream out;
    out << "access at " << now << " ns was due at " << due << " ns: " << what;
    odd = out.str();
  }

  Pc& pc_;
  testing_support::BusAccess last_{};
  bool has_last_ = false;
};

TEST(Pacing, ProgramsWaitOnlyWhereAndHowTheirPacingSays) {
  struct Case {
    const char* program;
    int waits_for_start, waits_for_end;
  };
  // Waits that follow one another with no access between them count once.
  const Case cases[] = {
      // A wait before frame 1 and in each fade frame (1..63, 130..193); the
      // frames between run on their bus cost alone.
      {"texcube", 128, 0},
      {"dotcube", 128, 0},
      // One before frame 0 and one in each of frames 0..62 and 191..254.
      {"rotozoom", 128, 0},
      // One wait_retrace_end per frame and per step of the final scroll;
      // frame 360's and the first step's follow one another.
      {"polygons", 0, 399},
      // 127 uploads, each after two retrace starts in a row, and one wait
      // per scroll step of the 112 lines.
      {"credits", 127 + 112 * 16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const platform::ProgramEntry entry = entry_of(c.program);
    ASSERT_NE(entry, nullptr);
    auto pc = std::make_unique<Pc>();
    WaitTracker tracker(*pc);
    EXPECT_EQ(platform::run_program(*pc, entry), 1);
    EXPECT_EQ(tracker.odd, "");
    EXPECT_EQ(tracker.waits_for_start, c.waits_for_start);
    EXPECT_EQ(tracker.waits_for_end, c.waits_for_end);
  }
}

// Watches the page flips: every video memory store is stamped with the number
// of display start writes made before it, and every frame the display latches
// must show bytes stamped before the latest start write, so no byte of the page
// it shows was stored after the flip to it (a page still being drawn, or drawn
// again once shown).
class FlipWatcher : public platform::BusObserver, public platform::FrameSink {
 public:
  explicit FlipWatcher(Pc& pc) : pc_(pc) {
    pc.set_observer(this);
    pc.add_sink(*this);
  }
  ~FlipWatcher() override { pc_.set_observer(nullptr); }

  void access(Access kind, std::uint16_t address, std::uint32_t value) override {
    if (kind == Access::out8 && address == 0x3D4) crtc_index_ = static_cast<std::uint8_t>(value);
    if (kind == Access::out8 && address == 0x3D5 && (crtc_index_ == 0x0C || crtc_index_ == 0x0D)) {
      ++start_writes_;
    }
    if (kind == Access::store8 || kind == Access::store16) stamp_[address] = start_writes_;
    if (kind == Access::store16) stamp_[static_cast<std::uint16_t>(address + 1)] = start_writes_;
  }
  void frame(const platform::Frame& f) override {
    ++frames;
    // Before the first flip the mode set's page shows; nothing to check.
    if (start_writes_ == 0 || !shown_ok.empty()) return;
    for (std::uint32_t y = 0; y < 200; ++y) {
      for (std::uint32_t g = 0; g < 80; ++g) {
        const auto a = static_cast<std::uint16_t>(f.start + 2u * f.offset * y + g);
        if (stamp_[a] == start_writes_) {
          std::ostringstream out;
          out << "refresh " << f.refresh << " shows start " << f.start << ", whose byte " << a
              << " was stored after the flip to it";
          shown_ok = out.str();
          return;
        }
      }
    }
  }

  int frames = 0;
  std::string shown_ok;  // empty, or the first frame that shows an unfinished page

 private:
  Pc& pc_;
  std::uint8_t crtc_index_ = 0;
  std::uint32_t start_writes_ = 0;
  std::array<std::uint32_t, 65536> stamp_{};
};

TEST(Pacing, FlippingProgramsShowOnlyFinishedPages) {
  // At the standard speed, and on a PC slow enough that drawing a page takes
  // longer than a display frame, so a retrace falls in the middle of it.
  for (const char* program : {"polygons", "texcube", "tetrapair", "cubepair", "dotcube"}) {
    for (const double speed : {1.0, 4.0}) {
      SCOPED_TRACE(std::string(program) + " at speed " + std::to_string(speed));
      const platform::ProgramEntry entry = entry_of(program);
      ASSERT_NE(entry, nullptr);
      auto pc = std::make_unique<Pc>(BusCosts::scaled(speed));
      auto watcher = std::make_unique<FlipWatcher>(*pc);
      EXPECT_EQ(platform::run_program(*pc, entry), 1);
      EXPECT_GT(watcher->frames, 190);
      EXPECT_EQ(watcher->shown_ok, "");
    }
  }
}

}  // namespace
