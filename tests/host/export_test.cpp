// The window's export of a marked section: the files it writes equal those
// of the headless command it gives, run by a shell; a stopped export leaves
// nothing; the keys become a --keys script that gives the program the same
// port 60h.
#include "host/export.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "host/options.hpp"
#include "programs/credits/credits.hpp"
#include "support.hpp"

namespace {

using session::GivenKey;
using Output = session::Section::Output;

// Each file of a folder (or the one file) by name, with its bytes.
std::map<std::string, std::string> contents(const std::filesystem::path& path) {
  std::map<std::string, std::string> files;
  if (std::filesystem::is_regular_file(path)) {
    files[path.filename().string()] = host_test::read_file(path.string());
    return files;
  }
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    files[entry.path().filename().string()] = host_test::read_file(entry.path().string());
  }
  return files;
}

// The command as a user pastes it, the programs' folder on the PATH.
int run_in_shell(const std::string& command) {
  const std::string bin = std::filesystem::path(CREDITS_PROGRAM).parent_path().string();
  const std::string line = "PATH='" + bin + "':\"$PATH\" " + command + " >/dev/null 2>&1";
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HostExport, TheFilesEqualThoseOfTheCommandItGives) {
  struct Case {
    const char* what;
    Output output;
    const char* command;
    bool in_show;
    double speed;
  };
  const Case cases[] = {
      {"frames", Output::frames, "credits", false, 1.0},
      {"video", Output::video, "credits", false, 1.0},
      // A program of the show: the command names it, so its refreshes count as the marks do.
      {"frames of the show's program", Output::frames, "vga-demo", true, 1.0},
      {"frames on a slower PC", Output::frames, "credits", false, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_test::TempDir dir;
    session::Section job;
    job.command = c.command;
    job.program = "credits";
    job.in_show = c.in_show;
    job.speed = c.speed;
    // Esc held from 150 to 170 ends the credits at a line's end; a tap at
    // 120 (press and release in one refresh) and one overwritten at 130.
    job.keys = {{120, 0x39}, {120, 0xB9}, {130, 0x1E}, {130, 0x01}, {150, 0x01}, {170, 0x81}};
    job.first = 100;
    job.last = 140;
    job.output = c.output;
    // A space in the folder's name: the command quotes it.
    std::filesystem::create_directory(dir / "my exports");
    job.path = host::export_path(dir / "my exports", "credits", job.first, job.last, c.output);
    {
      host::Export run({job, &programs::credits::run});
      ASSERT_TRUE(host_test::wait_until([&] { return run.done(); }));
      EXPECT_EQ(run.failure(), "");
      EXPECT_EQ(run.per_mille(), 1000);
    }
    ASSERT_TRUE(std::filesystem::exists(job.path));
    const auto exported = contents(job.path);
    if (c.output == Output::frames) {
      EXPECT_EQ(exported.size(), 42u);  // 000100.png to 000140.png and final.png
      EXPECT_TRUE(exported.contains("000100.png") && exported.contains("000140.png") &&
                  exported.contains("final.png"));
    }
    // The same files again, from the command alone.
    std::filesystem::rename(job.path, dir / "exported");
    const std::string command = session::section_command(job);
    EXPECT_NE(command.find("'"), std::string::npos) << command;
    run_in_shell(command);
    ASSERT_TRUE(std::filesystem::exists(job.path)) << command;
    EXPECT_TRUE(contents(job.path) == exported) << command;
  }
}

TEST(HostExport, TheCommandReadsAsTheExportRunsIt) {
  session::Section job;
  job.command = "vga-demo";
  job.program = "credits";
  job.in_show = true;
  job.speed = 0.5;
  job.keys = {{3, 0x01}, {9, 0x81}};
  job.first = 7;
  job.last = 7;
  job.output = Output::video;
  job.path = "-odd 'name'.mp4";
  EXPECT_EQ(session::section_command(job),
            "vga-demo credits --headless --video './-odd '\\''name'\\''.mp4' --frames 7 "
            "--keys esc@3-9 --speed 0.5");
  // And the options it gives are the ones asked for.
  std::vector<std::string> args = session::section_arguments(job);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  host::Options options;
  std::string error;
  ASSERT_TRUE(host::parse_options(static_cast<int>(argv.size()), argv.data(), options, error, true))
      << error;
  EXPECT_TRUE(options.headless);
  EXPECT_EQ(options.video_path, "./-odd 'name'.mp4");
  EXPECT_EQ(options.only, std::vector<std::string>{"credits"});
  EXPECT_EQ(options.speed, 0.5);
  EXPECT_TRUE(options.frames.contains(7) && !options.frames.contains(6) &&
              !options.frames.contains(8));
  EXPECT_EQ(options.keys, (std::vector<host::KeyEvent>{{3, 0x01}, {9, 0x81}}));
  // A speed is written as briefly as reads back exactly; the PC's own, not at all.
  const std::pair<double, const char*> speeds[] = {{1.0, ""},
                                                   {0.1, " --speed 0.1"},
                                                   {2.5, " --speed 2.5"},
                                                   {0.004, " --speed 0.004"},
                                                   {1000.0, " --speed 1000"},
                                                   {1.0 / 3, " --speed 0.3333333333333333"}};
  for (const auto& [speed, text] : speeds) {
    SCOPED_TRACE(speed);
    job.speed = speed;
    args = session::section_arguments(job);
    argv.clear();
    for (const std::string& a : args) argv.push_back(a.c_str());
    options = {};
    ASSERT_TRUE(
        host::parse_options(static_cast<int>(argv.size()), argv.data(), options, error, true))
        << error;
    EXPECT_EQ(options.speed, speed);
    const std::string command = session::section_command(job);
    EXPECT_TRUE(command.ends_with("--keys esc@3-9" + std::string(text))) << command;
  }
}

TEST(HostExport, KeysBecomeAScriptOfWhatPort60hHolds) {
  struct Case {
    const char* what;
    std::vector<GivenKey> keys;
    const char* script;
  };
  const Case cases[] = {
      {"none", {}, ""},
      {"a press and its release", {{10, 0x01}, {20, 0x81}}, "esc@10-20"},
      {"a press still held", {{10, 0x39}}, "space@10"},
      {"a tap within one refresh", {{10, 0x39}, {10, 0xB9}}, "space@10-10"},
      {"a release alone", {{12, 0x9E}}, "a@12-12"},
      {"the last code of a refresh", {{5, 0x1E}, {5, 0x30}, {8, 0xB0}}, "b@5-8"},
      {"keys overlapping", {{1, 0x1E}, {2, 0x30}, {3, 0x9E}, {4, 0xB0}}, "a@1-3,b@2-4"},
      {"pressed again before a release", {{1, 0x1E}, {4, 0x1E}, {6, 0x9E}}, "a@1,a@4-6"},
      {"an extended key by its last byte", {{7, 0x48}, {9, 0xC8}}, "kp8@7-9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const std::string script = session::key_script(c.keys, error);
    EXPECT_EQ(script, c.script);
    EXPECT_EQ(error, "");
    // Played back, port 60h holds what it held at every refresh.
    std::vector<host::KeyEvent> events;
    ASSERT_TRUE(script.empty() || host::parse_key_script(script, events, error)) << error;
    std::map<std::uint32_t, std::uint8_t> given;
    std::map<std::uint32_t, std::uint8_t> played;
    for (const GivenKey& k : c.keys) given[k.refresh] = k.code;
    for (const host::KeyEvent& e : events) played[e.refresh] = e.scan_code;
    EXPECT_EQ(played, given);
  }
  std::string error;
  EXPECT_EQ(session::key_script(std::vector<GivenKey>{{3, 0x7F}}, error), "");
  EXPECT_NE(error, "");
}

TEST(HostExport, APlaceOfItsOwnAndAStoppedExportLeavesNothing) {
  host_test::TempDir dir;
  // The first free name: an earlier export's file or folder stays.
  const std::string first = host::export_path(dir.path().string(), "credits", 5, 60, Output::video);
  EXPECT_EQ(first, dir / "credits-000005-000060.mp4");
  std::ofstream(first) << "earlier";
  EXPECT_EQ(host::export_path(dir.path().string(), "credits", 5, 60, Output::video),
            dir / "credits-000005-000060-2.mp4");
  std::filesystem::create_directory(dir / "credits-000005-000060");
  EXPECT_EQ(host::export_path(dir.path().string(), "credits", 5, 60, Output::frames),
            dir / "credits-000005-000060-2");

  for (const Output output : {Output::frames, Output::video}) {
    session::Section job;
    job.command = "credits";
    job.program = "credits";
    job.first = 1;
    job.last = 2000;
    job.output = output;
    job.path = host::export_path(dir.path().string(), "credits", 1, 2000, output);
    {
      host::Export run({job, &programs::credits::run});
      ASSERT_TRUE(host_test::wait_until([&] { return run.per_mille() > 0; }));
      // The window closes part way.
    }
    EXPECT_FALSE(std::filesystem::exists(job.path)) << job.path;
  }
  EXPECT_EQ(host_test::read_file(first), "earlier");
}

}  // namespace

// The window's keys that mark a section's start and end, as xdotool names them.
constexpr const char* mark_start_key = "F5";
constexpr const char* mark_end_key = "F6";

// The window's own export, under Xvfb with keys from xdotool: F7 writes the
// marked section, and says the command that makes the same file.
TEST(HostExport, TheWindowsKeyWritesTheMarkedSectionAsItsCommandDoes) {
  if (std::system("(command -v xvfb-run && command -v xdotool && command -v ffmpeg) >/dev/null") !=
      0) {
    GTEST_SKIP()
        << "xvfb-run, xdotool or ffmpeg is not installed (scripts/bootstrap installs them)";
  }
  host_test::TempDir dir;
  const std::string line = "XDG_CONFIG_HOME='" + (dir / "config") +
                           "' xvfb-run -a -s '-screen 0 1024x768x24' /bin/sh " DEMO_SOURCE_DIR
                           "/tests/host/window_export.sh " CREDITS_PROGRAM " '" +
                           dir.path().string() + "' " + std::string(mark_start_key) + " " +
                           mark_end_key;
  ASSERT_EQ(std::system(line.c_str()), 0) << host_test::read_file(dir / "window.log");
  const std::string log = host_test::read_file(dir / "window.log");
  const std::string said = "credits: exported ";
  const std::size_t at = log.find(said);
  ASSERT_NE(at, std::string::npos) << log;
  const std::string told = log.substr(at + said.size(), log.find('\n', at) - at - said.size());
  const std::string between = "; the same from a shell: ";
  const std::size_t cut = told.find(between);
  ASSERT_NE(cut, std::string::npos) << told;
  const std::string path = told.substr(0, cut);
  const std::string command = told.substr(cut + between.size());
  // Beside the screenshots, named by the section's refreshes.
  EXPECT_EQ(std::filesystem::path(path).parent_path(), dir.path() / "new");
  const std::string name = std::filesystem::path(path).filename().string();
  ASSERT_EQ(name.size(), std::string("credits-000000-000000.mp4").size()) << name;
  const unsigned long first = std::stoul(name.substr(8, 6));
  const unsigned long last = std::stoul(name.substr(15, 6));
  // The marks some 0.8 s apart: the section is theirs, as --frames counts.
  EXPECT_GT(last, first + 20) << name;
  EXPECT_NE(command.find("--frames " + std::to_string(first) + "-" + std::to_string(last)),
            std::string::npos)
      << command;
  EXPECT_NE(command.find("--keys space@"), std::string::npos) << command;
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  const auto exported = contents(path);
  std::filesystem::rename(path, dir / "exported.mp4");
  run_in_shell(command);
  EXPECT_TRUE(contents(path) == exported) << command;
}
