#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

#include "font/text_font.hpp"
#include "host/recorders.hpp"
#include "host/video_encoder.hpp"
#include "inspect/inspector.hpp"
#include "media/png_file.hpp"
#include "tests/host/support.hpp"
#include "tests/host/x_server.hpp"

namespace {

using host_test::TempDir;

// A command, its standard output and error in `dir`; `set` holds NAME=value
// entries for its environment and `unset` names variables left out of it,
// and `err_fd` is its standard error instead of a file. One still running at
// the end is killed.
struct Command {
  // Above zero only while there is a child to wait for. wait sets it back to -1 so that the
  // destructor can't signal a process id the system may have given to another process.
  pid_t pid = -1;
  // Only a reference, so the folder must outlive the command: declare the TempDir first.
  const TempDir& dir;

  Command(const TempDir& d, const std::vector<std::string>& args,
          const std::vector<std::string>& set = {}, int err_fd = -1,
          const std::vector<std::string>& unset = {})
      : dir(d) {
    std::vector<std::string> env = host_test::child_environment(set, unset);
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
    // -1 stands for no child or a failed wait; no exit status can equal it.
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
  // The && makes the shell's status 0 only if both tools are found.
  return run(dir, {"/bin/sh", "-c", "command -v ffmpeg && command -v ffprobe"}) == 0;
}

// A macro, because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave only the helper and the test would go on.
#define REQUIRE_FFMPEG() \
  if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/bootstrap installs it)"

// ffprobe's `key=value` lines of the video stream.
std::map<std::string, std::string> probe(const std::string& file, const std::string& entries) {
  const TempDir out;
  // -count_frames makes ffprobe decode the stream, which is what fills nb_read_frames.
  Command c(out, {"/usr/bin/env", "ffprobe", "-v", "error", "-count_frames", "-select_streams",
                  "v:0", "-show_entries", entries, "-of", "default=noprint_wrappers=1", file});
  EXPECT_EQ(c.wait(), 0) << c.err();
  std::map<std::string, std::string> fields;
  for (const std::string& line : host_test::lines_of(c.out())) {
    const std::size_t eq = line.find('=');
    // A key that comes up again has its values joined by spaces, so packet=duration yields one
    // string such as "3 3 2", one number per packet.
    if (eq != std::string::npos) fields[line.substr(0, eq)] += line.substr(eq + 1) + " ";
  }
  // Drops the space after the last value. Every stored value ends in one, so none is empty here.
  for (auto& [k, v] : fields) v.pop_back();
  return fields;
}

// The video's frames decoded and scaled back to 320 x 200 by nearest
// neighbour, which samples inside each source pixel's block: `pix_fmt` bytes.
std::string decode(const std::string& file, const std::string& pix_fmt) {
  const TempDir dir;
  const std::string raw = dir / "frames.raw";
  // Passthrough keeps ffmpeg from repeating or dropping frames to even out the timing, so the n-th
  // decoded frame is the n-th in the file.
  Command c(dir, {"/usr/bin/env", "ffmpeg", "-v", "error", "-nostdin", "-i", file, "-vf",
                  "scale=320:200:flags=neighbor", "-fps_mode", "passthrough", "-pix_fmt", pix_fmt,
                  "-f", "rawvideo", raw});
  EXPECT_EQ(c.wait(), 0) << c.err();
  return host_test::read_file(raw);
}

std::string png_name(std::uint32_t refresh) {
  // Ten digits, the most a 32-bit number has, with the ending and the null take 15 bytes. Refresh
  // 41 becomes 000041.png.
  char name[16];
  std::snprintf(name, sizeof name, "%06u.png", refresh);
  return name;
}

constexpr std::size_t frame_pixels = 320 * 200;

TEST(EncodedVideo, TheNamesEndingChoosesTheFormat) {
  using host::VideoFormat;
  // Case doesn't matter and only the last ending of the file's own name counts: "mp4" has no dot,
  // and in "clip.gif/x" the dot belongs to the folder. Everything else falls back to y4m.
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
    // The range 41-60 is written out here and must agree with first and last above.
    std::vector<std::string> args{ROTOZOOM_PROGRAM, "--headless",   "--frames", "41-60",
                                  "--record",       dir / "frames", "--video",  video};
    args.insert(args.end(), c.size.begin(), c.size.end());
    Command rotozoom(dir, args);
    ASSERT_EQ(rotozoom.wait(), 1) << rotozoom.err();
    EXPECT_EQ(rotozoom.err(), "");
    const bool gif = std::string(c.codec) == "gif";
    // A GIF keeps the first chosen refresh and every second one after it.
    std::vector<std::uint32_t> refreshes;
    // 41 to 60 makes 20 refreshes; a GIF has 41, 43 and so on to 59, which makes 10.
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
      // The last number has no space after it, so its end is the string's size, and begin then
      // passes the size and ends the loop.
      for (std::size_t begin = 0; begin < durations.size();) {
        const std::size_t end = std::min(durations.find(' ', begin), durations.size());
        const int cs = std::stoi(durations.substr(begin, end - begin));
        EXPECT_TRUE(cs == 2 || cs == 3) << durations;
        total += cs;
        begin = end + 1;
      }
      // Ten frames at that rate last 28.5 hundredths, so the whole delays must add up to 28 or 29.
      // Rounding each one the same way would give 20 or 30.
      EXPECT_NEAR(total, static_cast<double>(refreshes.size()) * 100 / 35.043, 1.0) << durations;
    } else {
      EXPECT_EQ(info["pix_fmt"], "yuv420p");
      EXPECT_EQ(info["sample_aspect_ratio"], "1:1");
      EXPECT_EQ(info["color_space"], "smpte170m");
      EXPECT_EQ(info["color_range"], "tv");
      EXPECT_EQ(info["color_primaries"], "bt709");
      EXPECT_EQ(info["color_transfer"], "iec61966-2-1");
      const std::string rate = info["r_frame_rate"];
      // ffprobe gives the rate as a fraction, so the two numbers around the slash are divided.
      const double fps =
          std::stod(rate.substr(0, rate.find('/'))) / std::stod(rate.substr(rate.find('/') + 1));
      EXPECT_NEAR(fps, 70.086, 0.01) << rate;
    }

