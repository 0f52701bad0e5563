/*
 * Checks how the host turns command-line text into values: frame lists, key scripts, key names and
 * whole option lines, together with the help text and the error lines. Many of the tests walk a
 * table that puts an input beside the expected values or a fragment of the expected error. The
 * list and script parsers are tested alone first, then again through host::parse_options, which
 * also applies rules that span several options or events. Its argument array starts with a program
 * name, so the tests put one in front of their cases. A final argument of true parses as a show of
 * several programs, where plain arguments and steps between programs are allowed.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/keys.hpp"
#include "host/options.hpp"
#include "platform/pc.hpp"

namespace {

using host::FrameSet;
using host::KeyEvent;

// One list with refreshes on both sides of its edges, so a range that is one too long or too short
// fails.
struct FrameListCase {
  const char* text;
  std::vector<std::uint32_t> in;   // refreshes the set holds
  std::vector<std::uint32_t> out;  // refreshes it does not
};

// Ranges include both ends: 100-200 holds 100 and 200 but neither 99 nor 201. The last case is the
// largest 32-bit number, so it has a neighbour to check only below it.
TEST(HostFrameList, GoodLists) {
  const FrameListCase cases[] = {
      {"1", {1}, {0, 2}},
      {"1,100-200,500", {1, 100, 150, 200, 500}, {2, 99, 201, 499, 501}},
      {"7-7", {7}, {6, 8}},
      {"2,4-5", {2, 4, 5}, {1, 3, 6}},
      {"4294967295", {4294967295u}, {4294967294u}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FrameSet set;
    std::string error;
    // ASSERT ends the whole test here, since looking into a set that was not filled would only add
    // misleading failures.
    ASSERT_TRUE(host::parse_frame_list(c.text, set, error)) << error;
    for (std::uint32_t r : c.in) EXPECT_TRUE(set.contains(r)) << r;
    for (std::uint32_t r : c.out) EXPECT_FALSE(set.contains(r)) << r;
  }
}

// The syntax is strict: no empty items, signs, spaces or fractions, no range that runs backwards,
// and no refresh 0, as counting starts at 1. 4294967296 is one past the 32-bit range and has to be
// refused rather than wrap round to 0.
TEST(HostFrameList, BadListsAreRejectedWithAReason) {
  for (const char* text : {"", "0", "1,", ",1", "1,,2", "5-3", "a", "1-2-3", "-4", "4-", "+3", " 1",
                           "1 ", "0-5", "4294967296", "1.5"}) {
    SCOPED_TRACE(text);
    FrameSet set;
    // The set starts with a known member, so a parser that empties or replaces it before finding
    // the error is caught below.
    set.add({9, 9});
    std::string error;
    EXPECT_FALSE(host::parse_frame_list(text, set, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(set.contains(9) && !set.contains(8)) << "a failed parse changed the set";
  }
}

// A release is the key's make code with bit 7 set: esc gives 0x01 and then 0x81, a gives 0x1E and
// then 0x9E. Events come out sorted by refresh whatever their order in the text, so space@10,a@5
// puts a first, while those of one refresh keep their written order.
TEST(HostKeyScript, GoodScripts) {
  struct Case {
    const char* text;
    std::vector<KeyEvent> events;
  };
  // The events are written by position: refresh, scan code, show step, seek target, one further
  // optional value left empty here, and the loop's marks. A step, seek or loop has scan code 0, as
  // it presses no key.
  const Case cases[] = {
      {"esc@600", {{600, 0x01}}},
      {"esc@600-620", {{600, 0x01}, {620, 0x81}}},
      // Pressed and released within one refresh: port 60h keeps the release.
      {"esc@600-600", {{600, 0x01}, {600, 0x81}}},
      {"ESC@3", {{3, 0x01}}},
      {"space@10,a@5", {{5, 0x1E}, {10, 0x39}}},
      {"a@5-9,b@5", {{5, 0x1E}, {5, 0x30}, {9, 0x9E}}},
      {"up@2-3", {{2, 0x48}, {3, 0xC8}}},
      {"enter@4,f10@4,0@4", {{4, 0x1C}, {4, 0x44}, {4, 0x0B}}},
      // A show's steps: host events at one refresh, in order with the keys.
      {"next@9,esc@9,previous@20",
       {{9, 0, host::ShowStep::next}, {9, 0x01}, {20, 0, host::ShowStep::previous}}},
      // Seeks: to refresh R at refresh N, 0 being the program's start.
      {"seek=250@600,esc@600", {{600, 0, host::ShowStep::none, 250}, {600, 0x01}}},
      {"seek=0@7", {{7, 0, host::ShowStep::none, 0}}},
      {"seek=90@30", {{30, 0, host::ShowStep::none, 90}}},
      // The loop's marks, a start of 0 being the program's start, and none.
      {"loop=100-200@50,loop=off@150",
       {{50, 0, host::ShowStep::none, std::nullopt, std::nullopt, host::LoopMarks{false, 100, 200}},
        {150, 0, host::ShowStep::none, std::nullopt, std::nullopt, host::LoopMarks{true, 0, 0}}}},
      {"loop=0-1@1",
       {{1, 0, host::ShowStep::none, std::nullopt, std::nullopt, host::LoopMarks{false, 0, 1}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<KeyEvent> events;
    std::string error;
    ASSERT_TRUE(host::parse_key_script(c.text, events, error)) << error;
    // Comparing the whole vectors checks the order and the absence of extra events as well as the
    // values.
    EXPECT_EQ(events, c.events);
  }
}

// Key names ignore case, as ESC@3 shows above, but the step Next@5 is refused. Steps, seeks and
// loops happen at one refresh and so take no range after the @. A loop's end must lie after its
// start: 5-5 fails here, whereas 0-1 is good.
TEST(HostKeyScript, BadScriptsAreRejectedWithAReason) {
  for (const char* text :
       {"",          "esc",        "esc@",       "esc@0",    "esc@5-4",     "esc@6-5",
        "nokey@5",   "@5",         "esc@5,",     "esc@x",    "esc@5-",      "esc@-5",
        "esc@5-6-7", "esc 5",      "next@0",     "next@5-9", "previous@",   "Next@5",
        "seek=@5",   "seek=5@0",   "seek=x@5",   "seek=5",   "seek=-1@5",   "seek=5@6-9",
        "seek@5",    "loop=5-5@1", "loop=6-5@1", "loop=5@1", "loop=-5@1",   "loop=5-@1",
        "loop=5-9",  "loop=off@0", "loop=on@5",  "loop@5",   "loop=5-9@2-3"}) {
    SCOPED_TRACE(text);
    // One event is already present, so both a cleared vector and events appended before the error
    // was found would change the size checked below.
    std::vector<KeyEvent> events{{1, 1}};
    std::string error;
    EXPECT_FALSE(host::parse_key_script(text, events, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(events.size(), 1u) << "a failed parse changed the events";
  }
}

// The set-1 make codes of the PC keyboard.
TEST(HostKeys, NamesGiveTheirSetOneMakeCodes) {
  const std::pair<const char*, std::uint8_t> expected[] = {
      {"esc", 0x01},  {"1", 0x02},     {"9", 0x0A},    {"0", 0x0B},   {"q", 0x10},
      {"p", 0x19},    {"enter", 0x1C}, {"a", 0x1E},    {"l", 0x26},   {"z", 0x2C},
      {"m", 0x32},    {"space", 0x39}, {"f1", 0x3B},   {"f10", 0x44}, {"up", 0x48},
      {"left", 0x4B}, {"right", 0x4D}, {"down", 0x50}, {"tab", 0x0F}, {"f12", 0x58}};
  for (const auto& [name, code] : expected) EXPECT_EQ(host::scan_code_for_name(name), code) << name;
  // 0 stands for no such key, which is why the table test below insists that no real key has the
  // code 0.
  EXPECT_EQ(host::scan_code_for_name("nokey"), 0);
  EXPECT_EQ(host::scan_code_for_name(""), 0);
}

// Walks the whole key table for rules that a new entry could break, then compares some entries
// with SDL's own constants, so that a wrong usage number in the table cannot agree with itself
// unnoticed.
TEST(HostKeys, EveryLetterAndDigitAndSdlKeyIsMapped) {
  std::set<std::string_view> names;
  std::set<std::string_view> dom_codes;
  for (const session::Key& k : host::key_table()) {
    // insert() gives false in second when the value was already in the set, which is how a
    // duplicate shows.
    EXPECT_TRUE(names.insert(k.name).second) << "duplicate name " << k.name;
    EXPECT_TRUE(dom_codes.insert(k.dom).second) << "duplicate code " << k.dom;
    EXPECT_NE(k.make_code, 0) << k.name;
    // Bit 7 marks a release, so a make code of 0x80 or more could not be told from another key's
    // release.
    EXPECT_LT(k.make_code, 0x80) << k.name;
    // The table's USB usage is cast straight to an SDL scan code, so the lookup must lead back to
    // the same entry's make code.
    EXPECT_EQ(host::scan_code_for_sdl(static_cast<SDL_Scancode>(k.usb)), k.make_code) << k.name;
  }
  // SDL's own names for a key of each kind: the usages are SDL's scan codes.
  const std::pair<SDL_Scancode, std::uint8_t> sdl[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_A, 0x1E},     {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_GRAVE, 0x29},  {SDL_SCANCODE_F12, 0x58},   {SDL_SCANCODE_KP_ENTER, 0x1C},
      {SDL_SCANCODE_RCTRL, 0x1D},  {SDL_SCANCODE_LEFT, 0x4B},  {SDL_SCANCODE_KP_0, 0x52},
      {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_DELETE, 0x53}};
  for (const auto& [key, code] : sdl) EXPECT_EQ(host::scan_code_for_sdl(key), code) << key;
  for (char c = 'a'; c <= 'z'; ++c) EXPECT_NE(host::scan_code_for_name(std::string(1, c)), 0) << c;
  for (char c = '0'; c <= '9'; ++c) EXPECT_NE(host::scan_code_for_name(std::string(1, c)), 0) << c;
  // The window's own keys have a code too, but Pause and the like have none.
  EXPECT_EQ(host::scan_code_for_sdl(SDL_SCANCODE_PAUSE), 0);
  EXPECT_EQ(host::scan_code_for_sdl(SDL_SCANCODE_UNKNOWN), 0);
}

// Parses arguments that are expected to be good, as for a program played alone. The vector is
// taken by value so that the program name can be put in front. A failed parse is recorded with
// EXPECT, so the test carries on with whatever the options then hold.
host::Options parse(std::vector<const char*> args) {
  args.insert(args.begin(), "prog");
  host::Options o;
  std::string error;
  EXPECT_TRUE(host::parse_options(static_cast<int>(args.size()), args.data(), o, error)) << error;
  return o;
}

TEST(HostOptions, ValuesReachTheirFields) {
  // An empty command line gives the defaults, which later checks in this test compare against too.
  const host::Options none = parse({});
  EXPECT_FALSE(none.headless);
  EXPECT_EQ(none.scale, 3);
  EXPECT_EQ(none.speed, 1.0);
  EXPECT_TRUE(none.record_dir.empty() && none.trace_path.empty() && none.video_path.empty());
  EXPECT_TRUE(none.inspect_dir.empty());
  EXPECT_EQ(none.renderer, host::Renderer::automatic);

  const host::Options all =
      parse({"--headless", "--record", "out", "--frames", "2,4-5", "--trace", "-", "--video",
             "v.y4m", "--keys", "esc@9", "--speed", "2.5", "--scale", "4", "--fullscreen"});
  EXPECT_TRUE(all.headless);
  EXPECT_EQ(all.record_dir, "out");
  EXPECT_TRUE(all.frames.contains(4) && !all.frames.contains(3));
  EXPECT_EQ(all.trace_path, "-");
  EXPECT_EQ(all.video_path, "v.y4m");
  EXPECT_EQ(all.keys, (std::vector<KeyEvent>{{9, 0x01}}));
  EXPECT_EQ(all.speed, 2.5);
  EXPECT_EQ(all.scale, 4);
  EXPECT_TRUE(all.fullscreen);
  EXPECT_TRUE(all.inspect_dir.empty());

  // --frames chooses for --inspect as for --record, each without the other.
  const host::Options inspect = parse({"--inspect", "views", "--frames", "3"});
  EXPECT_EQ(inspect.inspect_dir, "views");
  EXPECT_TRUE(inspect.record_dir.empty());
  EXPECT_TRUE(inspect.frames.contains(3) && !inspect.frames.contains(2));
  // The form with an equals sign must fill the same field as the form with a space, and a
  // neighbouring option must not disturb it.
  EXPECT_EQ(parse({"--inspect=v", "--record=r"}).inspect_dir, "v");

  // And for a video clip, which is sized when encoded; the default is 1280 x 960.
  EXPECT_EQ(none.video_width, 1280);
  EXPECT_EQ(none.video_height, 960);
  EXPECT_FALSE(none.quiet);
  // The upper-case extension still counts as an encoded clip: --video-size is refused for a .y4m
  // file and for standard output, as the table of usage errors shows.
  const host::Options clip =
      parse({"--video", "clip.GIF", "--frames", "10-20", "--video-size", "640x480", "--quiet"});
  EXPECT_TRUE(clip.frames.contains(10) && !clip.frames.contains(21));
  EXPECT_EQ(clip.video_width, 640);
  EXPECT_EQ(clip.video_height, 480);
  EXPECT_TRUE(clip.quiet);
  // 2560x1920 is the largest size allowed, eight times 320x240.
  EXPECT_EQ(parse({"--video=v.webm", "--video-size=2560x1920"}).video_width, 2560);

  const host::Options equals = parse({"--record=out", "--speed=0.5", "--scale=1", "--keys=a@2"});
  EXPECT_EQ(equals.record_dir, "out");
  EXPECT_EQ(equals.speed, 0.5);
  EXPECT_EQ(equals.scale, 1);
  EXPECT_EQ(equals.keys, (std::vector<KeyEvent>{{2, 0x1E}}));

  EXPECT_EQ(parse({"--renderer", "software"}).renderer, host::Renderer::software);
  EXPECT_EQ(parse({"--renderer=gpu"}).renderer, host::Renderer::gpu);
  EXPECT_EQ(none.present, host::Present::automatic);
  EXPECT_EQ(none.scaling, host::Scaling::sharp);
  // The given flags tell a value the user typed from a default, which the value alone cannot do
  // when the two are equal.
  EXPECT_FALSE(none.scale_given || none.present_given || none.scaling_given);
  EXPECT_EQ(none.screenshot_dir, "");
  const host::Options window = parse(
      {"--present", "vsync", "--scaling=integer", "--screenshot-dir", "shots", "--scale", "2"});
  EXPECT_EQ(window.present, host::Present::vsync);
  EXPECT_EQ(window.scaling, host::Scaling::integer);
  EXPECT_TRUE(window.scale_given && window.present_given && window.scaling_given);
  EXPECT_EQ(window.screenshot_dir, "shots");
  EXPECT_TRUE(parse({"--windowed"}).windowed);
  EXPECT_EQ(parse({"--present", "timer", "--scaling", "nearest"}).scaling, host::Scaling::nearest);

  // Help wins over the unknown option after it, so a user who asks for help gets it even on a line
  // that is otherwise wrong.
  EXPECT_TRUE(parse({"--help", "--no-such-option"}).help);
  EXPECT_TRUE(parse({"-h"}).help);
  // Both ends of the speed range are themselves allowed; the error table tries 0.0039 and 1000.5,
  // just outside them.
  EXPECT_EQ(parse({"--speed", "0.004"}).speed, 0.004);
  EXPECT_EQ(parse({"--speed", "1000"}).speed, 1000.0);
  EXPECT_TRUE(parse({"--version"}).version);
  // A closing -- with nothing after it is no error.
  EXPECT_TRUE(parse({"--headless", "--"}).headless);
}

// In a show, plain arguments name programs as --only does; after `--` even
// one that looks like an option does.
TEST(HostOptions, ShowArgumentsNamePrograms) {
  struct Case {
    std::vector<const char*> args;
    std::vector<std::string> only;
    bool help;
  };
  // Names from --only and plain arguments go into one list in the order given. The same -h is a
  // program's name after -- but a request for help before it, and in the help case the name that
  // follows is not collected.
  const Case cases[] = {
      {{"rotozoom"}, {"rotozoom"}, false},
      {{"credits", "--headless", "slideshow"}, {"credits", "slideshow"}, false},
      {{"--only", "a,b", "c"}, {"a", "b", "c"}, false},
      {{"--", "--headless"}, {"--headless"}, false},
      {{"--", "-h"}, {"-h"}, false},
      {{"-h", "rotozoom"}, {}, true},
  };
  for (const Case& c : cases) {
    std::vector<const char*> args = c.args;
    args.insert(args.begin(), "show");
    host::Options o;
    std::string error;
    ASSERT_TRUE(host::parse_options(static_cast<int>(args.size()), args.data(), o, error, true))
        << error;
    EXPECT_EQ(o.only, c.only) << c.args[0];
    EXPECT_EQ(o.help, c.help) << c.args[0];
  }
  // Without -- in front, an argument that starts with a dash is refused even in a show, so a
  // mistyped option is not taken for a program's name.
  const char* dashed[] = {"show", "-x"};
  host::Options o;
  std::string error;
  EXPECT_FALSE(host::parse_options(2, dashed, o, error, true));
  EXPECT_NE(error.find("unexpected argument '-x'"), std::string::npos) << error;
}

// The help tells what a user needs without the manual: the normal exit
// status, the ranges, the key names and the short forms.
TEST(HostOptions, HelpSaysStatusRangesAndKeyNames) {
  // An empty list of programs gives the help of a single program, and a list with names gives that
  // of a show. The two differ in the usage line, the exit status and --only.
  const std::string program = host::usage_text("credits", {}, "Hold Esc to end the credits.");
  const std::string show = host::usage_text("vga-demo", {"rotozoom", "credits"});
  // rfind with a start position of 0 can match only at the very beginning, so this is a test for a
  // prefix.
  EXPECT_EQ(program.rfind("Usage: credits [options]\n", 0), 0u) << program;
  EXPECT_EQ(show.rfind("Usage: vga-demo [options] [PROGRAM...]\n", 0), 0u) << show;
  EXPECT_NE(program.find("Hold Esc to end the credits."), std::string::npos);
  EXPECT_NE(program.find("Exit status: 1 at the program's normal end"), std::string::npos);
  EXPECT_NE(show.find("Exit status: 0 when the show reaches its end"), std::string::npos);
  for (const std::string& help : {program, show}) {
    for (const char* says :
         {"-h, --help", "  --  ", "N from 1 to 16", "F from 0.004 to 1000", "f1-f12"}) {
      EXPECT_NE(help.find(says), std::string::npos) << says;
    }
    // It fits a terminal of 80 columns.
    for (std::size_t begin = 0, end = 0; (end = help.find('\n', begin)) != std::string::npos;
         begin = end + 1) {
      EXPECT_LE(end - begin, 80u) << help.substr(begin, end - begin);
    }
  }
  EXPECT_EQ(program.find("--only"), std::string::npos);
  EXPECT_NE(show.find("--only NAMES"), std::string::npos);
}

TEST(HostOptions, UsageErrorsSayWhatFailed) {
  struct Case {
    std::vector<const char*> args;
    const char* says;
  };
  // The sizes fail for different reasons: 1280x720 is 4 times 320 but 3 times 240, 1000 is no
  // whole multiple of 320, and 2880x2160 is a true multiple, 9, but above the limit of 8. Each
  // text on the right is only a part of the message, enough to show which check refused the line.
  const Case cases[] = {
      {{"--foo"}, "unknown option '--foo' (see --help)"},
      {{"-x"}, "unexpected argument '-x'"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"--", "stray"}, "unexpected argument 'stray'"},
      {{"--record"}, "option '--record' needs a value"},
      {{"--trace="}, "option '--trace' needs a value"},
      {{"--headless=yes"}, "option '--headless' takes no value"},
      {{"--frames", "2"}, "add --record DIR, --inspect DIR or --video FILE"},
      {{"--video", "v.mp4", "--video-size", "1280x720"}, "bad --video-size '1280x720'"},
      {{"--video", "v.mp4", "--video-size", "1000x750"}, "a whole multiple of 320x240"},
      {{"--video", "v.mp4", "--video-size", "2880x2160"}, "up to 2560x1920"},
      {{"--video", "v.mp4", "--video-size", "0x0"}, "bad --video-size"},
      {{"--video", "v.mp4", "--video-size", "640x480x"}, "bad --video-size"},
      {{"--video", "v.y4m", "--video-size", "640x480"}, "sizes an encoded video"},
      {{"--video", "-", "--video-size", "640x480"}, "sizes an encoded video"},
      {{"--video-size", "640x480"}, "sizes an encoded video"},
      {{"--quiet=yes"}, "option '--quiet' takes no value"},
      {{"--inspect"}, "option '--inspect' needs a value"},
      {{"--record", "d", "--frames", "3-1"}, "bad --frames list '3-1'"},
      {{"--keys", "esc@0"}, "bad --keys script 'esc@0'"},
      {{"--keys", "nokey@5"}, "unknown key 'nokey'"},
      {{"--speed", "0"}, "bad --speed '0'"},
      {{"--speed", "0.0039"}, "from 0.004 to 1000"},
      {{"--speed", "1000.5"}, "from 0.004 to 1000"},
      {{"--speed", "-1"}, "bad --speed"},
      {{"--speed", "fast"}, "bad --speed"},
      {{"--speed", "inf"}, "bad --speed"},
      {{"--speed", "nan"}, "bad --speed"},
      {{"--speed", "2x"}, "bad --speed"},
      {{"--scale", "0"}, "bad --scale '0'"},
      {{"--scale", "17"}, "bad --scale"},
      {{"--scale", "2.5"}, "bad --scale"},
      {{"--renderer", "opengl"}, "bad --renderer 'opengl': give auto, gpu or software"},
      {{"--renderer"}, "option '--renderer' needs a value"},
      {{"--trace", "-", "--video", "-"}, "cannot both go to standard output"},
      {{"--fullscreen", "--windowed"}, "ask for opposite things"},
      {{"--present", "always"}, "bad --present 'always': give auto, timer or vsync"},
      {{"--present"}, "option '--present' needs a value"},
      {{"--scaling", "smooth"}, "bad --scaling 'smooth': give sharp, integer or nearest"},
      {{"--screenshot-dir="}, "option '--screenshot-dir' needs a value"},
      // One program has no show to move through.
      {{"--keys", "next@5"}, "a program played alone has no other to go to (play it in vga-demo"},
      // Past the largest refresh number, the range says where it ends.
      {{"--record", "d", "--frames", "4294967296"}, "count from 1 to 4294967295"},
      {{"--keys", "a@1-4294967296"}, "count from 1 to 4294967295"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> args = c.args;
    args.insert(args.begin(), "prog");
    // The program name is now at index 0, so the case's own first argument is at index 1.
    SCOPED_TRACE(args.size() > 1 ? args[1] : "");
    host::Options o;
    std::string error;
    EXPECT_FALSE(host::parse_options(static_cast<int>(args.size()), args.data(), o, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    // An error has to stay on one line, whatever the argument it quotes.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// An argument of any length is echoed cut, the line still saying what to do.
TEST(HostOptions, LongArgumentsAreCutInTheErrorLine) {
  // Far longer than an error line may be, so an echo that is not cut fails the size check at the
  // end.
  const std::string huge(100'000, 'x');
  // A cut never splits a character's UTF-8 bytes.
  const std::string accents = std::string(79, 'a') + "\xc3\xa9\xc3\xa9";
  // The cases own their text as strings, because the arguments are built at run time; the pointers
  // collected in the loop stay valid while the case exists.
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // An argument is echoed up to 80 bytes: the two dashes and 78 x make 80. With 79 a, the next
  // character takes bytes 80 and 81, so it is dropped whole and 79 remain. Exactly 80 digits are
  // shown in full without dots, and their value, far too large for a number, is still reported as
  // a bad scale.
  const Case cases[] = {
      {{"--" + huge}, "unknown option '--" + std::string(78, 'x') + "...' (see --help)"},
      {{"--scale", huge}, "bad --scale '" + std::string(80, 'x') + "...': give a whole number"},
      {{"--scale", accents}, "bad --scale '" + std::string(79, 'a') + "...': "},
      {{"--scale", std::string(80, '9')}, "bad --scale '" + std::string(80, '9') + "': "},
  };
  for (const Case& c : cases) {
    std::vector<const char*> args{"prog"};
    for (const std::string& a : c.args) args.push_back(a.c_str());
    host::Options o;
    std::string error;
    EXPECT_FALSE(host::parse_options(static_cast<int>(args.size()), args.data(), o, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error.substr(0, 300);
    EXPECT_LT(error.size(), 300u);
  }
}

TEST(HostOptions, ListsAddUpWhenRepeated) {
  // Two --keys scripts and two --frames lists with another option between them. The release of a
  // at 9 comes from the first script but must sort after esc@3 and b@5 from the second.
  const host::Options o = parse({"--keys", "a@5-9", "--record", "d", "--frames", "2", "--keys",
                                 "esc@3,b@5", "--frames", "7-8"});
  // By refresh, and in the order given within one.
  EXPECT_EQ(o.keys, (std::vector<KeyEvent>{{3, 0x01}, {5, 0x1E}, {5, 0x30}, {9, 0x9E}}));
  for (std::uint32_t r : {2u, 7u, 8u}) EXPECT_TRUE(o.frames.contains(r)) << r;
  for (std::uint32_t r : {1u, 3u, 6u, 9u}) EXPECT_FALSE(o.frames.contains(r)) << r;

  const std::vector<const char*> args{"prog", "--only", "a", "--only", "b,c"};
  host::Options show;
  std::string error;
  ASSERT_TRUE(host::parse_options(static_cast<int>(args.size()), args.data(), show, error, true));
  EXPECT_EQ(show.only, (std::vector<std::string>{"a", "b", "c"}));
}

// Options with a single value do not let the last one win. The spelling makes no difference, nor
// does repeating the same value, as --video a twice shows.
TEST(HostOptions, ASingleValueGivenTwiceIsRefused) {
  const std::vector<std::vector<const char*>> cases = {
      {"--record", "a", "--record", "b"},
      {"--inspect", "a", "--inspect=a"},
      {"--trace", "a", "--trace=b"},
      {"--video", "a", "--video", "a"},
      {"--speed", "2", "--speed", "3"},
      {"--scale", "2", "--scale", "3"},
      {"--from", "x", "--from", "y"},
      {"--present", "vsync", "--present", "timer"},
      {"--scaling", "sharp", "--scaling=nearest"},
      {"--screenshot-dir", "a", "--screenshot-dir", "b"},
      {"--renderer", "gpu", "--renderer", "software"},
  };
  for (std::vector<const char*> args : cases) {
    SCOPED_TRACE(args[0]);
    args.insert(args.begin(), "prog");
    host::Options o;
    std::string error;
    EXPECT_FALSE(host::parse_options(static_cast<int>(args.size()), args.data(), o, error, true));
    // Each case writes its first option apart from its value, so args[1] is the bare name that the
    // message quotes.
    EXPECT_EQ(error,
              std::string("option '") + args[1] + "' is given twice; give it once (see --help)");
  }
}

// Across --speed's range every access costs time of its own: even at the
// lowest, no cost is held at the 1 ns floor, so two speeds give two runs.
TEST(HostOptions, SpeedRangeKeepsEveryAccessAtANanosecondOrMore) {
  // --speed multiplies these costs, so a higher number means a slower PC. At the range's low end,
  // 0.004, a cost must be at least 250 ns to come out at 1 ns or more; a cheaper access added here
  // would call for a higher minimum.
  const platform::BusCosts base;
  for (const std::uint64_t ns : {base.port_write_ns, base.port_read_ns, base.memory_write_ns,
                                 base.memory_read_ns, base.busy_iteration_ns}) {
    EXPECT_GE(static_cast<double>(ns) * host::min_speed, 1.0) << ns;
  }
  const platform::BusCosts lowest = platform::BusCosts::scaled(host::min_speed);
  EXPECT_EQ(lowest.busy_iteration_ns, 1u);
  EXPECT_EQ(lowest.port_read_ns, 4u);
  // A cost held at the floor would be equal at both speeds. Finding them different shows that the
  // scaling still has an effect at the bottom of the range.
  EXPECT_NE(platform::BusCosts::scaled(host::min_speed).port_read_ns,
            platform::BusCosts::scaled(2 * host::min_speed).port_read_ns);
}

// The usage errors above refuse next@5 for a program played alone; here the final true makes the
// same step valid.
TEST(HostOptions, ShowStepsAreForShows) {
  const char* args[] = {"demo", "--keys", "esc@3,next@5"};
  host::Options o;
  std::string error;
  ASSERT_TRUE(host::parse_options(3, args, o, error, true)) << error;
  EXPECT_EQ(o.keys, (std::vector<KeyEvent>{{3, 0x01}, {5, 0, host::ShowStep::next}}));
}

TEST(HostOptions, ASeekForwardJumpsOverNoEvent) {
  host::Options o;
  std::string error;
  // At refresh 50 play goes on from 100, so 51 to 99 do not come and the event at 70 would be
  // lost. The parse refuses this instead of dropping the key silently.
  const char* over[] = {"demo", "--keys", "seek=100@50,esc@70"};
  EXPECT_FALSE(host::parse_options(3, over, o, error, false));
  EXPECT_EQ(
      error,
      "--keys seek=100@50 jumps over the event at refresh 70; give it at refresh 100 or later");
  // At its ends, or after a seek back, an event has a refresh to come at.
  for (const char* keys : {"seek=100@50,esc@50,a@100", "seek=10@50,esc@20", "esc@70,seek=10@90"}) {
    const char* args[] = {"demo", "--keys", keys};
    EXPECT_TRUE(host::parse_options(3, args, o, error, false)) << keys << ": " << error;
  }
}

// Once a loop plays between its marks nothing after its end comes, unless
// the loop is ended, sought past or left before it.
TEST(HostOptions, NoEventWaitsPastTheEndOfALoop) {
  host::Options o;
  std::string error;
  // From refresh 200 play returns to 100, so 250 is out of reach.
  const char* after[] = {"demo", "--keys", "loop=100-200@50,esc@250"};
  EXPECT_FALSE(host::parse_options(3, after, o, error, false));
  EXPECT_EQ(error,
            "--keys loop=100-200@50 plays refreshes up to 200 over and over, so the event at "
            "refresh 250 never comes; end the loop before it with loop=off@R, R up to 200");
  // In the first script the seek that would leave the loop is itself at 220, past the end at 200,
  // so it never comes. In the second the loop is set at 300, already past its end, but the seek to
  // 50 puts play before the end again, and 400 can no longer be reached.
  for (const char* keys :
       {"loop=100-200@50,seek=150@220,esc@250", "loop=100-200@300,seek=50@310,a@400"}) {
    const char* args[] = {"demo", "--keys", keys};
    EXPECT_FALSE(host::parse_options(3, args, o, error, false)) << keys;
  }
  // In turn: an event on the loop's last refresh still comes; the loop is ended at 150; a seek at
  // 150 lands at 300, past the end; and a loop set at 300, beyond its own end, does not hold play
  // back.
  for (const char* keys : {"loop=100-200@50,esc@200", "loop=100-200@50,loop=off@150,esc@250",
                           "loop=100-200@50,seek=300@150,esc@350", "loop=100-200@300,esc@400"}) {
    const char* args[] = {"demo", "--keys", keys};
    EXPECT_TRUE(host::parse_options(3, args, o, error, false)) << keys << ": " << error;
  }
  // The step at 150 leaves the program before the loop's end, so the later event is not held to be
  // stuck behind it. This needs a show, hence the final true.
  const char* show[] = {"demo", "--keys", "loop=100-200@50,next@150,esc@250"};
  EXPECT_TRUE(host::parse_options(3, show, o, error, true)) << error;
}

// Takes each listed value to its name and back, so the names written and the names accepted cannot
// drift apart. A new value has to be added to these lists to be covered.
TEST(HostOptions, PresentAndScalingNamesGoBothWays) {
  for (auto p : {host::Present::automatic, host::Present::timer, host::Present::vsync}) {
    host::Present back{};
    // ASSERT makes sure the parse succeeded, as otherwise the initial value of back could match by
    // chance.
    ASSERT_TRUE(host::parse_present(host::present_name(p), back));
    EXPECT_EQ(back, p);
  }
  for (auto s : {host::Scaling::sharp, host::Scaling::integer, host::Scaling::nearest}) {
    host::Scaling back{};
    ASSERT_TRUE(host::parse_scaling(host::scaling_name(s), back));
    EXPECT_EQ(back, s);
  }
  // The round trip would pass with other spellings too, so the word the user types is fixed here.
  EXPECT_EQ(host::present_name(host::Present::automatic), "auto");
}

}  // namespace
