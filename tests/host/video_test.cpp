#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "host/recorders.hpp"
#include "host/video_encoder.hpp"
#include "media/png_file.hpp"
#include "tests/host/support.hpp"

namespace {

using host_test::TempDir;

// A command, its standard output and error in `dir`; `set` holds NAME=value
// entries for its environment, and `err_fd` is its standard error instead of
// a file. One still running at the end is killed.
struct Command {
  pid_t pid = -1;
  const TempDir& dir;

  Command(const TempDir& d, const std::vector<std::string>& args,
          const std::vector<std::string>& set = {}, int err_fd = -1)
      : dir(d) {
    std::vector<std::string> env = host_test::child_environment(set);
    std::vector<std::string> a = args;
    const std::vector<char*> argv = host_test::c_strings(a);
    const std::vector<char*> envp = host_test::c_strings(env);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, (d / "stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err_fd >= 0) {
      posix_spawn_file_actions_adddup2(&files, err_fd, 2);
    } else {
      posix_spawn_file_actions_addopen(&files, 2, (d / "stderr").c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    EXPECT_EQ(posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data()), 0) << args[0];
    posix_spawn_file_actions_destroy(&files);
  }
  ~Command() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // The exit status (128 + a signal's number).
  int wait() {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string err() const { return host_test::read_file(dir / "stderr"); }
  std::string out() const { return host_test::read_file(dir / "stdout"); }
};

int run(const TempDir& dir, const std::vector<std::string>& args) {
  return Command(dir, args).wait();
}

bool have_ffmpeg() {
  const TempDir dir;
  return run(dir, {"/bin/sh", "-c", "command -v ffmpeg && command -v ffprobe"}) == 0;
}

#define REQUIRE_FFMPEG() \
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/bootstrap installs it)"

// ffprobe's `key=value` lines of the video stream.
std::map<std::string, std::string> probe(const std::string& file, const std::string& entries) {
  const TempDir out;
  Command c(out, {"/usr/bin/env", "ffprobe", "-v", "error", "-count_frames", "-select_streams",
                  "v:0", "-show_entries", entries, "-of", "default=noprint_wrappers=1", file});
  EXPECT_EQ(c.wait(), 0) << c.err();
  std::map<std::string, std::string> fields;
  for (const std::string& line : host_test::lines_of(c.out())) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] += line.substr(eq + 1) + " ";
  }
  for (auto& [k, v] : fields) v.pop_back();
  return fields;
}

// The video's frames decoded and scaled back to 320 x 200 by nearest
// neighbour, which samples inside each source pixel's block: `pix_fmt` bytes.
std::string decode(const std::string& file, const std::string& pix_fmt) {
  const TempDir dir;
  const std::string raw = dir / "frames.raw";
  Command c(dir, {"/usr/bin/env", "ffmpeg", "-v", "error", "-nostdin", "-i", file, "-vf",
                  "scale=320:200:flags=neighbor", "-fps_mode", "passthrough", "-pix_fmt", pix_fmt,
                  "-f", "rawvideo", raw});
  EXPECT_EQ(c.wait(), 0) << c.err();
  return host_test::read_file(raw);
}

std::string png_name(std::uint32_t refresh) {
  char name[16];
  std::snprintf(name, sizeof name, "%06u.png", refresh);
  return name;
}

constexpr std::size_t frame_pixels = 320 * 200;

TEST(EncodedVideo, TheNamesEndingChoosesTheFormat) {
  using host::VideoFormat;
  const std::pair<const char*, VideoFormat> cases[] = {
      {"show.mp4", VideoFormat::mp4},  {"SHOW.MP4", VideoFormat::mp4},
      {"a/b.webm", VideoFormat::webm}, {"clip.Gif", VideoFormat::gif},
      {"show.y4m", VideoFormat::y4m},  {"-", VideoFormat::y4m},
      {"video", VideoFormat::y4m},     {"mp4", VideoFormat::y4m},
      {"a.mp4.y4m", VideoFormat::y4m}, {"clip.gif/x", VideoFormat::y4m}};
  for (const auto& [name, format] : cases) EXPECT_EQ(host::video_format_for(name), format) << name;
}

