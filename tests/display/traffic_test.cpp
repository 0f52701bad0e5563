// The exact bus traffic of each display operation, written out from what the
// operation is defined to do: every register written, with its value, in
// order, and nothing else.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "display/palette.hpp"
#include "display/vga_display.hpp"
#include "platform/pc.hpp"
#include "platform/raster.hpp"
#include "tests/support/bus_recorder.hpp"
#include "tests/support/recording_sink.hpp"

namespace {

using namespace display;
using platform::Pc;
using platform::raster::retrace_start_ns;
using testing_support::BusAccess;
using testing_support::BusRecorder;
using testing_support::first_difference;
using testing_support::RecordingSink;
using Access = platform::BusObserver::Access;

constexpr std::uint64_t read_ns = 1000;  // one port read, the step of a retrace poll

// Traffic written the way the operations are described.
struct Traffic {
  std::vector<BusAccess> list;
  Traffic& out(std::uint16_t port, std::uint32_t value) {
    list.push_back({Access::out8, port, value});
    return *this;
  }
  Traffic& in(std::uint16_t port, std::uint32_t value) {
    list.push_back({Access::in8, port, value});
    return *this;
  }
  // Index, then data: the two writes of one indexed register.
  Traffic& reg(std::uint16_t index_port, std::uint32_t index, std::uint32_t value) {
    return out(index_port, index).out(index_port + 1u, value);
  }
  // Select, read (the mode 13h value), write back the changed value.
  Traffic& modify(std::uint16_t index_port, std::uint32_t index, std::uint32_t read,
                  std::uint32_t written) {
    return out(index_port, index).in(index_port + 1u, read).out(index_port + 1u, written);
  }
};

ChunkyPicture& test_picture() {
  static auto picture = [] {
    auto p = std::make_unique<ChunkyPicture>();
    for (std::size_t i = 0; i < p->size(); ++i)
      (*p)[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
    return p;
  }();
  return *picture;
}

Palette test_palette() {
  Palette p{};
  for (std::size_t c = 0; c < p.size(); ++c) p[c] = static_cast<std::uint8_t>((c * 11 + 5) % 64);
  return p;
}

TEST(DisplayTraffic, EverySetUpOperationWritesItsRegistersAndNothingElse) {
  struct Case {
    const char* name;
    bool unchained_first;  // run on a PC already in the unchained configuration
    std::function<void(Pc&)> operation;
    Traffic want;
  };
  Traffic unchained;
  unchained.list.push_back({Access::mode_set, 0, 0x13});
  // Mode 13h leaves Memory Mode 0Eh, Graphics Mode 40h, Miscellaneous 05h,
  // Underline Location 40h and Mode Control A3h.
  unchained
      .modify(0x3C4, 0x04, 0x0E, 0x06)  // chain-4 off, odd/even disable on
      .modify(0x3CE, 0x05, 0x40, 0x40)  // host odd/even off (already)
      .modify(0x3CE, 0x06, 0x05, 0x05)  // chain odd/even off (already)
      .reg(0x3C4, 0x02, 0x0F);          // all four planes
  for (std::uint32_t a = 0; a < 65536; a += 2)
    unchained.list.push_back({Access::store16, static_cast<std::uint16_t>(a), 0});
  unchained
      .modify(0x3D4, 0x14, 0x40, 0x00)   // double-word addressing off
      .modify(0x3D4, 0x17, 0xA3, 0xE3);  // byte addressing on

  Traffic copy;
  for (std::uint32_t p = 0; p < 4; ++p) {
    for (std::uint32_t r = 0; r < 200; ++r) {
      for (std::uint32_t k = 0; k < 80; ++k) {
        copy.reg(0x3C4, 0x02, 1u << p);
        copy.list.push_back({Access::store8, static_cast<std::uint16_t>(160 * r + k),
                             test_picture()[320 * r + 4 * k + p]});
      }
    }
  }
  copy.reg(0x3C4, 0x02, 0x0F);

  const Case cases[] = {
      {"set_chunky_mode", false, set_chunky_mode, Traffic{{{Access::mode_set, 0, 0x13}}}},
      {"set_unchained_mode", false, set_unchained_mode, unchained},
      {"set_plane_mask 05h", true, [](Pc& pc) { set_plane_mask(pc, 0x05); },
       Traffic{}.reg(0x3C4, 0x02, 0x05)},
      {"set_read_plane 2", true, [](Pc& pc) { set_read_plane(pc, 2); },
       Traffic{}.reg(0x3CE, 0x04, 0x02)},
      {"set_row_pitch 80", true, [](Pc& pc) { set_row_pitch(pc, 80); },
       Traffic{}.reg(0x3D4, 0x13, 80)},
      {"set_display_start 63860", true, [](Pc& pc) { set_display_start(pc, 63860); },
       Traffic{}.reg(0x3D4, 0x0C, 0xF9).reg(0x3D4, 0x0D, 0x74)},
      {"set_display_start 32768", true, [](Pc& pc) { set_display_start(pc, 32768); },
       Traffic{}.reg(0x3D4, 0x0C, 0x80).reg(0x3D4, 0x0D, 0x00)},
      // Every bit of both bytes set, so no bit of one leaks into the other's write.
      {"set_display_start 65535", true, [](Pc& pc) { set_display_start(pc, 65535); },
       Traffic{}.reg(0x3D4, 0x0C, 0xFF).reg(0x3D4, 0x0D, 0xFF)},
      {"copy_picture_to_planes", true, [](Pc& pc) { copy_picture_to_planes(pc, test_picture()); },
       copy},
      {"wait_retrace_delay", true, wait_retrace_delay, Traffic{{{Access::busy_loop, 0, 5000}}}},
      {"wait_retrace_start", true, wait_retrace_start, Traffic{}},
      {"wait_retrace_end", true, wait_retrace_end, Traffic{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pc = std::make_unique<Pc>();
    if (c.unchained_first) set_unchained_mode(*pc);
    BusRecorder recorder(*pc);
    c.operation(*pc);
    EXPECT_EQ(first_difference(c.want.list, recorder.accesses), "");
  }
}

// The palette uploads: their DAC writes, and the retrace waits before them,
// seen as the time of the first write.
TEST(DisplayTraffic, PaletteUploadsWaitTheirRetracesThenWriteTheDac) {
  const Palette palette = test_palette();
  Traffic block;
  block.out(0x3C8, 0);
  for (const std::uint8_t v : palette) block.out(0x3C9, v);
  Traffic by_entry;
  for (std::uint32_t i = 0; i < 256; ++i) {
    by_entry.out(0x3C8, i)
        .out(0x3C9, palette[3 * i])
        .out(0x3C9, palette[3 * i + 1])
        .out(0x3C9, palette[3 * i + 2]);
  }
  struct Case {
    const char* name;
    void (*upload)(Pc&, const Palette&);
    const Traffic& want;
    unsigned retrace_starts;  // that pass between the call and the first write
  };
  const Case cases[] = {{"upload_palette", upload_palette, block, 1},
                        {"upload_palette_by_entry", upload_palette_by_entry, by_entry, 2}};
  for (const Case& c : cases) {
    // Called well outside a retrace, and 20 us into one (which does not count).
    for (const std::uint64_t called :
         {retrace_start_ns(3) - 5'000'000, retrace_start_ns(3) + 20'000}) {
      SCOPED_TRACE(std::string(c.name) + " called at " + std::to_string(called) + " ns");
      auto pc = std::make_unique<Pc>();
      RecordingSink sink;
      pc->add_sink(sink);
      pc->busy_loop(static_cast<std::uint32_t>(called / pc->costs().busy_iteration_ns));
      const std::size_t frames_before = sink.headers.size();
      BusRecorder recorder(*pc);
      c.upload(*pc, palette);
      ASSERT_EQ(first_difference(c.want.list, recorder.accesses), "");
      EXPECT_EQ(pc->vga().dac(), palette);
      // The retraces that began before the first DAC write, and that write
      // one poll after the last of them began: the poll that saw the bit set
      // began within one read of the retrace start.
      const std::uint64_t first_write = recorder.accesses.front().time_ns;
      std::size_t starts = 0;
      std::uint64_t last_start = 0;
      for (std::size_t k = frames_before; k < sink.headers.size(); ++k) {
        if (sink.headers[k].time_ns <= first_write) {
          ++starts;
          last_start = sink.headers[k].time_ns;
        }
      }
      EXPECT_EQ(starts, c.retrace_starts);
      EXPECT_GE(first_write, last_start + read_ns);
      EXPECT_LT(first_write, last_start + 2 * read_ns);
      // The writes follow one another with nothing between them.
      const std::uint64_t write_ns = pc->costs().port_write_ns;
      for (std::size_t i = 1; i < recorder.accesses.size(); ++i) {
        ASSERT_EQ(recorder.accesses[i].time_ns, recorder.accesses[i - 1].time_ns + write_ns) << i;
      }
    }
  }
}

}  // namespace
