#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <set>
#include <thread>

#include "inspect/inspector.hpp"
#include "media/png_file.hpp"
#include "tests/host/support.hpp"
#include "tests/host/test_program.hpp"
#include "tests/host/x_server.hpp"

namespace {

using host_test::TempDir;
using host_test::wait_for;

constexpr const char* program = HOST_TEST_PROGRAM;

struct Outcome {
  int status = -1;         // exit status, or 128 + signal
  bool signalled = false;  // it died by the signal
  std::string out;
  std::string err;
};

// How a child's files are set up: its standard output (a file in the test's
// folder unless a descriptor is given) and the largest file it may write; the
// signals it starts with ignored, as a caller such as nohup leaves them.
struct ChildSetup {
  int stdout_fd = -1;
  rlim_t max_file_size = rlim_t{64} << 20;  // whatever goes wrong, no file grows past this
  std::vector<int> ignored = {};
  // The program to run instead of the test program, `args` being all of its arguments.
  std::string command = {};
};

// ChildSetup::stdout_fd for a child started with standard output closed.
constexpr int closed_stdout = -2;

// How long a child may take before it and its process group are killed.
constexpr auto child_patience = std::chrono::seconds(30);

// The test program running with `args`, its output going to files in `dir`.
// `unset` names variables left out of its environment, `set` adds NAME=value
// ones. Each child leads a process group of its own: a child still running at
// the end of a test, after `child_patience`, or once the test process dies is
// killed with everything it started.
class Child {
 public:
  Child(const TempDir& dir, const std::vector<std::string>& args,
        const std::vector<std::string>& unset = {}, const std::vector<std::string>& set = {},
        const ChildSetup& setup = {})
      : dir_(dir) {
    std::vector<std::string> env = host_test::child_environment(set, unset);
    std::vector<std::string> arg_strings;
    if (setup.command.empty()) arg_strings.emplace_back(program);
    arg_strings.insert(arg_strings.end(), args.begin(), args.end());
    const std::vector<char*> argv = host_test::c_strings(arg_strings);
    const std::vector<char*> envp = host_test::c_strings(env);
    const std::string out = dir / "stdout";
    const std::string err = dir / "stderr";

    const std::string path = setup.command.empty() ? program : setup.command;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(125);  // the test already died
      setpgid(0, 0);
      // The signals as a shell leaves them, whatever the test runner had.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(sig, SIG_DFL);
      for (const int sig : setup.ignored) std::signal(sig, SIG_IGN);
      const rlimit limit{setup.max_file_size, setup.max_file_size};
      setrlimit(RLIMIT_FSIZE, &limit);
      const int o = setup.stdout_fd >= 0 ? setup.stdout_fd
                                         : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(125);
      if (setup.stdout_fd == closed_stdout) close(1);
      execve(path.c_str(), argv.data(), envp.data());
      _exit(126);
    }
    EXPECT_GT(pid_, 0) << "fork failed";
    if (pid_ > 0) setpgid(pid_, pid_);  // at once, whichever of the two runs first
  }
  ~Child() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void signal(int sig) const { kill(pid_, sig); }
  // As Ctrl+C does: to every process of the child's group.
  void signal_group(int sig) const { kill(-pid_, sig); }

  // Waits for the end (killing the child if it takes too long) and reads its output.
  Outcome finish() {
    Outcome o;
    int status = 0;
    const auto give_up = std::chrono::steady_clock::now() + child_patience;
    pid_t done = 0;
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0) {
      if (std::chrono::steady_clock::now() > give_up) {
        ADD_FAILURE() << "the program did not end";
        kill(-pid_, SIGKILL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (done == pid_) {
      o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      o.signalled = WIFSIGNALED(status);
      // What it started goes with it.
      kill(-pid_, SIGKILL);
      pid_ = 0;
    }
    o.out = host_test::read_file(dir_ / "stdout");
    o.err = host_test::read_file(dir_ / "stderr");
    return o;
  }

 private:
  const TempDir& dir_;
  pid_t pid_ = -1;
};

Outcome run(const TempDir& dir, const std::vector<std::string>& args,
            const std::vector<std::string>& unset = {}, const std::vector<std::string>& set = {},
            const ChildSetup& setup = {}) {
  return Child(dir, args, unset, set, setup).finish();
}

// Exactly one line, the program's name first.
void expect_one_line(const std::string& err, const std::string& says) {
  EXPECT_EQ(err.rfind("testprog: ", 0), 0u) << err;
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_NE(err.find(says), std::string::npos) << err;
}

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

// A test killed from outside (CTest's timeout) cannot remove its folder: the
// next test's folder clears it, and leaves the folders of live tests alone.
TEST(HostTestSupport, ScratchFoldersOfDeadTestsGoAtTheNextStart) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::filesystem::path root = std::filesystem::path(DEMO_BINARY_DIR) / "test-scratch";
  const std::filesystem::path stale = root / (std::to_string(gone) + "-left");
  const std::filesystem::path live = root / (std::to_string(getppid()) + "-alive");
  std::filesystem::create_directories(stale / "frames");
  std::ofstream(stale / "frames/trace.jsonl") << "a long trace";
  std::filesystem::create_directories(live);
  {
    const TempDir dir;
    EXPECT_EQ(dir.path().parent_path(), root);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live));
  }
  std::filesystem::remove_all(live);
}

TEST(HostProcess, HeadlessRunEndsWithTheProgramsStatusAndNoOutput) {
  const TempDir dir;
  const Outcome o = run(dir, {"--headless"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
}

TEST(HostProcess, HelpAndVersionGoToStandardOutput) {
  const TempDir dir;
  const Outcome help = run(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: testprog [options]\n", 0), 0u) << help.out;
  for (const char* option :
       {"--headless", "--record DIR", "--inspect DIR", "--frames LIST", "--trace FILE",
        "--video FILE", "--video-size WxH", "--quiet", "--keys SCRIPT", "--speed F", "--scale N",
        "--fullscreen", "--renderer R", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.err, "");
  const Outcome version = run(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("testprog ", 0), 0u) << version.out;
  EXPECT_EQ(version.err, "");
}

TEST(HostProcess, UsageErrorsExitTwoWithOneLine) {
  const TempDir dir;
  const std::string trace = dir / "trace.jsonl";
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--headless", "--foo"}, "unknown option '--foo' (see --help)"},
      {{"--headless", "--record", dir / "f", "--frames", "1,,2"}, "bad --frames list"},
      {{"--headless", "--frames", "2"}, "--record"},
      {{"--headless", "--keys", "esc@"}, "bad --keys script"},
      {{"--headless", "--speed", "-2"}, "bad --speed"},
      {{"--headless", "--scale", "x"}, "bad --scale"},
      {{"--headless", "--trace", "-", "--video", "-"}, "standard output"},
      {{"--headless", "--inspect", dir / "a", "--inspect", dir / "b"}, "given twice"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    // Had the program run, this trace would exist.
    if (std::find(args.begin(), args.end(), "--trace") == args.end()) {
      args.insert(args.begin(), "--trace=" + trace);
    }
    SCOPED_TRACE(c.says);
    const Outcome o = run(dir, args);
    EXPECT_EQ(o.status, 2);
    expect_one_line(o.err, c.says);
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(std::filesystem::exists(trace)) << "the program ran";
  }
}

TEST(HostProcess, UnwritableOutputsExitTwoBeforeTheProgramStarts) {
  const TempDir dir;
  const std::string file = dir / "a-file";
  std::ofstream(file) << "x";
  const std::string trace = dir / "trace.jsonl";
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--record", file + "/frames", "--trace", trace}, "record folder"},
      {{"--record", file, "--trace", trace}, "record folder"},
      {{"--inspect", file, "--trace", trace}, "cannot write to the inspect folder"},
      {{"--trace", trace, "--video", file + "/v.y4m"}, "cannot open the video file"},
      {{"--video", dir / "v.y4m", "--trace", file + "/t.jsonl"}, "cannot open the trace file"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--headless");
    SCOPED_TRACE(c.says);
    const Outcome o = run(dir, args);
    EXPECT_EQ(o.status, 2);
    expect_one_line(o.err, c.says);
    EXPECT_FALSE(std::filesystem::exists(trace)) << "the program ran";
    EXPECT_FALSE(std::filesystem::exists(dir / "v.y4m"));
  }
}

TEST(HostProcess, RecordFolderIsCreatedAndTracesGoToStandardOutput) {
  const TempDir dir;
  const std::string frames = dir / "new/frames";
  const Outcome o =
      run(dir, {"--headless", "--record", frames, "--frames", "2,4-5", "--trace", "-"});
  ASSERT_EQ(o.status, 1) << o.err;
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(frames)) {
    names.insert(e.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"000002.png", "000004.png", "000005.png", "final.png"}));
  media::IndexedImage image;
  EXPECT_TRUE(media::read_indexed_png(frames + "/000004.png", image));

  const auto lines = host_test::lines_of(o.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front().rfind("{\"mode\": 19, ", 0), 0u) << lines.front();
  EXPECT_EQ(lines[1].rfind("{\"refresh\": 1, ", 0), 0u) << lines[1];
  EXPECT_EQ(lines.back().rfind("{\"exit\": 1, \"refresh\": ", 0), 0u) << lines.back();
  EXPECT_EQ(o.out.back(), '\n');
}

TEST(HostProcess, VideoToStandardOutputHoldsWholeFrames) {
  const TempDir dir;
  const Outcome o = run(dir, {"--headless", "--video", "-", "--trace", dir / "t.jsonl"});
  ASSERT_EQ(o.status, 1) << o.err;
  const std::string header = "YUV4MPEG2 W320 H200 F70086:1000 Ip A5:6 C444\n";
  ASSERT_EQ(o.out.compare(0, header.size(), header), 0);
  // One frame per refresh line of the trace.
  const auto lines = host_test::lines_of(host_test::read_file(dir / "t.jsonl"));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(o.out.size(), header.size() + (lines.size() - 2) * (6 + 3 * 64000));
}

TEST(HostProcess, NoDisplaySuggestsHeadless) {
  const TempDir dir;
  const Outcome o =
      run(dir, {"--trace", dir / "t.jsonl"}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
          {"XDG_CONFIG_HOME=" + (dir / "config")});
  EXPECT_EQ(o.status, 2);
  expect_one_line(o.err, "no display to open a window on");
  EXPECT_NE(o.err.find("--headless"), std::string::npos);
}

// The window part lives beside the program (and the installed show's in the
// programs' folder): a program copied away from it still runs headless, and
// says in one line why it cannot open a window.
TEST(HostProcess, AProgramWithoutItsWindowPartRunsHeadlessAndSaysWhyNoWindow) {
  const TempDir dir;
  const std::string alone = dir / "testprog";
  std::filesystem::copy_file(program, alone);
  const ChildSetup setup{.command = alone};
  const std::vector<std::string> window{"SDL_VIDEODRIVER=dummy",
                                        "XDG_CONFIG_HOME=" + (dir / "config")};
  EXPECT_EQ(run(dir, {alone, "--headless"}, {}, window, setup).status, 1);
  const Outcome o = run(dir, {alone, "--trace", dir / "t.jsonl"}, {}, window, setup);
  EXPECT_EQ(o.status, 2);
  expect_one_line(o.err, "cannot open a window: vga-demo-window.so is not installed beside " +
                             dir.path().string() + "/");
  EXPECT_FALSE(std::filesystem::exists(dir / "t.jsonl"))
      << "nothing is made for a run that cannot start";
}

TEST(HostProcess, WindowRunKeepsToRealTime) {
  // SDL's dummy video driver: a real window path with nothing on screen.
  const TempDir dir;
  const auto began = std::chrono::steady_clock::now();
  const Outcome o = run(dir, {"--scale", "1", "--trace", dir / "t.jsonl", "--keys", "esc@2-3"}, {},
                        {"SDL_VIDEODRIVER=dummy", "XDG_CONFIG_HOME=" + (dir / "config")});
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_EQ(o.status, 1) << o.err;
  const auto lines = host_test::lines_of(host_test::read_file(dir / "t.jsonl"));
  ASSERT_GE(lines.size(), 3u);
  const auto last_refresh = host_test::parse_trace_line(lines[lines.size() - 2]);
  ASSERT_EQ(last_refresh.at(1).first, "time_us");
  // Each refresh waits for its deadline, so the run lasts at least until the last one.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(took).count(),
            std::stoll(last_refresh[1].second));
}

TEST(HostProcess, PresentingOnTheBlankKeepsToRealTimeToo) {
  // The dummy driver has no blank and tells no rate: the window keeps a
  // display's cadence by the clock, and emulated time still never runs ahead.
  const TempDir dir;
  const auto began = std::chrono::steady_clock::now();
  const Outcome o = run(dir, {"--present", "vsync", "--trace", dir / "t.jsonl"}, {},
                        {"SDL_VIDEODRIVER=dummy", "XDG_CONFIG_HOME=" + (dir / "config")});
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.err, "");
  const auto lines = host_test::lines_of(host_test::read_file(dir / "t.jsonl"));
  ASSERT_GE(lines.size(), 3u);
  const auto last_refresh = host_test::parse_trace_line(lines[lines.size() - 2]);
  // The last refresh shown waited for a blank at or after its time (the slack aside).
  EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(took).count() + 1783,
            std::stoll(last_refresh[1].second));
}

