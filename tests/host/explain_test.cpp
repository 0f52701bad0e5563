// --explain against what the test works out apart, for every program: the
// pixel's index is the --record picture's there and its colour that
// picture's palette entry, the newest write left that index, the plane and
// offset follow from the scan-out registers the --trace line of that refresh
// gives, and every write's routine is one of the program's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "media/png_file.hpp"
#include "tests/host/support.hpp"
#include "tests/support/json.hpp"

namespace {

using host_test::TempDir;
using testing_support::Json;

// Runs `args` (the program first) with standard output into `out`; the exit status.
int run(const std::vector<std::string>& args, const std::string& out) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> strings = args;
  const std::vector<char*> argv = host_test::c_strings(strings);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Point {
  int x, y;
  std::uint32_t refresh;
  const char* last_routine;  // the routine of the newest write
};

struct Case {
  const char* program;
  std::vector<std::string> routines;  // every routine of the program that writes
  std::array<Point, 3> points;
};

const std::vector<std::string> dot_routines = {"set_unchained_mode", "clear_page", "plot_dot",
                                               "upload_palette"};

// Telling refreshes: a picture copied, a pan, a page flip's hidden page, the
// text scrolling, a triangle, the final slide, a page cleared.
const Case cases[] = {
    {"slideshow",
     {"set_unchained_mode", "clear_video_memory", "copy_picture_to_planes", "upload_palette",
      "upload_palette_by_entry"},
     {{{100, 60, 330, "copy_picture_to_planes"},
       {250, 150, 580, "copy_picture_to_planes"},  // half-way through the pan
       {160, 100, 1000, "copy_picture_to_planes"}}}},
    {"credits",
     {"set_chunky_mode", "copy_background_to_screen", "copy_window_to_screen", "upload_palette",
      "upload_palette_by_entry"},
     {{{140, 70, 1500, "copy_window_to_screen"},  // a letter
       {160, 60, 700, "copy_window_to_screen"},
       {250, 150, 580, "copy_background_to_screen"}}}},
    {"rotozoom",
     {"set_chunky_mode", "render_blocks", "upload_palette"},
     {{{160, 100, 100, "render_blocks"},
       {100, 60, 150, "render_blocks"},
       {250, 150, 220, "render_blocks"}}}},
    {"polygons",
     {"set_unchained_mode", "fill_span", "show_and_clear", "flash_colours"},
     {{{160, 100, 100, "fill_span"},
       {200, 120, 200, "fill_span"},
       {180, 100, 395, "show_and_clear"}}}},  // the final slide
    {"texcube",
     dot_routines,
     {{{160, 100, 100, "plot_dot"}, {160, 100, 200, "plot_dot"}, {150, 90, 300, "clear_page"}}}},
    {"tetrapair",
     dot_routines,
     {{{160, 100, 100, "plot_dot"}, {160, 100, 200, "plot_dot"}, {170, 110, 300, "plot_dot"}}}},
    {"cubepair",
     dot_routines,
     {{{160, 100, 100, "plot_dot"}, {160, 100, 330, "plot_dot"}, {150, 100, 200, "plot_dot"}}}},
    {"dotcube",
     dot_routines,
     {{{160, 100, 100, "plot_dot"}, {160, 100, 200, "plot_dot"}, {140, 90, 300, "clear_page"}}}},
};

// Named by its program in the tests' names.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.program;
}

class ExplainEveryProgram : public testing::TestWithParam<Case> {};

