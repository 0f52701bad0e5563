#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "font/text_font.hpp"
#include "inspect/inspector.hpp"
#include "inspect/memory_layout.hpp"
#include "inspect/view_cadence.hpp"
#include "platform/pc.hpp"
#include "programs/demo/catalog.hpp"
#include "session/course.hpp"
#include "session/replay.hpp"

namespace {

using namespace platform;
using inspect::Inspector;

// Hands every frame to an inspector, as the hosts do, and keeps the view of
// one chosen refresh and the inspector's marks of every refresh.
class Follower : public FrameSink {
 public:
  Follower(const Pc& pc, std::uint32_t draw_at, Inspector::Layout layout)
      : inspector(pc.vga(), layout), draw_at_(draw_at) {}
  void frame(const Frame& f) override {
    inspector.frame(f);
    marks.push_back(inspector.marks());
    if (f.refresh == draw_at_) view = inspector.draw(f);
  }
  void program_end(const Frame& f, int) override { inspector.program_end(f); }

  Inspector inspector;
  std::vector<Inspector::Marks> marks;
  inspect::Picture view;

 private:
  std::uint32_t draw_at_;
};

struct Watched {
  Watched(ProgramEntry entry, std::uint32_t draw_at,
          Inspector::Layout layout = Inspector::Layout::large)
      : follower(pc, draw_at, layout) {
    pc.add_sink(follower);
    run_program(pc, entry);
  }
  Pc pc;
  Follower follower;
};

// 10 ms of busy loop: after the mode set, which takes most of refresh 1,
// each one passes exactly one retrace.
constexpr std::uint32_t past_a_retrace = 40000;

void set_start(Pc& pc, std::uint16_t start) {
  pc.out16(port::crtc_index,
           static_cast<std::uint16_t>((start & 0xFF00) | reg::start_address_high));
  pc.out16(port::crtc_index,
           static_cast<std::uint16_t>((start & 0xFF) << 8 | reg::start_address_low));
}

void go_unchained(Pc& pc) {
  pc.set_video_mode(0x13);
  pc.out16(port::sequencer_index, 0x0604);
  pc.out16(port::crtc_index, 0x0014);
  pc.out16(port::crtc_index, 0xE317);
}

// Refresh 2: the Map Mask written twice with its own value, the start
// moved, entries 5 and 6 of the DAC written; refresh 3: nothing.
void writes_in_refresh_two(Pc& pc) {
  go_unchained(pc);
  pc.busy_loop(past_a_retrace);
  pc.out16(port::sequencer_index, 0x0F02);
  pc.out16(port::sequencer_index, 0x0F02);
  set_start(pc, 0x3E80);
  pc.out8(port::dac_write_index, 5);
  for (int i = 0; i < 4; ++i) pc.out8(port::dac_data, 63);
  pc.busy_loop(past_a_retrace);
  pc.busy_loop(past_a_retrace);
  pc.terminate(1);
}

std::size_t listed(const char* name) {
  for (std::size_t i = 0; i < Inspector::registers.size(); ++i) {
    if (std::string(Inspector::registers[i].name) == name) return i;
  }
  ADD_FAILURE() << name << " is not listed";
  return 0;
}

TEST(Inspector, MarksTheRegistersWrittenAndChangedAndTheDacEntriesWritten) {
  Watched w(writes_in_refresh_two, 2);
  const auto& marks = w.follower.marks;
  ASSERT_EQ(marks.size(), 3u);
  const Inspector::Marks& m = marks[1];
  const std::size_t map_mask = listed("Map Mask");
  const std::size_t start = listed("Start Address");
  EXPECT_EQ(m.writes[map_mask], 2u);
  EXPECT_FALSE(m.changed[map_mask]);  // written, but with the value it had
  EXPECT_EQ(m.writes[start], 2u);     // high and low byte
  EXPECT_TRUE(m.changed[start]);
  for (std::size_t i = 0; i < Inspector::registers.size(); ++i) {
    if (i == map_mask || i == start) continue;
    EXPECT_EQ(m.writes[i], 0u) << Inspector::registers[i].name;
    EXPECT_FALSE(m.changed[i]) << Inspector::registers[i].name;
  }
  for (std::size_t e = 0; e < 256; ++e) EXPECT_EQ(m.dac[e], e == 5 || e == 6) << e;

  const Inspector::Marks& quiet = marks[2];
  EXPECT_EQ(quiet.writes, (std::array<std::uint32_t, 9>{}));
  EXPECT_EQ(quiet.changed, (std::array<bool, 9>{}));
  EXPECT_EQ(quiet.dac, (std::array<bool, 256>{}));

  // The view frames the written swatches in the mark colour, and no others.
  const inspect::Picture& v = w.follower.view;
  ASSERT_EQ(v.width, Inspector::width);
  ASSERT_EQ(v.pixels.size(), std::size_t{Inspector::width} * Inspector::height);
  const auto corner = [&](int entry) {
    const int x = Inspector::dac_x + (entry % 16) * Inspector::dac_cell;
    const int y = Inspector::dac_y + (entry / 16) * Inspector::dac_cell;
    return v.pixels[static_cast<std::size_t>(y * v.width + x)];
  };
  EXPECT_EQ(corner(5), Inspector::mark_colour);
  EXPECT_EQ(corner(6), Inspector::mark_colour);
  EXPECT_NE(corner(4), Inspector::mark_colour);
  EXPECT_NE(corner(7), Inspector::mark_colour);
}

// Holds each view an inspector draws to one drawn from scratch of the same
// state (a copy of it laid out afresh), and the picture outside what the view
// says changed to the one before it.
class ScratchCheck {
 public:
  void check(Inspector& inspector, const Frame& f) {
    const inspect::Picture& p = inspector.draw(f);
    ++views;
    Inspector scratch(inspector);
    scratch.set_layout(inspector.layout());
    const std::string at = "refresh " + std::to_string(f.refresh);
    if (p.pixels != scratch.draw(f).pixels) faults.push_back(at + ": unlike the view from scratch");
    const bool all = p.changed == std::vector<inspect::Rect>{{0, 0, p.width, p.height}};
    whole += all ? 1 : 0;
    if (shown_.empty() && !all) faults.push_back(at + ": a first view not drawn whole");
    if (!shown_.empty() && !all) {
      std::vector<bool> inside(p.pixels.size());
      for (const inspect::Rect& r : p.changed)
        for (int y = r.y; y < r.y + r.height; ++y)
          for (int x = r.x; x < r.x + r.width; ++x)
            inside[static_cast<std::size_t>(y * p.width + x)] = true;
      for (std::size_t i = 0; i < p.pixels.size(); ++i) {
        if (!inside[i] && p.pixels[i] != shown_[i]) {
          faults.push_back(at + ": pixel " + std::to_string(i) + " changed outside `changed`");
          break;
        }
      }
    }
    if (!shown_.empty() && p.pixels != shown_) ++unlike;
    shown_ = p.pixels;
  }
  // Another inspector's pictures are on show from now on.
  void forget() { shown_.clear(); }