TEST(EncodedVideo, EachFormatIsTaggedSizedTimedAndShowsTheRecordedFrames) {
  REQUIRE_FFMPEG();
  struct Case {
    const char* name;
    std::vector<std::string> size;  // --video-size, if given
    const char* codec;
    int width, height;
  };
  const Case cases[] = {{"clip.mp4", {}, "h264", 1280, 960},
                        {"clip.webm", {"--video-size", "640x480"}, "vp9", 640, 480},
                        {"clip.gif", {"--video-size", "640x480"}, "gif", 640, 480}};
  // A stretch of rotozoom where every refresh shows a new picture.
  constexpr std::uint32_t first = 41, last = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string video = dir / c.name;
    std::vector<std::string> args{ROTOZOOM_PROGRAM, "--headless",   "--frames", "41-60",
                                  "--record",       dir / "frames", "--video",  video};
    args.insert(args.end(), c.size.begin(), c.size.end());
    Command rotozoom(dir, args);
    ASSERT_EQ(rotozoom.wait(), 1) << rotozoom.err();
    EXPECT_EQ(rotozoom.err(), "");
    const bool gif = std::string(c.codec) == "gif";
    // A GIF keeps the first chosen refresh and every second one after it.
    std::vector<std::uint32_t> refreshes;
    for (std::uint32_t r = first; r <= last; r += gif ? 2 : 1) refreshes.push_back(r);

    auto info = probe(video,
                      "stream=codec_name,pix_fmt,width,height,sample_aspect_ratio,r_frame_rate,"
                      "color_space,color_range,color_primaries,color_transfer,nb_read_frames");
    EXPECT_EQ(info["codec_name"], c.codec);
    EXPECT_EQ(info["width"], std::to_string(c.width));
    EXPECT_EQ(info["height"], std::to_string(c.height));
    EXPECT_EQ(info["nb_read_frames"], std::to_string(refreshes.size()));
    if (gif) {
      // Delays of two and three hundredths, as long in all as 35.043 frames a second.
      const auto packets = probe(video, "packet=duration");
      int total = 0;
      const std::string durations = packets.at("duration");
      for (std::size_t begin = 0; begin < durations.size();) {
        const std::size_t end = std::min(durations.find(' ', begin), durations.size());
        const int cs = std::stoi(durations.substr(begin, end - begin));
        EXPECT_TRUE(cs == 2 || cs == 3) << durations;
        total += cs;
        begin = end + 1;
      }
      EXPECT_NEAR(total, static_cast<double>(refreshes.size()) * 100 / 35.043, 1.0) << durations;
    } else {
      EXPECT_EQ(info["pix_fmt"], "yuv420p");
      EXPECT_EQ(info["sample_aspect_ratio"], "1:1");
      EXPECT_EQ(info["color_space"], "smpte170m");
      EXPECT_EQ(info["color_range"], "tv");
      EXPECT_EQ(info["color_primaries"], "bt709");
      EXPECT_EQ(info["color_transfer"], "iec61966-2-1");
      const std::string rate = info["r_frame_rate"];
      const double fps =
          std::stod(rate.substr(0, rate.find('/'))) / std::stod(rate.substr(rate.find('/') + 1));
      EXPECT_NEAR(fps, 70.086, 0.01) << rate;
    }

    const std::string frames = decode(video, gif ? "rgb24" : "yuv444p");
    ASSERT_EQ(frames.size(), refreshes.size() * 3 * frame_pixels);
    for (std::size_t n = 0; n < refreshes.size(); ++n) {
      SCOPED_TRACE(refreshes[n]);
      media::IndexedImage png;
      ASSERT_TRUE(media::read_indexed_png(dir / ("frames/" + png_name(refreshes[n])), png));
      const auto* got = reinterpret_cast<const std::uint8_t*>(frames.data()) + n * 3 * frame_pixels;
      if (gif) {
        // A palette of its own per frame holds its 256 colours exactly.
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < frame_pixels; ++i) {
          for (std::size_t k = 0; k < 3; ++k)
            wrong += got[3 * i + k] != png.palette[3 * png.pixels[i] + k];
        }
        EXPECT_EQ(wrong, 0u);
        continue;
      }
      // Luma keeps every pixel; chroma, shared by 2 x 2 samples and filtered,
      // strays near edges, so it is held to its mean; both lose a little to
      // the codec.
      std::size_t luma_off = 0;
      double chroma_error = 0;
      for (std::size_t i = 0; i < frame_pixels; ++i) {
        const std::uint8_t* rgb = &png.palette[3 * png.pixels[i]];
        const host::Yuv want = host::rgb_to_yuv(rgb[0], rgb[1], rgb[2]);
        luma_off += std::abs(got[i] - want.y) > 8;
        chroma_error += std::abs(got[frame_pixels + i] - want.cb) +
                        std::abs(got[2 * frame_pixels + i] - want.cr);
      }
      EXPECT_LT(luma_off, frame_pixels / 100) << "pixels whose luma is off by more than 8";
      EXPECT_LT(chroma_error / (2 * frame_pixels), 3.0) << "the mean chroma error";
    }
  }
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