TEST_P(ExplainEveryProgram, ThePixelsChainAgreesWithTheRecordingAndTheTrace) {
  const Case& c = GetParam();
  const std::string program = std::string(PROGRAMS_DIR) + "/" + c.program;
  const TempDir dir;
  std::string frames;
  for (const Point& p : c.points) {
    if (!frames.empty()) frames += ',';
    frames += std::to_string(p.refresh);
  }
  ASSERT_EQ(run({program, "--headless", "--quiet", "--record", dir / "rec", "--frames", frames,
                 "--trace", dir / "trace"},
                dir / "out"),
            1);
  // The scan-out registers of each refresh, as the trace tells them.
  std::vector<std::vector<std::pair<std::string, std::string>>> trace_lines;
  for (const std::string& line : host_test::lines_of(host_test::read_file(dir / "trace"))) {
    trace_lines.push_back(host_test::parse_trace_line(line));
  }
  const auto field = [](const std::vector<std::pair<std::string, std::string>>& line,
                        const std::string& key) -> std::string {
    for (const auto& [k, v] : line) {
      if (k == key) return v;
    }
    return "";
  };
  for (const Point& p : c.points) {
    SCOPED_TRACE(testing::Message() << c.program << " " << p.x << "," << p.y << "@" << p.refresh);
    std::string at = std::to_string(p.x);
    at += ',';
    at += std::to_string(p.y);
    at += '@';
    at += std::to_string(p.refresh);
    const std::string json_path = dir / ("explain-" + std::to_string(p.refresh));
    ASSERT_EQ(run({program, "--explain", at}, json_path), 0);
    const std::string text = host_test::read_file(json_path);
    ASSERT_EQ(host_test::lines_of(text).size(), 1u) << "one object on one line";
    bool ok = false;
    const Json j = testing_support::JsonReader(text).read(ok);
    ASSERT_TRUE(ok) << text.substr(0, 200);
    EXPECT_EQ(j["program"].text, c.program);

    // The index and colour, as the recording has them.
    media::IndexedImage picture;
    char name[16];
    std::snprintf(name, sizeof name, "%06u.png", p.refresh);
    ASSERT_TRUE(media::read_indexed_png(dir / ("rec/" + std::string(name)), picture));
    const std::uint8_t index = picture.pixels[static_cast<std::size_t>(p.y * 320 + p.x)];
    EXPECT_EQ(j["index"].whole(), index);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(j["rgb"][k].whole(), picture.palette[3u * index + k]) << "component " << k;
    }
    EXPECT_EQ(j["dac"]["entry"].whole(), index);

    // The plane and offset from the trace's start, Offset and chain-4: the
    // unchained programs scan out bytes, mode 13h double words.
    std::vector<std::pair<std::string, std::string>> line;
    for (const auto& l : trace_lines) {
      if (field(l, "refresh") == std::to_string(p.refresh) && field(l, "exit").empty()) line = l;
    }
    ASSERT_FALSE(line.empty()) << "no trace line for the refresh";
    const unsigned start = static_cast<unsigned>(std::stoul(field(line, "start")));
    const unsigned crtc_offset = static_cast<unsigned>(std::stoul(field(line, "offset")));
    const bool chain4 = field(line, "chain4") == "true";
    const unsigned counter =
        (start + 2 * crtc_offset * static_cast<unsigned>(p.y) + static_cast<unsigned>(p.x) / 4) &
        0xFFFFu;
    const unsigned offset = chain4 ? ((counter << 2) | (counter >> 14)) & 0xFFFFu : counter;
    EXPECT_EQ(j["plane"].whole(), p.x % 4);
    EXPECT_EQ(j["offset"].whole(), offset);
    EXPECT_EQ(j["scan"]["start"].whole(), start);
    EXPECT_EQ(j["scan"]["crtc_offset"].whole(), crtc_offset);
    EXPECT_EQ(j["scan"]["chain4"].flag, chain4);

    // The writes: newest first, none after the refresh, the newest leaving
    // the index, each by a routine of the program's own.
    const Json& writes = j["writes"];
    ASSERT_FALSE(writes.items.empty());
    EXPECT_EQ(j["write_count"].whole(), static_cast<long>(writes.items.size()));
    EXPECT_EQ(writes[0]["value"].whole(), index);
    EXPECT_EQ(writes[0]["written"].whole(), index);
    EXPECT_EQ(writes[0]["routine"].text, p.last_routine);
    const std::set<std::string> own(c.routines.begin(), c.routines.end());
    long newer = p.refresh;
    for (const Json& w : writes.items) {
      EXPECT_LE(w["refresh"].whole(), newer);
      newer = w["refresh"].whole();
      EXPECT_TRUE(own.count(w["routine"].text) == 1) << w["routine"].text;
    }
    // The oldest is the program's own mode set clearing video memory.
    EXPECT_TRUE(writes.items.back()["mode_set"].flag);
    EXPECT_TRUE(own.count(j["dac"]["routine"].text) == 1) << j["dac"]["routine"].text;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ExplainEveryProgram, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& param) {
                           return std::string(param.param.program);
                         });

TEST(Explain, ARefreshPastTheCourseOrABadPointIsAUsageError) {
  const std::string program = std::string(PROGRAMS_DIR) + "/rotozoom";
  const TempDir dir;
  for (const char* bad : {"5,5@100000", "320,0@10", "0,200@10", "1,2", "a,b@3", "1,2@0"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(run({program, "--explain", bad}, dir / "out"), 2);
    EXPECT_EQ(host_test::read_file(dir / "out"), "");
  }
  EXPECT_EQ(run({program, "--explain", "1,1@10", "--record", dir / "rec"}, dir / "out"), 2);
}

}  // namespace