  std::uint32_t views = 0, whole = 0, unlike = 0;
  std::vector<std::string> faults;

 private:
  std::vector<std::uint32_t> shown_;
};

// What a viewer does to the course as the inspector watches, at a refresh of
// the program playing.
struct Step {
  enum Kind { seek, next, restart, other_layout } kind;
  std::uint32_t at;
  std::uint32_t to = 0;  // a seek's refresh of the program
};

// Plays a course as the window does with the inspector on: the inspector
// follows every frame, a replay's too; a seek back starts it again from its
// copy at the program's start; the view is drawn at two refreshes in three.
class Watching : public FrameSink, public HostLink, public session::CourseHost {
 public:
  Watching(const std::vector<session::Program>& programs, std::vector<Step> steps,
           Inspector::Layout layout)
      : programs_(programs), steps_(std::move(steps)), layout_(layout) {
    replay_.add_sink(*this, true);
    replay_.attach(pc_, *this);
    session::play(pc_, programs_, true, *this, &replay_);
  }

  ScratchCheck views;

  void starting(std::size_t index) override {
    if (!inspector_) inspector_ = std::make_unique<Inspector>(pc_.vga(), layout_);
    first_ = pc_.refresh_count();
    inspector_->now_playing({programs_[index].name, index, programs_.size(), 0});
    at_start_ = std::make_unique<Inspector>(*inspector_);
  }
  void seeking(std::uint32_t from, std::uint32_t to) override {
    if (to > from) return;
    inspector_ = std::make_unique<Inspector>(*at_start_);
    views.forget();
  }
  void frame(const Frame& f) override { inspector_->frame(f); }
  void program_end(const Frame& last, int) override { inspector_->program_end(last); }