TEST(EncodedVideo, AnInterruptedEncodeLeavesTheWholeFile) {
  REQUIRE_FFMPEG();
  const std::pair<int, int> cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& [sig, status] : cases) {
    SCOPED_TRACE(strsignal(sig));
    const TempDir dir;
    const std::string trace = dir / "trace.jsonl";
    // A clip from refresh 5, so that the twentieth picture tells when the encode is under way.
    Command child(dir,
                  {HOST_TEST_PROGRAM, "--headless", "--video", dir / "v.mp4", "--video-size",
                   "320x240", "--trace", trace, "--record", dir / "frames", "--frames", "5-100000"},
                  {"HOST_TEST_FOREVER=1"});
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(dir / "frames/000020.png") &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child.pid, sig);
    EXPECT_EQ(child.wait(), status) << child.err();
    EXPECT_EQ(child.err(), "");
    // Every refresh of the clip that the trace tells of is in the file, and
    // nothing half-made lies beside it.
    std::size_t refreshes = 0;
    for (const std::string& l : host_test::lines_of(host_test::read_file(trace))) {
      refreshes += l.rfind("{\"refresh\": ", 0) == 0;
    }
    ASSERT_GE(refreshes, 20u);
    EXPECT_EQ(probe(dir / "v.mp4", "stream=nb_read_frames")["nb_read_frames"],
              std::to_string(refreshes - 4));
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"frames", "stderr", "stdout", "trace.jsonl", "v.mp4"}));
  }
}