    // Both layouts take three bytes a pixel, so one size check serves them: rgb24 interleaves its
    // bytes, while yuv444p stores three whole planes one after another.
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
        // Within a frame the Y plane comes first, then Cb at frame_pixels and Cr at twice that.
        chroma_error += std::abs(got[frame_pixels + i] - want.cb) +
                        std::abs(got[2 * frame_pixels + i] - want.cr);
      }
      // Fewer than 640 of the 64000 pixels may stray.
      EXPECT_LT(luma_off, frame_pixels / 100) << "pixels whose luma is off by more than 8";
      EXPECT_LT(chroma_error / (2 * frame_pixels), 3.0) << "the mean chroma error";
    }
  }
}

// Lists one level only, without entering subfolders. A set makes the comparison independent of the
// order in which the directory is read.
std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

TEST(EncodedVideo, AnInterruptedEncodeLeavesTheWholeFile) {
  REQUIRE_FFMPEG();
  const struct {
    int sig, status;
    bool slow;  // the encoder takes longer than the writes' 2 seconds to end
  } cases[] = {{SIGINT, 130, false}, {SIGTERM, 143, false}, {SIGINT, 130, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.slow ? ", a slow encoder" : ""));
    const TempDir dir;
    const std::string trace = dir / "trace.jsonl";
    std::vector<std::string> env{"HOST_TEST_FOREVER=1"};
    if (c.slow) {
      // The real ffmpeg, and a pause after it.
      Command which(dir, {"/bin/sh", "-c", "command -v ffmpeg"});
      ASSERT_EQ(which.wait(), 0);
      const std::string ffmpeg = host_test::lines_of(which.out()).at(0);
      std::filesystem::create_directory(dir.path() / "bin");
      std::ofstream(dir / "bin/ffmpeg")
          << "#!/bin/sh\n'" << ffmpeg << "' \"$@\"; status=$?; sleep 3; exit $status\n";
      std::filesystem::permissions(dir / "bin/ffmpeg", std::filesystem::perms::owner_all);
      env.push_back("PATH=" + (dir / "bin") + ":" + std::getenv("PATH"));
    }
    // A clip from refresh 5, so that the twentieth picture tells when the encode is under way.
    Command child(dir,
                  {HOST_TEST_PROGRAM, "--headless", "--video", dir / "v.mp4", "--video-size",
                   "320x240", "--trace", trace, "--record", dir / "frames", "--frames", "5-100000"},
                  env);
    ASSERT_TRUE(host_test::wait_for(dir / "frames/000020.png"));
    kill(child.pid, c.sig);
    EXPECT_EQ(child.wait(), c.status) << child.err();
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
    std::set<std::string> names = names_in(dir.path());
    names.erase("bin");
    EXPECT_EQ(names, (std::set<std::string>{"frames", "stderr", "stdout", "trace.jsonl", "v.mp4"}));
  }
}

// A folder of encoders that misbehave: `ffmpeg`, a shell script of `body`,
// and an `ffprobe` that can read nothing. Returns a PATH that finds them first.
std::string fake_encoder(const TempDir& dir, const std::string& body) {
  const std::filesystem::path bin = dir.path() / "bin";
  std::filesystem::create_directories(bin);
  for (const auto& [name, text] :
       {std::pair{"ffmpeg", body}, std::pair{"ffprobe", std::string("exit 1")}}) {
    std::ofstream(bin / name) << "#!/bin/sh\n" << text << "\n";
    std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
  }
  return bin.string() + ":/usr/bin:/bin";
}

