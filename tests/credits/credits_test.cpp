#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "assets/credits.hpp"
#include "platform/pc.hpp"
#include "programs/credits/credits.hpp"
#include "tests/support/recording_sink.hpp"

namespace {

using platform::Frame;
using platform::Pc;
using testing_support::RecordingSink;
using Access = platform::BusObserver::Access;
namespace art = assets::credits;
namespace cr = programs::credits;

// The layout as the program's text gives it, independent of its constants.
constexpr int lines = 113;
constexpr int line_length = 12;
constexpr int glyph_size = 16;
constexpr int glyph_bytes = 256;
constexpr int window_left = 10;
constexpr int window_top = 35;
constexpr int window_width = 192;
constexpr int window_height = 130;
constexpr int delivered_steps = 112 * glyph_size;  // every line but the last
constexpr int fade_retraces = 126;
// A scroll step's frame carries exactly one window copy: 130 rows of 192
// bytes.
constexpr std::uint32_t window_copy_bytes = window_height * window_width;
constexpr std::uint8_t esc_release_code = 0x81;
constexpr std::uint8_t space_make_code = 0x39;

bool in_window(int x, int y) {
  return x >= window_left && x < window_left + window_width && y >= window_top &&
         y < window_top + window_height;
}

std::uint8_t screen_pixel(const Frame& f, int x, int y) {
  return f.pixels[static_cast<std::size_t>(320 * y + x)];
}

// What window pixel (x, k) shows after `steps` scroll steps. The lines pass
// the window as one tape of glyph rows, line n's row i being tape row
// 16 n + i; after s steps window row k shows tape row s + k - 130, and
// nothing (colour 0) before the tape begins.
std::uint8_t expected_window_pixel(const cr::CreditsArt& a, int steps, int x, int k) {
  const int tape_row = steps + k - window_height;
  if (tape_row < 0) return 0;
  const int line = tape_row / glyph_size;
  const int glyph_row = tape_row % glyph_size;
  const std::uint8_t c =
      a.text_lines[static_cast<std::size_t>(line_length * line + x / glyph_size)];
  return a.font_glyphs[static_cast<std::size_t>(glyph_bytes * c + glyph_size * glyph_row +
                                                x % glyph_size)];
}

// Follows a run step by step: finds the scroll steps by the bytes stored
// since the last retrace (one window copy, whatever the width of the
// stores), compares every stepped frame and the last one with the tape and
// the background, keeps the frames of the steps a test asks for and the last
// frame before the first step, and notes when each window copy begins.
class StepChecker : public platform::FrameSink, public platform::BusObserver {
 public:
  StepChecker(const cr::CreditsArt& a, std::vector<int> keep) : art_(a), keep_(std::move(keep)) {}

  void watch(Pc& pc) {
    pc_ = &pc;
    pc.add_sink(*this);
    pc.set_observer(this);
  }

  void access(Access kind, std::uint16_t address, std::uint32_t) override {
    if (kind != Access::store8 && kind != Access::store16) return;
    const std::uint32_t bytes = kind == Access::store16 ? 2 : 1;
    bytes_since_retrace_ += bytes;
    total_bytes += bytes;
    if (address != window_top * 320 + window_left) return;
    // A copy that starts as the retrace wait returns: one poll after the start.
    const std::uint64_t read = pc_->costs().port_read_ns;
    const std::uint64_t now = pc_->now_ns();
    if (now >= last_retrace_ns_ + read && now < last_retrace_ns_ + 2 * read) {
      ++copies_at_retrace;
    } else {
      ++other_stores_at_window_corner;
    }
  }
  void frame(const Frame& f) override {
    bytes_by_refresh.push_back(bytes_since_retrace_);
    bytes_since_retrace_ = 0;
    last_retrace_ns_ = f.time_ns;
    if (bytes_by_refresh.back() != window_copy_bytes) {
      if (steps == 0) before_first_step = f;
      return;
    }
    ++steps;
    step_refreshes.push_back(f.refresh);
    if (std::find(keep_.begin(), keep_.end(), steps) != keep_.end()) kept.emplace(steps, f);
    if (mismatch.empty()) check(f, steps);
  }
  void program_end(const Frame& last, int) override {
    if (mismatch.empty()) check(last, steps);
  }

  int steps = 0;
  std::vector<std::uint32_t> step_refreshes;
  std::vector<std::uint32_t> bytes_by_refresh;  // stored before each refresh, from refresh 1
  std::uint64_t total_bytes = 0;
  int copies_at_retrace = 0, other_stores_at_window_corner = 0;
  Frame before_first_step;
  std::map<int, Frame> kept;  // by step
  std::string mismatch;       // the first difference found, empty if none