TEST(EncodedVideo, AnEncoderThatFailsOrIsMissingCostsOneLineAndLeavesNoFile) {
  const TempDir dir;
  const std::filesystem::path bin = dir.path() / "bin";
  std::filesystem::create_directory(bin);
  std::filesystem::create_directory(dir.path() / "empty");
  {
    std::ofstream script(bin / "ffmpeg");
    script << "#!/bin/sh\necho \"Unknown encoder 'libx264'\" >&2\nexit 1\n";
  }
  std::filesystem::permissions(bin / "ffmpeg", std::filesystem::perms::owner_all);
  const std::string video = dir / "out/v.mp4";
  std::filesystem::create_directory(dir.path() / "out");
  const struct {
    std::string path;
    std::string says;
  } cases[] = {
      {bin.string() + ":/usr/bin:/bin",
       "testprog: cannot write the video to '" + video + "' (ffmpeg: Unknown encoder 'libx264')"},
      {dir / "empty",
       "testprog: cannot make the video '" + video +
           "': ffmpeg, which encodes .mp4, .webm and .gif, is not installed (on Debian: sudo apt "
           "install ffmpeg); or write a .y4m stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Command child(dir, {HOST_TEST_PROGRAM, "--headless", "--video", video}, {"PATH=" + c.path});
    EXPECT_EQ(child.wait(), 2);
    EXPECT_EQ(child.err(), c.says + "\n");
    EXPECT_TRUE(names_in(dir.path() / "out").empty());
  }
}

TEST(VideoClip, FramesChooseTheStreamsRefreshesAndOnesNeverReachedAreNamed) {
  const TempDir dir;
  const std::string video = dir / "clip.y4m";
  Command child(dir, {HOST_TEST_PROGRAM, "--headless", "--video", video, "--frames", "2-3,5-40"});
  EXPECT_EQ(child.wait(), 1);
  // Refreshes 2, 3 and 5 to 8 of the program's eight, each a whole record.
  const std::string header = host::VideoRecorder::header;
  EXPECT_EQ(std::filesystem::file_size(video), header.size() + 6 * (6 + 3 * frame_pixels));
  EXPECT_EQ(child.err(),
            "testprog: --frames: the run ended at refresh 8, before refreshes 9-40; the video has "
            "no frames of them\n");
}

// What the run writes to a pseudo-terminal as its standard error.
std::string on_a_terminal(const TempDir& dir, const std::vector<std::string>& args,
                          const std::vector<std::string>& set = {}) {
  int terminal = -1;
  int far_end = -1;
  EXPECT_EQ(openpty(&terminal, &far_end, nullptr, nullptr, nullptr), 0);
  std::string text;
  {
    Command child(dir, args, set, far_end);
    close(far_end);
    EXPECT_EQ(child.wait(), 1) << child.err();
  }
  char chunk[4096];
  for (ssize_t n; (n = read(terminal, chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(n));
  close(terminal);
  return text;
}

TEST(Progress, ALineOnATerminalWhileFilesAreWrittenAndNowhereElse) {
  const TempDir dir;
  const std::string trace = dir / "t.jsonl";
  const std::string line = on_a_terminal(dir, {HOST_TEST_PROGRAM, "--headless", "--trace", trace});
  // Rewritten in place, and taken away at the end.
  EXPECT_EQ(line.rfind("\rtestprog: refresh 1", 0), 0u) << line;
  ASSERT_GE(line.size(), 4u);
  EXPECT_EQ(line.substr(line.size() - 4), "\r\x1b[K") << line;
  EXPECT_EQ(line.find('\n'), std::string::npos) << line;

  // Silent with --quiet, with no file written, and in a pipe or a log.
  EXPECT_EQ(on_a_terminal(dir, {HOST_TEST_PROGRAM, "--headless", "--trace", trace, "--quiet"}), "");
  EXPECT_EQ(on_a_terminal(dir, {HOST_TEST_PROGRAM, "--headless"}), "");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    Command child(dir, {HOST_TEST_PROGRAM, "--headless", "--trace", trace}, {}, fds[1]);
    close(fds[1]);
    EXPECT_EQ(child.wait(), 1);
  }
  char chunk[256];
  EXPECT_EQ(read(fds[0], chunk, sizeof chunk), 0);
  close(fds[0]);
}

// The progress line and the inspector's pictures both tell the course's
// length: one measurement serves them, beside the run itself.
TEST(Progress, EachCourseIsMeasuredOnce) {
  const TempDir dir;
  const std::string starts = dir / "starts";
  const std::string text = on_a_terminal(
      dir, {HOST_TEST_PROGRAM, "--headless", "--inspect", dir / "views", "--frames", "1-3"},
      {"HOST_TEST_COUNT_STARTS=" + starts});
  EXPECT_NE(text.find("testprog: refresh"), std::string::npos) << text;
  EXPECT_EQ(host_test::read_file(starts), "2\n") << "the run and one measurement";
}

// With --frames the pictures take the run's time: its per cent and the time
// left count the chosen refreshes, not the course's, ranges that overlap once.
TEST(Progress, CountsTheRefreshesTheRunWritesOut) {
  const TempDir dir;
  const std::string text =
      on_a_terminal(dir, {ROTOZOOM_PROGRAM, "--headless", "--inspect", dir / "views", "--frames",
                          "100-200", "--frames", "150-232,400-500"});
  constexpr int first = 100;
  constexpr int chosen = 232 - first + 1;  // the course ends at 232
  int told = 0;
  std::stringstream lines(text);
  for (std::string line; std::getline(lines, line, '\r');) {
    SCOPED_TRACE(line);
    const std::size_t percent = line.find('%');
    if (percent == std::string::npos) continue;
    const std::string head = "rotozoom: refresh ";
    ASSERT_EQ(line.rfind(head, 0), 0u);
    const int refresh = std::stoi(line.substr(head.size()));
    const int shown = std::stoi(line.substr(line.rfind(", ", percent) + 2));
    EXPECT_EQ(shown, std::clamp(refresh - first + 1, 0, chosen) * 100 / chosen);
    ++told;
  }
  EXPECT_GT(told, 0) << "no line with a per cent in " << text;
}

// A seek from refresh N to refresh R: the trace's lines after its seek line,
// the pictures and the video's frames after the N-th are the plain run's from
// refresh R + 1 on, to the exit line and the final picture.
TEST(Seek, TheTracePicturesAndVideoGoOnAsThePlainRunFromTheRefreshAfter) {
  constexpr std::uint32_t first = 41, last = 160;  // the refreshes recorded
  const auto played = [&](const TempDir& dir, const std::string& keys) {
    std::vector<std::string> args{ROTOZOOM_PROGRAM, "--headless", "--trace", dir / "t.jsonl",
                                  "--record",       dir / "png",  "--video", dir / "v.y4m",
                                  "--frames",       "41-160",     "--quiet"};
    if (!keys.empty()) args.insert(args.end(), {"--keys", keys});
    Command c(dir, args);
    EXPECT_EQ(c.wait(), 1) << c.err();
    EXPECT_EQ(c.err(), "");
  };
  const std::size_t record = 6 + 3 * frame_pixels;
  const auto frames_of = [&](const TempDir& dir, std::uint32_t from_record) {
    const std::string video = host_test::read_file(dir / "v.y4m");
    return video.substr(std::string(host::VideoRecorder::header).size() + from_record * record);
  };
  const TempDir plain;
  played(plain, "");
  const std::vector<std::string> plain_lines =
      host_test::lines_of(host_test::read_file(plain / "t.jsonl"));
  const auto plain_from = [&](std::uint32_t refresh) {
    const std::string head = "{\"refresh\": " + std::to_string(refresh) + ",";
    for (std::size_t i = 0; i < plain_lines.size(); ++i) {
      if (plain_lines[i].rfind(head, 0) == 0) {
        return std::vector(plain_lines.begin() + static_cast<std::ptrdiff_t>(i), plain_lines.end());
      }
    }
    ADD_FAILURE() << "no refresh " << refresh;
    return std::vector<std::string>{};
  };

  const struct { std::uint32_t at, to; } cases[] = {{120, 60}, {80, 140}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.to) + "@" + std::to_string(c.at));
    const TempDir dir;
    played(dir, "seek=" + std::to_string(c.to) + "@" + std::to_string(c.at));
    const std::vector<std::string> lines =
        host_test::lines_of(host_test::read_file(dir / "t.jsonl"));
    const std::string seek_line = "{\"seek\": {\"from\": " + std::to_string(c.at) +
                                  ", \"to\": " + std::to_string(c.to) + "}}";
    const auto at = std::find(lines.begin(), lines.end(), seek_line);
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(std::vector(at + 1, lines.end()), plain_from(c.to + 1));
    EXPECT_EQ(std::vector(lines.begin(), at),
              std::vector(plain_lines.begin(), plain_lines.begin() + (at - lines.begin())));

    // Refreshes first..N, then R + 1..last.
    EXPECT_EQ(frames_of(dir, c.at - first + 1), frames_of(plain, c.to + 1 - first));
    for (std::uint32_t r = first; r <= last; ++r) {
      const bool shown = r <= c.at || r > c.to;
      ASSERT_EQ(std::filesystem::exists(dir / ("png/" + png_name(r))), shown) << r;
      if (shown) {
        EXPECT_EQ(host_test::read_file(dir / ("png/" + png_name(r))),
                  host_test::read_file(plain / ("png/" + png_name(r))))
            << r;
      }
    }
    EXPECT_EQ(host_test::read_file(dir / "png/final.png"),
              host_test::read_file(plain / "png/final.png"));
  }
}