  void refresh(const Frame& f) override {
    const std::uint32_t in_program = f.refresh - first_;
    if (f.refresh % 3 != 0) views.check(*inspector_, f);
    if (steps_.empty() || steps_.front().at != in_program) return;
    const Step s = steps_.front();
    steps_.erase(steps_.begin());
    switch (s.kind) {
      case Step::seek:
        throw session::SeekTo{first_ + s.to};
      case Step::next:
        throw session::MoveProgram{session::Move::next};
      case Step::restart:
        throw session::MoveProgram{session::Move::restart};
      case Step::other_layout:
        layout_ = layout_ == Inspector::Layout::large ? Inspector::Layout::compact
                                                      : Inspector::Layout::large;
        inspector_->set_layout(layout_);
        views.forget();
    }
  }

 private:
  Pc pc_;
  session::Replay replay_;
  std::vector<session::Program> programs_;
  std::vector<Step> steps_;
  Inspector::Layout layout_;
  std::unique_ptr<Inspector> inspector_, at_start_;
  std::uint32_t first_ = 0;
};

// Fades, a pan, flips, memory that does not fit its panel for a refresh,
// seeks both ways, moves to the next program and back to a start, and a
// change of layout: a view drawn only where it changed is the whole view.
TEST(Inspector, AViewDrawnWhereItChangedIsTheViewDrawnFromScratch) {
  std::vector<session::Program> programs;
  for (const programs::CatalogEntry& p : programs::catalog()) {
    const std::string_view name = p.name;
    if (name == "slideshow" || name == "rotozoom" || name == "polygons")
      programs.push_back({p.name, p.entry});
  }
  ASSERT_EQ(programs.size(), 3u);
  const std::vector<Step> steps = {
      {Step::seek, 40, 350},     // slideshow: on into its pan
      {Step::seek, 400, 300},    // and back
      {Step::next, 330},         // rotozoom
      {Step::other_layout, 40},  //
      {Step::next, 70},          // polygons, its pages flipping
      {Step::restart, 30},       //
      {Step::seek, 60, 10},      //
      {Step::next, 50},          // past the last: the course ends
  };
  for (const auto layout : {Inspector::Layout::large, Inspector::Layout::compact}) {
    SCOPED_TRACE(layout == Inspector::Layout::large ? "large" : "compact");
    Watching w(programs, steps, layout);
    const ScratchCheck& v = w.views;
    EXPECT_EQ(v.faults, std::vector<std::string>{});
    // It was tried: many views, most drawn in part, most unlike the one before.
    EXPECT_GT(v.views, 200u);
    EXPECT_LT(v.whole, v.views / 10);
    EXPECT_GT(v.unlike, v.views / 2);
  }
}

// Refresh 3: memory 1280 cells wide (unchained, Offset 160), too wide for its
// panel, which then spreads over the DAC's; refresh 4 back to 320, with no
// DAC write in either. The spread goes with the view after it.
void too_wide_for_a_refresh(Pc& pc) {
  go_unchained(pc);
  pc.busy_loop(past_a_retrace);
  pc.busy_loop(past_a_retrace);
  pc.out16(port::crtc_index, 0xA013);
  pc.busy_loop(past_a_retrace);
  pc.out16(port::crtc_index, 0x2813);
  pc.busy_loop(past_a_retrace);
  pc.busy_loop(past_a_retrace);
  pc.terminate(1);
}

TEST(Inspector, AViewAfterAPanelSpreadOverItsNeighboursIsTheViewDrawnFromScratch) {
  struct EveryRefresh : FrameSink {
    explicit EveryRefresh(const Pc& pc) : inspector(pc.vga()) {}
    void frame(const Frame& f) override {
      inspector.frame(f);
      views.check(inspector, f);
    }
    Inspector inspector;
    ScratchCheck views;
  };
  Pc pc;
  EveryRefresh watch(pc);
  pc.add_sink(watch);
  run_program(pc, too_wide_for_a_refresh);
  EXPECT_EQ(watch.views.faults, std::vector<std::string>{});
  // Refreshes 1 to 4: the first view, the spread one and the one after it whole.
  EXPECT_EQ(watch.views.views, 4u);
  EXPECT_EQ(watch.views.whole, 3u);
}

// A host asks at every refresh of the PC (70.086 Hz) whether to draw the
// view, and draws it when due: no more often than the display shows it, and
// on a slow machine only when the last draw took at most half the time since.
TEST(ViewCadence, DrawsNoMoreOftenThanTheDisplayShowsAPicture) {
  constexpr std::int64_t refresh_ns = 14'268'000;
  const struct {
    std::int64_t period_ns;  // the display's
    std::int64_t cost_ns;    // of a draw
    int drawn;               // in one second of refreshes
  } cases[] = {
      {16'666'667, 1'000'000, 60},   // a 60 Hz display: 60 of the 70
      {6'944'444, 1'000'000, 70},    // 144 Hz: every refresh
      {1'000'000'000 / 75, 0, 70},   // faster than the PC: every refresh
      {16'666'667, 20'000'000, 25},  // 20 ms a draw: one every 40 ms or more
  };
  for (const auto& c : cases) {
    inspect::ViewCadence cadence;
    int drawn = 0;
    std::int64_t last = -1'000'000'000;
    for (std::int64_t t = 0; t < 70 * refresh_ns; t += refresh_ns) {
      if (!cadence.due(t)) continue;
      ++drawn;
      EXPECT_GE(t - last, std::min(c.period_ns / 2, refresh_ns)) << "two draws too close";
      last = t;
      cadence.drawn(t, t + c.cost_ns, c.period_ns);
    }
    EXPECT_NEAR(drawn, c.drawn, 1) << c.period_ns << " " << c.cost_ns;
  }
}

// Page 0 shown, then page 1 (16000 bytes on, a page away at pitch 80).
void flip_to_page_one(Pc& pc) {
  go_unchained(pc);
  pc.busy_loop(past_a_retrace);
  set_start(pc, 16000);
  pc.busy_loop(past_a_retrace);
  pc.terminate(1);
}

// Whether `s` is in the view at (x, y) in the 8 x 16 font at 1x: each font
// pixel one view pixel, set ones in `ink`, the rest `paper`.
bool shows_text_at_1x(const inspect::Picture& v, int x, int y, std::string_view s,
                      std::uint32_t ink, std::uint32_t paper) {
  const int w = font::text_width(s, 1);
  std::vector<bool> set(static_cast<std::size_t>(w * font::height));
  font::draw_text(s, 0, 0, 1, [&](int rx, int ry, int rw, int rh) {
    for (int yy = ry; yy < ry + rh; ++yy)
      for (int xx = rx; xx < rx + rw; ++xx) set[static_cast<std::size_t>(yy * w + xx)] = true;
  });
  for (int yy = 0; yy < font::height; ++yy) {
    for (int xx = 0; xx < w; ++xx) {
      const std::uint32_t p = v.pixels[static_cast<std::size_t>((y + yy) * v.width + x + xx)];
      if (p != (set[static_cast<std::size_t>(yy * w + xx)] ? ink : paper)) return false;
    }
  }
  return true;
}

void chained_still(Pc& pc) {
  pc.set_video_mode(0x13);
  pc.busy_loop(past_a_retrace);
  pc.busy_loop(past_a_retrace);
  pc.terminate(1);
}

TEST(Inspector, CompactViewFitsWhereTheLargeOneDoesNotWithItsTextAt1x) {
  using Layout = Inspector::Layout;
  const struct {
    int w, h;
    Layout want;
  } rooms[] = {{1600, 960, Layout::large},   {1920, 1080, Layout::large},
               {1599, 960, Layout::compact}, {1600, 959, Layout::compact},
               {1366, 705, Layout::compact}, {1280, 720, Layout::compact}};
  for (const auto& r : rooms) EXPECT_EQ(Inspector::layout_for(r.w, r.h), r.want) << r.w;
  const Inspector::Rect room = Inspector::view_of(Layout::compact);
  EXPECT_LE(room.width, 1280);
  EXPECT_LE(room.height, 720);

  constexpr std::uint32_t desk = 0x121418, panel = 0x1C1F26, text = 0xE8E2C8;
  // Unchained memory (320 x 820, shown at half size) with another page, and chain-4.
  for (const ProgramEntry entry : {flip_to_page_one, chained_still}) {
    Watched w(entry, 2, Layout::compact);
    const inspect::Picture& v = w.follower.view;
    ASSERT_EQ(v.width, room.width);
    ASSERT_EQ(v.height, room.height);
    EXPECT_TRUE(shows_text_at_1x(v, 16 + font::text_width("inspector", 1) + 24, 6, "refresh 2",
                                 text, panel));
    EXPECT_TRUE(shows_text_at_1x(v, 16, Inspector::display_of(Layout::compact).y - 19, "display",
                                 text, desk));
    // Nothing runs into the margins or the gutters between the three columns.
    const auto empty = [&](int x0, int x1, int y0, int y1) {
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
          if (v.pixels[static_cast<std::size_t>(y * v.width + x)] != desk) return false;
      return true;
    };
    const int below_header = 30;
    EXPECT_TRUE(empty(0, 12, below_header, v.height));
    EXPECT_TRUE(empty(v.width - 16, v.width, below_header, v.height));
    EXPECT_TRUE(empty(0, v.width, v.height - 12, v.height));
    EXPECT_TRUE(empty(498, 512, below_header, v.height));
    EXPECT_TRUE(empty(1026, 1040, below_header, v.height));
  }
}

TEST(Inspector, OutlinesTheShownWindowAndTheOtherPageInTheVirtualScreen) {
  Watched w(flip_to_page_one, 2);
  const inspect::Picture& v = w.follower.view;
  ASSERT_FALSE(v.pixels.empty());
  // The virtual screen at pitch 80 is 320 x 820, in two columns of 410 rows.
  const inspect::Fit fit =
      inspect::Fit::into(320, 820, Inspector::memory_box_width, Inspector::memory_box_height, 8);
  const auto at = [&](int x, int row) {
    const auto [px, py] = fit.place(row < 0 ? 0 : row / fit.rows, x, row < 0 ? -1 : row % fit.rows);
    return v.pixels[static_cast<std::size_t>((Inspector::memory_y + py) * v.width +
                                             Inspector::memory_x + px)];
  };
  // Page 1 fills rows 200 to 399: edged above (in page 0's last row) and below.
  EXPECT_EQ(at(100, 199), Inspector::shown_colour);
  EXPECT_EQ(at(100, 400), Inspector::shown_colour);
  EXPECT_EQ(at(-1, 300), Inspector::shown_colour);
  EXPECT_EQ(at(320, 300), Inspector::shown_colour);
  EXPECT_NE(at(100, 300), Inspector::shown_colour);
  // Page 0, the other page, rows 0 to 199: edged above, in the margin.
  EXPECT_EQ(at(100, -1), Inspector::other_colour);
  EXPECT_EQ(at(-1, 100), Inspector::other_colour);
  EXPECT_NE(at(100, 401), Inspector::shown_colour);
}

// Flips between pages a screen apart have another page; a pan, a move by
// less than a screen either way round the 64 KiB, has none.
TEST(Inspector, TellsAPageFlipFromAPan) {
  Pc pc;
  Inspector inspector(pc.vga());
  Frame f;
  f.offset = 40;  // pitch 80: a screen is 16000 bytes
  const struct {
    std::uint16_t start;
    std::optional<std::uint16_t> other;
  } shown[] = {
      {0, std::nullopt},
      {16000, 0},
      {0, 16000},
      {65534, std::nullopt},
      {65532, std::nullopt},
      {16000, 65532},
      {15998, std::nullopt},
  };
  for (const auto& s : shown) {
    f.start = s.start;
    ++f.refresh;
    inspector.frame(f);
    EXPECT_EQ(inspector.other_page(), s.other) << "start " << s.start;
  }
}

TEST(Inspector, TheTimelineKeepsTheLastRefreshesInOrder) {
  Watched w(flip_to_page_one, 0);
  const std::vector<Inspector::Refresh> t = w.follower.inspector.timeline();
  ASSERT_EQ(t.size(), 3u);  // two retraces, then the program's end
  EXPECT_EQ(t[0].refresh, 1u);
  EXPECT_TRUE(t[0].program_start);
  EXPECT_FALSE(t[0].flipped);
  EXPECT_TRUE(t[1].flipped);  // refresh 2 shows page 1
  EXPECT_FALSE(t[2].flipped);
  EXPECT_TRUE(t[0].dac_written);  // the mode set's palette
  EXPECT_FALSE(t[1].dac_written);

  // A long run keeps only the newest refreshes, oldest first.
  Pc pc;
  Inspector inspector(pc.vga());
  Frame f;
  for (std::uint32_t r = 1; r <= Inspector::timeline_length + 30; ++r) {
    f.refresh = r;
    inspector.frame(f);
  }
  const std::vector<Inspector::Refresh> kept = inspector.timeline();
  ASSERT_EQ(kept.size(), Inspector::timeline_length);
  EXPECT_EQ(kept.front().refresh, 31u);
  EXPECT_EQ(kept.back().refresh, Inspector::timeline_length + 30);
}

// The timeline's bars are each frame's time by kind: over every program's
// whole course they add up to each refresh's length, and each kind to the
// traffic the frames count.
class Totals : public FrameSink {
 public:
  void frame(const Frame& f) override { add(f); }
  void program_end(const Frame& f, int) override { add(f); }
  void add(const Frame& f) {
    EXPECT_EQ(f.spent.total(), f.time_ns - previous_) << "refresh " << f.refresh;
    previous_ = f.time_ns;
    stores += f.spent.stores_ns;
    port_writes += f.spent.port_writes_ns;
    mem_writes += f.mem_writes;
    port_write_count += f.port_writes;
  }
  std::uint64_t stores = 0, port_writes = 0, mem_writes = 0, port_write_count = 0;

 private:
  std::uint64_t previous_ = 0;
};

TEST(TimeSplit, EveryProgramsRefreshesAddUpToTheirLengthAtEachSpeed) {
  for (const double speed : {1.0, 3.0}) {
    for (const programs::CatalogEntry& p : programs::catalog()) {
      SCOPED_TRACE(std::string(p.name) + " at speed " + std::to_string(speed));
      const BusCosts costs = BusCosts::scaled(speed);
      Pc pc(costs);
      Totals totals;
      pc.add_sink(totals);
      run_program(pc, p.entry);
      EXPECT_EQ(totals.stores, totals.mem_writes * costs.memory_write_ns);
      EXPECT_EQ(totals.port_writes, totals.port_write_count * costs.port_write_ns);
    }
  }
}

}  // namespace

namespace {

// The view marks a setting the adapter does not act on under the display,
// and nothing there when the programs' own settings hold.
TEST(Inspector, TheHeadersRefreshAndTimeCountInTheProgramPlaying) {
  // The show's second program at its refresh 5 (the PC's 105), a second in
  // (the PC's 8 s), and the same program alone at its refresh 5, a second in:
  // the same header, as the overlay and the screenshots count it.
  const Pc pc;
  const auto header_at = [&](std::uint32_t before, std::uint64_t start_ns) {
    Inspector inspector(pc.vga());
    Frame f;
    for (f.refresh = 1; f.refresh <= before; ++f.refresh) inspector.frame(f);
    inspector.now_playing({"polygons", 1, 2, 0, start_ns});
    for (f.refresh = before + 1; f.refresh <= before + 5; ++f.refresh) inspector.frame(f);
    f.refresh = before + 5;
    f.time_ns = start_ns + 1'000'000'000;
    const inspect::Picture& view = inspector.draw(f);
    const int rows = 40;  // the header's text, in either layout
    return std::vector<std::uint32_t>(view.pixels.begin(), view.pixels.begin() + rows * view.width);
  };
  EXPECT_EQ(header_at(100, 7'000'000'000), header_at(0, 0));
}

TEST(Inspector, MarksASettingTheAdapterDoesNotActOnUnderTheDisplay) {
  const auto strip_differs = [](const inspect::Picture& a, const inspect::Picture& b) {
    const Inspector::Rect d = Inspector::display_of(Inspector::Layout::large);
    for (int y = d.y + d.height + 1; y < d.y + d.height + 22; ++y) {
      for (int x = d.x; x < d.x + d.width; ++x) {
        const auto i = static_cast<std::size_t>(y * a.width + x);
        if (a.pixels[i] != b.pixels[i]) return true;
      }
    }
    return false;
  };
  const Watched plain(
      [](Pc& pc) {
        go_unchained(pc);
        pc.busy_loop(2 * past_a_retrace);
      },
      2);
  const Watched panned(
      [](Pc& pc) {
        go_unchained(pc);
        pc.out16(port::crtc_index, 0x0208);  // preset row scan 2
        pc.busy_loop(2 * past_a_retrace);
      },
      2);
  const Watched split(
      [](Pc& pc) {
        go_unchained(pc);
        pc.out16(port::crtc_index, 0x6418);  // line compare 100 with Overflow's bit 8 clear
        pc.out16(port::crtc_index, 0x0F07);
        pc.out16(port::crtc_index, 0x0109);
        pc.busy_loop(2 * past_a_retrace);
      },
      2);
  ASSERT_FALSE(plain.follower.view.pixels.empty());
  // The programs' own settings: the strip is bare desk.
  const inspect::Picture& bare = plain.follower.view;
  const Inspector::Rect d = Inspector::display_of(Inspector::Layout::large);
  for (int y = d.y + d.height + 1; y < d.y + d.height + 22; ++y) {
    for (int x = d.x; x < d.x + d.width; ++x) {
      ASSERT_EQ(bare.pixels[static_cast<std::size_t>(y * bare.width + x)],
                bare.pixels[static_cast<std::size_t>((d.y + d.height + 1) * bare.width + d.x)])
          << x << "," << y;
    }
  }
  EXPECT_TRUE(strip_differs(plain.follower.view, panned.follower.view));
  EXPECT_TRUE(strip_differs(plain.follower.view, split.follower.view));
  EXPECT_TRUE(strip_differs(panned.follower.view, split.follower.view));
}

}  // namespace

namespace {

// A chosen pixel's history is drawn in place of the time panel, with the
// pixel framed on the display panel, and nothing else of the view changes;
// cleared, the view is as it was. A point of the view picks the pixel or the
// memory byte under it.
TEST(Inspector, AChosenPixelsHistoryTakesTheTimePanelsPlaceAndGoesWithoutATrace) {
  constexpr std::uint32_t desk = 0x121418, text = 0xE8E2C8;
  inspect::PixelHistory h;
  h.at = {100, 50, 2};
  h.plane = 0;
  h.offset = 0x0FA0 + 25;
  h.byte = h.index = 7;
  h.rgb = {255, 0, 0};
  for (std::uint32_t r = 60; r > 0; --r)
    h.writes.push_back({r, h.offset, 7, 7, 1, 0, {0, 0, 0, 0}, false, "plot_dot"});
  for (const Inspector::Layout layout : {Inspector::Layout::large, Inspector::Layout::compact}) {
    SCOPED_TRACE(static_cast<int>(layout));
    Pc pc;
    go_unchained(pc);
    Inspector inspector(pc.vga(), layout);
    Frame f;
    f.refresh = 2;
    inspector.frame(f);
    const inspect::Picture before = inspector.draw(f);
    inspector.set_history(h);
    const inspect::Picture with = inspector.draw(f);
    const Inspector::Rect panel = Inspector::history_of(layout);
    const Inspector::Rect d = Inspector::display_of(layout);
    EXPECT_TRUE(shows_text_at_1x(with, panel.x, panel.y, "pixel 100, 50", text, desk));
    // The rest as it was but for the frame round the pixel.
    const int px = d.x + 100 * d.width / 320, py = d.y + 50 * d.height / 200;
    int framed = 0;
    for (int y = 0; y < with.height; ++y) {
      for (int x = 0; x < with.width; ++x) {
        const auto i = static_cast<std::size_t>(y * with.width + x);
        if (with.pixels[i] == before.pixels[i]) continue;
        const bool in_panel =
            x >= panel.x && x < panel.x + panel.width && y >= panel.y && y < panel.y + panel.height;
        const bool round_pixel = std::abs(x - px) <= 6 && std::abs(y - py) <= 6;
        framed += round_pixel ? 1 : 0;
        ASSERT_TRUE(in_panel || round_pixel) << x << ", " << y;
      }
    }
    EXPECT_GT(framed, 0);
    inspector.set_history(std::nullopt);
    EXPECT_EQ(inspector.draw(f).pixels, before.pixels);

    const Inspector::Pick pixel = inspector.pick(d.x + d.width / 2, d.y + d.height - 1);
    EXPECT_EQ(pixel.kind, Inspector::Pick::Kind::pixel);
    EXPECT_EQ(pixel.x, 160);
    EXPECT_EQ(pixel.y, 199);
    EXPECT_EQ(inspector.pick(d.x - 1, d.y).kind, Inspector::Pick::Kind::none);
    EXPECT_EQ(inspector.pick(panel.x + 20, panel.y + 20).kind, Inspector::Pick::Kind::none);
  }
  // The memory panel's first cells (inside its one-cell margin): plane 0,
  // offset 0 at the top left, the next plane to its right.
  Pc pc;
  go_unchained(pc);
  const Inspector inspector(pc.vga());
  const inspect::Fit fit =
      inspect::Fit::into(320, 820, Inspector::memory_box_width, Inspector::memory_box_height, 8);
  const auto byte_at = [&](int cx) {
    const auto [x, y] = fit.place(0, cx, 0);
    return inspector.pick(Inspector::memory_x + x, Inspector::memory_y + y);
  };
  for (const int cx : {0, 1, 5}) {
    const Inspector::Pick p = byte_at(cx);
    EXPECT_EQ(p.kind, Inspector::Pick::Kind::byte) << cx;
    EXPECT_EQ(p.plane, static_cast<unsigned>(cx % 4));
    EXPECT_EQ(p.offset, cx / 4);
  }
  EXPECT_EQ(byte_at(-1).kind, Inspector::Pick::Kind::none);  // the margin
}

}  // namespace
