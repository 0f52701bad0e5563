/*
 * Turns a command line into an Options value and writes the usage text, both from one table of
 * option rules, so that a rule added to the table is parsed and listed together. parse_options
 * looks each argument up, has the rule's set function store the value in a local Options, then
 * checks how the options combine and hands the result over only if nothing was refused. The
 * parsers below that fill an output parameter write it only after accepting the whole text, and
 * the failing step leaves the message in error. Key events must be sorted by refresh before the
 * combination checks, which walk them in time order.
 */
#include "host/options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "host/keys.hpp"
#include "host/video_encoder.hpp"
#include "platform/frame.hpp"
#include "session/pacing.hpp"

namespace host {

namespace {

// The whole text parsed as a number of type T, or nothing.
template <typename T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  // from_chars skips no blanks and takes no leading plus, and it stops at the first character that
  // does not fit. Comparing end with the end of the text is what refuses "3x", which would
  // otherwise pass as 3. For a double it also accepts "inf" and "nan", so callers must check the
  // range afterwards.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A refresh number: decimal digits only, 1 or more.
std::optional<std::uint32_t> parse_refresh(std::string_view text) {
  // Asks for a digit in front before parsing, so an empty text, a sign or a blank is turned away
  // here. Callers lean on the empty case: "5-" leaves an empty part after the dash, which must not
  // count as a number.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Zero is refused because refreshes count from 1, and a number over 32 bits, such as 4294967296,
  // comes back from from_chars as an out-of-range error rather than wrapped round.
  if (ec != std::errc{} || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

// A refresh to go to in the program: as parse_refresh, or 0 for its start.
std::optional<std::uint32_t> parse_refresh_or_start(std::string_view text) {
  // Only the exact text "0" means the start. "00" goes on to parse_refresh, which refuses it
  // because its value is 0.
  return text == "0" ? std::optional<std::uint32_t>{0} : parse_refresh(text);
}

// Splits at commas; an empty text gives one empty item.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> items;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = text.find(separator, begin);
    // With no separator left, substr gets npos as its count and takes the rest of the text. "a,,b"
    // gives "a", "" and "b", and "a," gives "a" and "". The items are views into the caller's
    // text, so they must not outlive it.
    items.push_back(text.substr(begin, end == std::string_view::npos ? end : end - begin));
    if (end == std::string_view::npos) return items;
    begin = end + 1;
  }
}

// A paragraph broken into lines of at most 80 columns, each ending in a newline.
std::string wrapped(std::string_view paragraph) {
  constexpr std::size_t width = 80;
  std::string out;
  std::size_t line = 0;
  for (std::size_t begin = 0; begin < paragraph.size();) {
    // The last word has no space after it, so npos is brought down to the text's size. begin then
    // lands one past the end, which finishes the loop.
    const std::size_t end = std::min(paragraph.find(' ', begin), paragraph.size());
    const std::string_view word = paragraph.substr(begin, end - begin);
    // The 1 is the space that would come before the word: with 75 columns used, a word of 4 fits
    // exactly (75 + 1 + 4 = 80) and one of 5 starts a new line. A word longer than 80 columns is
    // not split; asking for line > 0 keeps it from leaving an empty line at the start.
    if (line > 0 && line + 1 + word.size() > width) {
      out += '\n';
      line = 0;
    } else if (line > 0) {
      out += ' ';
      ++line;
    }
    out += word;
    line += word.size();
    begin = end + 1;
  }
  return out + '\n';
}

}  // namespace

// An argument as an error line quotes it: a long one is cut (at a character's
// start, not inside its UTF-8 bytes) and ends in an ellipsis, so the line
// stays a line.
std::string quoted(std::string_view s) {
  // Counted in bytes, not characters. The room reserved covers the quotes and the ellipsis as
  // well, so the appends below need no second allocation.
  constexpr std::size_t longest = 80;
  std::string q;
  q.reserve(std::min(s.size(), longest) + 6);
  if (s.size() <= longest) return q.append(1, '\'').append(s).append(1, '\'');
  // s is longer than 80 bytes here, so s[80] exists. Bytes of the form 10xxxxxx continue a UTF-8
  // character, and the cut steps back over them: if a three-byte character starts at byte 79, the
  // cut moves from 80 to 79 and the whole character is dropped.
  std::size_t cut = longest;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return q.append(1, '\'').append(s.substr(0, cut)).append("...'");
}

// The only spelling of the modes: parse_present compares against these names, so a name changed
// here changes what --present accepts. The switch has no default, which lets a compiler warn when
// a new mode is left out; the return after it serves automatic.
std::string_view present_name(Present p) {
  switch (p) {
    case Present::timer:
      return "timer";
    case Present::vsync:
      return "vsync";
    case Present::automatic:
      break;
  }
  return "auto";
}

std::string_view scaling_name(Scaling s) {
  switch (s) {
    case Scaling::integer:
      return "integer";
    case Scaling::nearest:
      return "nearest";
    case Scaling::sharp:
      break;
  }
  return "sharp";
}

// The reverse of present_name, found by trying each mode in turn. A mode added to Present must
// join this list too, or its name is refused. p keeps its value when no name matches; case counts,
// so "VSYNC" is refused.
bool parse_present(std::string_view name, Present& p) {
  for (Present each : {Present::automatic, Present::timer, Present::vsync}) {
    if (name == present_name(each)) {
      p = each;
      return true;
    }
  }
  return false;
}

// Works as parse_present does, over scaling_name: the list here must hold each mode that can be
// asked for, and s is left alone on failure.
bool parse_scaling(std::string_view name, Scaling& s) {
  for (Scaling each : {Scaling::sharp, Scaling::integer, Scaling::nearest}) {
    if (name == scaling_name(each)) {
      s = each;
      return true;
    }
  }
  return false;
}

// Gathers the ranges in a local set and moves it into frames at the end, so a bad item late in the
// list leaves frames as it was. "1,100-200,500" adds 1 to 1, 100 to 200 and 500 to 500. The error
// is only a fragment; the --frames rule puts the option's name before it and advice after it.
bool parse_frame_list(std::string_view text, FrameSet& frames, std::string& error) {
  FrameSet parsed;
  for (std::string_view item : split(text, ',')) {
    if (item.empty()) {
      error = "an empty item";
      return false;
    }
    const std::size_t dash = item.find('-');
    const auto first = parse_refresh(item.substr(0, dash));
    // A single number is a range of one refresh. The split is at the first dash, so "1-2-3" leaves
    // "2-3" as the last refresh, which parse_refresh refuses as a whole.
    const auto last = dash == std::string_view::npos ? first : parse_refresh(item.substr(dash + 1));
    if (!first || !last) {
      error = quoted(item) + " is not a refresh number or range (refreshes count from 1 to " +
              std::to_string(UINT32_MAX) + ")";
      return false;
    }
    if (*last < *first) {
      error = "the range " + quoted(item) + " runs backwards";
      return false;
    }
    parsed.add({*first, *last});
  }
  frames = std::move(parsed);
  return true;
}

// Writes a slow pace as a fraction when its reciprocal is a whole number: 0.125 gives 8 and so
// "1/8x", while 0.3 gives 3.33 and stays "0.3x". Paces of 1 and over are written plainly, as "1x"
// or "64x". pace must not be 0, since it is divided by.
std::string pace_name(double pace) {
  const double below = 1.0 / pace;
  char text[32];
  if (pace < 1 && below == std::round(below)) {
    std::snprintf(text, sizeof text, "1/%gx", below);
  } else {
    std::snprintf(text, sizeof text, "%gx", pace);
  }
  return text;
}

std::optional<double> parse_pace(std::string_view text) {
  // F, or a fraction a/b (1/8).
  const std::size_t slash = text.find('/');
  std::optional<double> pace = parse_number<double>(text.substr(0, slash));
  if (pace && slash != std::string_view::npos) {
    const auto below = parse_number<double>(text.substr(slash + 1));
    // The divisor must be above 0, so "1/0" and "1/-4" give no pace at all. "1/4" becomes 0.25 and
    // is then held to the same limits as a plain number.
    pace = below && *below > 0 ? std::optional<double>(*pace / *below) : std::nullopt;
  }
  // Written as "not within" rather than "below or above" because "nan" parses as a double: both
  // comparisons are false for it, and the negation refuses it.
  if (!pace || !(*pace >= session::min_pace && *pace <= session::max_pace)) return std::nullopt;
  return pace;
}

// Turns each comma-separated item into one event, or two for a key with a release, and sorts them
// by refresh. The items with a prefix (seek=, pace=, loop=) and the show's steps are tried first,
// and what is left is looked up as a key name. events is replaced only when the whole script is
// good.
bool parse_key_script(std::string_view text, std::vector<KeyEvent>& events, std::string& error) {
  std::vector<KeyEvent> parsed;
  for (std::string_view item : split(text, ',')) {
    const std::size_t at = item.find('@');
    if (item.empty() || at == std::string_view::npos) {
      error = quoted(item) + " is not KEY@REFRESH or KEY@PRESS-RELEASE";
      return false;
    }
    const std::string_view name = item.substr(0, at);
    const std::string_view when = item.substr(at + 1);
    // seek=R@N: at refresh N, to refresh R of the same program (0, its start).
    if (name.starts_with("seek=")) {
      const std::string_view target = name.substr(5);
      const auto to = parse_refresh_or_start(target);
      const auto at_refresh = parse_refresh(when);
      if (!to || !at_refresh) {
        error = quoted(item) + " is not seek=REFRESH@REFRESH (seek=250@600 goes back to refresh " +
                "250 at refresh 600)";
        return false;
      }
      // Events that are not keys carry the code 0, which scan_code_for_name returns for an unknown
      // name and so no key event has. The fields are filled by position: refresh, code, step, seek
      // target, pace, loop. Reordering KeyEvent would change what these lines mean.
      parsed.push_back({*at_refresh, 0, ShowStep::none, *to});
      continue;
    }
    // pace=F@N: from refresh N the window plays at F times the PC's pace.
    if (name.starts_with("pace=")) {
      const auto pace = parse_pace(name.substr(5));
      const auto at_refresh = parse_refresh(when);
      if (!pace || !at_refresh) {
        error = quoted(item) + " is not pace=F@REFRESH with F from 1/8 to 64 (pace=0.25@600 " +
                "plays a quarter as fast from refresh 600)";
        return false;
      }
      parsed.push_back({*at_refresh, 0, ShowStep::none, std::nullopt, *pace});
      continue;
    }
    // loop=A-B@N: at refresh N, marks at A and B; loop=off@N: none.
    if (name.starts_with("loop=")) {
      const std::string_view marks = name.substr(5);
      const std::size_t dash = marks.find('-');
      const auto start = parse_refresh_or_start(marks.substr(0, dash));
      // Without a dash the end is parsed from an empty text, which fails. Otherwise substr would
      // start from npos + 1, which is 0, and take the whole text as the end.
      const auto end = parse_refresh(dash == std::string_view::npos ? std::string_view{}
                                                                    : marks.substr(dash + 1));
      const auto at_refresh = parse_refresh(when);
      const bool off = marks == "off";
      // "off" parses as neither start nor end, so it is let through on its own. A loop needs its
      // start strictly before its end: "100-100" is refused, while "0-200" is fine, as 0 stands
      // for the program's start.
      if (!at_refresh || !(off || (start && end && *start < *end))) {
        error = quoted(item) + " is not loop=START-END@REFRESH with START before END, or " +
                "loop=off@REFRESH (loop=100-200@50 plays refreshes 100 to 200 over and over " +
                "from refresh 50)";
        return false;
      }
      const LoopMarks loop = off ? LoopMarks{.off = true}
                                 : LoopMarks{.start = start.value_or(0), .end = end.value_or(0)};
      parsed.push_back({*at_refresh, 0, ShowStep::none, std::nullopt, std::nullopt, loop});
      continue;
    }
    // A show's steps are host events, not keys of the PC: instants, not held.
    const ShowStep step = name == "next"       ? ShowStep::next
                          : name == "previous" ? ShowStep::previous
                                               : ShowStep::none;
    if (step != ShowStep::none) {
      const auto at_refresh = parse_refresh(when);
      if (!at_refresh) {
        error = quoted(when) + " is not a refresh number (" + std::string(name) +
                " happens at one refresh)";
        return false;
      }
      parsed.push_back({*at_refresh, 0, step});
      continue;
    }
    const std::uint8_t code = scan_code_for_name(name);
    if (code == 0) {
      error = "unknown key " + quoted(name);
      return false;
    }
    // The dash is looked for only after the @, in the refreshes. release stays empty when there is
    // no dash, and so does a release that fails to parse; the check below tells the two apart by
    // asking for the dash again.
    const std::size_t dash = when.find('-');
    const auto press = parse_refresh(when.substr(0, dash));
    const auto release = dash == std::string_view::npos ? std::optional<std::uint32_t>{}
                                                        : parse_refresh(when.substr(dash + 1));
    if (!press || (dash != std::string_view::npos && !release)) {
      error = quoted(when) + " is not a refresh number or range (refreshes count from 1 to " +
              std::to_string(UINT32_MAX) + ")";
      return false;
    }
    // A release at the press's own refresh is a key tapped between two
    // refreshes: the program sees only the release.
    if (release && *release < *press) {
      error = "in " + quoted(item) + " the release comes before the press";
      return false;
    }
    // The press goes in before its release, and the sort below keeps the order of equal refreshes.
    // For esc@600-600 the release therefore still follows the press.
    parsed.push_back({*press, code});
    if (release) parsed.push_back({*release, break_code(code)});
  }
  // Releases are stored right after their presses and so may be out of time order:
  // "esc@600-620,a@610" is gathered as 600, 620, 610 and becomes 600, 610, 620. The sort must be
  // stable, or events at one refresh could swap places.
  std::stable_sort(parsed.begin(), parsed.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.refresh < b.refresh; });
  events = std::move(parsed);
  return true;
}