// --inspect follows a seek as the display does: after it, each view is the
// plain run's at that refresh (its timeline, marks and course included).
TEST(Seek, TheInspectorsViewsAreThePlainRunsAfterASeekBackOrOn) {
  const auto views = [](const TempDir& dir, const char* program, const std::string& keys) {
    std::vector<std::string> args{program,    "--headless", "--inspect", dir / "views",
                                  "--frames", "150,200",    "--quiet"};
    if (!keys.empty()) args.insert(args.end(), {"--keys", keys});
    Command c(dir, args);
    EXPECT_EQ(c.wait(), 1) << c.err();
  };
  for (const char* program : {ROTOZOOM_PROGRAM, CUBEPAIR_PROGRAM, SLIDESHOW_PROGRAM}) {
    const TempDir plain;
    views(plain, program, "");
    for (const char* keys : {"seek=60@120", "seek=140@80", "seek=0@130"}) {
      SCOPED_TRACE(std::string(program) + " " + keys);
      const TempDir dir;
      views(dir, program, keys);
      for (const char* name : {"000150.png", "000200.png", "final.png"}) {
        const std::string want = host_test::read_file(plain / ("views/" + std::string(name)));
        ASSERT_FALSE(want.empty()) << name;
        EXPECT_EQ(host_test::read_file(dir / ("views/" + std::string(name))), want) << name;
      }
    }
  }
}

