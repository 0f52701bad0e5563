#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "host/osd.hpp"
#include "inspect/bitmap_font.hpp"

namespace {

using host::Osd;
using host::OsdInfo;
using host::OsdRect;

// The window pixels a set of rectangles covers.
std::set<std::pair<int, int>> covered(const std::vector<OsdRect>& rects) {
  std::set<std::pair<int, int>> px;
  for (const OsdRect& r : rects) {
    for (int y = r.y; y < r.y + r.h; ++y) {
      for (int x = r.x; x < r.x + r.w; ++x) px.insert({x, y});
    }
  }
  return px;
}

TEST(HostOsdText, GlyphsComeOutCellByCell) {
  // "1" is .#. / ##. / .#. / .#. / ###: 8 cells, at 2 pixels a cell.
  std::vector<OsdRect> rects;
  host::text_rects("1", 10, 20, 2, 0xFFFFFFFFu, rects);
  const auto px = covered(rects);
  EXPECT_EQ(px.size(), 8u * 4u);
  EXPECT_TRUE(px.count({12, 20}) && px.count({13, 21}));  // the top cell, (1, 0)
  EXPECT_FALSE(px.count({10, 20}));                       // (0, 0) is empty
  EXPECT_TRUE(px.count({10, 28}) && px.count({15, 29}));  // the bottom row, all three
  // An unknown character is a blank of one advance.
  std::vector<OsdRect> unknown, blank;
  host::text_rects("ab~c", 0, 0, 1, 1, unknown);
  host::text_rects("ab c", 0, 0, 1, 1, blank);
  EXPECT_EQ(unknown, blank);
  // Lower case has glyphs of its own, file names being what they are.
  std::vector<OsdRect> lower, upper;
  host::text_rects("png", 0, 0, 1, 1, lower);
  host::text_rects("PNG", 0, 0, 1, 1, upper);
  EXPECT_NE(covered(lower), covered(upper));
  EXPECT_EQ(host::text_width("ab~c", 3), (4 * 4 - 1) * 3);
  EXPECT_EQ(host::text_width("", 3), 0);
}

TEST(HostOsdText, EveryCharacterOfAMessageHasAGlyph) {
  // What the window writes: names, numbers, paths and reasons.
  for (char c : std::string_view("abcdefghijklmnopqrstuvwxyz0123456789 .,:;-/()%_'!+=?<>[]")) {
    EXPECT_NE(inspect::font_glyph(c), nullptr) << c;
  }
  for (std::string_view g : inspect::font_glyphs) EXPECT_EQ(g.size(), 15u);
}

TEST(HostOsd, MessagesLastTheirTimeAndStatusesUntilCleared) {
  Osd osd;
  const auto t0 = Osd::Clock::time_point{} + std::chrono::hours(1);
  EXPECT_TRUE(osd.layout(t0, 0, 0, 960, 720, nullptr).empty());
  osd.flash("saved demo-000123.png", t0);
  EXPECT_TRUE(osd.flashing(t0 + Osd::message_time - std::chrono::milliseconds(1)));
  EXPECT_FALSE(osd.layout(t0 + std::chrono::seconds(1), 0, 0, 960, 720, nullptr).empty());
  EXPECT_FALSE(osd.flashing(t0 + Osd::message_time));
  EXPECT_TRUE(osd.layout(t0 + Osd::message_time, 0, 0, 960, 720, nullptr).empty());
  osd.set_status("paused");
  EXPECT_FALSE(osd.layout(t0 + std::chrono::hours(5), 0, 0, 960, 720, nullptr).empty());
  osd.set_status("");
  EXPECT_TRUE(osd.layout(t0 + std::chrono::hours(5), 0, 0, 960, 720, nullptr).empty());
}

TEST(HostOsd, MessagesStackAndEachKeepsItsOwnTime) {
  // A scale made smaller at the start, then the first program's name: both show.
  Osd osd;
  const auto t0 = Osd::Clock::time_point{} + std::chrono::hours(1);
  const auto one_line = [&](Osd::Clock::time_point at) {
    return covered(osd.layout(at, 0, 0, 960, 720, nullptr));
  };
  osd.flash("1", t0);
  const auto first = one_line(t0);
  osd.flash("1", t0 + std::chrono::seconds(1));
  const auto both = one_line(t0 + std::chrono::seconds(1));
  EXPECT_GT(both.size(), first.size());  // a box of two lines, not one
  // The first goes at its own time, the second stays.
  EXPECT_EQ(one_line(t0 + Osd::message_time), first);
  EXPECT_TRUE(osd.flashing(t0 + Osd::message_time + std::chrono::milliseconds(999)));
  // No more than a few at once: the oldest make way.
  for (int i = 0; i < 10; ++i) osd.flash("1", t0 + std::chrono::seconds(2));
  const auto three = one_line(t0 + std::chrono::seconds(2));
  osd.flash("1", t0 + std::chrono::seconds(2));
  EXPECT_EQ(one_line(t0 + std::chrono::seconds(2)), three);
}

TEST(HostOsd, EverythingStaysOnThePicture) {
  OsdInfo info;
  info.program = "rotozoom";
  info.index = 1;
  info.count = 8;
  info.refresh = 100;
  info.course_refreshes = 232;
  info.presentation = "present auto: 70.086 Hz timer, scaling sharp";
  const auto now = Osd::Clock::now();
  Osd osd;
  osd.set_status("paused");
  osd.flash(std::string(300, 'x'), now);  // a long reason is cut, not drawn off the picture
  for (const auto& [x, y, w, h] : {std::array<int, 4>{0, 0, 320, 240},
                                   {160, 0, 960, 720},
                                   {0, 40, 1920, 1440},
                                   {7, 3, 333, 250}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const auto rects = osd.layout(now, x, y, w, h, &info);
    ASSERT_FALSE(rects.empty());
    for (const OsdRect& r : rects) {
      EXPECT_GE(r.x, x);
      EXPECT_GE(r.y, y);
      EXPECT_LE(r.x + r.w, x + w);
      EXPECT_LE(r.y + r.h, y + h);
    }
  }
}

TEST(HostOsdInfo, LinesAndProgressTellTheCourse) {
  OsdInfo i;
  i.program = "credits";
  i.index = 7;
  i.count = 8;
  i.refresh = 350;
  i.time_ns = 4'993'863'000;
  i.course_refreshes = 1400;
  i.course_ns = 19'975'452'000;
  i.presentation = "present vsync: display blank, 60 Hz";
  EXPECT_EQ(
      host::info_lines(i),
      (std::vector<std::string>{"credits  (8 of 8)", "refresh 350 of 1400",
                                "time 4.99 s of 19.97 s", "present vsync: display blank, 60 Hz"}));
  EXPECT_EQ(host::info_progress_per_mille(i), 250);
  i.refresh = 1500;  // past a course measured without keys: full, never more
  EXPECT_EQ(host::info_progress_per_mille(i), 1000);
  // A single program, and a course not known.
  OsdInfo one;
  one.program = "dotcube";
  one.refresh = 12;
  EXPECT_EQ(host::info_lines(one),
            (std::vector<std::string>{"dotcube", "refresh 12", "time 0.00 s"}));
  EXPECT_EQ(host::info_progress_per_mille(one), 0);
}

}  // namespace