// A run killed outright while encoding leaves nothing under the video's
// name, only its hidden temporary; the next run into the name clears that.
TEST(EncodedVideo, AKilledEncodeLeavesNoFileUnderItsNameAndTheNextClearsItsTemporary) {
  REQUIRE_FFMPEG();
  const TempDir dir;
  const std::string video = dir / "v.mp4";
  {
    Command killed(dir,
                   {HOST_TEST_PROGRAM, "--headless", "--video", video, "--video-size", "320x240",
                    "--record", dir / "frames", "--frames", "5-100000"},
                   {"HOST_TEST_FOREVER=1"});
    ASSERT_TRUE(host_test::wait_for(dir / "frames/000020.png"));
    kill(killed.pid, SIGKILL);
    EXPECT_EQ(killed.wait(), 128 + SIGKILL);
  }
  std::set<std::string> names = names_in(dir.path());
  EXPECT_FALSE(names.contains("v.mp4"));
  std::size_t temporaries = 0;
  for (const std::string& name : names) temporaries += name.rfind(".v.mp4.", 0) == 0;
  EXPECT_EQ(temporaries, 1u);

  // An earlier video of the user's, kept private: the new one is too.
  std::ofstream(video) << "the last run's video";
  ASSERT_EQ(chmod(video.c_str(), S_IRUSR | S_IWUSR), 0);
  Command again(dir,
                {HOST_TEST_PROGRAM, "--headless", "--video", video, "--video-size", "320x240"});
  EXPECT_EQ(again.wait(), 1) << again.err();
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"frames", "stderr", "stdout", "v.mp4"}));
  EXPECT_EQ(probe(video, "stream=nb_read_frames")["nb_read_frames"], "8");
  struct stat st {};
  ASSERT_EQ(stat(video.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(S_IRUSR | S_IWUSR));
}

TEST(EncodedVideo, AnEncoderThatFailsOrIsMissingCostsOneLineAndLeavesNoFile) {
  const TempDir dir;
  const std::string fails = fake_encoder(dir, "echo \"Unknown encoder 'libx264'\" >&2\nexit 1");
  std::filesystem::create_directory(dir.path() / "empty");
  const std::string video = dir / "out/v.mp4";
  std::filesystem::create_directory(dir.path() / "out");
  const struct {
    std::string path;
    std::string says;
  } cases[] = {
      {fails,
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

// An encoder that ends well yet did not make the whole video: the earlier
// video keeps its name, and one line says what went wrong.
TEST(EncodedVideo, AnEncodeThatEndsWellButIsNotWholeLeavesTheEarlierVideo) {
  const struct {
    const char* encoder;
    const char* says;
  } cases[] = {
      {"cat >/dev/null; exit 0", "ffmpeg ended without writing the video"},
      {"for a; do out=$a; done; cat >/dev/null; echo junk > \"${out#file:}\"",
       "the encoded file cannot be read"},
      {"head -c 1000 >/dev/null; exit 0", "ffmpeg stopped taking the frames"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoder);
    const TempDir dir;
    const std::string path = fake_encoder(dir, c.encoder);
    const std::string video = dir / "v.mp4";
    std::ofstream(video) << "the last run's video";
    Command child(dir, {HOST_TEST_PROGRAM, "--headless", "--video", video}, {"PATH=" + path});
    EXPECT_EQ(child.wait(), 2);
    EXPECT_EQ(child.err(),
              "testprog: cannot write the video to '" + video + "' (" + c.says + ")\n");
    EXPECT_EQ(host_test::read_file(video), "the last run's video");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"bin", "stderr", "stdout", "v.mp4"}));
  }
}

// How a child ended, waiting at most `patience`: -1 if it had not by then
// (it is killed).
int exit_within(Command& c, std::chrono::seconds patience) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  int status = 0;
  while (waitpid(c.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  c.pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Gone, or a zombie nobody has reaped yet.
bool dead(pid_t pid) {
  const std::string stat = host_test::read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t paren = stat.rfind(')');
  return stat.empty() || (paren != std::string::npos && stat.compare(paren + 2, 1, "Z") == 0);
}

// An encoder that takes no frames, or takes them all and never ends (deaf to
// SIGTERM), is stopped after its patience with everything it started, and
// the run says so in one line.
TEST(EncodedVideo, AStuckEncoderIsStoppedWithItsWholeProcessGroup) {
  const struct {
    const char* encoder;
    std::string says;
  } cases[] = {
      {"sleep 100 & echo $! > \"$LATER\"; wait", "ffmpeg took no frames for " +
                                                     std::to_string(host::encoder_patience) +
                                                     " seconds and was stopped"},
      {"trap '' TERM; cat >/dev/null; sleep 100 & echo $! > \"$LATER\"; wait",
       "ffmpeg wrote nothing for " + std::to_string(host::encoder_patience) +
           " seconds after the last frame and was stopped"},
  };
  struct Run {
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    std::unique_ptr<Command> child;
  };
  std::vector<Run> runs(std::size(cases));
  // Side by side: each takes the patience.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const TempDir& dir = *runs[i].dir;
    const std::string path = fake_encoder(dir, cases[i].encoder);
    runs[i].child = std::make_unique<Command>(
        dir, std::vector<std::string>{HOST_TEST_PROGRAM, "--headless", "--video", dir / "v.mp4"},
        std::vector<std::string>{"PATH=" + path, "LATER=" + (dir / "later")});
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].encoder);
    const TempDir& dir = *runs[i].dir;
    ASSERT_EQ(exit_within(*runs[i].child, std::chrono::seconds(host::encoder_patience + 20)), 2)
        << "the run did not end";
    EXPECT_EQ(runs[i].child->err(), "testprog: cannot write the video to '" + (dir / "v.mp4") +
                                        "' (" + cases[i].says + ")\n");
    const std::string later = host_test::read_file(dir / "later");
    ASSERT_FALSE(later.empty());
    const pid_t grandchild = std::stoi(later);
    // A moment for the system to take it away.
    for (int wait = 0; wait < 100 && !dead(grandchild); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(dead(grandchild)) << "what the encoder started is still running";
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"bin", "later", "stderr", "stdout"}));
  }
}

