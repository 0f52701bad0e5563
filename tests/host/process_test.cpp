#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "host/png_file.hpp"
#include "tests/host/support.hpp"

extern char** environ;

namespace {

using host_test::TempDir;

constexpr const char* program = HOST_TEST_PROGRAM;

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// The test program running with `args`, its output going to files in `dir`.
// `unset` names variables left out of its environment, `set` adds NAME=value
// ones. A child still running at the end of a test is killed.
class Child {
 public:
  Child(const TempDir& dir, const std::vector<std::string>& args,
        const std::vector<std::string>& unset = {}, const std::vector<std::string>& set = {})
      : dir_(dir) {
    std::vector<std::string> env;
    const auto named = [](const std::string& entry, const std::string& name) {
      return entry.compare(0, name.size() + 1, name + "=") == 0;
    };
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      bool keep = true;
      for (const std::string& name : unset) keep = keep && !named(entry, name);
      for (const std::string& s : set) keep = keep && !named(entry, s.substr(0, s.find('=')));
      if (keep) env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    std::vector<std::string> arg_strings{program};
    arg_strings.insert(arg_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : arg_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string out = dir / "stdout";
    const std::string err = dir / "stderr";

    pid_ = fork();
    if (pid_ == 0) {
      // Whatever goes wrong, no file of the child grows past this.
      const rlimit limit{max_file_size, max_file_size};
      setrlimit(RLIMIT_FSIZE, &limit);
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(125);
      execve(program, argv.data(), envp.data());
      _exit(126);
    }
    EXPECT_GT(pid_, 0) << "fork failed";
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void signal(int sig) const { kill(pid_, sig); }

  // Waits for the end (killing the child if it takes too long) and reads its output.
  Outcome finish() {
    Outcome o;
    int status = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pid_t done = 0;
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0) {
      if (std::chrono::steady_clock::now() > give_up) {
        ADD_FAILURE() << "the program did not end";
        kill(pid_, SIGKILL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (done == pid_) {
      o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = 0;
    }
    o.out = host_test::read_file(dir_ / "stdout");
    o.err = host_test::read_file(dir_ / "stderr");
    return o;
  }

 private:
  static constexpr rlim_t max_file_size = rlim_t{64} << 20;

  const TempDir& dir_;
  pid_t pid_ = -1;
};

Outcome run(const TempDir& dir, const std::vector<std::string>& args,
            const std::vector<std::string>& unset = {}, const std::vector<std::string>& set = {}) {
  return Child(dir, args, unset, set).finish();
}

// Exactly one line, the program's name first.
void expect_one_line(const std::string& err, const std::string& says) {
  EXPECT_EQ(err.rfind("testprog: ", 0), 0u) << err;
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_NE(err.find(says), std::string::npos) << err;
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
       {"--headless", "--record DIR", "--frames LIST", "--trace FILE", "--video FILE",
        "--keys SCRIPT", "--speed F", "--scale N", "--fullscreen", "--version"}) {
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
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    // Had the program run, this trace would exist (the last case's `--trace -` aside).
    args.insert(args.begin(), "--trace=" + trace);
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
  host::IndexedImage image;
  EXPECT_TRUE(host::read_indexed_png(frames + "/000004.png", image));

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

TEST(HostProcess, FailedTraceWriteExitsTwo) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const TempDir dir;
  const Outcome o = run(dir, {"--headless", "--trace", "/dev/full"});
  EXPECT_EQ(o.status, 2);
  expect_one_line(o.err, "cannot write the trace to '/dev/full'");
}

TEST(HostProcess, NoDisplaySuggestsHeadless) {
  const TempDir dir;
  const Outcome o =
      run(dir, {"--trace", dir / "t.jsonl"}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  EXPECT_EQ(o.status, 2);
  expect_one_line(o.err, "no display to open a window on");
  EXPECT_NE(o.err.find("--headless"), std::string::npos);
}

TEST(HostProcess, WindowRunKeepsToRealTime) {
  // SDL's dummy video driver: a real window path with nothing on screen.
  const TempDir dir;
  const auto began = std::chrono::steady_clock::now();
  const Outcome o = run(dir, {"--scale", "1", "--trace", dir / "t.jsonl", "--keys", "esc@2-3"}, {},
                        {"SDL_VIDEODRIVER=dummy"});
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

TEST(HostProcess, CtrlCEndsWithStatus130AndWholeFiles) {
  const TempDir dir;
  const std::string trace = dir / "trace.jsonl";
  const std::string frames = dir / "frames";
  Child child(dir,
              {"--headless", "--trace", trace, "--record", frames, "--frames", "3", "--video",
               dir / "v.y4m"},
              {}, {"HOST_TEST_FOREVER=1"});
  // Stop it once it is under way: refresh 3 is on disk.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(frames + "/000003.png") &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(std::filesystem::exists(frames + "/000003.png"));
  child.signal(SIGINT);
  const Outcome o = child.finish();
  EXPECT_EQ(o.status, 130) << o.err;
  EXPECT_EQ(o.err, "");

  const std::string text = host_test::read_file(trace);
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(text.back(), '\n');
  const auto lines = host_test::lines_of(text);
  ASSERT_GT(lines.size(), 3u);
  const auto exit = host_test::parse_trace_line(lines.back());
  ASSERT_EQ(host_test::keys_of(exit),
            (std::vector<std::string>{"exit", "refresh", "time_us", "start", "offset", "chain4",
                                      "dac_writes", "mem_writes", "port_writes"}));
  EXPECT_EQ(exit[0].second, "130");
  const auto before = host_test::parse_trace_line(lines[lines.size() - 2]);
  ASSERT_EQ(before.at(0).first, "refresh");
  EXPECT_EQ(exit[1].second, before[0].second);
  EXPECT_EQ(std::stoul(before[0].second), lines.size() - 2) << "a refresh line is missing";

  host::IndexedImage image;
  EXPECT_TRUE(host::read_indexed_png(frames + "/final.png", image));
  EXPECT_TRUE(host::read_indexed_png(frames + "/000003.png", image));
  EXPECT_EQ(std::filesystem::file_size(dir / "v.y4m"),
            std::string("YUV4MPEG2 W320 H200 F70086:1000 Ip A5:6 C444\n").size() +
                (lines.size() - 2) * (6 + 3 * 64000u));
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
  // A single program has no programs to choose from.
  expect_one_line(run(dir, {"--headless", "--only", "first"}).err, "unknown option '--only'");
}

}  // namespace
