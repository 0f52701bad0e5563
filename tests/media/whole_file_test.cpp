// Files written whole or not at all, never through a link, and the folder
// check made before a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "media/whole_file.hpp"
#include "tests/host/support.hpp"

namespace {

namespace fs = std::filesystem;
using host_test::read_file;
using host_test::TempDir;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

TEST(MediaWholeFile, ReplacesALinkInsteadOfWritingThroughIt) {
  const TempDir dir;
  std::ofstream(dir / "victim") << "precious";
  fs::create_directory(dir / "out");
  fs::create_symlink(dir / "victim", dir / "out/picture.png");
  std::string error;
  ASSERT_TRUE(media::write_file_whole(dir / "out/picture.png", std::string_view("new"), &error))
      << error;
  EXPECT_FALSE(fs::is_symlink(dir / "out/picture.png"));
  EXPECT_EQ(read_file(dir / "out/picture.png"), "new");
  EXPECT_EQ(read_file(dir / "victim"), "precious");
  EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{"picture.png"});
}

TEST(MediaWholeFile, AFailureLeavesTheOldFileAndNoTemporary) {
  const TempDir dir;
  const std::string path = dir / "settings.conf";
  std::ofstream(path) << "old";
  std::string error;
  // The writer fails half way: the old file stays whole.
  EXPECT_FALSE(media::write_whole(
      path,
      [](std::FILE* f) {
        std::fputs("half", f);
        return EIO;
      },
      &error));
  EXPECT_EQ(error, std::strerror(EIO));
  EXPECT_EQ(read_file(path), "old");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"settings.conf"});

  // Nowhere to make the temporary: the system's reason.
  EXPECT_FALSE(media::write_file_whole(dir / "missing/file", std::string_view("x"), &error));
  EXPECT_EQ(error, std::strerror(ENOENT));
}

// Both writers: bytes (into a file without a name, then linked) and a FILE
// (into a named temporary).
using Writer = bool (*)(const std::string&, std::string_view, std::string*);
const std::pair<const char*, Writer> writers[] = {
    {"bytes", [](const std::string& path, std::string_view bytes,
                 std::string* error) { return media::write_file_whole(path, bytes, error); }},
    {"FILE",
     [](const std::string& path, std::string_view bytes, std::string* error) {
       return media::write_whole(
           path,
           [&](std::FILE* f) {
             return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() ? 0 : EIO;
           },
           error);
     }},
};

// A new file is made as open(2) would make it: its mode is 0666 less the umask.
TEST(MediaWholeFile, ANewFileHasTheModeTheUmaskLeaves) {
  const mode_t mask = ::umask(027);
  for (const auto& [what, write] : writers) {
    SCOPED_TRACE(what);
    const TempDir dir;
    const std::string path = dir / "000001.png";
    std::string error;
    ASSERT_TRUE(write(path, "new", &error)) << error;
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0640));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"000001.png"});
  }
  ::umask(mask);
}

// The old file's place is taken by exchanging names: the new bytes stay, the
// old file goes, and a folder of that name is put back and left as it was.
TEST(MediaWholeFile, TakesAnOldFilesPlaceButNotAFolders) {
  for (const auto& [what, write] : writers) {
    SCOPED_TRACE(what);
    const TempDir dir;
    const std::string path = dir / "000001.png";
    std::ofstream(path) << "an older and longer picture";
    std::string error;
    ASSERT_TRUE(write(path, "new", &error)) << error;
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"000001.png"});

    fs::create_directory(dir / "final.png");
    std::ofstream(dir / "final.png/kept") << "inside";
    EXPECT_FALSE(write(dir / "final.png", "x", &error));
    EXPECT_EQ(error, std::strerror(EISDIR));
    EXPECT_EQ(read_file(dir / "final.png/kept"), "inside");
    const std::vector<std::string> expected{"000001.png", "final.png"};
    std::vector<std::string> names = names_in(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
  }
}

TEST(MediaProbeFolder, SaysWhyAFolderCannotBeWrittenAndLeavesNothing) {
  const TempDir dir;
  std::ofstream(dir / "a file") << "x";
  EXPECT_EQ(media::probe_folder(dir.path().string()), 0);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a file"});
  EXPECT_EQ(media::probe_folder(dir / "missing"), ENOENT);
  EXPECT_EQ(media::probe_folder(dir / "a file"), ENOTDIR);
}

}  // namespace

namespace {

// The first name free for every ending: a file, a link to nothing or a
// folder takes a name, and so does the other ending's file.
TEST(MediaFreeName, TheFirstNameFreeForEveryEnding) {
  struct Case {
    std::vector<std::string> taken;
    bool with_view;
    const char* want;
  };
  const Case cases[] = {
      {{}, false, "shot"},
      {{"shot.png"}, false, "shot-2"},
      {{"shot.png", "shot-2.png"}, false, "shot-3"},
      {{"shot.png", "shot-3.png"}, false, "shot-2"},
      {{"link:shot.png"}, false, "shot-2"},
      {{"folder:shot.png"}, false, "shot-2"},
      {{"shot-inspector.png"}, false, "shot"},
      {{"shot-inspector.png"}, true, "shot-2"},
      {{"shot.png", "shot-2-inspector.png"}, true, "shot-3"},
  };
  for (const Case& c : cases) {
    const TempDir dir;
    std::string what;
    for (const std::string& t : c.taken) {
      what += t + " ";
      if (t.rfind("link:", 0) == 0) {
        fs::create_symlink(dir / "missing", dir / t.substr(5));
      } else if (t.rfind("folder:", 0) == 0) {
        fs::create_directory(dir / t.substr(7));
      } else {
        std::ofstream(dir / t) << "mine";
      }
    }
    SCOPED_TRACE(what + (c.with_view ? "with the view" : ""));
    const std::string stem = dir / "shot";
    const std::string got = c.with_view ? media::free_name(stem, {".png", "-inspector.png"})
                                        : media::free_name(stem, {".png"});
    EXPECT_EQ(got, dir / c.want);
  }
}

}  // namespace