namespace {

// "bad --scale '0': ", the start of every refused value.
std::string bad(const OptionRule& rule, std::string_view value, std::string_view noun = {}) {
  // The noun says which kind of value was refused where the option's name does not: "bad --frames
  // list '5-x': ". The value goes through quoted, so a very long one cannot flood the line.
  std::string text = "bad " + std::string(rule.name);
  if (!noun.empty()) text.append(" ").append(noun);
  return text + " " + quoted(value) + ": ";
}

// 0.004, 16: a range's ends as the messages write them.
std::string number_text(double value) {
  char digits[32];
  // to_chars gives the shortest digits that read back as the same double, whatever the locale. It
  // writes no terminating zero, so the string is built from the end pointer.
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, ec == std::errc{} ? end : digits);
}

// Both ends belong to the range, so --scale takes 1 as well as max_scale. "inf" and "nan", which
// parse as doubles, are refused here. Whole numbers are converted to double for the comparison,
// which is exact for an int of 32 bits.
bool in_range(const OptionRule& rule, double value) {
  return std::isfinite(value) && value >= rule.min && value <= rule.max;
}

bool by_refresh(const KeyEvent& a, const KeyEvent& b) {
  return a.refresh < b.refresh;
}

// The table's order is the order of the help text. Each set function gets its own rule, so it can
// quote the name and limits from the table instead of repeating them, and returns false with error
// filled when it refuses the value. The limits also stand as words in the help strings, so a
// changed limit has to be changed there too.
constexpr OptionRule option_rules[] = {
    {.name = "--headless",
     .help = "no window; emulated time runs as fast as the host allows",
     .set =
         [](const OptionRule&, std::string_view, Options& o, std::string&) {
           o.headless = true;
           return true;
         }},
    {.name = "--record",
     .value = "DIR",
     .takes = Takes::one,
     .help = "save each displayed frame as DIR/NNNNNN.png (the refresh\n"
             "number), and DIR/final.png at the end",
     .set =
         [](const OptionRule&, std::string_view v, Options& o, std::string&) {
           o.record_dir = v;
           return true;
         }},
    {.name = "--inspect",
     .value = "DIR",
     .takes = Takes::one,
     .help = "save the inspector's view of each displayed frame (video\n"
             "memory, DAC, registers, where the time went) as\n"
             "DIR/NNNNNN.png, and DIR/final.png at the end",
     .set =
         [](const OptionRule&, std::string_view v, Options& o, std::string&) {
           o.inspect_dir = v;
           return true;
         }},
    {.name = "--frames",
     .value = "LIST",
     .takes = Takes::list,
     .help = "with --record, --inspect or --video: only these\n"
             "refreshes, e.g. 1,100-200,500",
     .set =
         [](const OptionRule& rule, std::string_view v, Options& o, std::string& error) {
           // The list is parsed into a set of its own and then added range by range, so --frames
           // given twice saves the refreshes of both lists instead of those of the last one.
           std::string why;
           FrameSet more;
           if (!parse_frame_list(v, more, why)) {
             error = bad(rule, v, "list") + why + "; write refreshes like 1,100-200,500";
             return false;
           }
           for (const FrameSet::Range& r : more.ranges()) o.frames.add(r);
           return true;
         }},
    {.name = "--trace",
     .value = "FILE",
     .takes = Takes::one,
     .help = "log every refresh as JSON Lines; '-' is standard output",
     .set =
         [](const OptionRule&, std::string_view v, Options& o, std::string&) {
           o.trace_path = v;
           return true;
         }},
    {.name = "--explain",
     .value = "X,Y@R",
     .takes = Takes::one,
     .help = "write why pixel (X, Y) of the frame shown at refresh R has\n"
             "its colour, as one JSON object to standard output: the\n"
             "scan-out, the byte, its DAC entry and every write it took;\n"
             "nothing else is played or written",
     .set =
         [](const OptionRule& rule, std::string_view v, Options& o, std::string& error) {
           // Parsed into a local first, so o.explain is set only by a complete point.
           // parse_options later takes its presence to mean that nothing else may be recorded,
           // traced or scripted.
           ExplainPoint point;
           std::string why;
           if (!parse_explain_point(v, point, why)) {
             error = bad(rule, v, "pixel") + why;
             return false;
           }
           o.explain = point;
           return true;
         }},
    {.name = "--video",
     .value = "FILE",
     .takes = Takes::one,
     .help = "write the frames as FILE.mp4 (H.264), FILE.webm (VP9) or\n"
             "FILE.gif (every second refresh), encoded by ffmpeg; any\n"
             "other name or '-' (standard output): a YUV4MPEG2 stream\n"
             "(4:4:4, BT.601 limited range)",
     .set =
         [](const OptionRule&, std::string_view v, Options& o, std::string&) {
           o.video_path = v;
           return true;
         }},
    {.name = "--video-size",
     .value = "WxH",
     .takes = Takes::one,
     .help = "an encoded video's size, a whole multiple of 320x240 up to\n"
             "2560x1920 (default 1280x960)",
     .set =
         [](const OptionRule& rule, std::string_view v, Options& o, std::string& error) {
           VideoSize size;
           std::string why;
           if (!parse_video_size(v, size, why)) {
             error = bad(rule, v) + why;
             return false;
           }
           o.video_width = size.width;
           o.video_height = size.height;
           // The size alone cannot tell a size asked for from the default when the two are equal.
           // The flag can, and parse_options uses it to refuse --video-size where no encoded video
           // is written.
           o.video_size_given = true;
           return true;
         }},
    {.name = "--quiet",
     .help = "no progress line on a terminal during a headless run",
     .set =
         [](const OptionRule&, std::string_view, Options& o, std::string&) {
           o.quiet = true;
           return true;
         }},
    {.name = "--keys",
     .value = "SCRIPT",
     .takes = Takes::list,
     .help = "keys by refresh: esc@600 presses Esc at refresh 600 and\n"
             "holds it, esc@600-620 releases it at 620; separate events\n"
             "with commas; seek=R@N goes to refresh R at refresh N;\n"
             "pace=F@N plays at F times the pace from refresh N;\n"
             "loop=A-B@N loops refreshes A to B from refresh N",
     .show_help = "keys by refresh: esc@600 presses Esc at refresh 600 and\n"
                  "holds it, esc@600-620 releases it at 620; separate events\n"
                  "with commas; next@N and previous@N go to the next\n"
                  "and the previous program at refresh N; seek=R@N goes to\n"
                  "refresh R of the program playing at refresh N; pace=F@N\n"
                  "plays at F times the pace from refresh N; loop=A-B@N\n"
                  "loops refreshes A to B of that program from refresh N",
     .set =
         [](const OptionRule& rule, std::string_view v, Options& o, std::string& error) {
           std::string why;
           std::vector<KeyEvent> more;
           if (!parse_key_script(v, more, why)) {
             error = bad(rule, v, "script") + why + "; write events like esc@600 or esc@600-620";
             return false;
           }
           // By refresh, in the order given within one.
           o.keys.insert(o.keys.end(), more.begin(), more.end());
           // Each script arrives sorted, but a second --keys is appended after the first: esc@600
           // and then space@300 must become 300, 600. The checks at the end of parse_options rely
           // on this order.
           std::stable_sort(o.keys.begin(), o.keys.end(), by_refresh);
           return true;
         }},
    {.name = "--speed",
     .value = "F",
     .takes = Takes::one,
     .min = min_speed,
     .max = max_speed,
     .help = "scale the cost of bus traffic, F from 0.004 to 1000\n"
             "(2 = a PC twice as slow; default 1)",
     .set =
         [](const OptionRule& rule, std::string_view v, Options& o, std::string& error) {
           const auto speed = parse_number<double>(v);
           if (!speed || !in_range(rule, *speed)) {
             error = bad(rule, v) + "give a factor from " + number_text(rule.min) + " to " +
                     number_text(rule.max) + ", such as 2 (" + number_text(rule.min) +
                     " makes a busy-loop iteration, the cheapest access, last one nanosecond)";
             return false;
           }
           o.speed = *speed;
           return true;
         }},
    {.name = "--scale",
     .value = "N",
     .takes = Takes::one,
     .min = 1,
     .max = max_scale,
     .help = "window of 320N x 240N pixels, N from 1 to 16 (default 3),\n"
             "made smaller where the desktop is",
     .set =
         [](const OptionRule& rule, std::string_view v, Options& o, std::string& error) {
           const auto scale = parse_number<int>(v);
           // Parsed as an int, so "2.5" is refused for its leftover ".5" rather than rounded down
           // to 2.
           if (!scale || !in_range(rule, *scale)) {
             error = bad(rule, v) + "give a whole number from " + number_text(rule.min) + " to " +
                     number_text(rule.max);
             return false;
           }
           o.scale = *scale;
           o.scale_given = true;
           return true;
         }},
    {.name = "--fast-forward",
     .value = "N",
     .takes = Takes::one,
     .min = min_fast_forward,
     .max = max_fast_forward,
     .help = "Tab held plays N times as fast, N from 2 to 64 (default 8)",
     .set =
         [](const OptionRule& rule, std::string_view v, Options& o, std::string& error) {
           const auto n = parse_number<int>(v);
           if (!n || !in_range(rule, *n)) {
             error = bad(rule, v) + "give a whole number from " + number_text(rule.min) + " to " +
                     number_text(rule.max);
             return false;
           }
           o.fast_forward = *n;
           return true;
         }},
    {.name = "--pace",
     .value = "F",
     .takes = Takes::one,
     .help = "the window plays at F times the PC's pace, F from 1/8\n"
             "to 64 (0.25 or 1/4: slow motion, each frame four times\n"
             "as long; default 1)",
     .set =
         [](const OptionRule& rule, std::string_view v, Options& o, std::string& error) {
           const auto pace = parse_pace(v);
           if (!pace) {
             error = bad(rule, v) + "give a multiple from 1/8 to 64, such as 0.25 or 1/4";
             return false;
           }
           o.pace = *pace;
           return true;
         }},
    {.name = "--fullscreen",
     .help = "start in full screen",
     .set =
         [](const OptionRule&, std::string_view, Options& o, std::string&) {
           o.fullscreen = true;
           return true;
         }},
    {.name = "--windowed",
     .help = "start in a window, whatever the settings remember",
     .set =
         [](const OptionRule&, std::string_view, Options& o, std::string&) {
           o.windowed = true;
           return true;
         }},
    {.name = "--renderer",
     .value = "R",
     .takes = Takes::one,
     .help = "how the window draws: auto (default) uses the GPU unless\n"
             "only a software OpenGL is there; gpu; software (on the CPU)",
     .set =
         [](const OptionRule& rule, std::string_view v, Options& o, std::string& error) {
           if (v == "auto") {
             o.renderer = Renderer::automatic;
           } else if (v == "gpu") {
             o.renderer = Renderer::gpu;
           } else if (v == "software") {
             o.renderer = Renderer::software;
           } else {
             error = bad(rule, v) + "give auto, gpu or software";
             return false;
           }
           return true;
         }},
    {.name = "--present",
     .value = "MODE",
     .takes = Takes::one,
     .help = "auto (default), timer (the PC's own 70.086 Hz) or vsync\n"
             "(on the display's blank, showing the newest frame)",
     .set =
         [](const OptionRule& rule, std::string_view v, Options& o, std::string& error) {
           if (!parse_present(v, o.present)) {
             error = bad(rule, v) + "give auto, timer or vsync";
             return false;
           }
           o.present_given = true;
           return true;
         }},
    {.name = "--scaling",
     .value = "HOW",
     .takes = Takes::one,
     .help = "sharp (default), integer (whole multiples, black borders)\n"
             "or nearest",
     .set =
         [](const OptionRule& rule, std::string_view v, Options& o, std::string& error) {
           if (!parse_scaling(v, o.scaling)) {
             error = bad(rule, v) + "give sharp, integer or nearest";
             return false;
           }
           o.scaling_given = true;
           return true;
         }},
    {.name = "--screenshot-dir",
     .value = "DIR",
     .takes = Takes::one,
     .help = "where F12 saves (default: the current folder)",
     .set =
         [](const OptionRule&, std::string_view v, Options& o, std::string&) {
           o.screenshot_dir = v;
           return true;
         }},
    {.name = "--only",
     .value = "NAMES",
     .takes = Takes::list,
     .show_only = true,
     .help = "play only these programs (comma-separated), in show order",
     .set =
         [](const OptionRule&, std::string_view v, Options& o, std::string&) {
           // Names are added, not replaced, so --only given twice and names given as plain
           // arguments all end up in one list. They are not checked here against the programs that
           // exist.
           for (std::string_view name : split(v, ',')) o.only.emplace_back(name);
           return true;
         }},
    {.name = "--from",
     .value = "NAME",
     .takes = Takes::one,
     .show_only = true,
     .help = "start the show at this program",
     .set =
         [](const OptionRule&, std::string_view v, Options& o, std::string&) {
           o.from = v;
           return true;
         }},
    {.name = "--help",
     .alias = "-h",
     .help = "show this help",
     .set =
         [](const OptionRule&, std::string_view, Options& o, std::string&) {
           o.help = true;
           return true;
         }},
    {.name = "--version",
     .help = "show the version",
     .set =
         [](const OptionRule&, std::string_view, Options& o, std::string&) {
           o.version = true;
           return true;
         }},
    {.name = "--",
     .takes = Takes::end,
     .help = "end of options",
     .show_help = "end of options; what follows are PROGRAM names"},
};