// A paused window stepping back shows the very frame a headless --record has
// of that refresh: its F12 screenshots, under Xvfb with keys from xdotool.
TEST(Seek, APausedWindowSteppingBackShowsTheRecordedFrame) {
  const TempDir tools;
  if (run(tools, {"/bin/sh", "-c", "command -v xvfb-run && command -v xdotool"}) != 0) {
    GTEST_SKIP() << "xvfb-run or xdotool is not installed (scripts/bootstrap installs them)";
  }
  const TempDir dir;
  Command window(dir,
                 {"/usr/bin/env", "xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "/bin/sh",
                  DEMO_SOURCE_DIR "/tests/host/window_keys.sh", ROTOZOOM_PROGRAM, dir / "shots"},
                 {"XDG_CONFIG_HOME=" + (dir / "config")});
  ASSERT_EQ(window.wait(), 0) << window.err() << host_test::read_file(dir / "shots/window.log");
  const std::vector<std::string> names = host_test::lines_of(window.out());
  ASSERT_EQ(names.size(), 5u) << window.out();
  std::vector<std::uint32_t> refreshes;
  for (const std::string& name : names) {
    ASSERT_EQ(name.rfind("rotozoom-", 0), 0u) << name;
    refreshes.push_back(static_cast<std::uint32_t>(std::stoul(name.substr(9, 6))));
  }
  // Paused at N: two steps back, the start (its first frame), a second on.
  const std::uint32_t n = refreshes[0];
  ASSERT_GE(n, 3u);
  EXPECT_EQ(refreshes, (std::vector<std::uint32_t>{n, n - 1, n - 2, 1, 71}));
  std::string frames;
  for (const std::uint32_t r : refreshes) frames += (frames.empty() ? "" : ",") + std::to_string(r);
  ASSERT_EQ(run(dir, {ROTOZOOM_PROGRAM, "--headless", "--record", dir / "rec", "--frames", frames}),
            1);
  for (std::size_t k = 0; k < refreshes.size(); ++k) {
    SCOPED_TRACE(names[k]);
    media::IndexedImage shot;
    media::IndexedImage recorded;
    ASSERT_TRUE(
        media::read_indexed_png(dir / ("shots/shot-" + std::to_string(k + 1) + ".png"), shot));
    ASSERT_TRUE(media::read_indexed_png(dir / ("rec/" + png_name(refreshes[k])), recorded));
    EXPECT_EQ(shot.pixels, recorded.pixels);
    EXPECT_EQ(shot.palette, recorded.palette);
  }
}

}  // namespace