// An encoder that says a great deal costs no disk: only the tail of what it
// says is kept, for the line that tells why it failed.
TEST(EncodedVideo, WhatTheEncoderSaysIsKeptOnlyAsFarAsTheMessageNeeds) {
  const TempDir dir;
  const std::string path =
      fake_encoder(dir,
                   "yes 'ffmpeg says a great deal' | head -c 50000000 >&2; touch \"$SAID\"\n"
                   "cat >/dev/null; sleep 1; echo 'the last word' >&2; exit 1");
  Command child(dir, {HOST_TEST_PROGRAM, "--headless", "--video", dir / "v.mp4"},
                {"PATH=" + path, "SAID=" + (dir / "said")});
  ASSERT_TRUE(host_test::wait_for(dir / "said"));
  // No file the run holds open has taken it in, named or deleted.
  const std::string fds = "/proc/" + std::to_string(child.pid) + "/fd";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
    struct stat st {};
    if (stat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      EXPECT_LT(st.st_size, 1 << 20) << std::filesystem::read_symlink(entry.path(), ec);
    }
  }
  EXPECT_EQ(exit_within(child, std::chrono::seconds(30)), 2);
  EXPECT_EQ(child.err(), "testprog: cannot write the video to '" + (dir / "v.mp4") +
                             "' (ffmpeg: the last word)\n");
}

// The run's own limit on the size of a file it writes (ulimit -f) is named
// when it stops the encoder.
TEST(EncodedVideo, TheFileSizeLimitIsNamedWhenItStopsTheEncoder) {
  REQUIRE_FFMPEG();
  const TempDir dir;
  const std::string video = dir / "v.mp4";
  std::ofstream(video) << "the last run's video";
  Command child(dir, {"/bin/sh", "-c", "ulimit -f 20; exec \"$0\" \"$@\"", ROTOZOOM_PROGRAM,
                      "--headless", "--video", video, "--video-size", "320x240"});
  EXPECT_EQ(child.wait(), 2);
  EXPECT_EQ(child.err(), "rotozoom: cannot write the video to '" + video +
                             "' (ffmpeg reached the file size limit of 10240 bytes (ulimit -f))\n");
  EXPECT_EQ(host_test::read_file(video), "the last run's video");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"stderr", "stdout", "v.mp4"}));
}

// A video given no frames at all is not made: the run says so, and the
// name keeps what it held.
TEST(EncodedVideo, NoFramesMakeNoFile) {
  REQUIRE_FFMPEG();
  for (const char* name : {"v.mp4", "v.gif", "v.y4m"}) {
    SCOPED_TRACE(name);
    const TempDir dir;
    const std::string video = dir / name;
    Command child(dir, {HOST_TEST_PROGRAM, "--headless", "--video", video, "--frames", "100-200"});
    EXPECT_EQ(child.wait(), 1);
    EXPECT_EQ(child.err(),
              "testprog: --frames: the run ended at refresh 8, before refreshes 100-200; the video "
              "has no frames, so '" +
                  video + "' was not made\n");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"stderr", "stdout"}));
  }
}