// Finds a rule by its exact name; aliases must be resolved first. An option meant for shows is
// passed over when a single program is played, so --from is then reported as unknown. The pointer
// is into the static table, so it stays good and can be compared to tell whether two options are
// the same.
const OptionRule* find_option(std::string_view name, bool selects_programs) {
  for (const OptionRule& rule : option_rules) {
    if (rule.name == name && (selects_programs || !rule.show_only)) return &rule;
  }
  return nullptr;
}

}  // namespace

// A view of the static table, which the caller may keep for as long as it likes.
std::span<const OptionRule> option_table() {
  return option_rules;
}

// Puts together the alias, the name and the value's placeholder, each only if present: "-h,
// --help" or "--record DIR". usage_text measures its column by this text.
std::string option_head(const OptionRule& rule) {
  std::string head;
  if (!rule.alias.empty()) head.append(rule.alias).append(", ");
  head.append(rule.name);
  if (!rule.value.empty()) head.append(" ").append(rule.value);
  return head;
}

// Works in two stages: the loop stores each option as it comes, then the checks after it look at
// the options together, where their order on the command line no longer matters. Parsing starts
// from default Options, so whatever the caller's options held is replaced on success, not added
// to, and is left untouched on failure.
bool parse_options(int argc, const char* const* argv, Options& options, std::string& error,
                   bool selects_programs) {
  Options o;
  bool options_ended = false;
  // An option of one value given twice is refused rather than letting one win.
  std::vector<const OptionRule*> given;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!options_ended) {
      for (const OptionRule& rule : option_rules) {
        // An alias is swapped for the full name before anything else looks at it. "-h" is too
        // short to pass as an option below, and would otherwise end as an unexpected argument.
        if (!rule.alias.empty() && arg == rule.alias) arg = rule.name;
      }
      if (const OptionRule* rule = find_option(arg, selects_programs);
          rule && rule->takes == Takes::end) {
        options_ended = true;
        continue;
      }
    }
    // Three characters at least, so "-" and a second "--" are not options. After the first "--"
    // nothing is, and a show then takes even a name beginning with a dash as a program.
    const bool is_option = !options_ended && arg.size() >= 3 && arg.substr(0, 2) == "--";
    if (!is_option) {
      // A show's other arguments name the programs to play, as --only does.
      if (selects_programs && !arg.empty() && (options_ended || arg.front() != '-')) {
        o.only.emplace_back(arg);
        continue;
      }
      error = "unexpected argument " + quoted(arg) + " (see --help)";
      return false;
    }
    // --opt=value is the same as --opt value.
    std::optional<std::string_view> inline_value;
    // Splits at the first equals sign only, since a value may hold others: --keys=seek=250@600
    // gives the option --keys and the value seek=250@600.
    if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
      inline_value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    const OptionRule* rule = find_option(arg, selects_programs);
    // "--=x" gets this far as the name "--" once its value is cut off. It is refused here because
    // that rule has no set function to call.
    if (!rule || rule->takes == Takes::end) {
      error = "unknown option " + quoted(arg) + " (see --help)";
      return false;
    }
    if (rule->takes == Takes::nothing) {
      if (inline_value) {
        error = "option " + quoted(arg) + " takes no value (see --help)";
        return false;
      }
      (void)rule->set(*rule, {}, o, error);
      // Leaves the loop, so arguments after --help are not looked at and the combination checks
      // below are skipped. Arguments before it have been parsed already, and a mistake among them
      // is still an error.
      if (o.help || o.version) break;  // whatever follows, that is what was asked for
      continue;
    }
    if (rule->takes == Takes::one) {
      if (std::find(given.begin(), given.end(), rule) != given.end()) {
        error = "option " + quoted(arg) + " is given twice; give it once (see --help)";
        return false;
      }
      given.push_back(rule);
    }
    std::string_view value;
    if (inline_value) {
      value = *inline_value;
    } else if (i + 1 < argc) {
      // The next argument is taken whatever it looks like, which lets "--trace -" name standard
      // output. Moving i on keeps the value from being parsed again as an argument.
      value = argv[++i];
    }
    // Covers both a missing value, as when the option comes last, and an empty one such as
    // "--record=". The set functions can therefore count on a value that is not empty.
    if (value.empty()) {
      error = "option " + quoted(arg) + " needs a value (see --help)";
      return false;
    }
    if (!rule->set(*rule, value, o, error)) return false;
  }
  if (!o.help && !o.version) {
    if (o.fullscreen && o.windowed) {
      error = "--fullscreen and --windowed ask for opposite things; give one";
      return false;
    }
    // With no output named, the chosen refreshes would have nothing to apply to, so the option is
    // refused rather than quietly ignored.
    if (!o.frames.ranges().empty() && o.record_dir.empty() && o.inspect_dir.empty() &&
        o.video_path.empty()) {
      error =
          "--frames chooses what --record, --inspect and --video save; add --record DIR, "
          "--inspect DIR or --video FILE";
      return false;
    }
    if (o.video_size_given &&
        (o.video_path.empty() || video_format_for(o.video_path) == VideoFormat::y4m)) {
      error =
          "--video-size sizes an encoded video; give --video a name ending in .mp4, .webm or .gif";
      return false;
    }
    if (!selects_programs) {
      for (const KeyEvent& e : o.keys) {
        if (e.step != ShowStep::none) {
          error =
              "--keys next and previous move through a show; a program played alone has no "
              "other to go to (play it in vga-demo to use them)";
          return false;
        }
      }
    }
    // A seek forward jumps over the refreshes between: nothing can happen there.
    for (std::size_t i = 0; i < o.keys.size(); ++i) {
      const KeyEvent& seek = o.keys[i];
      // Only a seek forward passes over refreshes. One that goes back, or to its own refresh,
      // skips nothing.
      if (!seek.seek_to || *seek.seek_to <= seek.refresh) continue;
      for (std::size_t j = i + 1; j < o.keys.size(); ++j) {
        // Both ends are open: with seek=600@250, an event at 400 is refused, but one at 250 or at
        // 600 still happens. The keys are sorted, so looking at those after the seek is enough.
        if (o.keys[j].refresh > seek.refresh && o.keys[j].refresh < *seek.seek_to) {
          error = "--keys seek=" + std::to_string(*seek.seek_to) + "@" +
                  std::to_string(seek.refresh) + " jumps over the event at refresh " +
                  std::to_string(o.keys[j].refresh) + "; give it at refresh " +
                  std::to_string(*seek.seek_to) + " or later";
          return false;
        }
      }
    }
    // Between its marks a loop plays on: once the run is there, nothing after
    // the end mark comes until the loop is ended, sought past or left.
    std::optional<KeyEvent> marked;
    std::uint32_t at = 0;
    for (const KeyEvent& e : o.keys) {
      // at is where the run stood after the event before. With loop=100-200@50 and esc@300, at is
      // 50 and the run will be caught at 200, so 300 is out of reach. An event at 200 itself still
      // comes. If the run is already past the end mark, as with loop=100-200@300, the loop does
      // not hold it.
      if (marked && at <= marked->loop->end && e.refresh > marked->loop->end) {
        const std::string end = std::to_string(marked->loop->end);
        error = "--keys loop=" + std::to_string(marked->loop->start) + "-" + end + "@" +
                std::to_string(marked->refresh) + " plays refreshes up to " + end +
                " over and over, so the event at refresh " + std::to_string(e.refresh) +
                " never comes; end the loop before it with loop=off@R, R up to " + end;
        return false;
      }
      at = e.refresh;
      if (e.loop) {
        // New marks replace the old ones, and loop=off drops them. Key and pace events leave them
        // as they are.
        marked = e.loop->off ? std::nullopt : std::optional<KeyEvent>{e};
      } else if (e.step != ShowStep::none) {
        marked.reset();  // the marks go with the program
      } else if (e.seek_to) {
        // A seek moves the run, so the next event is judged from its target: after seek=250@150 a
        // loop that ends at 200 no longer holds the run, and an event at 300 is accepted.
        at = *e.seek_to;
      }
    }
    if (o.explain && (!o.record_dir.empty() || !o.inspect_dir.empty() || !o.video_path.empty() ||
                      !o.trace_path.empty() || !o.keys.empty())) {
      error =
          "--explain replays the course on its own; drop --record, --inspect, --video, --trace "
          "and --keys";
      return false;
    }
    // Two streams mixed on standard output could not be told apart by whoever reads them.
    if (o.trace_path == "-" && o.video_path == "-") {
      error = "--trace and --video cannot both go to standard output; send one to a file";
      return false;
    }
  }
  options = std::move(o);
  return true;
}

