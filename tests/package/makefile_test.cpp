// `make test` runs the native suite whatever becomes of the page's tools, and
// fails at the end naming what could not run. Its steps are make variables,
// so each can stand in for a failure here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/support.hpp"

namespace {

struct Made {
  int status = -1;
  std::string out;
};

// `make test-steps` in the source tree with each step a shell command.
Made make_test_steps(const host_test::TempDir& dir, const std::string& native,
                     const std::string& build, const std::string& driver, const std::string& page) {
  std::vector<std::string> words{"make",
                                 "-s",
                                 "--no-print-directory",
                                 "-C",
                                 DEMO_SOURCE_DIR,
                                 "test-steps",
                                 "TEST_NATIVE=" + native,
                                 "TEST_PAGE_BUILD=" + build,
                                 "TEST_PAGE_DRIVER=" + driver,
                                 "TEST_PAGE=" + page};
  std::vector<char*> argv;
  // These pointers lead into the strings of `words`, which must stay unchanged until the exec;
  // execvp needs the null at the end.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string out = dir / "out";
  const pid_t pid = fork();
  if (pid == 0) {
    // A process group of its own, numbered by the child's pid, lets kill(-pid) reach make and the
    // shells it starts but not the test.
    setpgid(0, 0);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit skips the exit handlers and stdio buffers copied from the test process.
    if (o < 0 || dup2(o, 1) < 0 || dup2(o, 2) < 0) _exit(125);
    execvp("make", argv.data());
    _exit(126);
  }
  Made m;
  if (pid < 0) return m;
  int raw = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(pid, &raw, WNOHANG) == 0) {
    // The loop goes on after the kill until waitpid reaps the child, whose status then becomes -1.
    if (std::chrono::steady_clock::now() > give_up) kill(-pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  m.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  m.out = host_test::read_file(out);
  return m;
}

TEST(MakeTest, TheNativeSuiteRunsFirstAndWhatCouldNotRunIsNamedAtTheEnd) {
  struct Case {
    bool native, build, driver, page;
    std::string ran;   // the steps, in order
    std::string says;  // the last line
  };
  const Case cases[] = {
      {true, true, true, true, "native build driver page ", "make test: all tests passed"},
      {true, false, true, true, "native build ",
       "make test: the page's tests could not run (building the page failed, see above)"},
      {true, true, false, true, "native build driver ",
       "make test: the page's tests could not run (npm ci of web/test failed, see above)"},
      {false, false, true, true, "native build ",
       "make test: the native tests failed; the page's tests could not run (building the page"},
      {false, true, true, false, "native build driver page ",
       "make test: the native tests failed; the page's tests failed"},
  };
  const host_test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    // The last command sets the exit status: native at false gives `printf 'native ' >> .../ran;
    // false`, recorded yet failing.
    const auto step = [&](const char* name, bool ok) {
      return "printf '" + std::string(name) + " ' >> " + (dir / "ran") + "; " +
             (ok ? "true" : "false");
    };
    // Steps append, so the previous case's names would otherwise come first; with no file yet,
    // remove just returns false.
    std::filesystem::remove(dir / "ran");
    const Made m = make_test_steps(dir, step("native", c.native), step("build", c.build),
                                   step("driver", c.driver), step("page", c.page));
    EXPECT_EQ(m.status == 0, c.native && c.build && c.driver && c.page) << m.out;
    EXPECT_EQ(host_test::read_file(dir / "ran"), c.ran);
    const auto lines = host_test::lines_of(m.out);
    bool told = false;
    // rfind at position 0 matches only a line's start, so `says` may be a prefix, as in the fourth
    // case.
    for (const std::string& line : lines) told = told || line.rfind(c.says, 0) == 0;
    EXPECT_TRUE(told) << m.out;
  }
}

}  // namespace