 private:
  void check(const Frame& f, int s) {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const std::uint8_t want =
            in_window(x, y) ? expected_window_pixel(art_, s, x - window_left, y - window_top)
                            : art_.background_picture[static_cast<std::size_t>(320 * y + x)];
        if (screen_pixel(f, x, y) != want) {
          std::ostringstream out;
          out << "refresh " << f.refresh << " after " << s << " steps: pixel (" << x << ", " << y
              << ") is " << int{screen_pixel(f, x, y)} << ", want " << int{want};
          mismatch = out.str();
          return;
        }
      }
    }
  }
  const cr::CreditsArt& art_;
  std::vector<int> keep_;
  Pc* pc_ = nullptr;
  std::uint32_t bytes_since_retrace_ = 0;
  std::uint64_t last_retrace_ns_ = 0;
};

// Delivers scan codes at chosen refreshes, as the host does at a retrace.
class KeyScript : public platform::HostLink {
 public:
  struct Event {
    std::uint32_t refresh;
    std::uint8_t code;
  };
  KeyScript(Pc& pc, std::vector<Event> events) : pc_(pc), events_(std::move(events)) {}
  void refresh(const Frame& f) override {
    for (const Event& e : events_) {
      if (e.refresh == f.refresh) pc_.deliver_scan_code(e.code);
    }
  }

 private:
  Pc& pc_;
  std::vector<Event> events_;
};

const cr::CreditsArt& delivered_art() {
  static const cr::CreditsArt a{art::text_lines, art::font_glyphs, art::background_picture,
                                art::target_palette};
  return a;
}

void run_delivered(Pc& pc) {
  cr::run(pc, delivered_art());
}

// One whole run of the program over some artwork, optionally with keys.
struct Course {
  std::unique_ptr<Pc> pc = std::make_unique<Pc>();
  RecordingSink sink;
  StepChecker steps;
  std::unique_ptr<KeyScript> keys;
  int exit_code;

  Course(const cr::CreditsArt& a, platform::ProgramEntry entry,
         std::vector<KeyScript::Event> events = {}, std::vector<int> keep_steps = {})
      : steps(a, std::move(keep_steps)) {
    pc->add_sink(sink);
    steps.watch(*pc);
    if (!events.empty()) {
      keys = std::make_unique<KeyScript>(*pc, std::move(events));
      pc->set_host(*keys);
    }
    exit_code = platform::run_program(*pc, entry);
  }

  // Retraces from the frame of the last scroll step to the last retrace. The
  // fade's 126 retraces begin with the one right after the last copy, the
  // one whose frame shows it, so 125 follow it.
  // -1 when the run had no step or no retrace, which no check expects.
  std::int64_t retraces_after_last_step() const {
    if (sink.headers.empty() || steps.step_refreshes.empty()) return -1;
    return std::int64_t{sink.headers.back().refresh} - steps.step_refreshes.back();
  }
};

const Course& delivered() {
  static const Course course(delivered_art(), &run_delivered, {}, {1});
  return course;
}

bool all_zero(const std::array<std::uint8_t, 768>& dac) {
  return std::all_of(dac.begin(), dac.end(), [](std::uint8_t v) { return v == 0; });
}

// ---- the delivered course ----------------------------------------------------

TEST(CreditsCourse, ScrollsEveryLineButTheLastThenFadesToBlackAndExitsWithOne) {
  const Course& c = delivered();
  EXPECT_EQ(c.exit_code, 1);
  ASSERT_TRUE(c.sink.ended);
  EXPECT_EQ(c.sink.exit_code, 1);
  EXPECT_EQ(c.steps.steps, delivered_steps);
  EXPECT_TRUE(all_zero(c.sink.last.dac));
  // Still the plain 320 x 200 mode.
  EXPECT_TRUE(c.sink.last.chain4);
  EXPECT_EQ(c.sink.last.offset, 40);
  EXPECT_EQ(c.sink.last.start, 0);
  // The last ten lines are blank, so the window is empty at the end.
  for (int y = window_top; y < window_top + window_height; ++y) {
    for (int x = window_left; x < window_left + window_width; ++x) {
      ASSERT_EQ(screen_pixel(c.sink.last, x, y), 0) << x << ", " << y;
    }
  }
}

