#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "font/text_font.hpp"
#include "host/osd.hpp"
#include "host/overlay.hpp"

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

TEST(HostOsdText, GlyphsComeOutPixelByPixelAtTheirScale) {
  // Each set pixel of the 8 x 16 glyph, and only those, at 2 x 2 window pixels.
  std::vector<OsdRect> rects;
  host::text_rects("g", 10, 20, 2, 0xFFFFFFFFu, rects);
  const auto px = covered(rects);
  const font::Glyph& g = font::glyph('g');
  std::size_t set = 0;
  for (int row = 0; row < font::height; ++row) {
    for (int col = 0; col < font::width; ++col) {
      const bool on = font::set(g, col, row);
      set += on ? 1 : 0;
      EXPECT_EQ(px.count({10 + 2 * col + 1, 20 + 2 * row + 1}) != 0, on) << col << "," << row;
    }
  }
  EXPECT_EQ(px.size(), set * 4u);
  // A descender: 'g' reaches below the baseline that 'a' sits on.
  const auto lowest = [](const font::Glyph& glyph) {
    int last = -1;
    for (int row = 0; row < font::height; ++row)
      last = glyph[static_cast<std::size_t>(row)] ? row : last;
    return last;
  };
  EXPECT_GT(lowest(font::glyph('g')), lowest(font::glyph('a')));
  // A character outside printable ASCII shows as '?', one advance wide.
  std::vector<OsdRect> unknown, question;
  host::text_rects(
      "ab\x01"
      "c",
      0, 0, 1, 1, unknown);
  host::text_rects("ab?c", 0, 0, 1, 1, question);
  EXPECT_EQ(unknown, question);
  EXPECT_EQ(host::text_width("ab?c", 3), 4 * font::width * 3);
  EXPECT_EQ(host::text_width("", 3), 0);
}

TEST(HostOsdText, TheLettersThe3x5FontConfusedDiffer) {
  for (const auto& [a, b] : {std::pair{'m', 'M'},
                             {'w', 'H'},
                             {'w', 'W'},
                             {'g', 'a'},
                             {'g', '9'},
                             {'p', 'P'},
                             {'8', 'B'},
                             {',', '/'},
                             {'0', 'O'},
                             {'l', '1'}}) {
    EXPECT_NE(font::glyph(a), font::glyph(b)) << a << " " << b;
  }
  // Every printable character has a glyph of its own: no two the same but the space.
  std::set<font::Glyph> seen;
  for (char c = '!'; c <= '~'; ++c) EXPECT_TRUE(seen.insert(font::glyph(c)).second) << c;
  EXPECT_EQ(font::glyph(' '), font::Glyph{});
}