// An empty list of programs means a single program is played: it hides the options for shows and
// changes the usage line, the keys and the exit status. Otherwise the names are listed in the
// order given. The options come from the table that parse_options reads; the paragraphs on key
// names and window keys are written out by hand and have to be kept in step with the code.
std::string usage_text(std::string_view program, const std::vector<std::string>& programs,
                       std::string_view about) {
  const std::string p(program);
  const bool show = !programs.empty();
  std::string names;
  for (const std::string& name : programs) names += (names.empty() ? "" : ", ") + name;
  std::string text = "Usage: " + p + (show ? " [options] [PROGRAM...]\n" : " [options]\n");
  std::string intro = show ? "Plays " + names + ", one after another, on an emulated VGA PC,"
                           : "Plays " + p + " on an emulated VGA PC,";
  intro += " in a window at 70.086 refreshes per second.";
  if (show) intro += " PROGRAM names (or --only) play just those, in show order.";
  if (!about.empty()) intro.append(" ").append(about);
  text += wrapped(intro) + "\nOptions:\n";
  // The name in a column of 17; a longer one has its help start below it.
  constexpr std::size_t column = 19;
  const std::string indent(column, ' ');
  for (const OptionRule& rule : option_rules) {
    if (rule.show_only && !show) continue;
    const std::string head = "  " + option_head(rule);
    text += head;
    // A head shorter than the column is filled up with at least one space: "  --video-size WxH" is
    // 18 long and gets one. "  --screenshot-dir DIR" is 22 long, so its help starts on the next
    // line.
    text += head.size() < column ? std::string(column - head.size(), ' ') : "\n" + indent;
    const std::string_view help = show && !rule.show_help.empty() ? rule.show_help : rule.help;
    for (const char c : help) {
      text += c;
      // The help strings in the table break their lines with a bare newline; the indent that lines
      // them up under the column is added here.
      if (c == '\n') text += indent;
    }
    text += '\n';
  }
  text +=
      "\n" +
      wrapped(
          "Key names for --keys, in any case: a-z, 0-9, f1-f12, esc, enter, space, tab, "
          "backspace, up, down, left, right, home, end, pageup, pagedown, insert, "
          "delete, lshift, rshift, lctrl, rctrl, lalt, ralt, capslock, numlock, "
          "scrolllock, minus, equals, leftbracket, rightbracket, semicolon, apostrophe, "
          "grave, backslash, comma, period, slash, kp0-kp9, kpenter, kpplus, kpminus, "
          "kpmultiply, kpdivide, kpperiod.") +
      "\n" +
      wrapped(
          "In the window: Alt+Enter or F11 toggles full screen, F12 saves the frame "
          "shown as " +
          (show ? std::string("PROGRAM") : p) +
          "-NNNNNN.png, Pause or . (period) freezes time and . then steps one refresh, "
          ", (comma) one back, Home goes to the program's start, Left and Right a second "
          "back and on, "
          "Tab held fast-forwards, stopping at the program's end until let go, [ and ] halve "
          "and double the pace, " +
          (show ? std::string("Page Down and Page Up go to the next and the previous "
                              "program, ")
                : std::string()) +
          "F1 shows the course (its bar a timeline to click or drag, the loop's marks on it; a "
          "refresh typed there and Enter go to it), F5 and F6 mark the start and the end of a "
          "section that "
          "then loops, F4 clears them, F7 exports the section as a video, F2 shows the "
          "inspector (how the picture is made), Ctrl+Plus and "
          "Ctrl+Minus change the scale, F8 the "
          "scaling and F9 the presentation; other keys go to the emulated keyboard. "
          "Scale, full screen, scaling and presentation set there are remembered in "
          "$XDG_CONFIG_HOME/vga-demo/settings.conf (~/.config by default).") +
      "\n" +
      wrapped(std::string(
                  show ? "Exit status: 0 when the show reaches its end, every program played to "
                         "its end or left for the next (whose own end line in "
                         "the trace then says 130: left)"
                       : "Exit status: 1 at the program's normal end, as under DOS") +
              "; 2 for a usage error or a host failure; 130 when the window is closed or "
              "Ctrl+C ends the run, 143 for SIGTERM and 129 for SIGHUP (128 plus the "
              "signal's number), with every file complete; 141 when a reader of its output "
              "stops early (| head).") +
      "More in the manual page: man vga-demo\n";
  return text;
}

