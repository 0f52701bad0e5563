#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/settings.hpp"
#include "tests/host/support.hpp"

namespace {

using host::Present;
using host::Scaling;
using host::WindowSettings;

TEST(HostSettings, PathFollowsXdgAndFallsBackToHome) {
  EXPECT_EQ(host::settings_path("/x/conf", "/home/u"), "/x/conf/vga-demo/settings.conf");
  // A trailing slash on the folder must not be doubled in the joined path.
  EXPECT_EQ(host::settings_path("/x/conf/", "/home/u"), "/x/conf/vga-demo/settings.conf");
  // Unset, empty or relative XDG_CONFIG_HOME is to be ignored.
  EXPECT_EQ(host::settings_path(nullptr, "/home/u"), "/home/u/.config/vga-demo/settings.conf");
  EXPECT_EQ(host::settings_path("", "/home/u"), "/home/u/.config/vga-demo/settings.conf");
  EXPECT_EQ(host::settings_path("conf", "/home/u"), "/home/u/.config/vga-demo/settings.conf");
  // With no absolute folder to build on, the path is empty, and save_settings reports an empty
  // path as a failure.
  EXPECT_EQ(host::settings_path(nullptr, nullptr), "");
  EXPECT_EQ(host::settings_path("rel", "also-rel"), "");
}

TEST(HostSettings, GoodFilesAndWhatTheySet) {
  struct Case {
    const char* text;
    WindowSettings want;
  };
  const Case cases[] = {
      {"", {}},
      {"# nothing but a comment\n\n", {}},
      {"scale = 5\n", {5, false, Present::automatic, Scaling::sharp}},
      {"fullscreen=yes\npresent = vsync  # on the blank\nscaling = nearest\r\n",
       {3, true, Present::vsync, Scaling::nearest}},
      {"scale = 1\nfullscreen = no\npresent = timer\nscaling = integer",
       {1, false, Present::timer, Scaling::integer}},
      {"scale = 2\nscale = 7\n", {7, false, Present::automatic, Scaling::sharp}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> problems;
    EXPECT_EQ(host::parse_settings(c.text, &problems), c.want);
    EXPECT_EQ(problems, std::vector<std::string>{});
  }
}

// A line that cannot count costs that line and no more: the settings around
// it are kept, each bad line told once.
TEST(HostSettings, BadLinesAreSkippedEachToldAndTheRestKept) {
  struct Case {
    const char* text;
    WindowSettings want;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"scale = 0\n", {}, {"line 1: scale '0' is not a whole number from 1 to 16; skipped"}},
      {"scale = 17", {}, {"line 1: scale '17' is not a whole number from 1 to 16; skipped"}},
      {"scale = 2\nscaling = weird\n",
       {2, false, Present::automatic, Scaling::sharp},
       {"line 2: scaling 'weird' is not sharp, integer or nearest; skipped"}},
      {"scale = 3x\nfullscreen = true\npresent = always\nscale 3\nscaling = nearest\n",
       {3, false, Present::automatic, Scaling::nearest},
       {"line 1: scale '3x' is not a whole number from 1 to 16; skipped",
        "line 2: fullscreen 'true' is not yes or no; skipped",
        "line 3: present 'always' is not auto, timer or vsync; skipped",
        "line 4: not NAME = VALUE; skipped"}},
      // A later bad line does not undo an earlier good one.
      {"scale = 4\nscale = huge\n",
       {4, false, Present::automatic, Scaling::sharp},
       {"line 2: scale 'huge' is not a whole number from 1 to 16; skipped"}},
      {"colour = red\nscale = 2\nsound = loud # later\nscaling = nearest\n",
       {2, false, Present::automatic, Scaling::nearest},
       {"line 1: unknown setting 'colour'; skipped", "line 3: unknown setting 'sound'; skipped"}},
      {"\x89PNG\r\n\x1a\n",
       {},
       {"line 1: not NAME = VALUE; skipped", "line 2: not NAME = VALUE; skipped"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> problems;
    EXPECT_EQ(host::parse_settings(c.text, &problems), c.want);
    EXPECT_EQ(problems, c.told);
  }
}

// The window changes one setting: that line gets the new value, and every
// other line, the user's comments and the ones skipped among them, stays.
TEST(HostSettings, ChangingOneSettingKeepsEveryOtherLine) {
  using host::Setting;
  const WindowSettings s{4, true, Present::vsync, Scaling::integer};
  struct Case {
    const char* text;
    Setting which;
    const char* want;
  };
  const Case cases[] = {
      {"", Setting::scale,
       "# The vga-demo window, as last set in it; options on the command line win.\n"
       "scale = 4\n"},
      {"# mine\nscale = 2   # small\ncolour = red\n\nscaling = weird\n", Setting::scale,
       "# mine\nscale = 4 # small\ncolour = red\n\nscaling = weird\n"},
      // The last line of the name is the one that counts, a bad one too.
      {"# mine\nscale = 2\nscaling = sharp\nscaling = weird\n", Setting::scaling,
       "# mine\nscale = 2\nscaling = sharp\nscaling = integer\n"},
      {"scale = 2\r\nfullscreen = no\r\n", Setting::fullscreen,
       "scale = 2\r\nfullscreen = yes\r\n"},
      {"scale = 2", Setting::present, "scale = 2\npresent = vsync\n"},
      {"\xEF\xBB\xBFpresent=timer\n", Setting::present, "\xEF\xBB\xBFpresent = vsync\n"},
      // A name in a comment is no setting.
      {"# scaling = sharp\n", Setting::scaling, "# scaling = sharp\nscaling = integer\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string changed = host::with_setting(c.text, s, c.which);
    EXPECT_EQ(changed, c.want);
  }
}

TEST(HostSettings, SavedSettingsReadBackAndTheFileMakesItsFolder) {
  using host::Setting;
  const host_test::TempDir dir;
  const std::string path = dir / "config/vga-demo/settings.conf";
  std::string error;
  // No file yet: the defaults, and no complaint.
  EXPECT_EQ(host::load_settings(path, error), WindowSettings{});
  EXPECT_EQ(error, "");

  const WindowSettings s{4, true, Present::vsync, Scaling::integer};
  for (const Setting which :
       {Setting::scale, Setting::fullscreen, Setting::present, Setting::scaling}) {
    ASSERT_TRUE(host::save_setting(path, s, which, error)) << error;
  }
  EXPECT_EQ(host::load_settings(path, error), s);
  EXPECT_EQ(error, "");
  // Written whole, and no temporary file left beside it.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e :
       std::filesystem::directory_iterator(dir / "config/vga-demo")) {
    ++files;
  }
  EXPECT_EQ(files, 1u);
  // One changed again: the others stay as they were saved.
  const WindowSettings t{2, false, Present::timer, Scaling::sharp};
  ASSERT_TRUE(host::save_setting(path, t, Setting::scale, error)) << error;
  EXPECT_EQ(host::load_settings(path, error),
            (WindowSettings{2, true, Present::vsync, Scaling::integer}));
}

TEST(HostSettings, BadLinesOfAFileAreToldWithItsPathAndTheRestKept) {
  const host_test::TempDir dir;
  const std::string path = dir / "settings.conf";
  std::ofstream(path) << "scale = 4\npresent = sometimes\nscaling = nearest\n";
  std::string error;
  std::vector<std::string> problems;
  EXPECT_EQ(host::load_settings(path, error, &problems),
            (WindowSettings{4, false, Present::automatic, Scaling::nearest}));
  EXPECT_EQ(error, "");
  EXPECT_EQ(problems, std::vector<std::string>{path + " line 2: present 'sometimes' is not auto, "
                                                      "timer or vsync; skipped"});
  // A file of no settings at all is told in a few lines, not one per line.
  std::string junk;
  for (int i = 0; i < 40; ++i) junk += "junk\n";
  std::ofstream(path) << junk;
  problems.clear();
  EXPECT_EQ(host::load_settings(path, error, &problems), WindowSettings{});
  ASSERT_EQ(problems.size(), host::settings_problems_told + 1);
  EXPECT_EQ(problems.front(), path + " line 1: not NAME = VALUE; skipped");
  EXPECT_EQ(problems.back(), path + ": " + std::to_string(40 - host::settings_problems_told) +
                                 " more lines skipped");
}

// A file that cannot be read is the user's to mend: a change in the window
// does not replace it.
TEST(HostSettings, AFileThatCannotBeReadIsNotReplaced) {
  const host_test::TempDir dir;
  const std::string path = dir / "settings.conf";
  std::ofstream(path) << "# too long\n" << std::string(host::settings_file_limit, '#') << "\n";
  const std::string before = host_test::read_file(path);
  std::string error;
  EXPECT_FALSE(host::save_setting(path, {}, host::Setting::scale, error));
  EXPECT_NE(error.find("is larger than a settings file can be"), std::string::npos) << error;
  EXPECT_EQ(host_test::read_file(path), before);
}

TEST(HostSettings, UnwritablePlaceIsAFailureWithTheReason) {
  // A file where the folder should be: no one, root included, can make it.
  const host_test::TempDir dir;
  std::ofstream(dir / "config") << "a file";
  std::string error;
  EXPECT_FALSE(
      host::save_setting(dir / "config/vga-demo/settings.conf", {}, host::Setting::scale, error));
  EXPECT_NE(error.find("cannot make the folder " + (dir / "config/vga-demo")), std::string::npos)
      << error;
  EXPECT_FALSE(host::save_setting("", {}, host::Setting::scale, error));
  EXPECT_NE(error.find("neither XDG_CONFIG_HOME nor HOME"), std::string::npos) << error;
}

TEST(HostSettings, TheCommandLineWins) {
  const WindowSettings saved{5, true, Present::vsync, Scaling::nearest};
  host::Options plain;
  host::apply_settings(saved, plain);
  EXPECT_EQ(plain.scale, 5);
  EXPECT_TRUE(plain.fullscreen);
  EXPECT_EQ(plain.present, Present::vsync);
  EXPECT_EQ(plain.scaling, Scaling::nearest);

  host::Options given;
  // Windowed has no matching given flag: setting it is enough to overrule the saved fullscreen.
  given.windowed = true;
  given.scale = 2;
  given.scale_given = true;
  given.present = Present::timer;
  given.present_given = true;
  given.scaling = Scaling::sharp;
  given.scaling_given = true;
  host::apply_settings(saved, given);
  EXPECT_EQ(given.scale, 2);
  EXPECT_FALSE(given.fullscreen);
  EXPECT_EQ(given.present, Present::timer);
  EXPECT_EQ(given.scaling, Scaling::sharp);
}

}  // namespace
