#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/pixel_history.hpp"

namespace host {

// Which refreshes --record, --inspect and --video save; empty means every one.
class FrameSet {
 public:
  struct Range {
    std::uint32_t first;
    std::uint32_t last;  // inclusive
  };

  void add(Range r) { ranges_.push_back(r); }
  bool contains(std::uint32_t refresh) const {
    if (ranges_.empty()) return true;
    for (const Range& r : ranges_) {
      if (refresh >= r.first && refresh <= r.last) return true;
    }
    return false;
  }
  const std::vector<Range>& ranges() const { return ranges_; }

 private:
  std::vector<Range> ranges_;
};

// --explain X,Y@R: pixel (x, y) of the frame shown at refresh R (as --frames
// counts them).
using ExplainPoint = inspect::PixelPoint;

// In a show, a move to the next or the previous program.
enum class ShowStep : std::uint8_t { none, next, previous };

// loop=A-B@N: the loop's marks at refreshes A and B (counted as a seek's
// are), so that A to B plays over and over; loop=off@N: no loop.
struct LoopMarks {
  bool off = false;
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  bool operator==(const LoopMarks&) const = default;
};

// One scan code that --keys delivers at the start of a refresh, in a show a
// step to another program, or a seek, a pace or the loop's marks for the
// program playing (then the scan code is 0).
struct KeyEvent {
  std::uint32_t refresh;
  std::uint8_t scan_code;
  ShowStep step = ShowStep::none;
  std::optional<std::uint32_t> seek_to = std::nullopt;
  std::optional<double> pace = std::nullopt;     // pace=F@N: the window's pace from refresh N
  std::optional<LoopMarks> loop = std::nullopt;  // loop=A-B@N or loop=off@N

  bool operator==(const KeyEvent&) const = default;
};

// How the window paces what it shows: on the emulated PC's 70.086 Hz timer,
// on the display's vertical blank, or whichever suits the display.
enum class Present : std::uint8_t { automatic, timer, vsync };
// How the 320 x 200 picture fills the window's 4:3 area.
enum class Scaling : std::uint8_t { sharp, integer, nearest };

std::string_view present_name(Present p);
// A pace as the window tells it: "1/4x", "2x", "0.3x".
std::string pace_name(double pace);
std::string_view scaling_name(Scaling s);
// By name, as the options and the settings file write them; false if unknown.
bool parse_present(std::string_view name, Present& p);
bool parse_scaling(std::string_view name, Scaling& s);
// How the window draws: `automatic` takes the GPU's renderer unless the only
// OpenGL is a software rasteriser, where the window's own scaler is cheaper.
enum class Renderer { automatic, gpu, software };

struct Options {
  bool headless = false;
  std::string record_dir;   // empty: no PNG frames
  std::string inspect_dir;  // empty: no inspector pictures
  FrameSet frames;          // for the folders and the video
  std::string trace_path;   // empty: no trace; "-": standard output
  std::string video_path;   // empty: no video; "-": standard output
  int video_width = 1280;   // an encoded video's size (--video-size)
  int video_height = 960;
  bool video_size_given = false;
  bool quiet = false;          // no progress line
  std::vector<KeyEvent> keys;  // ordered by refresh
  double speed = 1.0;
  int scale = 3;
  int fast_forward = 8;  // Tab's multiple of the emulated PC's pace
  double pace = 1.0;     // the window's pace, a multiple of the PC's (--pace)
  bool fullscreen = false;
  bool windowed = false;  // in a window whatever the settings file remembers
  Present present = Present::automatic;
  Scaling scaling = Scaling::sharp;
  // Which window choices the command line made: they win over the settings file.
  bool scale_given = false;
  bool present_given = false;
  bool scaling_given = false;
  std::string screenshot_dir;  // empty: the current folder
  Renderer renderer = Renderer::automatic;
  bool help = false;
  bool version = false;
  // A show of several programs only: which of them to play.
  std::vector<std::string> only;        // names, in any order; empty: all
  std::string from;                     // the first to play; empty: the first of all
  std::optional<ExplainPoint> explain;  // --explain: that pixel's history, and nothing else
};

inline constexpr int max_scale = 16;
// --speed's range. At the lowest the cheapest access, a busy-loop iteration
// of 250 ns, lasts 1 ns: every access still costs time, none is clamped.
inline constexpr double min_speed = 0.004;
inline constexpr double max_speed = 1000.0;
// --fast-forward's range: at the most a refresh still shows now and then.
inline constexpr int min_fast_forward = 2;
inline constexpr int max_fast_forward = 64;

// `1,100-200,500`: refreshes and inclusive ranges, from 1. On failure returns
// false and says why in `error`.
bool parse_frame_list(std::string_view text, FrameSet& frames, std::string& error);

// `160,100@300`: a pixel and a refresh. On failure returns false and says
// why in `error`.
bool parse_explain_point(std::string_view text, ExplainPoint& point, std::string& error);

// A pace: F or a/b, from 1/8 to 64; nothing otherwise.
std::optional<double> parse_pace(std::string_view text);

// `esc@600,space@700-720`: a key pressed at a refresh and held, or released at
// a later one. The events come out ordered by refresh (script order within one).
bool parse_key_script(std::string_view text, std::vector<KeyEvent>& events, std::string& error);

// How an option takes its value.
enum class Takes : std::uint8_t {
  nothing,  // a flag: no value, and given again it changes nothing
  one,      // one value, given once
  list,     // values that add up when the option is repeated
  end,      // `--`: what follows are no options
};

// One option of the command line: the table of them drives the parser, the
// given-once check and the help, and the documents are checked against it.
struct OptionRule {
  std::string_view name;        // --record
  std::string_view alias = {};  // a short form (-h), or empty
  std::string_view value = {};  // the value's name in the help (DIR); empty for no value
  Takes takes = Takes::nothing;
  bool show_only = false;  // only in a show of several programs
  double min = 0;          // a number's range; both 0 where the value is no number
  double max = 0;
  std::string_view help = {};       // the help's lines after the name column
  std::string_view show_help = {};  // in a show, where it says more; empty: `help`
  // Sets the value (none for a flag) into the options; on failure writes the
  // whole usage error.
  bool (*set)(const OptionRule&, std::string_view value, Options&, std::string& error) = nullptr;
};

// Every option, in the help's order.
std::span<const OptionRule> option_table();

// How the help and the documents name an option: `-h, --help`, `--record DIR`.
std::string option_head(const OptionRule& rule);

// Parses argv[1..argc). On a usage error returns false with one line in
// `error` (without the program's name) that says what failed and what to do.
// Options that take a list (--keys, --frames, --only) add up when repeated; a
// repeated option of one value is an error.
// `--only` and `--from` exist only where `selects_programs` is true.
bool parse_options(int argc, const char* const* argv, Options& options, std::string& error,
                   bool selects_programs = false);

// An argument in single quotes for an error line; a long one cut, with an ellipsis.
std::string quoted(std::string_view argument);

// The help text; `programs` lists the show's programs when it has several,
// and `about` is a line on what the program itself lets a user do.
std::string usage_text(std::string_view program, const std::vector<std::string>& programs = {},
                       std::string_view about = {});

}  // namespace host
