// What `cmake --install` lays out under a prefix: one name on the command
// path, the eight programs beside it as private programs, the manual page, a
// desktop entry whose command and icon are installed, and a README whose
// pictures are there.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A path in double quotes for the shell; built by appending, which spares
// GCC 12 a false -Wrestrict alarm on `"\"" + string`.
std::string shell_quoted(const fs::path& p) {
  std::string q(1, '"');
  q.append(p.string()).push_back('"');
  return q;
}

// The value of `key=` on a line of a desktop entry, up to the first space.
std::string entry_value(const std::string& entry, const std::string& key) {
  const std::size_t at = entry.find("\n" + key + "=");
  if (at == std::string::npos) return {};
  const std::size_t begin = at + key.size() + 2;
  return entry.substr(begin, entry.find_first_of(" \n", begin) - begin);
}

int run(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

bool executable(const fs::path& p) {
  return fs::is_regular_file(p) && ::access(p.c_str(), X_OK) == 0;
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// The width and height a PNG's header gives; 0 x 0 if it is not a PNG.
std::pair<std::uint32_t, std::uint32_t> png_size(const fs::path& path) {
  const std::string bytes = read_text(path);
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  const auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = fs::temp_directory_path() / ("install_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    const std::string command =
        shell_quoted(CMAKE_COMMAND) + " --install " + shell_quoted(DEMO_BINARY_DIR) + " --prefix " +
        shell_quoted(root_ / "usr") + " > " + shell_quoted(root_.string() + ".log") + " 2>&1";
    status_ = run(command);
  }
  static void TearDownTestSuite() {
    fs::remove_all(root_);
    fs::remove(root_.string() + ".log");
  }
  void SetUp() override { ASSERT_EQ(status_, 0) << read_text(root_.string() + ".log"); }

  static fs::path usr() { return root_ / "usr"; }

 private:
  static inline fs::path root_;
  static inline int status_ = -1;
};

TEST_F(Installed, OneNameOnThePathAndTheProgramsBesideIt) {
  EXPECT_EQ(names_in(usr()).count("bin"), 0u) << "nothing goes to bin/";
  EXPECT_EQ(names_in(usr() / "games"), std::set<std::string>{"vga-demo"});
  EXPECT_TRUE(executable(usr() / "games/vga-demo"));
  const std::set<std::string> programs{"slideshow", "credits",   "rotozoom", "polygons",
                                       "texcube",   "tetrapair", "cubepair", "dotcube"};
  // Beside them, the window part they and the show load when a window opens.
  std::set<std::string> beside = programs;
  beside.insert("vga-demo-window.so");
  EXPECT_EQ(names_in(usr() / "lib/games/vga-demo"), beside);
  for (const std::string& p : programs) {
    EXPECT_TRUE(executable(usr() / "lib/games/vga-demo" / p)) << p;
  }
  // Each runs on its own by full path, and the show plays one by name.
  EXPECT_EQ(run(shell_quoted(usr() / "lib/games/vga-demo/polygons") + " --headless"), 1);
  EXPECT_EQ(run(shell_quoted(usr() / "games/vga-demo") + " --headless polygons"), 0);
  // Both find the part and open a window (SDL's window without a display),
  // the program sought to its end at the first refresh, the show moved on
  // past its one program.
  const std::string window =
      "SDL_VIDEODRIVER=dummy XDG_CONFIG_HOME=" + shell_quoted(usr() / "config") + " ";
  EXPECT_EQ(
      run(window + shell_quoted(usr() / "lib/games/vga-demo/polygons") + " --keys seek=9999@1"), 1);
  EXPECT_EQ(run(window + shell_quoted(usr() / "games/vga-demo") + " --keys next@1 polygons"), 0);
  EXPECT_TRUE(fs::is_regular_file(usr() / "share/man/man6/vga-demo.6"));
}

TEST_F(Installed, DesktopEntryRunsAnInstalledCommandWithAnInstalledIcon) {
  const std::string entry = read_text(usr() / "share/applications/vga-demo.desktop");
  const std::string exec = entry_value(entry, "Exec");
  EXPECT_TRUE(!exec.empty() && executable(usr() / "games" / exec)) << exec;
  const std::string icon = entry_value(entry, "Icon");
  ASSERT_FALSE(icon.empty());
  const fs::path hicolor = usr() / "share/icons/hicolor";
  int sizes = 0;
  for (const auto& dir : fs::directory_iterator(hicolor)) {
    const fs::path png = dir.path() / "apps" / (icon + ".png");
    ASSERT_TRUE(fs::is_regular_file(png)) << png;
    const auto [w, h] = png_size(png);
    EXPECT_EQ(std::to_string(w) + "x" + std::to_string(h), dir.path().filename()) << png;
    ++sizes;
  }
  EXPECT_GE(sizes, 6) << "desktops ask for 16 to 256 pixels";
}

TEST_F(Installed, ReadmeShowsPicturesThatAreInstalledBesideIt) {
  const fs::path doc = usr() / "share/doc/vga-demo";
  const std::string readme = read_text(doc / "README.md");
  ASSERT_FALSE(readme.empty());
  int links = 0;
  // Every link to a file of its own: ](name), not a web address or an anchor.
  for (std::size_t at = readme.find("]("); at != std::string::npos;
       at = readme.find("](", at + 2)) {
    const std::string target = readme.substr(at + 2, readme.find(')', at) - at - 2);
    if (target.find_first_of(":#") != std::string::npos) continue;
    EXPECT_TRUE(fs::is_regular_file(doc / target)) << target;
    ++links;
  }
  EXPECT_GE(links, 8) << "a contact sheet of each program";
  EXPECT_TRUE(fs::is_regular_file(doc / "LICENSE"));
}

// `make uninstall PREFIX=...` takes back exactly what the install laid out
// there: what the user keeps beside it stays, and so do their own links.
TEST(Uninstall, RemovesWhatTheInstallLaidOutAndNothingElse) {
  const fs::path root =
      fs::path(DEMO_BINARY_DIR) / ("uninstall_test_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path prefix = root / "my prefix";
  fs::create_directories(prefix / "games");
  fs::create_directories(prefix / "share/doc/other");
  std::ofstream(prefix / "games/other") << "mine";
  std::ofstream(prefix / "share/doc/other/README") << "mine";
  fs::create_symlink("other", prefix / "games/link");
  const std::string log = shell_quoted(root / "log");
  ASSERT_EQ(run(shell_quoted(CMAKE_COMMAND) + " --install " + shell_quoted(DEMO_BINARY_DIR) +
                " --prefix " + shell_quoted(prefix) + " > " + log + " 2>&1"),
            0)
      << read_text(root / "log");
  ASSERT_TRUE(fs::exists(prefix / "games/vga-demo"));
  ASSERT_EQ(run(shell_quoted(fs::path(DEMO_SOURCE_DIR) / "scripts/uninstall") + " " +
                shell_quoted(DEMO_BINARY_DIR) + " " + shell_quoted(prefix) + " > " + log + " 2>&1"),
            0)
      << read_text(root / "log");
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(prefix)) {
    if (!e.is_directory() || e.is_symlink())
      files.insert(e.path().lexically_relative(prefix).string());
    EXPECT_NE(e.path().filename(), "vga-demo") << e.path();
  }
  EXPECT_EQ(files, (std::set<std::string>{"games/other", "games/link", "share/doc/other/README"}));
  if (!HasFailure()) fs::remove_all(root);
}

}  // namespace