TEST(HostProcess, BadSettingsFileCostsOneLineNotTheShow) {
  const TempDir dir;
  std::filesystem::create_directories(dir / "config/vga-demo");
  std::ofstream(dir / "config/vga-demo/settings.conf") << "scale = 2\nscale = huge\n";
  const Outcome o = run(dir, {"--trace", dir / "t.jsonl"}, {},
                        {"SDL_VIDEODRIVER=dummy", "XDG_CONFIG_HOME=" + (dir / "config")});
  EXPECT_EQ(o.status, 1);
  // The bad line is skipped, the good one before it kept.
  expect_one_line(o.err,
                  "settings.conf line 2: scale 'huge' is not a whole number from 1 to 16; "
                  "skipped");
  // The run played to its end.
  EXPECT_NE(host_test::read_file(dir / "t.jsonl").find("{\"exit\": 1, "), std::string::npos);
}

// F8 in the window changes the scaling: that one line of the settings file
// changes, whatever else the command line set (--scale 1) stays out of it,
// and the user's comments and the lines skipped as bad stay as they were.
TEST(HostProcess, AChangeInTheWindowRewritesOnlyItsOwnLine) {
  const TempDir dir;
  const std::string file = dir / "config/vga-demo/settings.conf";
  std::filesystem::create_directories(dir / "config/vga-demo");
  const std::string mine =
      "# my window\nscale = 2  # large enough\ncolour = red\nscaling = weird\npresent = timer\n";
  std::ofstream(file) << mine;
  Child child(dir, {"--scale", "1"}, {},
              {"SDL_VIDEODRIVER=dummy", "XDG_CONFIG_HOME=" + (dir / "config"),
               "HOST_TEST_FOREVER=1", "HOST_TEST_WINDOW_KEYS=f8"});
  host_test::wait_until([&] { return host_test::read_file(file) != mine; });
  child.signal(SIGTERM);
  const Outcome o = child.finish();
  EXPECT_EQ(o.status, 143) << o.err;
  // Sharp, as the bad line left it, then F8: integer.
  EXPECT_EQ(host_test::read_file(file),
            "# my window\nscale = 2  # large enough\ncolour = red\nscaling = integer\npresent = "
            "timer\n");
  EXPECT_EQ(o.err, "testprog: " + file +
                       " line 3: unknown setting 'colour'; skipped\ntestprog: " + file +
                       " line 4: scaling 'weird' is not sharp, integer or nearest; skipped\n");
}

// The settings file is read at the start of every window run: whatever
// stands in its place costs at most a line, never a hang or the memory.
TEST(HostProcess, ASettingsFileThatIsNoneIsReadNoFurtherThanItsLimit) {
  struct Case {
    const char* name;
    std::string says;  // empty: read as settings, nothing said
  };
  const Case cases[] = {
      {"fifo", "settings.conf is not a regular file; using the defaults"},
      {"zero", "settings.conf is not a regular file; using the defaults"},
      {"sparse", "settings.conf is larger than a settings file can be (4096 bytes)"},
      {"bom", ""},
      {"bom-bad", "settings.conf line 1: scale 'x' is not a whole number"},
      {"folder", "settings.conf is a folder, not a file; using the defaults"},
      {"unknown", "settings.conf line 1: unknown setting 'colour'; skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string folder = dir / "config/vga-demo";
    const std::string file = folder + "/settings.conf";
    std::filesystem::create_directories(folder);
    const std::string name = c.name;
    if (name == "fifo") {
      ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    } else if (name == "zero") {
      std::filesystem::create_symlink("/dev/zero", file);
    } else if (name == "folder") {
      std::filesystem::create_directories(file);
    } else if (name == "unknown") {
      std::ofstream(file) << "colour = red\nscale = 2\n";
    } else if (name == "sparse") {
      std::ofstream(file) << "scale = 2\n";
      std::filesystem::resize_file(file, std::uintmax_t{512} << 20);
    } else {
      std::ofstream(file) << "\xEF\xBB\xBFscale = " << (name == "bom" ? "2" : "x") << "\n";
    }
    const auto began = std::chrono::steady_clock::now();
    const Outcome o = run(dir, {"--trace", dir / "t.jsonl"}, {},
                          {"SDL_VIDEODRIVER=dummy", "XDG_CONFIG_HOME=" + (dir / "config")},
                          ChildSetup{-1, rlim_t{64} << 20});
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    EXPECT_EQ(o.status, 1) << o.err;
    if (c.says.empty()) {
      EXPECT_EQ(o.err, "");
    } else {
      expect_one_line(o.err, c.says);
    }
  }
}

// F12's folder is checked as the window opens, as --record's is: not at the
// first screenshot, long into the show.
TEST(HostProcess, AScreenshotFolderThatCannotBeIsNamedAtTheStart) {
  const TempDir dir;
  std::ofstream(dir / "a-file") << "x";
  const std::string trace = dir / "t.jsonl";
  const std::vector<std::string> window{"SDL_VIDEODRIVER=dummy",
                                        "XDG_CONFIG_HOME=" + (dir / "config")};
  const Outcome bad =
      run(dir, {"--screenshot-dir", dir / "a-file/shots", "--trace", trace}, {}, window);
  EXPECT_EQ(bad.status, 2);
  expect_one_line(bad.err, "screenshot folder");
  EXPECT_FALSE(std::filesystem::exists(trace)) << "the program ran";
  // A missing one is made, as the record folder is.
  const Outcome made = run(dir, {"--screenshot-dir", dir / "shots", "--trace", trace}, {}, window);
  EXPECT_EQ(made.status, 1) << made.err;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "shots"));
}

// F12 never replaces a file: paused, three screenshots of one frame take
// NAME.png, NAME-2.png and NAME-3.png, each named as it is saved.
TEST(HostProcess, AScreenshotTakesAFreeNameAndSaysWhich) {
  const TempDir dir;
  const std::string shots = dir / "shots";
  Child child(dir, {"--screenshot-dir", shots}, {},
              {"SDL_VIDEODRIVER=dummy", "XDG_CONFIG_HOME=" + (dir / "config"),
               "HOST_TEST_FOREVER=1", "HOST_TEST_WINDOW_KEYS=pause,f12,f12,f12"});
  host_test::wait_until(
      [&] { return std::filesystem::is_directory(shots) && names_in(shots).size() >= 3; });
  child.signal(SIGTERM);
  const Outcome o = child.finish();
  EXPECT_EQ(o.status, 143) << o.err;
  const std::set<std::string> names = names_in(shots);
  ASSERT_EQ(names.size(), 3u) << o.err;
  const std::string first = *std::min_element(names.begin(), names.end(),
                                              [](auto& a, auto& b) { return a.size() < b.size(); });
  const std::string stem = first.substr(0, first.size() - 4);
  EXPECT_EQ(names, (std::set<std::string>{stem + ".png", stem + "-2.png", stem + "-3.png"}));
  std::string said;
  for (const char* name : {".png", "-2.png", "-3.png"}) {
    said += "testprog: saved " + shots + "/" + stem + name + "\n";
  }
  EXPECT_EQ(o.err, said);
  // The same frame each time.
  EXPECT_EQ(host_test::read_file(shots + "/" + stem + "-3.png"),
            host_test::read_file(shots + "/" + first));
}