TEST(CreditsCourse, EveryStepShowsTheTextOneRowHigherOverAnUntouchedBackground) {
  EXPECT_EQ(delivered().steps.mismatch, "");
}

TEST(CreditsCourse, StartsWithTheBackgroundCopiedUnderBlackThenFadesItIn) {
  const auto& frames = delivered().sink.headers;
  // Two retraces for the first upload: until then the BIOS palette shows.
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(frames[0].dac, platform::default_palette());
  EXPECT_EQ(frames[1].dac, platform::default_palette());
  // The background copy, 64000 bytes, falls under the black palette and
  // ends before the fade begins.
  ASSERT_FALSE(delivered().steps.step_refreshes.empty());
  const std::uint32_t first_step = delivered().steps.step_refreshes.front();
  const auto& bytes = delivered().steps.bytes_by_refresh;
  ASSERT_EQ(bytes.size(), frames.size());
  std::uint32_t stored = 0;
  std::uint32_t background_end = 0;
  for (const auto& f : frames) {
    if (f.refresh >= first_step) break;
    if (bytes[f.refresh - 1] == 0) continue;
    EXPECT_TRUE(all_zero(f.dac)) << "refresh " << f.refresh;
    stored += bytes[f.refresh - 1];
    background_end = f.refresh;
  }
  EXPECT_EQ(stored, 64000u);
  // 126 retraces of fade-in, then the first step's retrace; its frame shows
  // the whole target palette.
  EXPECT_EQ(first_step - background_end, static_cast<std::uint32_t>(fade_retraces + 1));
  EXPECT_EQ(frames[first_step - 1].dac, art::target_palette);
  // Uploads: one of the black palette, 63 fading in, 63 fading out.
  // The last upload follows the last retrace: the final frame counts it.
  std::uint64_t dac_writes = delivered().sink.last.dac_writes;
  for (const auto& f : frames) dac_writes += f.dac_writes;
  EXPECT_EQ(dac_writes, 768u * (1 + 63 + 63));
}

TEST(CreditsCourse, ScrollsOneRowPerRetraceThenFadesFor126Retraces) {
  const Course& c = delivered();
  const auto& refreshes = c.steps.step_refreshes;
  ASSERT_EQ(refreshes.size(), static_cast<std::size_t>(delivered_steps));
  for (std::size_t s = 1; s < refreshes.size(); ++s) {
    ASSERT_EQ(refreshes[s], refreshes[s - 1] + 1) << "step " << s + 1;
  }
  EXPECT_EQ(c.retraces_after_last_step(), fade_retraces - 1);
  // The fade starts from the full target palette.
  ASSERT_LT(refreshes.back(), c.sink.headers.size());
  EXPECT_EQ(c.sink.headers[refreshes.back()].dac, art::target_palette);
  // Each window copy begins as its retrace wait returns, one poll after the
  // retrace starts; the only other store at the window's corner is the
  // background's.
  EXPECT_EQ(c.steps.copies_at_retrace, delivered_steps);
  EXPECT_EQ(c.steps.other_stores_at_window_corner, 1);
  // Nothing but the background and the window copies is stored.
  EXPECT_EQ(c.steps.total_bytes, 64000u + std::uint64_t{window_copy_bytes} * delivered_steps);
}

// The committed artwork, read as the data files it is.
std::vector<std::uint8_t> artwork(const std::string& file) {
  std::ifstream in(std::string(DEMO_SOURCE_DIR) + "/assets/credits/" + file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CreditsCourse, BeforeTheFirstStepTheWholeBackgroundShowsThenTheStepPaintsTheWindow) {
  const auto picture = artwork("background_picture.pic");
  const auto palette = artwork("target_palette.pal");
  const auto text = artwork("text_lines.bin");
  const auto font = artwork("font_glyphs.bin");
  ASSERT_EQ(picture.size(), 64000u);
  ASSERT_EQ(palette.size(), 768u);
  ASSERT_EQ(text.size(), static_cast<std::size_t>(lines * line_length));
  ASSERT_EQ(font.size(), 128u * glyph_bytes);
  const Course& c = delivered();
  ASSERT_GE(c.steps.steps, 1);
  const Frame& before = c.steps.before_first_step;
  EXPECT_EQ(before.refresh + 1, c.steps.step_refreshes.front());
  EXPECT_TRUE(std::equal(before.dac.begin(), before.dac.end(), palette.begin()));
  EXPECT_TRUE(std::equal(before.pixels.begin(), before.pixels.end(), picture.begin()));
  // The first step: colour 0 but for the window's bottom row, which holds
  // glyph row 0 of the first line's characters, over the same background.
  ASSERT_EQ(c.steps.kept.count(1), 1u);
  const Frame& first = c.steps.kept.at(1);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      std::uint8_t want = picture[static_cast<std::size_t>(320 * y + x)];
      if (in_window(x, y)) want = 0;
      if (in_window(x, y) && y == window_top + window_height - 1) {
        const int column = x - window_left;
        const std::uint8_t code = text[static_cast<std::size_t>(column / glyph_size)];
        want = font[static_cast<std::size_t>(glyph_bytes * code + column % glyph_size)];
      }
      ASSERT_EQ(screen_pixel(first, x, y), want) << x << ", " << y;
    }
  }
}

