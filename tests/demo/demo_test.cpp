#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct DemoRun {
  int status = -1;
  std::string err;
  std::vector<std::string> trace;
};

// Runs the demo binary with `args` and a trace file; returns its status,
// standard error and the trace's lines.
DemoRun run_demo(const std::string& args) {
  const fs::path dir = fs::temp_directory_path() / ("demo_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path trace = dir / "trace.jsonl";
  const fs::path err = dir / "stderr";
  fs::remove(trace);
  const std::string command = std::string("\"") + DEMO_PATH + "\" --headless --trace \"" +
                              trace.string() + "\" " + args + " 2> \"" + err.string() + "\"";
  const int raw = std::system(command.c_str());
  DemoRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream e(err);
  std::getline(e, r.err, '\0');
  std::ifstream t(trace);
  for (std::string line; std::getline(t, line);) r.trace.push_back(line);
  fs::remove_all(dir);
  return r;
}

// The programs that ended, in order, each with its exit status, and the
// number of mode sets each one made.
struct Ends {
  std::vector<std::string> programs;
  std::vector<int> statuses;
  std::vector<int> mode_sets;
};

Ends program_ends(const std::vector<std::string>& trace) {
  Ends e;
  int modes = 0;
  for (const std::string& line : trace) {
    if (line.rfind("{\"mode\": 19", 0) == 0) ++modes;
    const std::string key = "{\"program\": \"";
    if (line.rfind(key, 0) != 0) continue;
    const std::size_t end = line.find('"', key.size());
    e.programs.push_back(line.substr(key.size(), end - key.size()));
    e.statuses.push_back(std::atoi(line.c_str() + line.find("\"exit\": ") + 8));
    e.mode_sets.push_back(modes);
    modes = 0;
  }
  return e;
}

TEST(Demo, PlaysAllEightInOrderAndEndsZero) {
  const DemoRun r = run_demo("");
  ASSERT_EQ(r.status, 0) << r.err;
  const Ends e = program_ends(r.trace);
  std::vector<std::string> expected = {"slideshow", "rotozoom",  "polygons", "texcube",
                                       "dotcube",   "tetrapair", "cubepair", "credits"};
  EXPECT_EQ(e.programs, expected);
  EXPECT_EQ(e.statuses, std::vector<int>(8, 1));
  EXPECT_EQ(e.mode_sets, std::vector<int>(8, 1));  // each program's own mode set
  ASSERT_FALSE(r.trace.empty());
  EXPECT_EQ(r.trace.back().rfind("{\"exit\": 0, ", 0), 0u) << r.trace.back();
}

TEST(Demo, OnlyAndFromSelectPrograms) {
  struct Case {
    const char* args;
    std::vector<std::string> played;
  };
  const Case cases[] = {
      {"--only credits,slideshow", {"slideshow", "credits"}},
      {"--from cubepair", {"cubepair", "credits"}},
      {"rotozoom", {"rotozoom"}},
  };
  for (const Case& c : cases) {
    const DemoRun r = run_demo(c.args);
    EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
    EXPECT_EQ(program_ends(r.trace).programs, c.played) << c.args;
  }
}

TEST(Demo, UnknownNamesAreRejectedWithTheNames) {
  for (const char* args : {"--only slideshow,vectorballs", "--from nowhere"}) {
    const DemoRun r = run_demo(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("the programs are slideshow, rotozoom, polygons, texcube, dotcube, "
                         "tetrapair, cubepair, credits"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.trace.empty()) << "the show must not start";
  }
}

}  // namespace