// Tab held through a program's own end: fast-forward stops there, on its
// last frame, until Tab is let go, and the show goes on from there at its
// pace; what the window records is still what a headless run does.
TEST(HostProcess, FastForwardStopsAtTheEndUntilTabIsLetGo) {
  const TempDir dir;
  const std::vector<std::string> show{"HOST_TEST_SHOW=1", "SDL_VIDEODRIVER=dummy",
                                      "XDG_CONFIG_HOME=" + (dir / "config")};
  ASSERT_EQ(
      run(dir, {"--headless", "--trace", dir / "headless.jsonl"}, {}, {"HOST_TEST_SHOW=1"}).status,
      0);
  std::vector<std::string> held = show;
  held.push_back("HOST_TEST_WINDOW_KEYS=tab:1500");
  const auto began = std::chrono::steady_clock::now();
  const Outcome o = run(dir, {"--trace", dir / "window.jsonl"}, {}, held);
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(o.status, 0) << o.err;
  // Three programs of a few refreshes each: carried on, the show would be
  // over in a fraction of a second.
  EXPECT_GE(took, std::chrono::milliseconds(1500));
  EXPECT_LT(took, std::chrono::milliseconds(4500));
  EXPECT_EQ(host_test::read_file(dir / "window.jsonl"),
            host_test::read_file(dir / "headless.jsonl"));
}

// The window on an X server of its own: `set` and DISPLAY, and no other
// display or video driver from the test's environment.
std::vector<std::string> on_screen(const host_test::BareXServer& x, const TempDir& dir,
                                   std::vector<std::string> set) {
  set.insert(set.end(), {"DISPLAY=" + x.name(), "XDG_CONFIG_HOME=" + (dir / "config")});
  return set;
}
using host_test::other_displays;

// After Page Down in the show, F12 names the picture by the refresh counted
// in the program playing (as the overlay and the inspector count it), not
// from the show's start: paused at the second program's first refresh.
TEST(HostProcess, AScreenshotAfterPageDownCountsInTheProgram) {
  BARE_X_SERVER_OR_SKIP(x, 1024, 768);
  const TempDir dir;
  const std::string shots = dir / "shots";
  const Outcome o = run(
      dir, {"--scale", "1", "--renderer", "software", "--screenshot-dir", shots}, other_displays,
      on_screen(x, dir, {"HOST_TEST_SHOW=1", "HOST_TEST_WINDOW_KEYS=pagedown,pause,f2,f12,pause"}));
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(names_in(shots),
            (std::set<std::string>{"second-000001.png", "second-000001-inspector.png"}))
      << o.err;
}

// With the info overlay on, a refresh typed by number and Enter goes there
// (paused, it stays there): F12 then names it.
TEST(HostProcess, ARefreshTypedInTheInfoOverlayIsGoneTo) {
  BARE_X_SERVER_OR_SKIP(x, 640, 480);
  const TempDir dir;
  const std::string shots = dir / "shots";
  Child child(
      dir, {"--scale", "1", "--renderer", "software", "--screenshot-dir", shots}, other_displays,
      on_screen(x, dir, {"HOST_TEST_FOREVER=1", "HOST_TEST_WINDOW_KEYS=pause,f1,5,0,return,f12"}));
  host_test::wait_until(
      [&] { return std::filesystem::is_directory(shots) && !names_in(shots).empty(); });
  child.signal(SIGTERM);
  const Outcome o = child.finish();
  EXPECT_EQ(o.status, 143) << o.err;
  EXPECT_EQ(names_in(shots), (std::set<std::string>{"testprog-000050.png"})) << o.err;
}

// F5 and F6 mark a section, which then loops exactly: each time the end
// mark's refresh has played, back to the start mark's (a seek line each),
// whatever refresh inside it playing went on from.
TEST(HostProcess, TheSectionBetweenTwoMarksLoops) {
  BARE_X_SERVER_OR_SKIP(x, 640, 480);
  const TempDir dir;
  // The trace to standard output, read as it is written (a trace file is put
  // in place only at its end).
  Child child(dir, {"--scale", "1", "--renderer", "software", "--trace", "-"}, other_displays,
              on_screen(x, dir,
                        {"HOST_TEST_FOREVER=1",
                         "HOST_TEST_WINDOW_KEYS=pause,f1,1,0,return,f5,2,0,return,f6,1,5,return,"
                         "f1,pause"}));
  const std::string loop = "{\"seek\": {\"from\": 20, \"to\": 10}}";
  const auto lines = [&] { return host_test::lines_of(host_test::read_file(dir / "stdout")); };
  // Three times round (written out at least once a second).
  host_test::wait_until([&] { return std::ranges::count(lines(), loop) >= 3; });
  child.signal(SIGTERM);
  const Outcome o = child.finish();
  EXPECT_EQ(o.status, 143) << o.err;
  int loops = 0;
  int past_the_end = 0;
  for (const std::string& line : host_test::lines_of(o.out)) {
    loops += line == loop ? 1 : 0;
    past_the_end += line.rfind("{\"refresh\": 21,", 0) == 0 ? 1 : 0;
  }
  EXPECT_GE(loops, 3) << o.err;
  EXPECT_EQ(past_the_end, 0) << "it played on past the end mark";
}

// A single program that ends while the viewer steps stays on its last frame;
// Home plays it again from its start, and played on it ends as under DOS.
TEST(HostProcess, AProgramEndedWhileSteppingIsPlayedAgainWithHome) {
  BARE_X_SERVER_OR_SKIP(x, 640, 480);
  // Paused, a second on (past its end, which comes after a second or so) and a
  // step; then Home, and playing on.
  const TempDir dir;
  const std::string starts = dir / "starts";
  const Outcome o =
      run(dir, {"--scale", "1", "--renderer", "software"}, other_displays,
          on_screen(x, dir,
                    {"HOST_TEST_COUNT_STARTS=" + starts, "HOST_TEST_RETRACES=60",
                     "HOST_TEST_WINDOW_KEYS=pause:100,right:100,.:100,home:100,pause"}));
  EXPECT_EQ(o.status, 1) << o.err;
  // Run twice on the program's own thread: once, and again from Home.
  EXPECT_EQ(host_test::read_file(starts).substr(0, 2), "2 ") << host_test::read_file(starts);
}

#ifdef HOST_TEST_X11
// Full screen where no window manager grants it (a kiosk, a bare X server):
// the whole picture, 4:3 in the middle of the screen between black bars, on
// either way of drawing.
TEST(HostDisplay, FullScreenWithNoWindowManagerShowsTheWholePicturePillarboxed) {
  constexpr int screen_w = 1280;
  constexpr int screen_h = 720;
  BARE_X_SERVER_OR_SKIP(x, screen_w, screen_h);
  for (const char* renderer : {"software", "gpu"}) {
    SCOPED_TRACE(renderer);
    const TempDir dir;
    Child child(
        dir, {"--fullscreen", "--renderer", renderer, "--record", dir / "frames"}, other_displays,
        {"DISPLAY=" + x.name(), "HOST_TEST_FOREVER=1", "XDG_CONFIG_HOME=" + (dir / "config")});
    // Until the picture is up (the pattern's corner is far from black) and a
    // little more, for the scroll.
    int w = 0;
    int h = 0;
    std::vector<std::uint32_t> screen;
    host_test::ScreenReader reader(x.name());
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < give_up) {
      screen = reader.pixels(w, h);
      if (!screen.empty() && screen[static_cast<std::size_t>(h / 2 * w + w / 2)] != 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    screen = reader.pixels(w, h);
    child.signal(SIGTERM);
    const Outcome o = child.finish();
    ASSERT_EQ(o.status, 143) << o.err;
    ASSERT_EQ(w, screen_w);
    ASSERT_EQ(screen.size(), std::size_t{screen_w * screen_h});
    media::IndexedImage shown;
    ASSERT_TRUE(media::read_indexed_png(dir / "frames/final.png", shown));
    ASSERT_EQ(shown.width, 320);
    // 960 x 720 in the middle: 160 black columns each side.
    constexpr int pic_x = 160;
    constexpr int pic_w = 960;
    int bar_faults = 0;
    for (int y = 0; y < screen_h; y += 3) {
      for (int x0 : {0, 80, 159, 1120, 1200, 1279}) {
        bar_faults += screen[static_cast<std::size_t>(y * screen_w + x0)] != 0 ? 1 : 0;
      }
    }
    EXPECT_EQ(bar_faults, 0) << "the bars are not black";
    // Every source pixel's middle, corners included, in its colour.
    int wrong = 0;
    int sampled = 0;
    for (int sy = 0; sy < shown.height; sy += 3) {
      for (int sx = 0; sx < shown.width; sx += 3) {
        const int px = pic_x + (2 * sx + 1) * pic_w / (2 * shown.width);
        const int py = (2 * sy + 1) * screen_h / (2 * shown.height);
        const std::uint32_t got = screen[static_cast<std::size_t>(py * screen_w + px)];
        const std::size_t i = shown.pixels[static_cast<std::size_t>(sy * shown.width + sx)];
        const int want[3] = {shown.palette[3 * i], shown.palette[3 * i + 1],
                             shown.palette[3 * i + 2]};
        const int have[3] = {static_cast<int>(got >> 16 & 0xFF), static_cast<int>(got >> 8 & 0xFF),
                             static_cast<int>(got & 0xFF)};
        bool near = true;
        for (int c = 0; c < 3; ++c) near = near && std::abs(want[c] - have[c]) <= 8;
        wrong += near ? 0 : 1;
        ++sampled;
      }
    }
    EXPECT_EQ(wrong, 0) << "of " << sampled << " pixels sampled";
  }
}

// Paused at its start with the info overlay on: the course's length comes in
// from its measurement while nothing plays, and the bar shows how far it is.
TEST(HostDisplay, TheCourseLengthShowsWhilePaused) {
  BARE_X_SERVER_OR_SKIP(x, 640, 480);
  const TempDir dir;
  Child child(dir, {"--scale", "1", "--renderer", "software"}, other_displays,
              {"DISPLAY=" + x.name(), "HOST_TEST_WINDOW_KEYS=pause,f1",
               "XDG_CONFIG_HOME=" + (dir / "config")});
  constexpr std::uint32_t bar = 0xFFB000;  // the progress bar's filled part
  int w = 0;
  int h = 0;
  std::size_t filled = 0;
  host_test::ScreenReader reader(x.name());
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (filled == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<std::uint32_t> screen = reader.pixels(w, h);
    filled = static_cast<std::size_t>(std::count(screen.begin(), screen.end(), bar));
  }
  EXPECT_GT(filled, 0u) << "the bar stayed empty";
  child.signal(SIGTERM);
  EXPECT_EQ(child.finish().status, 143);
}

// F2 pressed in full screen: once full screen is left, the window grows for
// the view as it does for F2 pressed in a window, and shows the large view at
// its own size (not the compact one squeezed into the 960 x 720 window).
TEST(HostDisplay, TheInspectorTurnedOnInFullScreenHasItsSizeOnceFullScreenIsLeft) {
  BARE_X_SERVER_OR_SKIP(x, 1920, 1080);
  const TempDir dir;
  Child child(dir, {"--renderer", "software"}, other_displays,
              {"DISPLAY=" + x.name(), "HOST_TEST_WINDOW_KEYS=pause,f11:700,f2:700,f11",
               "XDG_CONFIG_HOME=" + (dir / "config")});
  // Full screen, then the 960 x 720 window grown to hold the 1600 x 960 view.
  std::pair<int, int> size{0, 0};
  bool was_full = false;
  host_test::ScreenReader reader(x.name());
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    size = reader.largest_window();
    was_full = was_full || size == std::pair{1920, 1080};
    if (was_full && size != std::pair{1920, 1080} && size.first >= inspect::Inspector::width) break;
  }
  child.signal(SIGTERM);
  EXPECT_EQ(child.finish().status, 143);
  EXPECT_TRUE(was_full);
  EXPECT_GE(size.first, inspect::Inspector::width);
  EXPECT_GE(size.second, inspect::Inspector::height);
  EXPECT_NE(size, (std::pair{1920, 1080}));
}

