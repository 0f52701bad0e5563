/*
 * Starts the demo binary as a child process and judges a show from outside, by its exit status,
 * standard error and trace file. run_demo forks, confines and awaits the child, then condenses the
 * trace into a DemoRun, which the tests compare with the expected programs, statuses and mode
 * sets. The trace is read after the child has been reaped, so it is no longer growing. DEMO_PATH
 * has to come from the build.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/support.hpp"

namespace {

// The programs that ended, in order, each with its exit status, and the
// number of mode sets each one made.
struct Ends {
  // The three lists grow together, one entry per program line of the trace, so index i means the
  // same program in each.
  std::vector<std::string> programs;
  std::vector<int> statuses;
  std::vector<int> mode_sets;
};

struct DemoRun {
  // Stays -1 when the fork fails or the child ends by a signal, so it cannot be mistaken for an
  // exit status.
  int status = -1;
  std::string err;  // its first few KB
  Ends ends;
  std::size_t lines = 0;
  std::string last;  // the trace's last line
};

// Whatever goes wrong (a show that never ends), a run stops here.
constexpr auto demo_patience = std::chrono::seconds(120);
constexpr rlim_t demo_file_limit = rlim_t{64} << 20;

// Runs the demo binary with `args` and a trace file, bounded in time and in
// the size of its files, in a scratch folder under the build tree; returns
// its status, standard error and what the trace told, read line by line.
DemoRun run_demo(const std::vector<std::string>& args) {
  const host_test::TempDir dir;
  const std::string trace = dir / "trace.jsonl";
  const std::string err = dir / "stderr";
  // argv will point into these strings, so words must not change once the pointers are taken.
  std::vector<std::string> words{DEMO_PATH, "--headless", "--trace", trace};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  // Parent and child both call setpgid, so the group exists whichever runs first; the kills with
  // -pid depend on it.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers a parent that dies after the prctl call. One that died earlier shows
    // here as a changed parent id.
    if (::getppid() != parent) ::_exit(125);
    ::setpgid(0, 0);
    const rlimit limit{demo_file_limit, demo_file_limit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_RDWR);
    // 125 reports failed setup and 126 a failed exec, both distinct from the 0 and 2 the tests
    // expect.
    if (e < 0 || null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(e, 2) < 0) {
      ::_exit(125);
    }
    ::execv(DEMO_PATH, argv.data());
    ::_exit(126);
  }
  DemoRun r;
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return r;
  }
  ::setpgid(pid, pid);
  int raw = 0;
  const auto give_up = std::chrono::steady_clock::now() + demo_patience;
  pid_t done = 0;
  // WNOHANG returns 0 while the child runs, which leaves room to check the deadline. After a
  // timeout kill the loop goes on until the child is reaped.
  while ((done = ::waitpid(pid, &raw, WNOHANG)) == 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      ADD_FAILURE() << "the show did not end within " << demo_patience.count() << " s";
      ::kill(-pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(-pid, SIGKILL);
  r.status = done == pid && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream e(err);
  std::string text(4096, '\0');
  e.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A short file ends the read early; gcount cuts the buffer to what really arrived.
  text.resize(static_cast<std::size_t>(e.gcount()));
  r.err = text;

  std::ifstream t(trace);
  // Counts mode sets since the previous program line. Resetting it there credits a set to the
  // program whose end is traced next.
  int modes = 0;
  for (std::string line; std::getline(t, line);) {
    ++r.lines;
    if (line.rfind("{\"mode\": 19", 0) == 0) ++modes;
    const std::string key = "{\"program\": \"";
    if (line.rfind(key, 0) == 0) {
      const std::size_t end = line.find('"', key.size());
      r.ends.programs.push_back(line.substr(key.size(), end - key.size()));
      // The 8 skips the key with its quotes, colon and space, so atoi starts at the number.
      r.ends.statuses.push_back(std::atoi(line.c_str() + line.find("\"exit\": ") + 8));
      r.ends.mode_sets.push_back(modes);
      modes = 0;
    }
    r.last = std::move(line);
  }
  return r;
}

TEST(Demo, PlaysAllEightInOrderAndEndsZero) {
  const DemoRun r = run_demo({});
  ASSERT_EQ(r.status, 0) << r.err;
  const Ends& e = r.ends;
  std::vector<std::string> expected = {"slideshow", "rotozoom",  "polygons", "texcube",
                                       "dotcube",   "tetrapair", "cubepair", "credits"};
  EXPECT_EQ(e.programs, expected);
  EXPECT_EQ(e.statuses, std::vector<int>(8, 1));
  EXPECT_EQ(e.mode_sets, std::vector<int>(8, 1));  // each program's own mode set
  EXPECT_EQ(r.last.rfind("{\"exit\": 0, ", 0), 0u) << r.last;
}

TEST(Demo, OnlyAndFromSelectPrograms) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> played;
  };
  // The first case names credits before slideshow and still expects slideshow first: --only
  // selects programs but does not reorder them.
  const Case cases[] = {
      {{"--only", "credits,slideshow"}, {"slideshow", "credits"}},
      {{"--from", "cubepair"}, {"cubepair", "credits"}},
      {{"rotozoom"}, {"rotozoom"}},
  };
  for (const Case& c : cases) {
    const DemoRun r = run_demo(c.args);
    EXPECT_EQ(r.status, 0) << c.args.front() << ": " << r.err;
    EXPECT_EQ(r.ends.programs, c.played) << c.args.front();
  }
}

TEST(Demo, UnknownNamesAreRejectedWithTheNames) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--only", "slideshow,vectorballs"},
        std::vector<std::string>{"--from", "nowhere"}}) {
    const DemoRun r = run_demo(args);
    EXPECT_EQ(r.status, 2) << args.front();
    EXPECT_NE(r.err.find("the programs are slideshow, rotozoom, polygons, texcube, dotcube, "
                         "tetrapair, cubepair, credits"),
              std::string::npos)
        << r.err;
    // A trace file that was not created also reads as zero lines.
    EXPECT_EQ(r.lines, 0u) << "the show must not start";
  }
}

}  // namespace