// A small file system of its own, mounted for the test (as root) and
// unmounted at the end; empty() when mounting is not permitted here.
struct SmallDisk {
  std::string path;
  std::string why_not;
  SmallDisk(const TempDir& dir, const char* size) {
    const std::string at = dir / "disk";
    std::filesystem::create_directory(at);
    Command mount(dir,
                  {"/bin/mount", "-t", "tmpfs", "-o", std::string("size=") + size, "tmpfs", at});
    if (mount.wait() == 0) {
      path = at;
    } else {
      why_not = mount.err();
    }
  }
  ~SmallDisk() {
    if (!path.empty()) umount2(path.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
};

// A disk that fills while the run writes: one line, status 2, and the
// earlier file keeps its name whole, whatever the format.
TEST(EncodedVideo, AFullDiskLeavesTheEarlierFileWhole) {
  REQUIRE_FFMPEG();
  const TempDir dir;
  const SmallDisk disk(dir, "2m");
  if (disk.path.empty())
    GTEST_SKIP() << "cannot mount a tmpfs here (it needs root): " << disk.why_not;
  const std::string webm = disk.path + "/x.webm";
  const std::string y4m = disk.path + "/x.y4m";
  const std::string mp4 = disk.path + "/x.mp4";
  const std::string trace = disk.path + "/t.jsonl";
  const struct {
    std::vector<std::string> args;
    std::size_t left;  // bytes the disk has for the run
    std::string says;
  } cases[] = {
      {{"--video", webm, "--video-size", "640x480"},
       0,
       "cannot write the video to '" + webm + "' (the encoded file holds "},
      {{"--video", mp4}, 0, "cannot write the video to '" + mp4 + "' (ffmpeg: "},
      {{"--video", y4m}, 0, "cannot write the video to '" + y4m + "' (No space left on device)"},
      {{"--trace", trace},
       16384,
       "cannot write the trace to '" + trace + "' (No space left on device)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::ofstream(c.args[1]) << "the last run's file";
    if (c.left > 0) {
      // Fills the disk to the last `left` bytes.
      struct statvfs fs {};
      ASSERT_EQ(statvfs(disk.path.c_str(), &fs), 0);
      std::ofstream(disk.path + "/filler") << std::string(fs.f_bavail * fs.f_frsize - c.left, 'f');
    }
    std::vector<std::string> args{ROTOZOOM_PROGRAM, "--headless", "--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Command child(dir, args);
    EXPECT_EQ(child.wait(), 2);
    const std::string err = child.err();
    EXPECT_EQ(err.rfind("rotozoom: " + c.says, 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_EQ(host_test::read_file(c.args[1]), "the last run's file");
    EXPECT_EQ(names_in(disk.path).size(), c.left > 0 ? 2u : 1u) << "something was left beside it";
    std::filesystem::remove(c.args[1]);
    std::filesystem::remove(disk.path + "/filler");
  }
}

TEST(VideoClip, FramesChooseTheStreamsRefreshesAndOnesNeverReachedAreNamed) {
  const TempDir dir;
  const std::string video = dir / "clip.y4m";
  Command child(dir, {HOST_TEST_PROGRAM, "--headless", "--video", video, "--frames", "2-3,5-40"});
  EXPECT_EQ(child.wait(), 1);
  // Refreshes 2, 3 and 5 to 8 of the program's eight, each a whole record.
  const std::string header = host::VideoRecorder::header;
  // Each record is the 6 bytes of "FRAME" and its newline, then three full-size planes: 6 + 192000
  // bytes, six times over.
  EXPECT_EQ(std::filesystem::file_size(video), header.size() + 6 * (6 + 3 * frame_pixels));
  // Refreshes asked for but never reached bring a message, while the exit status stays that of the
  // program.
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
  // Back to the first column, then erase to the end of the line.
  EXPECT_EQ(line.substr(line.size() - 4), "\r\x1b[K") << line;
  EXPECT_EQ(line.find('\n'), std::string::npos) << line;

  // Silent with --quiet, with no file written, and in a pipe or a log.
  EXPECT_EQ(on_a_terminal(dir, {HOST_TEST_PROGRAM, "--headless", "--trace", trace, "--quiet"}), "");
  EXPECT_EQ(on_a_terminal(dir, {HOST_TEST_PROGRAM, "--headless"}), "");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    Command child(dir, {HOST_TEST_PROGRAM, "--headless", "--trace", trace}, {}, fds[1]);
    // The read below sees the end of the pipe only when every writing end is closed, this
    // process's copy included; otherwise it would block.
    close(fds[1]);
    EXPECT_EQ(child.wait(), 1);
  }
  char chunk[256];
  // 0 is the end of the pipe: not one byte was written to it.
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
  EXPECT_EQ(host_test::read_file(starts), "1 1\n") << "the run and one measurement";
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
  // Plain and seeking runs share all arguments but --keys, so whatever differs comes from the
  // seek. The range 41-160 has to match first and last.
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
  // Everything from the given record on, counted from 0. Refresh 41 is record 0, so for a seek
  // from 120 to 60 the frames after the jump start at record 80, and the plain run's refresh 61 is
  // record 20.
  const auto frames_of = [&](const TempDir& dir, std::uint32_t from_record) {
    const std::string video = host_test::read_file(dir / "v.y4m");
    return video.substr(std::string(host::VideoRecorder::header).size() + from_record * record);
  };
  const TempDir plain;
  played(plain, "");
  const std::vector<std::string> plain_lines =
      host_test::lines_of(host_test::read_file(plain / "t.jsonl"));
  const auto plain_from = [&](std::uint32_t refresh) {
    // The comma closes the number, so that refresh 6 doesn't match the line of refresh 60.
    const std::string head = "{\"refresh\": " + std::to_string(refresh) + ",";
    for (std::size_t i = 0; i < plain_lines.size(); ++i) {
      if (plain_lines[i].rfind(head, 0) == 0) {
        return std::vector(plain_lines.begin() + static_cast<std::ptrdiff_t>(i), plain_lines.end());
      }
    }
    ADD_FAILURE() << "no refresh " << refresh;
    return std::vector<std::string>{};
  };

  // One seek goes back, so that refreshes 61 to 120 are played twice, and one goes forward, so
  // that 81 to 140 are never shown.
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
    // Up to the seek line the trace must be the plain run's, line for line.
    EXPECT_EQ(std::vector(lines.begin(), at),
              std::vector(plain_lines.begin(), plain_lines.begin() + (at - lines.begin())));

    // Refreshes first..N, then R + 1..last.
    EXPECT_EQ(frames_of(dir, c.at - first + 1), frames_of(plain, c.to + 1 - first));
    for (std::uint32_t r = first; r <= last; ++r) {
      // After the backward seek this holds for all refreshes; after the forward one, pictures 81
      // to 140 must be absent.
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

// loop=A-B@N: from its end mark back to its start mark, over and over, each
// lap the plain run's refreshes A + 1 to B; the run reads on through a pipe
// until its reader has enough, in a show as in a program alone.
TEST(Seek, ALoopPlaysTheSectionBetweenItsMarksOverAndOver) {
  const struct {
    std::vector<std::string> program;
    std::uint32_t start, end;
  } cases[] = {{{ROTOZOOM_PROGRAM}, 60, 80}, {{DEMO_PROGRAM, "--from", "credits"}, 0, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program[0]);
    const TempDir dir;
    std::vector<std::string> plain_run = c.program;
    plain_run.insert(plain_run.end(), {"--headless", "--trace", dir / "plain.jsonl"});
    Command(dir, plain_run).wait();
    const std::vector<std::string> plain =
        host_test::lines_of(host_test::read_file(dir / "plain.jsonl"));
    ASSERT_GT(plain.size(), c.end + 1);
    std::string line;
    for (const std::string& word : c.program) line += "'" + word + "' ";
    const std::string marks = std::to_string(c.start) + "-" + std::to_string(c.end);
    line += "--headless --keys loop=" + marks + "@5 --trace - | head -n 200 >'" +
            (dir / "t.jsonl") + "'";
    Command(dir, {"/bin/sh", "-c", line}).wait();
    const std::vector<std::string> looped =
        host_test::lines_of(host_test::read_file(dir / "t.jsonl"));
    ASSERT_EQ(looped.size(), 200u);
    // The plain run's lines to the end mark, then laps of a seek line and the
    // lines after the start mark's refresh (from the start: the mode's too).
    const auto after = [&](std::uint32_t refresh) {
      if (refresh == 0) return plain.begin();
      const std::string head = "{\"refresh\": " + std::to_string(refresh) + ",";
      return std::find_if(plain.begin(), plain.end(),
                          [&](const std::string& l) { return l.rfind(head, 0) == 0; }) +
             1;
    };
    std::vector<std::string> want(plain.begin(), after(c.end));
    while (want.size() < looped.size()) {
      want.push_back("{\"seek\": {\"from\": " + std::to_string(c.end) +
                     ", \"to\": " + std::to_string(c.start) + "}}");
      want.insert(want.end(), after(c.start), after(c.end));
    }
    want.resize(looped.size());
    EXPECT_EQ(looped, want);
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

// Slow motion: at a quarter of the pace the emulated PC is the same and
// each frame is shown four times as long. A window on an X server playing the
// credits' scroll, a new picture every refresh, shows about 17.5 pictures a
// second, and its PC runs about 17.5 refreshes a second; at the pace from
// the command line or from the script.
TEST(Pace, AQuarterOfThePaceShowsAQuarterOfTheRefreshes) {
#ifndef HOST_TEST_X11
  GTEST_SKIP() << "built without the X11 headers (libx11-dev; scripts/bootstrap installs it)";
#else
  using Clock = std::chrono::steady_clock;
  BARE_X_SERVER_OR_SKIP(x, 400, 300);
  host_test::ScreenReader screen(x.name());
  // Into the scroll at once (a seek on is unseen and unpaced), from its fade.
  for (const auto& pace : {std::vector<std::string>{"--pace", "0.25", "--keys", "seek=300@1"},
                           std::vector<std::string>{"--keys", "pace=1/4@1,seek=300@2"}}) {
    SCOPED_TRACE(pace[1]);
    const TempDir dir;
    std::vector<std::string> args{CREDITS_PROGRAM, "--scale",      "1", "--renderer", "software",
                                  "--trace",       dir / "t.jsonl"};
    args.insert(args.end(), pace.begin(), pace.end());
    Command c(dir, args, {"DISPLAY=" + x.name(), "XDG_CONFIG_HOME=" + (dir / "config")}, -1,
              host_test::other_displays);
    // Every change on the screen, looked at far more often than a picture
    // comes; counted once the window is up and its start is past.
    constexpr auto settled = std::chrono::milliseconds(300);
    constexpr auto counted = std::chrono::seconds(2);
    std::vector<Clock::time_point> changes;
    std::vector<std::uint32_t> last;
    int w = 0;
    int h = 0;
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < give_up &&
           (changes.empty() || Clock::now() < changes.front() + settled + counted)) {
      std::vector<std::uint32_t> now = screen.pixels(w, h);
      if (!last.empty() && now != last) changes.push_back(Clock::now());
      last = std::move(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(c.pid, SIGTERM);
    const auto ended = Clock::now();
    EXPECT_EQ(c.wait(), 143) << c.err();
    ASSERT_FALSE(changes.empty()) << "nothing was shown";
    const auto from = changes.front() + settled;
    const auto pictures = std::ranges::count_if(
        changes, [&](Clock::time_point t) { return t >= from && t < from + counted; });
    const double pictures_per_second =
        static_cast<double>(pictures) / std::chrono::duration<double>(counted).count();
    EXPECT_GT(pictures_per_second, 17.5 * 0.75) << pictures << " new pictures in 2 s";
    EXPECT_LT(pictures_per_second, 17.5 * 1.1) << pictures << " new pictures in 2 s";
    // The refreshes played after the seek, from the first change on the screen to the end.
    const auto lines = host_test::lines_of(host_test::read_file(dir / "t.jsonl"));
    const auto seek = std::ranges::find_if(
        lines, [](const std::string& line) { return line.starts_with("{\"seek\": "); });
    ASSERT_NE(seek, lines.end());
    const auto refreshes = std::count_if(seek, lines.end(), [](const std::string& line) {
      return line.starts_with("{\"refresh\": ");
    });
    const double seconds = std::chrono::duration<double>(ended - changes.front()).count();
    const double refreshes_per_second = static_cast<double>(refreshes) / seconds;
    EXPECT_GT(refreshes_per_second, 17.5 * 0.75) << refreshes << " in " << seconds << " s";
    EXPECT_LT(refreshes_per_second, 17.5 * 1.1) << refreshes << " in " << seconds << " s";
  }
#endif
}

// A paused window stepping back shows the very frame a headless --record has
// of that refresh: its F12 screenshots, under Xvfb with keys from xdotool.
TEST(Seek, APausedWindowSteppingBackShowsTheRecordedFrame) {
  const TempDir tools;
  if (run(tools, {"/bin/sh", "-c", "command -v xvfb-run && command -v xdotool"}) != 0) {
    GTEST_SKIP() << "xvfb-run or xdotool is not installed (scripts/bootstrap installs them)";
  }
  const TempDir dir;
  // XDG_CONFIG_HOME points into the test's folder, so settings from the user's own account play no
  // part.
  Command window(dir,
                 {"/usr/bin/env", "xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "/bin/sh",
                  DEMO_SOURCE_DIR "/tests/host/window_keys.sh", ROTOZOOM_PROGRAM, dir / "shots"},
                 {"XDG_CONFIG_HOME=" + (dir / "config")});
  ASSERT_EQ(window.wait(), 0) << window.err() << host_test::read_file(dir / "shots/window.log");
  const std::vector<std::string> names = host_test::lines_of(window.out());
  ASSERT_EQ(names.size(), 5u) << window.out();
  std::vector<std::uint32_t> refreshes;
  for (const std::string& name : names) {
    // The prefix is nine characters long and the refresh is the six digits after it, hence
    // substr(9, 6).
    ASSERT_EQ(name.rfind("rotozoom-", 0), 0u) << name;
    refreshes.push_back(static_cast<std::uint32_t>(std::stoul(name.substr(9, 6))));
  }
  // Paused at N: two steps back, the start (its first frame), a second on.
  const std::uint32_t n = refreshes[0];
  // Two steps back from n must still reach refresh 1 or later, or the expected list below would
  // wrap below zero.
  ASSERT_GE(n, 3u);
  // A second is 70 refreshes at about 70 a second, so one second on from refresh 1 is 71.
  EXPECT_EQ(refreshes, (std::vector<std::uint32_t>{n, n - 1, n - 2, 1, 71}));
  std::string frames;
  // Builds the list for --frames from the refreshes the window showed: for n = 90 it is
  // "90,89,88,1,71".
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
    // The indices and the palette are compared apart, so the right picture in the wrong colours
    // fails too.
    EXPECT_EQ(shot.pixels, recorded.pixels);
    EXPECT_EQ(shot.palette, recorded.palette);
  }
}

// Whether `text` is written at 1x in `ink` somewhere in the rectangle of an
// RGB picture: its strokes in ink, nothing else of it in ink.
bool shows_text(const std::vector<std::uint8_t>& rgb, int width, inspect::Inspector::Rect in,
                const std::string& text, std::uint32_t ink) {
  const int w = font::text_width(text, 1);
  std::vector<bool> set(static_cast<std::size_t>(w * font::height));
  font::draw_text(text, 0, 0, 1, [&](int rx, int ry, int rw, int rh) {
    for (int yy = ry; yy < ry + rh; ++yy)
      for (int xx = rx; xx < rx + rw; ++xx) set[static_cast<std::size_t>(yy * w + xx)] = true;
  });
  const auto at = [&](int x, int y) {
    const std::uint8_t* p = &rgb[static_cast<std::size_t>(3 * (y * width + x))];
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  };
  for (int y = in.y; y + font::height <= in.y + in.height; ++y) {
    for (int x = in.x; x + w <= in.x + in.width; ++x) {
      bool all = true;
      for (int yy = 0; yy < font::height && all; ++yy)
        for (int xx = 0; xx < w && all; ++xx)
          all = (at(x + xx, y + yy) == ink) == set[static_cast<std::size_t>(yy * w + xx)];
      if (all) return true;
    }
  }
  return false;
}

// The value of `"key": ` in a JSON text from `from` on: a number or a string.
std::string json_field(const std::string& json, const std::string& key, std::size_t from = 0) {
  const std::string tag = "\"" + key + "\": ";
  const std::size_t at = json.find(tag, from);
  if (at == std::string::npos) return "";
  const std::size_t begin = at + tag.size();
  if (json[begin] == '"') return json.substr(begin + 1, json.find('"', begin + 1) - begin - 1);
  return json.substr(begin, json.find_first_of(",}]", begin) - begin);
}

// A click on the picture in the inspector's view, under Xvfb, shows the
// pixel's history: the palette index and the newest write's routine that
// --explain gives for that pixel at that refresh (saved by F12 with the view).
TEST(PixelHistory, AClickOnThePictureInTheInspectorShowsThePixelsHistory) {
  const TempDir tools;
  if (run(tools, {"/bin/sh", "-c", "command -v xvfb-run && command -v xdotool"}) != 0) {
    GTEST_SKIP() << "xvfb-run or xdotool is not installed (scripts/bootstrap installs them)";
  }
  const TempDir dir;
  Command window(
      dir,
      {"/usr/bin/env", "xvfb-run", "-a", "-s", "-screen 0 1920x1200x24", "/bin/sh",
       DEMO_SOURCE_DIR "/tests/host/window_pick.sh", CUBEPAIR_PROGRAM, dir / "shots", "160", "100"},
      {"XDG_CONFIG_HOME=" + (dir / "config")});
  ASSERT_EQ(window.wait(), 0) << window.err() << host_test::read_file(dir / "shots/window.log");
  const std::vector<std::string> names = host_test::lines_of(window.out());
  ASSERT_EQ(names.size(), 2u) << window.out();
  // cubepair-NNNNNN-inspector.png, listed before cubepair-NNNNNN.png
  const std::string& saved = names[0];
  ASSERT_EQ(saved.rfind("cubepair-", 0), 0u) << saved;
  ASSERT_NE(saved.find("-inspector.png"), std::string::npos) << saved;
  const std::string refresh = std::to_string(std::stoul(saved.substr(9, 6)));
  Command explain(dir, {CUBEPAIR_PROGRAM, "--explain", "160,100@" + refresh});
  ASSERT_EQ(explain.wait(), 0) << explain.err();
  const std::string json = explain.out();
  const std::string index = json_field(json, "index");
  const std::string byte = json_field(json, "byte");
  const std::string routine = json_field(json, "routine", json.find("\"writes\""));
  ASSERT_NE(index, "");
  ASSERT_NE(routine, "") << "no write to the pixel's byte at refresh " << refresh;

  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> view;
  ASSERT_TRUE(media::read_rgb_png(dir / ("shots/new/" + saved), width, height, view));
  using inspect::Inspector;
  ASSERT_EQ(width, Inspector::width);
  const Inspector::Rect panel = Inspector::history_of(Inspector::Layout::large);
  char line[64];
  std::snprintf(line, sizeof line, "byte %02Xh: palette index %s", std::stoi(byte), index.c_str());
  constexpr std::uint32_t text = 0xE8E2C8, mark = Inspector::mark_colour;
  EXPECT_TRUE(shows_text(view, width, panel, "pixel 160, 100", text));
  EXPECT_TRUE(shows_text(view, width, panel, line, text)) << line;
  EXPECT_TRUE(shows_text(view, width, panel, routine, mark)) << routine;
}

}  // namespace