// On a 1366 x 768 screen the inspector shows its compact view; F12 saves the
// whole view all the same, the very picture --inspect saves of that refresh.
TEST(HostDisplay, F12SavesTheWholeInspectorViewWhereTheWindowShowsTheCompactOne) {
  BARE_X_SERVER_OR_SKIP(x, 1366, 768);
  const TempDir dir;
  const std::string shots = dir / "shots";
  std::filesystem::create_directory(shots);
  // Paused at once (the course, 8 refreshes, measured beside it as headless
  // knows it); F2 held a second: the window grows and draws its compact view before F12.
  Child child(dir, {"--scale", "1", "--renderer", "software", "--screenshot-dir", shots},
              other_displays,
              {"DISPLAY=" + x.name(), "HOST_TEST_WINDOW_KEYS=pause,f2:1000,f12",
               "XDG_CONFIG_HOME=" + (dir / "config")});
  std::string view;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (view.empty() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const std::string& name : names_in(shots)) {
      if (name.ends_with("-inspector.png")) view = name;
    }
  }
  child.signal(SIGTERM);
  const Outcome o = child.finish();
  ASSERT_FALSE(view.empty()) << o.err;
  EXPECT_EQ(o.status, 143) << o.err;
  // Said on screen and on stderr: which view the file holds.
  EXPECT_NE(o.err.find("saved " + shots + "/" + view + " (the whole 1600 x 960 view"),
            std::string::npos)
      << o.err;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> saved;
  ASSERT_TRUE(media::read_rgb_png(shots + "/" + view, width, height, saved));
  EXPECT_EQ(width, inspect::Inspector::width);
  EXPECT_EQ(height, inspect::Inspector::height);
  // testprog-NNNNNN-inspector.png: the refresh it was paused at.
  const std::string refresh = view.substr(view.find('-') + 1, 6);
  const std::string views = dir / "views";
  ASSERT_EQ(run(dir, {"--headless", "--inspect", views, "--frames", refresh}).status, 1);
  std::vector<std::uint8_t> headless;
  ASSERT_TRUE(media::read_rgb_png(views + "/" + refresh + ".png", width, height, headless));
  EXPECT_TRUE(saved == headless) << "F12's view differs from --inspect's of refresh " << refresh;
}
#endif

const std::string y4m_header = "YUV4MPEG2 W320 H200 F70086:1000 Ip A5:6 C444\n";
constexpr std::size_t y4m_frame = 6 + 3 * 64000;

const std::vector<std::string> exit_keys{"exit",       "refresh",    "time_us",
                                         "start",      "offset",     "chain4",
                                         "dac_writes", "mem_writes", "port_writes"};

// Every line of a trace parses and the text ends with a newline; returns the lines.
std::vector<std::string> whole_trace(const std::string& path) {
  const std::string text = host_test::read_file(path);
  EXPECT_FALSE(text.empty());
  if (text.empty()) return {};
  EXPECT_EQ(text.back(), '\n') << "the trace ends inside a line";
  const auto lines = host_test::lines_of(text);
  for (const std::string& line : lines) EXPECT_FALSE(host_test::parse_trace_line(line).empty());
  return lines;
}

TEST(HostProcess, SignalsEndWithTheirStatusAndWholeFiles) {
  const std::pair<int, int> cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& [sig, status] : cases) {
    SCOPED_TRACE(strsignal(sig));
    const TempDir dir;
    const std::string trace = dir / "trace.jsonl";
    const std::string frames = dir / "frames";
    Child child(dir,
                {"--headless", "--trace", trace, "--record", frames, "--frames", "3", "--video",
                 dir / "v.y4m"},
                {}, {"HOST_TEST_FOREVER=1"});
    // Stop it once it is under way: refresh 3 is on disk.
    ASSERT_TRUE(wait_for(frames + "/000003.png"));
    child.signal(sig);
    const Outcome o = child.finish();
    EXPECT_EQ(o.status, status) << o.err;
    EXPECT_TRUE(o.signalled) << "it exited instead of dying by the signal";
    EXPECT_EQ(o.err, "");

    const auto lines = whole_trace(trace);
    ASSERT_GT(lines.size(), 3u);
    const auto exit = host_test::parse_trace_line(lines.back());
    ASSERT_EQ(host_test::keys_of(exit), exit_keys);
    EXPECT_EQ(exit[0].second, std::to_string(status));
    const auto before = host_test::parse_trace_line(lines[lines.size() - 2]);
    ASSERT_EQ(before.at(0).first, "refresh");
    EXPECT_EQ(exit[1].second, before[0].second);
    EXPECT_EQ(std::stoul(before[0].second), lines.size() - 2) << "a refresh line is missing";

    // The chosen picture and the final one, whole, and nothing half-made beside them.
    EXPECT_EQ(names_in(frames), (std::set<std::string>{"000003.png", "final.png"}));
    media::IndexedImage image;
    EXPECT_TRUE(media::read_indexed_png(frames + "/final.png", image));
    EXPECT_TRUE(media::read_indexed_png(frames + "/000003.png", image));
    // --frames chooses the video's refreshes too.
    EXPECT_EQ(std::filesystem::file_size(dir / "v.y4m"), y4m_header.size() + y4m_frame);
  }
}

