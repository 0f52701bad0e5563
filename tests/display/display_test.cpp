/*
 * Checks the display helpers against the emulated PC: video modes, plane masks, retrace waits,
 * display start, picture copies and palette fades. A test takes a fresh Fixture, calls a helper
 * and then reads the result from the VGA state, the emulated clock or the frame headers gathered
 * by the sink. Time is emulated, so the timing checks can be exact to one port read. Many
 * expectations count frames, so an added or dropped retrace wait in a helper shows up here.
 */
#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "display/palette.hpp"
#include "display/vga_display.hpp"
#include "platform/pc.hpp"
#include "tests/support/recording_sink.hpp"

namespace {

using namespace display;
using platform::Pc;
using platform::raster::retrace_start_ns;
using testing_support::RecordingSink;

constexpr std::uint64_t line_ns = 31778;     // one raster line, rounded up
constexpr std::uint64_t read_ns = 1000;      // one port read
constexpr std::uint64_t delay_ns = 1250000;  // 5000 busy-loop iterations

struct Fixture {
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  RecordingSink sink;
  // The sink is attached before any emulated time passes, so the headers start with the first
  // frame.
  Fixture() { pc->add_sink(sink); }

  // Moves emulated time to `t` (within a quarter microsecond) without bus traffic.
  void idle_until(std::uint64_t t) {
    // The division rounds down, so the clock stops at t or less than one iteration before it. The
    // guard below keeps the unsigned difference from wrapping when t has already passed.
    const std::uint64_t step = pc->costs().busy_iteration_ns;
    if (pc->now_ns() < t) pc->busy_loop(static_cast<std::uint32_t>((t - pc->now_ns()) / step));
  }
  // Index of the next retrace that begins strictly after now.
  std::uint64_t next_retrace() const {
    std::uint64_t k = 0;
    while (retrace_start_ns(k) <= pc->now_ns()) ++k;
    return k;
  }
};

TEST(UnchainedMode, ClearsAllPlanesAndLeavesTheDocumentedState) {
  Fixture f;
  set_chunky_mode(*f.pc);
  // In chained mode the low two address bits choose the plane. A stride of 3 runs through
  // remainders 0, 3, 2, 1, so all four planes get dirty bytes and the zero check below proves a
  // real clear.
  for (std::uint32_t a = 0; a < 65536; a += 3) f.pc->store8(static_cast<std::uint16_t>(a), 0x5A);
  set_unchained_mode(*f.pc);
  const auto& v = f.pc->vga();
  for (unsigned p = 0; p < 4; ++p) {
    for (std::uint32_t a = 0; a < 65536; ++a) ASSERT_EQ(v.plane(p)[a], 0) << p << ":" << a;
  }
  using namespace platform::reg;
  EXPECT_EQ(v.sequencer(map_mask), 0x0F);
  EXPECT_EQ(v.sequencer(memory_mode), 0x06);  // chain-4 cleared, odd/even disable set
  EXPECT_EQ(v.graphics(graphics_mode), 0x40);
  EXPECT_EQ(v.graphics(miscellaneous), 0x05);
  EXPECT_EQ(v.crtc(underline_location), 0x00);
  EXPECT_EQ(v.crtc(mode_control), 0xE3);
  EXPECT_EQ(v.crtc(offset), 40);
  EXPECT_EQ(v.start_address(), 0);
}

TEST(PlaneMask, SelectsThePlanesOfOneStore) {
  Fixture f;
  set_unchained_mode(*f.pc);
  // The mode set leaves the mask at 0x0F, so this store reaches all four planes. Mask 0x05 then
  // picks planes 0 and 2, and planes 1 and 3 keep 0x11.
  f.pc->store8(10, 0x11);
  set_plane_mask(*f.pc, 0x05);
  f.pc->store8(10, 0x22);
  const auto& v = f.pc->vga();
  EXPECT_EQ((std::array{v.plane(0)[10], v.plane(1)[10], v.plane(2)[10], v.plane(3)[10]}),
            (std::array<std::uint8_t, 4>{0x22, 0x11, 0x22, 0x11}));
  // Plane 1 is outside the write mask yet can be read: the read plane is chosen separately.
  set_read_plane(*f.pc, 1);
  EXPECT_EQ(f.pc->load8(10), 0x11);
  set_read_plane(*f.pc, 2);
  EXPECT_EQ(f.pc->load8(10), 0x22);
}

TEST(RetraceWaits, ReturnWhereTheyShouldInEmulatedTime) {
  struct Case {
    const char* name;
    void (*wait)(Pc&);
    bool called_in_retrace;
    // The earliest return: the first read that sees the awaited change ends
    // one read after it. `called` is the call's time, `t` the start of the
    // retrace at or around the call, `n` the start of the one after.
    std::uint64_t (*earliest)(std::uint64_t called, std::uint64_t t, std::uint64_t n);
  };
  // A retrace lasts two raster lines, hence the 2 * line_ns for its end. The last case is the odd
  // one: called during a retrace, wait_retrace_delay does not wait for a new one, so its time
  // counts from the call and not from t.
  const Case cases[] = {
      {"start, outside", wait_retrace_start, false, [](auto, auto t, auto) { return t + read_ns; }},
      {"start, during", wait_retrace_start, true, [](auto, auto, auto n) { return n + read_ns; }},
      {"end, outside", wait_retrace_end, false,
       [](auto, auto t, auto) { return t + 2 * line_ns + read_ns; }},
      {"end, during", wait_retrace_end, true,
       [](auto, auto t, auto) { return t + 2 * line_ns + read_ns; }},
      {"delay, outside", wait_retrace_delay, false,
       [](auto, auto t, auto) { return t + read_ns + delay_ns; }},
      {"delay, during", wait_retrace_delay, true,
       [](auto called, auto, auto) { return called + read_ns + delay_ns; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // A retrace lasts 2 * 31778 = 63556 ns, so 20000 ns in is well inside it, even with the
    // rounding of idle_until.
    const std::uint64_t k = 3;
    // Call 5 ms before retrace k, or 20 us into it.
    f.idle_until(c.called_in_retrace ? retrace_start_ns(k) + 20000 : retrace_start_ns(k) - 5000000);
    const std::uint64_t called = f.pc->now_ns();
    c.wait(*f.pc);
    const std::uint64_t earliest = c.earliest(called, retrace_start_ns(k), retrace_start_ns(k + 1));
    EXPECT_GE(f.pc->now_ns(), earliest);
    // Polling can be out of step with the retrace by less than one read, so the return falls in a
    // window one read wide.
    EXPECT_LT(f.pc->now_ns(), earliest + read_ns);
  }
}

TEST(RetraceWaits, ConsecutiveCallsReturnInConsecutiveFrames) {
  for (auto wait : {wait_retrace_start, wait_retrace_end, wait_retrace_delay}) {
    Fixture f;
    // Starting inside a retrace is the hard case for wait_retrace_delay, which accepts the current
    // one. Its 1250000 ns delay outlasts the 63556 ns retrace, so the next call cannot see the
    // same retrace again.
    f.idle_until(retrace_start_ns(2) + 10000);  // begin inside a retrace
    wait(*f.pc);
    // The baseline is taken after the first wait, since that one may return in the current frame
    // or the next, depending on the helper.
    std::uint32_t frame_before = f.pc->refresh_count();
    for (int i = 0; i < 5; ++i) {
      wait(*f.pc);
      EXPECT_EQ(f.pc->refresh_count(), frame_before + 1);
      frame_before = f.pc->refresh_count();
    }
  }
}

TEST(DisplayStart, HighByteIsWrittenFirst) {
  Fixture f;
  set_unchained_mode(*f.pc);
  wait_retrace_start(*f.pc);
  // Arrange for the next retrace to fall between the high and the low byte.
  const std::uint64_t t = retrace_start_ns(f.next_retrace());
  // The 1200 ns lead is tuned to the emulated port costs: the high byte must be written before the
  // retrace and the low byte after it. If those costs change, this number has to change too.
  f.idle_until(t - 1200);
  set_display_start(*f.pc, 63860);
  ASSERT_FALSE(f.sink.headers.empty());
  // 63860 is 0xF974. The mode set left the start at 0, so the split frame shows 0xF9 with low byte
  // 00.
  EXPECT_EQ(f.sink.headers.back().start, 0xF900);  // new high byte, old low byte
  wait_retrace_start(*f.pc);
  EXPECT_EQ(f.sink.headers.back().start, 0xF974);
  EXPECT_EQ(f.pc->vga().crtc(platform::reg::start_address_high), 0xF9);
  EXPECT_EQ(f.pc->vga().crtc(platform::reg::start_address_low), 0x74);
}

TEST(CopyPicture, PlacesPixelsAtPitch160) {
  Fixture f;
  set_unchained_mode(*f.pc);
  set_plane_mask(*f.pc, 0x0F);
  f.pc->store8(80, 0xEE);  // bytes 80..159 of a row are not the copy's
  auto picture = std::make_unique<ChunkyPicture>();
  // Values run from 1 to 251, so a pixel that was not copied cannot pass for a cleared byte.
  for (std::size_t i = 0; i < picture->size(); ++i) {
    (*picture)[i] = static_cast<std::uint8_t>(i % 251 + 1);
  }
  copy_picture_to_planes(*f.pc, *picture);
  const auto& v = f.pc->vga();
  struct Placement {
    int x, y;
    unsigned plane;
    std::uint16_t offset;
  };
  // Pixel (x, y) lies in plane x % 4 at offset 160 * y + x / 4. For (319, 199) that is plane 3 and
  // 31840 + 79 = 31919.
  for (const Placement& p : {Placement{319, 199, 3, 31919}, {0, 0, 0, 0}, {5, 1, 1, 161}}) {
    EXPECT_EQ(v.plane(p.plane)[p.offset], (*picture)[static_cast<std::size_t>(320 * p.y + p.x)]);
  }
  for (unsigned p = 0; p < 4; ++p) {
    EXPECT_EQ(v.plane(p)[80], 0xEE);
    EXPECT_EQ(v.plane(p)[159], 0);
    // 200 rows of 160 bytes end at 31999, so 32000 is the first byte past the picture.
    EXPECT_EQ(v.plane(p)[32000], 0);
  }
  EXPECT_EQ(v.sequencer(platform::reg::map_mask), 0x0F);
}

TEST(CopyPicture, ShowsUnshiftedAtPitch160AndStartZero) {
  Fixture f;
  RecordingSink frames([](std::uint32_t) { return true; });
  f.pc->add_sink(frames);
  set_unchained_mode(*f.pc);
  // An argument of 80 gives rows 160 bytes apart, matching the layout the copy writes.
  set_row_pitch(*f.pc, 80);
  auto picture = std::make_unique<ChunkyPicture>();
  // Without the row number, rows four apart would be equal, because 4 * 320 * 13 is a multiple of
  // 256. Mixing it in exposes a picture shifted by such a distance.
  for (std::size_t i = 0; i < picture->size(); ++i) {
    (*picture)[i] = static_cast<std::uint8_t>((i * 13) ^ (i / 320));
  }
  copy_picture_to_planes(*f.pc, *picture);
  wait_retrace_start(*f.pc);
  ASSERT_FALSE(frames.kept.empty());
  EXPECT_EQ(frames.kept.rbegin()->second.pixels, *picture);
}

// --- palettes -------------------------------------------------------------

Palette ramp_target() {
  Palette p{};
  // The remainder keeps components within the DAC's 0 to 63. Components 0 to 3 become 0, 37, 10
  // and 48.
  for (std::size_t c = 0; c < p.size(); ++c)
    p[c] = static_cast<std::uint8_t>((c * 37 + c / 3) % 64);
  return p;
}

TEST(Fades, RunTowardTargetReachesItAndASecondRunIsAPause) {
  Fixture f;
  set_unchained_mode(*f.pc);
  const Palette target = ramp_target();
  Palette work{};
  run_fade(*f.pc, work, FadeRule::toward_target_up, &target);
  EXPECT_EQ(work, target);
  EXPECT_EQ(f.pc->vga().dac(), target);

  // With work already at the target no component moves, but the run still spends its 126 retraces,
  // two for each of 63 steps.
  const std::size_t frames_before = f.sink.headers.size();
  run_fade(*f.pc, work, FadeRule::toward_target_up, &target);
  EXPECT_EQ(work, target);
  ASSERT_EQ(f.sink.headers.size() - frames_before, 126u);
  // 63 uploads of 256 entries, each entry as index plus three components.
  std::uint32_t dac_writes = 0, port_writes = 0;
  // The first new frame is skipped because it carries the first run's last upload, made after that
  // run's last retrace.
  for (std::size_t i = frames_before + 1; i < f.sink.headers.size(); ++i) {
    dac_writes += f.sink.headers[i].dac_writes;
    port_writes += f.sink.headers[i].port_writes;
    EXPECT_EQ(f.sink.headers[i].dac, target);
  }
  EXPECT_EQ(dac_writes + 768, 63u * 768);  // the last upload is after the last frame
  EXPECT_EQ(port_writes + 1024, 63u * 1024);
}

TEST(Fades, StepRulesMoveOneUnitTowardTheirGoal) {
  const Palette target = ramp_target();
  Palette mixed{};
  for (std::size_t c = 0; c < mixed.size(); ++c) mixed[c] = static_cast<std::uint8_t>(c % 64);

  Palette up{};
  for (int k = 1; k <= 63; ++k) {
    fade_step(up, FadeRule::toward_target_up, &target, 0);
    for (std::size_t c = 0; c < up.size(); ++c) {
      // A component climbs by one per step and then holds: a target of 37 is reached at step 37
      // and still reads 37 at step 63.
      ASSERT_EQ(up[c], std::min<int>(k, target[c])) << "step " << k << " component " << c;
    }
  }
  Palette down;
  down.fill(63);
  // 63 steps suffice for any target, since the longest way is from 63 down to 0.
  for (int k = 0; k < 63; ++k) fade_step(down, FadeRule::toward_target_down, &target, 0);
  EXPECT_EQ(down, target);

  Palette white = mixed, black = mixed;
  for (int k = 0; k < 63; ++k) {
    // The white and black rules have fixed goals, so they take no target palette.
    fade_step(white, FadeRule::toward_white, nullptr, 0);
    fade_step(black, FadeRule::toward_black, nullptr, 0);
  }
  EXPECT_TRUE(std::all_of(white.begin(), white.end(), [](auto v) { return v == 63; }));
  EXPECT_TRUE(std::all_of(black.begin(), black.end(), [](auto v) { return v == 0; }));

  // A component already at its goal stays there.
  Palette at_goal = mixed;
  at_goal[7] = 63;
  fade_step(at_goal, FadeRule::toward_white, nullptr, 0);
  EXPECT_EQ(at_goal[7], 63);
  EXPECT_EQ(at_goal[8], mixed[8] + 1);
}

TEST(Fades, FadeFrameFromComponentThreeLeavesColourZeroAlone) {
  Fixture f;
  set_unchained_mode(*f.pc);
  Palette target;
  // Colour 0 gets the target 40 as well, so a fade that wrongly began at component 0 would change
  // work[0] to work[2].
  target.fill(40);
  Palette work{};
  work[0] = 5;  // colour 0 holds (5, 0, 0) and must stay so
  // The target is reached after 40 calls; the other 30 check that the colours hold and that a
  // finished fade still costs one retrace per call.
  for (int i = 0; i < 70; ++i) {
    const std::size_t before = f.sink.headers.size();
    fade_frame(*f.pc, work, FadeRule::toward_target_up, &target, 3);
    EXPECT_EQ(f.sink.headers.size(), before + 1);  // one retrace per call
    EXPECT_EQ(work[0], 5);
    EXPECT_EQ(work[1], 0);
    EXPECT_EQ(work[2], 0);
    EXPECT_EQ(f.pc->vga().dac(), work);  // uploaded whole, colour 0 included
  }
  EXPECT_EQ(work[3], 40);
}

TEST(Fades, BothUploadFormsLeaveTheSameColours) {
  const Palette target = ramp_target();
  Fixture a, b;
  upload_palette(*a.pc, target);
  upload_palette_by_entry(*b.pc, target);
  EXPECT_EQ(a.pc->vga().dac(), target);
  EXPECT_EQ(b.pc->vga().dac(), target);
  // The colours agree but the timing does not, so exchanging one form for the other shifts a
  // caller by a frame per upload.
  EXPECT_EQ(a.sink.headers.size(), 1u);  // one retrace wait against two
  EXPECT_EQ(b.sink.headers.size(), 2u);
}

}  // namespace