TEST(HostOsdText, LongTextWrapsAtSpacesAndInsideOverlongWords) {
  struct Case {
    std::string_view text;
    int width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", 10, {""}},
      {"fits", 4, {"fits"}},
      {"cannot save /tmp/credits-000115.png: No such file",
       20,
       {"cannot save", "/tmp/", "credits-000115.png:", "No such file"}},
      {"/home/someone/Pictures/x.png", 12, {"/home/", "someone/", "Pictures/", "x.png"}},
      {"abcdefghijk/x", 8, {"abcdefgh", "ijk/x"}},
      {"/abcdefgh", 4, {"/abc", "defg", "h"}},  // a '/' only at the start: no empty line
      {"one two three", 7, {"one two", "three"}},
      {"aaaaaaaaaa", 4, {"aaaa", "aaaa", "aa"}},
      {"ab cd", 2, {"ab", "cd"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::wrap(c.text, c.width), c.lines) << c.text << " in " << c.width;
  }
}

TEST(HostOsd, TextIsAWholeMultipleOfTheFont) {
  // Every glyph pixel is one square of the scale, which grows with the picture by whole steps.
  Osd osd;
  const auto now = Osd::Clock::time_point{} + std::chrono::hours(1);
  osd.set_status("paused");
  for (const auto& [h, scale] : {std::pair{240, 1}, {720, 1}, {800, 2}, {1080, 2}, {1440, 3}}) {
    std::set<std::pair<int, int>> sizes;
    for (const OsdRect& r : osd.layout(now, 0, 0, h * 4 / 3, h, nullptr)) {
      if (r.argb != 0xC0000000u) sizes.insert({r.w % scale, r.h});
    }
    EXPECT_EQ(sizes, (std::set<std::pair<int, int>>{{0, scale}})) << h;
  }
}

TEST(HostOsd, ALongMessageIsWrappedWhole) {
  // The reason at the end of a long message is drawn, on lines below its start.
  Osd osd;
  const auto now = Osd::Clock::time_point{} + std::chrono::hours(1);
  const std::string reason =
      "cannot save /home/someone/Pictures/screenshots/credits-000115.png: "
      "No such file or directory";
  osd.flash(reason, now);
  const auto rects = osd.layout(now, 0, 0, 320, 240, nullptr);
  ASSERT_FALSE(rects.empty());
  const OsdRect box = rects.front();
  const int lines_fit = (box.h - 12) / (font::height + 2);
  EXPECT_GE(lines_fit, 3);  // 66 + 25 characters at under 40 a line
  // As many glyph pixels as the whole text has set.
  std::vector<OsdRect> whole;
  host::text_rects(reason, 0, 0, 1, 1, whole);
  std::size_t drawn = 0, wanted = 0;
  for (const OsdRect& r : rects) drawn += r.argb != box.argb ? static_cast<std::size_t>(r.w) : 0;
  for (const OsdRect& r : whole) wanted += static_cast<std::size_t>(r.w);
  EXPECT_EQ(drawn, wanted);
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

TEST(HostOsd, OneMessageAtATimeTheNewestInPlaceOfTheOld) {
  // Page Down three times: the third program's name alone, as if it were the
  // only message, and it lasts its own time from when it came.
  const auto t0 = Osd::Clock::time_point{} + std::chrono::hours(1);
  const auto t1 = t0 + std::chrono::seconds(1);
  Osd osd;
  osd.flash("slideshow  (1 of 8)", t0);
  osd.flash("credits  (2 of 8)", t0 + std::chrono::milliseconds(500));
  osd.flash("rotozoom  (3 of 8)", t1);
  Osd alone;
  alone.flash("rotozoom  (3 of 8)", t1);
  EXPECT_EQ(osd.layout(t1, 0, 0, 960, 720, nullptr), alone.layout(t1, 0, 0, 960, 720, nullptr));
  EXPECT_EQ(osd.message_ends(t1), t1 + Osd::message_time);
  EXPECT_TRUE(osd.flashing(t0 + Osd::message_time));
  EXPECT_FALSE(osd.flashing(t1 + Osd::message_time));
  EXPECT_EQ(osd.message_ends(t1 + Osd::message_time), std::nullopt);
  // Taken back before its time ("inspector on" once the inspector is off).
  osd.clear_message();
  EXPECT_FALSE(osd.flashing(t1));
  EXPECT_TRUE(osd.layout(t1, 0, 0, 960, 720, nullptr).empty());
}

TEST(HostOsd, AStateAndABriefMessageNeverShowTogether) {
  // "fast-forward 8x" held after an older "saved ..." : the newest alone; a
  // brief message over a state hides it until the message goes.
  const auto t0 = Osd::Clock::time_point{} + std::chrono::hours(1);
  const auto later = t0 + std::chrono::milliseconds(100);
  const auto laid = [&](const Osd& osd, Osd::Clock::time_point at) {
    return osd.layout(at, 0, 0, 960, 720, nullptr);
  };
  Osd state_alone;
  state_alone.set_status("fast-forward 8x");
  Osd message_alone;
  message_alone.flash("saved slideshow-000157.png", later);

  Osd osd;
  osd.flash("saved slideshow-000157.png", t0);
  osd.set_status("fast-forward 8x");
  EXPECT_EQ(laid(osd, later), laid(state_alone, later));
  osd.flash("saved slideshow-000157.png", later);
  EXPECT_EQ(laid(osd, later), laid(message_alone, later));
  EXPECT_EQ(laid(osd, later + Osd::message_time), laid(state_alone, later + Osd::message_time));
  // The same state again (a key's repeat) leaves the message be.
  osd.flash("saved slideshow-000157.png", later);
  osd.set_status("fast-forward 8x");
  EXPECT_EQ(laid(osd, later), laid(message_alone, later));
}

TEST(HostOsd, EverythingStaysOnThePicture) {
  OsdInfo info;
  info.program = "rotozoom";
  info.index = 1;
  info.count = 8;
  info.refresh = 100;
  info.course_refreshes = 232;
  info.presentation = "present auto: 70.086 Hz timer, scaling sharp";
  info.mark_start = 0;  // the marks' ticks at both ends of the bar
  info.mark_end = 232;
  const auto now = Osd::Clock::now();
  Osd osd;
  osd.set_status("paused");
  osd.flash(std::string(300, 'x'), now);  // a long reason is wrapped, never drawn off the picture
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
  // A refresh being typed, to go to at Enter.
  one.typed = "50";
  EXPECT_EQ(host::info_lines(one), (std::vector<std::string>{"dotcube", "refresh 12", "time 0.00 s",
                                                             "go to refresh 50_  (Enter)"}));
}

TEST(HostOsdInfo, TheLoopsMarksShowOnTheTimeline) {
  // Painted, a row just above the bar (where only the marks stand out of it)
  // and its middle (where they cross the ground and the progress): each run
  // of the marks' colours, from the bar's left end. A tick is two font pixels
  // wide, centred on its refresh; the bar is the course's length.
  constexpr std::uint32_t tick = 0xFF5FB8FFu;
  constexpr std::uint32_t band = 0xFF2F6C9Au;
  struct Run {
    int from, to;
    std::uint32_t argb;
    bool operator==(const Run&) const = default;
  };
  struct Case {
    const char* what;
    int height;  // of the picture, 4:3; 720 draws at 1x, 1440 at 3x
    std::optional<std::uint32_t> start, end;
    std::uint32_t length, refresh;
    std::vector<Run> above, middle;
  };
  // At 1x the bar is 384 pixels: 768 refreshes are two a pixel.
  const Case cases[] = {
      {"no marks", 720, {}, {}, 768, 384, {}, {}},
      {"a start alone", 720, 200, {}, 768, 0, {{99, 101, tick}}, {{99, 101, tick}}},
      {"an end alone, at the course's end",
       720,
       {},
       768,
       768,
       0,
       {{383, 385, tick}},
       {{383, 385, tick}}},
      {"a section",
       720,
       200,
       600,
       768,
       0,
       {{99, 101, tick}, {101, 299, band}, {299, 301, tick}},
       {{99, 101, tick}, {101, 299, band}, {299, 301, tick}}},
      {"a section half played: the progress over the band, the ticks over both",
       720,
       200,
       600,
       768,
       384,
       {{99, 101, tick}, {101, 299, band}, {299, 301, tick}},
       {{99, 101, tick}, {192, 299, band}, {299, 301, tick}}},
      {"an end before the start: no section",
       720,
       600,
       200,
       768,
       0,
       {{99, 101, tick}, {299, 301, tick}},
       {{99, 101, tick}, {299, 301, tick}}},
      {"both at one refresh", 720, 300, 300, 768, 0, {{149, 151, tick}}, {{149, 151, tick}}},
      {"an end past a course measured without keys: at the bar's end",
       720,
       100,
       1000,
       768,
       0,
       {{49, 51, tick}, {51, 383, band}, {383, 385, tick}},
       {{49, 51, tick}, {51, 383, band}, {383, 385, tick}}},
      {"a course not known yet: no scale, no marks", 720, 200, 600, 0, 0, {}, {}},
      {"at 3x, 1152 pixels",
       1440,
       200,
       600,
       768,
       0,
       {{297, 303, tick}, {303, 897, band}, {897, 903, tick}},
       {{297, 303, tick}, {303, 897, band}, {897, 903, tick}}},
  };
  const auto now = Osd::Clock::time_point{} + std::chrono::hours(1);
  const Osd osd;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OsdInfo info;
    info.program = "credits";
    info.refresh = c.refresh;
    info.course_refreshes = c.length;
    info.presentation = "present auto: 70.086 Hz timer, scaling sharp";
    info.mark_start = c.start;
    info.mark_end = c.end;
    OsdRect bar{};
    const int width = c.height * 4 / 3;
    host::Overlay o;
    host::paint_overlay(osd.layout(now, 0, 0, width, c.height, &info, &bar), width, c.height, o);
    ASSERT_GT(bar.w, 0);
    const auto runs = [&](int y) {
      std::vector<Run> out;
      for (int x = 0; x < o.width; ++x) {
        const std::uint32_t p = o.at(x, y - o.y);
        if (p != tick && p != band) continue;
        const int at = o.x + x - bar.x;
        if (!out.empty() && out.back().to == at && out.back().argb == p) {
          ++out.back().to;
        } else {
          out.push_back({at, at + 1, p});
        }
      }
      return out;
    };
    EXPECT_EQ(runs(bar.y - 1), c.above);
    EXPECT_EQ(runs(bar.y + bar.h), c.above);  // as far below
    EXPECT_EQ(runs(bar.y + bar.h / 2), c.middle);
    // They stand out of the bar by two font pixels, clear of the text above.
    const int scale = c.height / 400 >= 1 ? c.height / 400 : 1;
    for (int y = o.y; y < bar.y - 2 * scale; ++y) EXPECT_EQ(runs(y), std::vector<Run>{}) << y;
  }
}

}  // namespace