// Ctrl+C in a terminal reaches the shell and the program: the shell stops its
// loop only when the program died by the signal rather than exiting.
TEST(HostProcess, CtrlCStopsAShellLoop) {
  if (!std::filesystem::exists("/bin/bash")) GTEST_SKIP() << "no /bin/bash";
  const TempDir dir;
  const std::string loop = std::string("for i in 1 2 3; do '") + program +
                           "' --headless --trace - > \"$0/t$i\"; done; echo done > \"$0/after\"";
  ChildSetup setup;
  setup.command = "/bin/bash";
  Child shell(dir, {"bash", "-c", loop, dir.path().string()}, {}, {"HOST_TEST_FOREVER=1"}, setup);
  ASSERT_TRUE(wait_for(dir / "t1"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  shell.signal_group(SIGINT);
  const Outcome o = shell.finish();
  EXPECT_EQ(o.status, 130) << o.err;
  EXPECT_TRUE(o.signalled);
  EXPECT_FALSE(std::filesystem::exists(dir / "t2")) << "the loop went on";
  EXPECT_FALSE(std::filesystem::exists(dir / "after"));
  EXPECT_EQ(
      host_test::lines_of(host_test::read_file(dir / "t1")).back().rfind("{\"exit\": 130, ", 0),
      0u);
}

// nohup and a script's `cmd &` leave signals ignored: they stay so, and the
// run goes on; the ones not ignored still end it.
TEST(HostProcess, SignalsTheCallerIgnoredStayIgnored) {
  const std::pair<int, int> cases[] = {{SIGHUP, SIGTERM}, {SIGINT, SIGHUP}, {SIGTERM, SIGINT}};
  for (const auto& [ignored, ending] : cases) {
    SCOPED_TRACE(strsignal(ignored));
    const TempDir dir;
    // Standard output, which takes the lines as the run goes.
    const std::string trace = dir / "stdout";
    ChildSetup setup;
    setup.ignored = {ignored};
    Child child(dir, {"--headless", "--trace", "-"}, {}, {"HOST_TEST_FOREVER=1"}, setup);
    ASSERT_TRUE(wait_for(trace));
    child.signal(ignored);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::size_t before = std::filesystem::file_size(trace);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    child.signal(ending);
    const Outcome o = child.finish();
    EXPECT_EQ(o.status, 128 + ending) << o.err;
    EXPECT_TRUE(o.signalled);
    const auto lines = whole_trace(trace);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("{\"exit\": " + std::to_string(128 + ending) + ", ", 0), 0u)
        << lines.back();
    EXPECT_GT(std::filesystem::file_size(trace), before) << "the run stopped at the ignored signal";
  }
}

// A FIFO's open waits for a reader; Ctrl+C meanwhile ends the run as any
// interrupted run ends, with nothing said and nothing made.
TEST(HostProcess, CtrlCWhileAFifoWaitsForItsReader) {
  const TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Child child(dir, {"--headless", "--trace", fifo, "--record", dir / "frames"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  child.signal(SIGINT);
  const Outcome o = child.finish();
  EXPECT_EQ(o.status, 130) << o.err;
  EXPECT_TRUE(o.signalled);
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(std::filesystem::exists(dir / "frames"));
}

TEST(HostProcess, RecordingNeverWritesThroughALinkInTheFolder) {
  const TempDir dir;
  const std::string frames = dir / "frames";
  const std::string victim = dir / "victim";
  std::filesystem::create_directory(frames);
  std::ofstream(victim) << "precious";
  // Links at every name a run might write: the pictures, and the temporary
  // names a predictable scheme would use for them.
  for (const char* name : {"000001.png.tmp", "000002.png.tmp", "000003.png.tmp", "final.png.tmp",
                           "000002.png", ".000001.png.tmp"}) {
    std::filesystem::create_symlink(victim, frames + "/" + name);
  }
  const Outcome o = run(dir, {"--headless", "--record", frames, "--frames", "1-3"});
  ASSERT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(host_test::read_file(victim), "precious");
  // The picture took the link's place instead of writing through it.
  EXPECT_FALSE(std::filesystem::is_symlink(frames + "/000002.png"));
  media::IndexedImage image;
  EXPECT_TRUE(media::read_indexed_png(frames + "/000002.png", image));
  EXPECT_TRUE(media::read_indexed_png(frames + "/final.png", image));
}

// A picture is renamed into place over whatever has its name: a trace or a
// video given such a name in a picture folder would be lost in silence.
TEST(HostProcess, ATraceOrVideoNamedLikeAPictureOfItsFolderIsRefused) {
  const TempDir dir;
  std::filesystem::create_directories(dir / "rec");
  std::filesystem::create_directories(dir / "views");
  struct Case {
    std::vector<std::string> args;
    std::string file;
    std::string says;
  };
  const Case cases[] = {
      {{"--record", dir / "rec", "--trace"}, dir / "rec/final.png", "--trace '"},
      {{"--record", dir / "rec", "--video"}, dir / "rec/000003.png", "--video '"},
      {{"--inspect", dir / "views", "--trace"}, dir / "views/000002.png", "of --inspect"},
      {{"--record", dir / "rec/", "--trace"}, dir / "views/../rec/000001.png", "of --record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::ofstream(c.file) << "kept";
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--headless");
    args.push_back(c.file);
    const Outcome o = run(dir, args);
    EXPECT_EQ(o.status, 2);
    expect_one_line(o.err, c.says);
    EXPECT_NE(o.err.find("is named like a picture of"), std::string::npos) << o.err;
    EXPECT_EQ(host_test::read_file(c.file), "kept");
    std::filesystem::remove(c.file);
  }
  // Any other name in the folder is the user's to choose.
  const Outcome o =
      run(dir, {"--headless", "--record", dir / "rec", "--trace", dir / "rec/trace.jsonl"});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(names_in(dir / "rec").count("trace.jsonl"), 1u);
}

// A shared folder such as /tmp: a link in it that someone else made is not
// followed, whatever the kernel's own setting, as the kernel's rule has it.
TEST(HostProcess, ALinkSomeoneElsePlantedInASharedFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "making a link of another user needs root";
  const TempDir dir;
  const std::string shared = dir / "shared";
  std::filesystem::create_directory(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string victim = dir / "victim";
  std::filesystem::create_directory(dir / "victims-folder");
  std::ofstream(victim) << "precious";
  const uid_t someone = 54321;
  const auto plant = [&](const std::string& target, const std::string& name, uid_t owner) {
    std::filesystem::create_symlink(target, shared + "/" + name);
    EXPECT_EQ(lchown((shared + "/" + name).c_str(), owner, owner), 0);
  };
  plant(victim, "t.jsonl", someone);
  plant(victim, "v.y4m", someone);
  plant(dir / "victims-folder", "frames", someone);
  std::ofstream(dir / "own.jsonl") << "the last run's trace\n";
  plant(dir / "own.jsonl", "mine.jsonl", geteuid());
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--trace", shared + "/t.jsonl"}, "cannot open the trace file"},
      {{"--video", shared + "/v.y4m"}, "cannot open the video file"},
      {{"--record", shared + "/frames"}, "cannot write to the record folder"},
      {{"--inspect", shared + "/frames/"}, "cannot write to the inspect folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--headless");
    const Outcome o = run(dir, args);
    EXPECT_EQ(o.status, 2);
    expect_one_line(o.err, c.says);
    EXPECT_NE(o.err.find("a link in a shared folder, owned by someone else, is not followed"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(host_test::read_file(victim), "precious");
    EXPECT_TRUE(names_in(dir / "victims-folder").empty());
  }
  // One's own link there is followed.
  const Outcome own = run(dir, {"--headless", "--trace", shared + "/mine.jsonl"});
  EXPECT_EQ(own.status, 1) << own.err;
  EXPECT_FALSE(whole_trace(dir / "own.jsonl").empty());
}

// A folder reused by a later run holds that run's pictures only: what an
// earlier one left under the run's own names (NNNNNN.png up to its length,
// final.png; the temporaries of one killed while writing) goes once the run
// has its first picture whole; what the user keeps there stays. A run that
// fails before its first picture leaves the folder as it was.
TEST(HostProcess, AReusedFolderHoldsTheLatestRunsPicturesOnly) {
  const TempDir dir;
  const std::vector<const char*> earlier = {"000001.png",
                                            "000002.png",
                                            "000004.png",
                                            "000008.png",
                                            "final.png",
                                            ".000004.png.0123456789abcdef.tmp",
                                            ".final.png.fedcba9876543210.tmp",
                                            ".probe.00112233445566ff.tmp"};
  // Past the test program's eight refreshes, or not a picture's name.
  const std::set<std::string> users{"notes.txt",      "0000001.png",         "000009.png",
                                    "999999.png",     ".000001.png.tmp",     "final.png.bak",
                                    "000002.png.bak", ".000001.png.0123.tmp"};
  const std::string frames = dir / "frames";
  const auto fill = [&] {
    std::filesystem::remove_all(frames);
    std::filesystem::create_directory(frames);
    for (const char* name : earlier) std::ofstream(frames + "/" + name) << "earlier";
    for (const std::string& name : users) std::ofstream(frames + "/" + name) << "mine";
  };
  for (const char* option : {"--record", "--inspect"}) {
    SCOPED_TRACE(option);
    fill();
    std::ofstream(dir / "victim") << "precious";
    std::filesystem::create_symlink(dir / "victim", frames + "/000005.png");
    const Outcome o = run(dir, {"--headless", option, frames, "--frames", "2-3"});
    EXPECT_EQ(o.status, 1) << o.err;
    std::set<std::string> want = users;
    want.insert({"000002.png", "000003.png", "final.png"});
    EXPECT_EQ(names_in(frames), want);
    EXPECT_EQ(host_test::read_file(dir / "victim"), "precious");
    for (const std::string& name : users)
      EXPECT_EQ(host_test::read_file(frames + "/" + name), "mine");
    EXPECT_NE(host_test::read_file(frames + "/000002.png"), "earlier");

    // The first picture cannot be written (a folder holds its name): nothing goes.
    fill();
    std::filesystem::remove(frames + "/000002.png");
    std::filesystem::create_directory(frames + "/000002.png");
    const std::set<std::string> before = names_in(frames);
    const Outcome failed = run(dir, {"--headless", option, frames, "--frames", "2-3"});
    EXPECT_EQ(failed.status, 2) << failed.err;
    expect_one_line(failed.err, "cannot write '" + frames + "/000002.png'");
    EXPECT_EQ(names_in(frames), before);
    for (const char* name : earlier) {
      if (std::string(name) == "000002.png") continue;
      EXPECT_EQ(host_test::read_file(frames + "/" + name), "earlier") << name;
    }
  }
}

TEST(HostProcess, ARunThatFailsBeforeItStartsChangesAndCreatesNothing) {
  const TempDir dir;
  const std::string trace = dir / "trace.jsonl";
  const std::string video = dir / "video.y4m";
  const std::string a_file = dir / "a-file";
  std::ofstream(a_file) << "x";
  const std::vector<std::string> no_display{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> unset;
    const char* says;
  };
  const Case cases[] = {
      {{"--record", dir / "new/frames"}, no_display, "no display"},
      // Both folders it made go again, the inspect one inside the record one's parent.
      {{"--record", dir / "new/frames", "--inspect", dir / "new/views"}, no_display, "no display"},
      {{"--headless", "--record", dir / "new/frames", "--speed", "2", "--speed", "3"},
       {},
       "given twice"},
      {{"--headless", "--record", dir / "new/frames", "--keys", "esc@9", "--scale", "x"},
       {},
       "bad --scale"},
      {{"--headless", "--record", a_file + "/frames"}, {}, "record folder"},
      // The record folder it made goes again when the inspect folder fails.
      {{"--headless", "--record", dir / "new/frames", "--inspect", a_file + "/views"},
       {},
       "inspect folder"},
      // Both would write 000001.png and final.png.
      {{"--headless", "--record", dir / "new/frames", "--inspect", dir / "new/frames/."},
       {},
       "are the same folder"},
      {{"--headless", "--record", dir / "new/frames", "--video", dir / "missing/v.y4m"},
       {},
       "cannot open the video file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::ofstream(trace) << "the last run's trace\n";
    std::ofstream(video) << "the last run's video";
    std::vector<std::string> args = c.args;
    for (const std::string& a : {std::string("--trace"), trace, std::string("--video"), video}) {
      if (std::find(args.begin(), args.end(), "--video") != args.end() && a == "--video") break;
      args.push_back(a);
    }
    const Outcome o = run(dir, args, c.unset);
    EXPECT_EQ(o.status, 2);
    expect_one_line(o.err, c.says);
    EXPECT_EQ(host_test::read_file(trace), "the last run's trace\n");
    EXPECT_EQ(host_test::read_file(video), "the last run's video");
    EXPECT_FALSE(std::filesystem::exists(dir / "new")) << "a record folder was left behind";
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  }
  // Nothing but the files the test made.
  EXPECT_EQ(names_in(dir.path().string()),
            (std::set<std::string>{"a-file", "stderr", "stdout", "trace.jsonl", "video.y4m"}));
}

// Standard output is the shell's: a trace appended to a file keeps what the
// file held, even when a write fails and the trace is cut back.
TEST(HostProcess, StandardOutputIsNeverEmptied) {
  const TempDir dir;
  const std::string log = dir / "log";
  for (const rlim_t limit : {rlim_t{64} << 20, rlim_t{600}}) {
    SCOPED_TRACE(limit);
    std::ofstream(log) << "earlier\n";
    const int out = open(log.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(out, 0);
    const Outcome o = run(dir, {"--headless", "--trace", "-"}, {}, {}, ChildSetup{out, limit});
    close(out);
    EXPECT_EQ(o.status, limit > 600 ? 1 : 2) << o.err;
    const std::string text = host_test::read_file(log);
    EXPECT_EQ(text.rfind("earlier\n{\"mode\": 19, ", 0), 0u) << text.substr(0, 40);
  }
}

// A file a run replaces keeps its permissions: a private one stays private.
TEST(HostProcess, AReplacedFileKeepsItsPermissions) {
  const TempDir dir;
  for (const auto mode : {S_IRUSR | S_IWUSR, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH}) {
    SCOPED_TRACE(mode);
    const std::string trace = dir / "t.jsonl";
    const std::string video = dir / "v.y4m";
    for (const std::string& file : {trace, video}) {
      std::ofstream(file) << "the last run's";
      ASSERT_EQ(chmod(file.c_str(), static_cast<mode_t>(mode)), 0);
    }
    EXPECT_EQ(run(dir, {"--headless", "--trace", trace, "--video", video}).status, 1);
    for (const std::string& file : {trace, video}) {
      struct stat st {};
      ASSERT_EQ(stat(file.c_str(), &st), 0);
      EXPECT_NE(host_test::read_file(file), "the last run's");
      EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(mode)) << file;
    }
  }
}

// What a failed start says names the real cause.
TEST(HostProcess, StartFailuresSayWhatIsWrong) {
  const TempDir dir;
  std::filesystem::create_symlink(dir / "missing/file", dir / "dangling");
  struct Case {
    std::vector<std::string> args;
    int stdout_fd;
    std::string says;
  };
  const Case cases[] = {
      {{"--trace", dir / "dangling"}, -1, "(it is a link to a missing file)"},
      // The trace would take standard output's number and seem to be it.
      {{"--trace", dir / "t.jsonl", "--video", "-"},
       closed_stdout,
       "cannot write the video to standard output: it is closed"},
      {{"--video", dir / "t.y4m", "--trace", "-"},
       closed_stdout,
       "cannot write the trace to standard output: it is closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--headless");
    const Outcome o = run(dir, args, {}, {}, ChildSetup{c.stdout_fd});
    EXPECT_EQ(o.status, 2);
    expect_one_line(o.err, c.says);
    EXPECT_FALSE(std::filesystem::exists(dir / "t.jsonl"));
    EXPECT_FALSE(std::filesystem::exists(dir / "t.y4m"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  }
  // Help and version cannot be written either; a run without "-" is fine.
  expect_one_line(run(dir, {"--version"}, {}, {}, ChildSetup{closed_stdout}).err,
                  "cannot write to standard output (it is closed)");
  const Outcome fine =
      run(dir, {"--headless", "--trace", dir / "t.jsonl"}, {}, {}, ChildSetup{closed_stdout});
  EXPECT_EQ(fine.status, 1) << fine.err;
  EXPECT_EQ(fine.err, "");
}

TEST(HostProcess, TwoOutputsToOneFileAreRefused) {
  const TempDir dir;
  const std::string file = dir / "out";
  const std::string link = dir / "hard-link";
  std::ofstream(link) << "kept";
  struct Case {
    std::vector<std::string> args;
  };
  const std::vector<std::vector<std::string>> cases = {
      {"--trace", file, "--video", file},
      {"--trace", link, "--video", link},
      {"--trace", file, "--video", dir.path().string() + "/./out"},
      {"--trace", "/dev/stdout", "--video", "-"},
      {"--trace", "-", "--video", "/dev/stdout"},
      {"--trace", "-", "--video", "/proc/self/fd/1"},
  };
  std::filesystem::create_hard_link(link, dir / "other-name");
  for (std::vector<std::string> args : cases) {
    SCOPED_TRACE(args[1] + " " + args[3]);
    if (args[1] == link) args[3] = dir / "other-name";
    args.insert(args.begin(), "--headless");
    const Outcome o = run(dir, args);
    EXPECT_EQ(o.status, 2);
    expect_one_line(o.err, "the same file");
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(host_test::read_file(link), "kept");
  }
  // Nothing written to the null device is kept: it may take both.
  EXPECT_EQ(run(dir, {"--headless", "--trace", "/dev/null", "--video", "/dev/null"}).status, 1);
}

// A write that fails ends the run with one line; the files it wrote whole
// take their names, and the one that failed leaves its name as it was.
TEST(HostProcess, AWriteErrorEndsWithOneLineAndWholeFiles) {
  const TempDir dir;
  const std::string trace = dir / "trace.jsonl";
  const std::string video = dir / "video.y4m";
  const std::string frames = dir / "frames";
  // A file may grow to this many bytes: a small one stands for a full disk.
  struct Case {
    rlim_t limit;
    std::vector<std::string> args;
    std::string says;
    bool trace_tells;  // the trace is whole and its exit line names the failure
  };
  const Case cases[] = {
      {y4m_header.size() + 2 * y4m_frame + 1000,
       {"--video", video},
       "cannot write the video to '" + video + "' (File too large)",
       true},
      {1000,
       {"--record", frames},
       "cannot write '" + frames + "/000001.png' (File too large)",
       true},
      {1000,
       {"--inspect", frames},
       "cannot write '" + frames + "/000001.png' (File too large)",
       true},
      {1000, {}, "cannot write the trace to '" + trace + "' (File too large)", false},
  };
  const std::string earlier_trace = "{\"exit\": 0}\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::filesystem::remove_all(frames);
    std::ofstream(trace) << earlier_trace;
    std::ofstream(video) << "the last run's video";
    std::vector<std::string> args{"--headless", "--trace", trace};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = run(dir, args, {}, {}, ChildSetup{-1, c.limit});
    EXPECT_EQ(o.status, 2);
    expect_one_line(o.err, c.says);
    EXPECT_EQ(o.err.find("libpng"), std::string::npos) << o.err;
    if (c.trace_tells) {
      const auto lines = whole_trace(trace);
      ASSERT_FALSE(lines.empty());
      const auto exit = host_test::parse_trace_line(lines.back());
      auto keys = exit_keys;
      keys.push_back("host_failure");
      ASSERT_EQ(host_test::keys_of(exit), keys) << lines.back();
      EXPECT_EQ(exit[0].second, "2");
      EXPECT_EQ(exit.back().second.find("\"" + c.says), 0u) << exit.back().second;
    } else {
      EXPECT_EQ(host_test::read_file(trace), earlier_trace);
    }
    // The video that failed is not replaced by a part of the new one.
    EXPECT_EQ(host_test::read_file(video), "the last run's video");
    // No picture, whole or half-made, where none could be written.
    if (!c.args.empty() && (c.args.front() == "--record" || c.args.front() == "--inspect")) {
      EXPECT_TRUE(names_in(frames).empty());
    }
    // Nothing half-made beside the files.
    std::set<std::string> names = names_in(dir.path().string());
    names.erase("frames");
    EXPECT_EQ(names, (std::set<std::string>{"stderr", "stdout", "trace.jsonl", "video.y4m"}));
  }
}

// A path in another encoding than UTF-8: the error line keeps its bytes, the
// trace's exit line stays JSON.
TEST(HostProcess, AFailureNamingAPathThatIsNotUtf8KeepsTheExitLineJson) {
  const TempDir dir;
  const std::string trace = dir / "trace.jsonl";
  const std::string frames = dir / "frames\xff";
  const Outcome o =
      run(dir, {"--headless", "--trace", trace, "--record", frames}, {}, {}, ChildSetup{-1, 1000});
  EXPECT_EQ(o.status, 2);
  expect_one_line(o.err, "cannot write '" + frames + "/000001.png'");
  const auto lines = whole_trace(trace);
  ASSERT_FALSE(lines.empty());
  const auto exit = host_test::parse_trace_line(lines.back());
  ASSERT_EQ(exit.back().first, "host_failure") << lines.back();
  EXPECT_NE(exit.back().second.find("frames\\ufffd/000001.png"), std::string::npos)
      << exit.back().second;
  for (const char c : lines.back())
    ASSERT_EQ(static_cast<unsigned char>(c) & 0x80, 0) << lines.back();
}

TEST(HostProcess, AFullDeviceIsNamedWithTheSystemsReason) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const TempDir dir;
  const Outcome o = run(dir, {"--headless", "--trace", "/dev/full"});
  EXPECT_EQ(o.status, 2);
  expect_one_line(o.err, "cannot write the trace to '/dev/full' (No space left on device)");
  // Help and version that cannot be written are failures too.
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    const Outcome shown = run(dir, {option}, {}, {}, ChildSetup{full, rlim_t{64} << 20});
    close(full);
    EXPECT_EQ(shown.status, 2);
    expect_one_line(shown.err, "cannot write to standard output (No space left on device)");
  }
}

TEST(HostProcess, AFinalPictureThatFailsIsInTheTracesExitLine) {
  const TempDir dir;
  const std::string trace = dir / "trace.jsonl";
  const std::string frames = dir / "frames";
  // A folder where final.png should go: only that picture cannot be written.
  std::filesystem::create_directories(frames + "/final.png");
  const Outcome o = run(dir, {"--headless", "--trace", trace, "--record", frames});
  EXPECT_EQ(o.status, 2);
  expect_one_line(o.err, "cannot write '" + frames + "/final.png'");
  const auto lines = whole_trace(trace);
  ASSERT_FALSE(lines.empty());
  const auto exit = host_test::parse_trace_line(lines.back());
  ASSERT_EQ(exit.back().first, "host_failure") << lines.back();
  EXPECT_EQ(exit[0].second, "2");
  EXPECT_NE(exit.back().second.find("final.png"), std::string::npos);
}

// A window run's trace reaches a pipe refresh by refresh, long before a
// buffer would fill: a live reader sees no hang.
TEST(HostProcess, TheTraceReachesItsReaderAsTheRunGoes) {
  const TempDir dir;
  const std::vector<std::string> window{"SDL_VIDEODRIVER=dummy", "HOST_TEST_FOREVER=1",
                                        "XDG_CONFIG_HOME=" + (dir / "config")};
  int fds[2] = {-1, -1};
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  {
    Child child(dir, {"--trace", "-", "--scale", "1"}, {}, window, ChildSetup{fds[1]});
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 3000), 1) << "no trace line within 3 s";
    char text[512];
    const ssize_t n = read(fds[0], text, sizeof text);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)).rfind("{\"mode\": 19, ", 0), 0u);
  }
  close(fds[0]);
}

// A run killed outright leaves no file under the names it writes, however
// long it ran: each appears only whole. The next run into the same names
// clears the temporaries the killed one left beside them.
TEST(HostProcess, AKilledRunLeavesNoPartOfAFileAndTheNextClearsItsTemporaries) {
  for (const int sig : {SIGKILL, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    const TempDir dir;
    const std::vector<std::string> outputs{"--trace", dir / "t.jsonl", "--video", dir / "v.y4m"};
    std::vector<std::string> args{"sh",          "-c",         "ulimit -c 0; exec \"$0\" \"$@\"",
                                  program,       "--headless", "--record",
                                  dir / "frames"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    ChildSetup setup;
    setup.command = "/bin/sh";
    Child killed(dir, args, {}, {"HOST_TEST_FOREVER=1"}, setup);
    ASSERT_TRUE(wait_for(dir / "frames/000020.png"));
    killed.signal(sig);
    EXPECT_EQ(killed.finish().status, 128 + sig);
    std::set<std::string> names = names_in(dir.path().string());
    EXPECT_EQ(names.count("t.jsonl") + names.count("v.y4m"), 0u);
    EXPECT_EQ(names.size(), 5u) << "the files' two temporaries, the frames, stdout and stderr";

    std::vector<std::string> again{"--headless"};
    again.insert(again.end(), outputs.begin(), outputs.end());
    EXPECT_EQ(run(dir, again).status, 1);
    EXPECT_EQ(names_in(dir.path().string()),
              (std::set<std::string>{"frames", "stderr", "stdout", "t.jsonl", "v.y4m"}));
    EXPECT_EQ(std::filesystem::file_size(dir / "v.y4m"), y4m_header.size() + 8 * y4m_frame);
  }
}

// The test program writing its video into a pipe whose far end the test holds.
struct PipedRun {
  const TempDir& dir;
  int fds[2] = {-1, -1};
  std::unique_ptr<Child> child;

  explicit PipedRun(const TempDir& d) : dir(d) {
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);  // the child keeps no read end
    child = std::make_unique<Child>(
        dir, std::vector<std::string>{"--headless", "--video", "-"}, std::vector<std::string>{},
        std::vector<std::string>{"HOST_TEST_FOREVER=1"}, ChildSetup{fds[1], rlim_t{64} << 20});
    close(fds[1]);
    // Under way: a few frames have come through.
    std::vector<char> buffer(1 << 16);
    std::size_t got = 0;
    while (got < 4 * y4m_frame) {
      const ssize_t n = read(fds[0], buffer.data(), buffer.size());
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    EXPECT_GE(got, 4 * y4m_frame);
  }
  ~PipedRun() {
    if (fds[0] >= 0) close(fds[0]);
  }
  PipedRun(const PipedRun&) = delete;
  PipedRun& operator=(const PipedRun&) = delete;
};

TEST(HostProcess, CtrlCOnAPipelineEndsWith130WhenTheReaderDiesToo) {
  const TempDir dir;
  PipedRun piped(dir);
  // Ctrl+C reaches the whole pipeline: the reader goes as the run is stopping.
  piped.child->signal(SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  close(piped.fds[0]);
  piped.fds[0] = -1;
  const Outcome o = piped.child->finish();
  EXPECT_EQ(o.status, 130);
  EXPECT_EQ(o.err, "");
}

TEST(HostProcess, AStalledReaderCannotHoldAnInterruptedRun) {
  const TempDir dir;
  PipedRun piped(dir);  // the test reads no more
  const auto began = std::chrono::steady_clock::now();
  piped.child->signal(SIGTERM);
  const Outcome o = piped.child->finish();
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(o.status, 143);
  expect_one_line(o.err, "did not take the rest within 2 seconds of the interrupt");
  EXPECT_LT(took, std::chrono::seconds(8));
  EXPECT_GE(took, std::chrono::seconds(2));
}

// A reader that stops early (`| head`) ends the run as it ends a standard
// filter: quietly, by SIGPIPE (141 in a shell), its files whole; so does a
// SIGPIPE sent on purpose. A caller that ignores SIGPIPE gets the failure.
TEST(HostProcess, AReaderThatStopsEarlyEndsTheRunQuietlyBySigpipe) {
  const struct {
    std::vector<std::string> args;
    std::vector<int> ignored;
    int status;
    const char* says;  // a line, or none
  } cases[] = {
      {{"--trace", "-"}, {}, 141, nullptr},
      {{"--video", "-"}, {}, 141, nullptr},
      {{"--video", "-"}, {SIGPIPE}, 2, "cannot write the video to standard output (Broken pipe)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.ignored.empty() ? "" : ", SIGPIPE ignored"));
    const TempDir dir;
    int fds[2] = {-1, -1};
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    std::vector<std::string> args{"--headless", "--record", dir / "frames", "--frames", "1-3"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ChildSetup setup{fds[1]};
    setup.ignored = c.ignored;
    Child child(dir, args, {}, {"HOST_TEST_FOREVER=1"}, setup);
    close(fds[1]);
    // The first hundred bytes, as `head -c 100` takes them.
    char head[100];
    std::size_t got = 0;
    for (ssize_t n; got < sizeof head && (n = read(fds[0], head + got, sizeof head - got)) > 0;)
      got += static_cast<std::size_t>(n);
    EXPECT_EQ(got, sizeof head);
    close(fds[0]);
    const Outcome o = child.finish();
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(o.signalled, c.says == nullptr);
    if (c.says == nullptr) {
      EXPECT_EQ(o.err, "");
    } else {
      expect_one_line(o.err, c.says);
    }
    // Whole pictures up to the end, and the final one.
    const std::set<std::string> pictures = names_in(dir / "frames");
    EXPECT_TRUE(pictures.contains("000001.png") && pictures.contains("final.png"));
    for (const std::string& name : pictures) EXPECT_NE(name.front(), '.') << name;
  }

  const TempDir dir;
  const std::string trace = dir / "trace.jsonl";
  Child child(dir, {"--headless", "--trace", trace, "--record", dir / "frames", "--frames", "3"},
              {}, {"HOST_TEST_FOREVER=1"});
  ASSERT_TRUE(wait_for(dir / "frames/000003.png"));
  child.signal(SIGPIPE);
  const Outcome o = child.finish();
  EXPECT_EQ(o.status, 141) << o.err;
  EXPECT_TRUE(o.signalled);
  EXPECT_EQ(o.err, "");
  const auto lines = whole_trace(trace);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("{\"exit\": 141, ", 0), 0u) << lines.back();
}

// Binary on a terminal is only noise: a video there is refused at the start.
TEST(HostProcess, AVideoToATerminalIsRefused) {
  const TempDir dir;
  int terminal = -1;
  int far_end = -1;
  ASSERT_EQ(openpty(&terminal, &far_end, nullptr, nullptr, nullptr), 0);
  const Outcome o = run(dir, {"--headless", "--video", "-"}, {}, {}, ChildSetup{far_end});
  EXPECT_EQ(o.status, 2);
  expect_one_line(o.err, "cannot write the video to standard output: it is a terminal");
  pollfd p{terminal, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "something was written to the terminal";
  close(far_end);
  close(terminal);
}

TEST(HostProcess, ControlCharactersInErrorLinesAreEscaped) {
  const TempDir dir;
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--headless", "--keys", "esc@\n5"}, "'\\n5'"},
      {{"--headless", "--colour\x1b[2J"}, "'--colour\\x1b[2J'"},
      {{"--headless", "--trace", dir / "no\tsuch/t.jsonl"}, "no\\tsuch"},
      {{"--headless",
        "--foo\xc2\x9b"
        "31m"},
       "\\xc2\\x9b31m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const Outcome o = run(dir, c.args);
    EXPECT_EQ(o.status, 2);
    expect_one_line(o.err, c.says);
    EXPECT_EQ(o.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(o.err.find('\t'), std::string::npos);
  }
}

// The names in `folder`, each a whole RGB picture of the inspector's size.
std::set<std::string> inspector_pictures(const std::string& folder) {
  const std::set<std::string> names = names_in(folder);
  for (const std::string& name : names) {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    EXPECT_TRUE(media::read_rgb_png(folder + "/" + name, width, height, rgb)) << name;
    EXPECT_EQ(width, inspect::Inspector::width) << name;
    EXPECT_EQ(height, inspect::Inspector::height) << name;
  }
  return names;
}

// 000001.png to NNNNNN.png for refreshes 1..n, and final.png.
std::set<std::string> every_refresh(std::size_t n) {
  std::set<std::string> names{"final.png"};
  for (std::size_t r = 1; r <= n; ++r) {
    char name[16];
    std::snprintf(name, sizeof name, "%06zu.png", r);
    names.insert(name);
  }
  return names;
}

TEST(HostInspect, WritesTheChosenRefreshesOrEveryOneAndTheFinalView) {
  const TempDir dir;
  const std::string chosen = dir / "new/views";
  const Outcome o = run(dir, {"--headless", "--inspect", chosen, "--frames", "2,4-5,9999"});
  ASSERT_EQ(o.status, 1) << o.err;
  expect_one_line(o.err, "before refreshes 9999;");
  EXPECT_EQ(inspector_pictures(chosen),
            (std::set<std::string>{"000002.png", "000004.png", "000005.png", "final.png"}));

  // With no list, every refresh: in a show, numbered from the show's start.
  const std::string all = dir / "all";
  const std::string trace = dir / "trace.jsonl";
  const Outcome show =
      run(dir, {"--headless", "--inspect", all, "--trace", trace}, {}, {"HOST_TEST_SHOW=1"});
  ASSERT_EQ(show.status, 0) << show.err;
  std::size_t refreshes = 0;
  for (const std::string& line : whole_trace(trace)) {
    refreshes += line.rfind("{\"refresh\": ", 0) == 0;
  }
  EXPECT_GT(refreshes, 3u * host_test::retraces_after_scroll);
  EXPECT_EQ(inspector_pictures(all), every_refresh(refreshes));
}

// Refreshes the run never reached cost a line at its end; the status stays.
TEST(HostProcess, FramesTheRunNeverReachedAreNamed) {
  const TempDir dir;
  const std::string trace = dir / "trace.jsonl";
  ASSERT_EQ(run(dir, {"--headless", "--trace", trace}).status, 1);
  const auto exit = host_test::parse_trace_line(whole_trace(trace).back());
  ASSERT_EQ(exit.at(1).first, "refresh");
  const std::string last = exit[1].second;
  const std::string after = std::to_string(std::stoul(last) + 1);
  struct Case {
    std::string folder;
    std::string frames;
    std::string unreached;  // empty: all reached, nothing said
  };
  const Case cases[] = {
      {"--record", "2,9999", "9999"},
      {"--inspect", "3-99999", after + "-99999"},
      {"--record", "1-3," + after + "," + after + "-4294967295",
       after + ", " + after + "-4294967295"},
      {"--record", "1-" + last, ""},
      {"--inspect", "1-" + last, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.frames);
    std::filesystem::remove_all(dir / "pictures");
    const Outcome o = run(dir, {"--headless", c.folder, dir / "pictures", "--frames", c.frames});
    EXPECT_EQ(o.status, 1);
    if (c.unreached.empty()) {
      EXPECT_EQ(o.err, "");
    } else {
      expect_one_line(o.err, "--frames: the run ended at refresh " + last + ", before refreshes " +
                                 c.unreached + "; no pictures were written for them");
    }
  }
}

// A --keys seek past its program's end plays the program to its end, unseen,
// and says so in one line at the end of the run, as unreached --frames do.
TEST(HostProcess, ASeekPastTheProgramsEndIsNamed) {
  const TempDir dir;
  const std::vector<std::string> show{"HOST_TEST_SHOW=1"};
  struct Case {
    std::string keys;
    std::vector<std::string> set;
    int status;
    std::string says;  // empty: nothing
  };
  const Case cases[] = {
      {"seek=50@3", {}, 1, "--keys: seek=50@3 went past the program's end, at refresh 8"},
      {"seek=6@3", {}, 1, ""},
      {"seek=8@3", {}, 1, ""},
      {"seek=1@5", {}, 1, ""},
      // In a show the next program plays on from the end of the one sought past.
      {"seek=50@3", show, 0, "--keys: seek=50@3 went past the end of first, at refresh 8"},
      {"seek=12@10", show, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys + (c.set.empty() ? "" : " in the show"));
    const std::string trace = dir / "trace.jsonl";
    const Outcome o = run(dir, {"--headless", "--trace", trace, "--keys", c.keys}, {}, c.set);
    EXPECT_EQ(o.status, c.status) << o.err;
    if (c.says.empty()) {
      EXPECT_EQ(o.err, "");
    } else {
      expect_one_line(o.err, c.says);
    }
  }
}

TEST(HostInspect, CombinesWithRecordEachFolderGettingItsOwnPictures) {
  const TempDir dir;
  const std::string frames = dir / "frames";
  const std::string views = dir / "views";
  const Outcome o =
      run(dir, {"--headless", "--record", frames, "--inspect", views, "--frames", "3,5"});
  ASSERT_EQ(o.status, 1) << o.err;
  const std::set<std::string> names{"000003.png", "000005.png", "final.png"};
  EXPECT_EQ(inspector_pictures(views), names);
  EXPECT_EQ(names_in(frames), names);
  for (const std::string& name : names) {
    media::IndexedImage image;
    EXPECT_TRUE(media::read_indexed_png(frames + "/" + name, image)) << name;
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 200);
  }
}

// The program waits for retraces until it is stopped, so its course never
// ends and its start waits for a length that does not come: Ctrl+C must
// still end the run at once, with the final view written.
TEST(HostInspect, CtrlCIsNotHeldUpByACourseStillBeingMeasured) {
  const TempDir dir;
  const std::string views = dir / "views";
  Child child(dir, {"--headless", "--inspect", views}, {}, {"HOST_TEST_FOREVER=1"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto began = std::chrono::steady_clock::now();
  child.signal(SIGINT);
  const Outcome o = child.finish();
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
  EXPECT_EQ(o.status, 130) << o.err;
  EXPECT_EQ(inspector_pictures(views).count("final.png"), 1u);
}

}  // namespace

namespace {

// The "program" names of a show trace's exit lines, in order, and its last line.
struct ShowTrace {
  std::vector<std::string> programs;
  int mode_sets = 0;
  std::string last;
};

ShowTrace read_show_trace(const std::string& path) {
  ShowTrace t;
  for (const std::string& line : host_test::lines_of(host_test::read_file(path))) {
    const std::string key = "{\"program\": \"";
    if (line.rfind(key, 0) == 0) {
      t.programs.push_back(line.substr(key.size(), line.find('"', key.size()) - key.size()));
      EXPECT_NE(line.find("\"exit\": 1,"), std::string::npos) << line;
    }
    if (line.rfind("{\"mode\": 19", 0) == 0) ++t.mode_sets;
    t.last = line;
  }
  return t;
}

TEST(HostShow, PlaysItsProgramsInOrderOnOnePcAndEndsZero) {
  const TempDir dir;
  const std::string trace = dir / "trace.jsonl";
  const Outcome o = run(dir, {"--headless", "--trace", trace}, {}, {"HOST_TEST_SHOW=1"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  const ShowTrace t = read_show_trace(trace);
  EXPECT_EQ(t.programs, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(t.mode_sets, 3);
  EXPECT_EQ(t.last.rfind("{\"exit\": 0, \"refresh\": ", 0), 0u) << t.last;
}

TEST(HostShow, OnlyAndFromChooseWhatPlays) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> played;
  };
  const Case cases[] = {
      {{"--only", "third,first"}, {"first", "third"}},  // show order, not the list's
      {{"--from", "second"}, {"second", "third"}},
      {{"--from", "second", "--only", "first,third"}, {"third"}},
      {{"third", "first"}, {"first", "third"}},  // names as arguments, as --only
      {{"--", "second"}, {"second"}},
  };
  for (const Case& c : cases) {
    const TempDir dir;
    const std::string trace = dir / "trace.jsonl";
    std::vector<std::string> args{"--headless", "--trace", trace};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = run(dir, args, {}, {"HOST_TEST_SHOW=1"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_show_trace(trace).programs, c.played) << c.args[1];
  }
}

TEST(HostShow, ScriptedStepsMoveThroughTheShow) {
  // Each test program lasts 5 refreshes: first is left at 3 for second, second
  // at 6 (its third) back for first, which then plays through, and so on.
  const TempDir dir;
  const std::string trace = dir / "trace.jsonl";
  const Outcome o = run(dir, {"--headless", "--trace", trace, "--keys", "next@3,previous@6"}, {},
                        {"HOST_TEST_SHOW=1"});
  EXPECT_EQ(o.status, 0) << o.err;
  std::vector<std::string> ends;
  std::vector<std::string> skips;
  int mode_sets = 0;
  for (const std::string& line : host_test::lines_of(host_test::read_file(trace))) {
    if (line.rfind("{\"program\": ", 0) == 0)
      ends.push_back(line.substr(0, line.find(", \"refresh")));
    if (line.rfind("{\"skip\": ", 0) == 0) skips.push_back(line.substr(0, line.find(", \"time")));
    if (line.rfind("{\"mode\": 19", 0) == 0) ++mode_sets;
  }
  EXPECT_EQ(ends, (std::vector<std::string>{
                      "{\"program\": \"first\", \"exit\": 130",
                      "{\"program\": \"second\", \"exit\": 130",
                      "{\"program\": \"first\", \"exit\": 1",
                      "{\"program\": \"second\", \"exit\": 1",
                      "{\"program\": \"third\", \"exit\": 1",
                  }));
  EXPECT_EQ(skips, (std::vector<std::string>{"{\"skip\": \"next\", \"refresh\": 3",
                                             "{\"skip\": \"previous\", \"refresh\": 6"}));
  EXPECT_EQ(mode_sets, 5);  // every start a fresh mode set
  // Past the last program the show is over, and it ended well.
  const Outcome past =
      run(dir, {"--headless", "--keys", "next@2,next@4,next@6"}, {}, {"HOST_TEST_SHOW=1"});
  EXPECT_EQ(past.status, 0) << past.err;
}

TEST(HostShow, TheWindowsOwnDisplayNeverReachesTheRecordings) {
  // A window run of the show (each program's name on screen as it starts)
  // records the very frames, trace and video of a headless run.
  const TempDir dir;
  const auto outputs = [&](const std::string& name) {
    return std::vector<std::string>{
        "--record", dir / (name + "-frames"), "--trace", dir / (name + ".jsonl"),
        "--video",  dir / (name + ".y4m"),    "--keys",  "next@7"};
  };
  std::vector<std::string> headless = outputs("headless");
  headless.insert(headless.begin(), "--headless");
  ASSERT_EQ(run(dir, headless, {}, {"HOST_TEST_SHOW=1"}).status, 0);
  const Outcome w =
      run(dir, outputs("window"), {},
          {"HOST_TEST_SHOW=1", "SDL_VIDEODRIVER=dummy", "XDG_CONFIG_HOME=" + (dir / "config")});
  ASSERT_EQ(w.status, 0) << w.err;
  EXPECT_EQ(host_test::read_file(dir / "window.jsonl"),
            host_test::read_file(dir / "headless.jsonl"));
  EXPECT_EQ(host_test::read_file(dir / "window.y4m"), host_test::read_file(dir / "headless.y4m"));
  std::size_t frames = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir / "headless-frames")) {
    const std::string name = f.path().filename().string();
    EXPECT_EQ(host_test::read_file(dir / ("window-frames/" + name)),
              host_test::read_file(f.path().string()))
        << name;
    ++frames;
  }
  EXPECT_GT(frames, 10u);
}

TEST(HostShow, UnknownNamesAreRejectedWithTheList) {
  const TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--headless", "--only", "first,fourth"},
        std::vector<std::string>{"--headless", "--from", "zeroth"},
        std::vector<std::string>{"--headless", "--from", "third", "--only", "first"}}) {
    const Outcome o = run(dir, args, {}, {"HOST_TEST_SHOW=1"});
    EXPECT_EQ(o.status, 2);
    expect_one_line(o.err, "the programs are first, second, third");
  }
  // A name given as an argument is no --only.
  const Outcome named = run(dir, {"--headless", "fourth"}, {}, {"HOST_TEST_SHOW=1"});
  EXPECT_EQ(named.status, 2);
  expect_one_line(named.err, "unknown program 'fourth'; the programs are first, second, third");
  // A single program has no programs to choose from.
  expect_one_line(run(dir, {"--headless", "--only", "first"}).err, "unknown option '--only'");
}

}  // namespace