// Finds the comma and the @ first and then parses the three pieces between them. In "160,100@300"
// the comma is at 3 and the @ at 7, so Y is the three characters from 4. Leftovers such as
// "1,2,3@4" make Y "2,3", which is no number. point is written only at the end.
bool parse_explain_point(std::string_view text, ExplainPoint& point, std::string& error) {
  const std::size_t comma = text.find(',');
  const std::size_t at = text.find('@');
  if (comma == std::string_view::npos || at == std::string_view::npos || at < comma) {
    error = "write it as X,Y@REFRESH, e.g. 160,100@300";
    return false;
  }
  // Parsed as signed numbers, so that "-1,5@3" is told the pixel is off the screen rather than
  // that X is not a whole number.
  const auto x = parse_number<long>(text.substr(0, comma));
  const auto y = parse_number<long>(text.substr(comma + 1, at - comma - 1));
  const auto r = parse_number<long>(text.substr(at + 1));
  if (!x || !y || !r) {
    error = "X, Y and REFRESH are whole numbers, e.g. 160,100@300";
    return false;
  }
  if (*x < 0 || *x >= platform::screen_width || *y < 0 || *y >= platform::screen_height) {
    error = "the pixel is outside the 320 x 200 screen (X 0-319, Y 0-199)";
    return false;
  }
  if (*r < 1 || *r > 0xFFFFFFFFL) {
    error = "refreshes count from 1";
    return false;
  }
  // The checks above keep each value within its target type, so the casts lose nothing. X and Y
  // count from 0, so 319 and 199 are the last ones accepted.
  point = {static_cast<int>(*x), static_cast<int>(*y), static_cast<std::uint32_t>(*r)};
  return true;
}

}  // namespace host