// ---- the keyboard ----------------------------------------------------------

// The refresh at which the frame of scroll step s (1, 2, ...) shows. Until a
// key ends the run every course is the same, so the delivered one says.
std::uint32_t step_frame(int s) {
  const auto& steps = delivered().steps.step_refreshes;
  return (steps.empty() ? 0 : steps.front()) + static_cast<std::uint32_t>(s - 1);
}
int line_end(int line) {
  return glyph_size * (line + 1);
}

struct KeyCase {
  const char* what;
  std::vector<KeyScript::Event> events;
  int steps;  // scroll steps before the ending
};

TEST(CreditsKeys, EscHeldAtTheEndOfALineEndsTheCreditsAfterThatLine) {
  // Port 60h is read once per line, in the frame of the line's last step,
  // after the copy: a code delivered at that frame's retrace or earlier is seen.
  const std::vector<KeyCase> cases = {
      {"held from the start: the first line still scrolls in",
       {{1, cr::esc_make_code}},
       line_end(0)},
      {"held from the middle of line 10",
       {{step_frame(line_end(9) + 5), cr::esc_make_code}},
       line_end(10)},
      {"pressed at the retrace before line 20's last frame",
       {{step_frame(line_end(20)) - 1, cr::esc_make_code}},
       line_end(20)},
      {"pressed at line 20's last frame",
       {{step_frame(line_end(20)), cr::esc_make_code}},
       line_end(21)},
      {"pressed in line 30 and released after its end",
       {{step_frame(line_end(30)) - 2, cr::esc_make_code},
        {step_frame(line_end(30)) + 3, esc_release_code}},
       line_end(30)},
      {"pressed and released within line 40",
       {{step_frame(line_end(39) + 2), cr::esc_make_code},
        {step_frame(line_end(39) + 9), esc_release_code}},
       delivered_steps},
      {"another key held", {{step_frame(40), space_make_code}}, delivered_steps},
      // The host's key scripts: esc@700 ends the credits at the end of the
      // line in progress at refresh 700; esc@700-705 is released within it.
      {"esc@700", {{700, cr::esc_make_code}}, line_end((700 - step_frame(1)) / glyph_size)},
      {"esc@700-705", {{700, cr::esc_make_code}, {705, esc_release_code}}, delivered_steps},
  };
  for (const KeyCase& k : cases) {
    SCOPED_TRACE(k.what);
    const Course c(delivered_art(), &run_delivered, k.events);
    EXPECT_EQ(c.exit_code, 1);
    EXPECT_EQ(c.steps.steps, k.steps);
    // The window shows exactly the text up to the last line scrolled in.
    EXPECT_EQ(c.steps.mismatch, "");
    // The ending still fades for 126 retraces, to black.
    EXPECT_EQ(c.retraces_after_last_step(), fade_retraces - 1);
    EXPECT_TRUE(all_zero(c.sink.last.dac));
  }
}

// ---- a test text and font --------------------------------------------------

// Every line has ink, so each step shows where the rows go; glyph pixels say
// which glyph, row and column they are; the last line uses a glyph of its own
// that must never reach the screen.
constexpr std::uint8_t last_line_code = 127;
constexpr std::uint8_t last_line_colour = 255;

struct TestArt {
  cr::TextLines text{};
  cr::FontGlyphs font{};
  display::ChunkyPicture background{};
  display::Palette palette{};

