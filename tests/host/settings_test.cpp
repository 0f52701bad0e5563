/*
 * Checks how window settings travel between a text file, a WindowSettings value and the
 * command-line options. The path is chosen from two environment values, the text is parsed into a
 * value that starts from the defaults, and that value then fills in options the command line left
 * open. Parsing and loading treat failure differently: a failed parse leaves the caller's value
 * alone, while a failed load returns the defaults with an error. Tests that touch the disk work in
 * their own TempDir.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
  // Between them these cover a comment after a value, no spaces around the equals sign, a carriage
  // return before the newline, and a last line without a newline.
  const Case cases[] = {
      {"", {}},
      {"# nothing but a comment\n\n", {}},
      {"scale = 5\n", {5, false, Present::automatic, Scaling::sharp}},
      {"fullscreen=yes\npresent = vsync  # on the blank\nscaling = nearest\r\n",
       {3, true, Present::vsync, Scaling::nearest}},
      {"scale = 1\nfullscreen = no\npresent = timer\nscaling = integer",
       {1, false, Present::timer, Scaling::integer}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each field starts different from its default, so a name missing from the text must be reset:
    // the second-last case gives no scale and expects 3, not 7.
    WindowSettings s{7, true, Present::vsync, Scaling::integer};
    std::string error;
    ASSERT_TRUE(host::parse_settings(c.text, s, error)) << error;
    EXPECT_EQ(s, c.want);
  }
}

TEST(HostSettings, BadFilesSayTheLineAndChangeNothing) {
  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {"scale = 0\n", "line 1: scale '0' is not a whole number from 1 to 16"},
      {"scale = 17", "line 1: scale"},
      {"scale = 3x", "line 1: scale"},
      {"\nfullscreen = true\n", "line 2: fullscreen 'true' is not yes or no"},
      {"present = always", "present 'always' is not auto, timer or vsync"},
      {"scaling = smooth", "scaling 'smooth' is not sharp, integer or nearest"},
      {"scale 3", "line 1: not NAME = VALUE"},
      {"\x89PNG\r\n\x1a\n", "line 1:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No field holds its default here, so a parser that reset the value before failing would be
    // caught, as would one that kept the 3 of "3x".
    WindowSettings s{2, true, Present::timer, Scaling::nearest};
    const WindowSettings before = s;
    std::string error;
    EXPECT_FALSE(host::parse_settings(c.text, s, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    // The message has to stay on one line even when the text it complains about holds control
    // bytes.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(s, before);
  }
}

TEST(HostSettings, SavedFileReadsBackAndMakesItsFolder) {
  const host_test::TempDir dir;
  const std::string path = dir / "config/vga-demo/settings.conf";
  std::string error;
  // No file yet: the defaults, and no complaint.
  EXPECT_EQ(host::load_settings(path, error), WindowSettings{});
  EXPECT_EQ(error, "");

  const WindowSettings s{4, true, Present::vsync, Scaling::integer};
  ASSERT_TRUE(host::save_settings(path, s, error)) << error;
  EXPECT_EQ(host::load_settings(path, error), s);
  EXPECT_EQ(error, "");
  // Written whole, and no temporary file left beside it.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e :
       std::filesystem::directory_iterator(dir / "config/vga-demo")) {
    ++files;
  }
  EXPECT_EQ(files, 1u);
  // Saved again over the old one.
  const WindowSettings t{2, false, Present::timer, Scaling::sharp};
  // Every field of the second value differs from the first, so anything left over from the old
  // file would show.
  ASSERT_TRUE(host::save_settings(path, t, error)) << error;
  EXPECT_EQ(host::load_settings(path, error), t);
}

TEST(HostSettings, BadFileGivesTheDefaultsAndOneLine) {
  const host_test::TempDir dir;
  const std::string path = dir / "settings.conf";
  std::ofstream(path) << "scale = 4\npresent = sometimes\n";
  std::string error;
  EXPECT_EQ(host::load_settings(path, error), WindowSettings{});
  EXPECT_NE(error.find(path + " line 2: present 'sometimes'"), std::string::npos) << error;
}

// A setting this version does not know (a later one's, a typo) costs its line
// and no more: the ones around it are kept.
TEST(HostSettings, UnknownSettingIsSkippedAndTheRestKept) {
  const host_test::TempDir dir;
  const std::string path = dir / "settings.conf";
  std::ofstream(path) << "colour = red\nscale = 2\nsound = loud\nscaling = nearest\n";
  std::string error;
  std::string skipped;
  const WindowSettings s = host::load_settings(path, error, &skipped);
  EXPECT_EQ(error, "");
  EXPECT_EQ(s.scale, 2);
  EXPECT_EQ(s.scaling, Scaling::nearest);
  // The skipped lines share one message, with the path written once and the notes joined by
  // semicolons.
  EXPECT_EQ(skipped, path +
                         " line 1: unknown setting 'colour' skipped; line 3: unknown setting "
                         "'sound' skipped");
  // Known ones alone say nothing.
  std::ofstream(path) << "scale = 2\n";
  // Emptied first, so the check below sees only what the second load wrote.
  skipped.clear();
  EXPECT_EQ(host::load_settings(path, error, &skipped).scale, 2);
  EXPECT_EQ(skipped, "");
}

TEST(HostSettings, UnwritablePlaceIsAFailureWithTheReason) {
  // A file where the folder should be: no one, root included, can make it.
  const host_test::TempDir dir;
  std::ofstream(dir / "config") << "a file";
  std::string error;
  EXPECT_FALSE(host::save_settings(dir / "config/vga-demo/settings.conf", {}, error));
  EXPECT_NE(error.find("cannot make the folder " + (dir / "config/vga-demo")), std::string::npos)
      << error;
  // The same error string is reused, so this failure must put its own reason there.
  EXPECT_FALSE(host::save_settings("", {}, error));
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