  TestArt() {
    for (int n = 0; n < lines; ++n) {
      for (int j = 0; j < line_length; ++j) {
        // Codes 33..126 and an all-zero space now and then.
        const int c = (n * 7 + j * 5) % 19 == 0 ? ' ' : 33 + (n * 13 + j) % 94;
        text[static_cast<std::size_t>(line_length * n + j)] =
            static_cast<std::uint8_t>(n == lines - 1 ? last_line_code : c);
      }
    }
    for (int c = 33; c < 127; ++c) {
      for (int i = 0; i < glyph_bytes; ++i) {
        // 1..254, different for neighbouring glyphs, rows and columns.
        font[static_cast<std::size_t>(glyph_bytes * c + i)] =
            static_cast<std::uint8_t>(1 + (c * 31 + i * 7 + i / 16 * 3) % 254);
      }
    }
    std::fill_n(font.begin() + glyph_bytes * last_line_code, glyph_bytes, last_line_colour);
    for (std::size_t p = 0; p < background.size(); ++p) {
      background[p] = static_cast<std::uint8_t>(p % 251);
    }
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i % 64);
  }
};

const TestArt& test_art() {
  static const TestArt a;
  return a;
}
const cr::CreditsArt& test_credits_art() {
  static const cr::CreditsArt a{test_art().text, test_art().font, test_art().background,
                                test_art().palette};
  return a;
}
void run_test_art(Pc& pc) {
  cr::run(pc, test_credits_art());
}
const Course& test_course() {
  static const Course course(test_credits_art(), &run_test_art, {}, {1, glyph_size});
  return course;
}

std::uint8_t glyph_pixel(const cr::CreditsArt& a, int line, int x, int glyph_row) {
  const std::uint8_t c =
      a.text_lines[static_cast<std::size_t>(line_length * line + x / glyph_size)];
  return a.font_glyphs[static_cast<std::size_t>(glyph_bytes * c + glyph_size * glyph_row +
                                                x % glyph_size)];
}

std::uint8_t window_pixel(const Frame& f, int x, int k) {
  return screen_pixel(f, window_left + x, window_top + k);
}

TEST(CreditsWindow, FirstStepPaintsColourZeroAndTheFirstGlyphRowAtTheBottom) {
  const auto& kept = test_course().steps.kept;
  ASSERT_EQ(kept.count(1), 1u);
  const Frame& f = kept.at(1);
  for (int k = 0; k < window_height; ++k) {
    for (int x = 0; x < window_width; ++x) {
      const std::uint8_t want =
          k < window_height - 1 ? 0 : glyph_pixel(test_credits_art(), 0, x, 0);
      ASSERT_EQ(window_pixel(f, x, k), want) << x << ", " << k;
    }
  }
}

TEST(CreditsWindow, AfterItsSixteenStepsGlyphRowIOfALineIsAtWindowRow114PlusI) {
  const auto& kept = test_course().steps.kept;
  ASSERT_EQ(kept.count(glyph_size), 1u);
  const Frame& f = kept.at(glyph_size);
  const auto& a = test_credits_art();
  // Line 0, cell 0 is a space: its all-zero glyph leaves a cell of colour 0.
  ASSERT_EQ(a.text_lines[0], ' ');
  for (int k = 0; k < window_height; ++k) {
    for (int x = 0; x < window_width; ++x) {
      const std::uint8_t want = k < 114 ? 0 : glyph_pixel(a, 0, x, k - 114);
      ASSERT_EQ(window_pixel(f, x, k), want) << x << ", " << k;
      if (k >= 114 && x < glyph_size) {
        ASSERT_EQ(window_pixel(f, x, k), 0);
      }
    }
  }
}

TEST(CreditsWindow, EveryGlyphRowPassesThroughTheWindowInOrder) {
  const Course& c = test_course();
  EXPECT_EQ(c.steps.steps, delivered_steps);
  EXPECT_EQ(c.steps.mismatch, "");
}

TEST(CreditsWindow, TheLastLineIsDrawnButNeverShown) {
  const Course& c = test_course();
  EXPECT_EQ(c.exit_code, 1);
  // The run ends right after drawing line 112: its glyph is nowhere in the
  // window, which keeps line 111 at the bottom; the fade still runs.
  for (int k = 0; k < window_height; ++k) {
    for (int x = 0; x < window_width; ++x) {
      ASSERT_NE(window_pixel(c.sink.last, x, k), last_line_colour) << x << ", " << k;
    }
  }
  for (int x = 0; x < window_width; ++x) {
    ASSERT_EQ(window_pixel(c.sink.last, x, window_height - 1),
              glyph_pixel(test_credits_art(), lines - 2, x, glyph_size - 1));
  }
  EXPECT_EQ(c.retraces_after_last_step(), fade_retraces - 1);
  EXPECT_TRUE(all_zero(c.sink.last.dac));
}

}  // namespace
