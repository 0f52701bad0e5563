#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "assets/slideshow.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Picture {
  const std::array<std::uint8_t, 64000>& pixels;
  const std::array<std::uint8_t, 768>& palette;
};
const std::array<Picture, 3> kPictures = {{
    {assets::slideshow::picture_1, assets::slideshow::picture_palette_1},
    {assets::slideshow::picture_2, assets::slideshow::picture_palette_2},
    {assets::slideshow::picture_3, assets::slideshow::picture_palette_3},
}};

std::uint8_t pixel(const Picture& p, int x, int y) {
  return p.pixels[static_cast<std::size_t>(320 * y + x)];
}

// Every committed data file (all but the PNG previews and the build files)
// must be what the generator makes now, and the generator makes nothing that
// is not committed.
TEST(Artwork, GeneratorReproducesTheCommittedFiles) {
  const fs::path out = fs::temp_directory_path() / ("artgen_test_" + std::to_string(::getpid()));
  fs::remove_all(out);
  const std::string command = std::string("\"") + ARTGEN_PATH + "\" \"" + out.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const auto data_files = [](const fs::path& root) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const fs::path& p = entry.path();
      if (entry.is_regular_file() && p.extension() != ".png" && p.filename() != "CMakeLists.txt") {
        names.insert(fs::relative(p, root).string());
      }
    }
    return names;
  };
  const fs::path committed = fs::path(DEMO_SOURCE_DIR) / "assets";
  const std::set<std::string> want_names = data_files(committed);
  EXPECT_EQ(data_files(out), want_names);
  EXPECT_TRUE(want_names.count("slideshow/picture_1.pic"));
  for (const std::string& name : want_names) {
    const Bytes want = read_file(committed / name);
    const Bytes got = read_file(out / name);
    ASSERT_EQ(got.size(), want.size()) << name;
    std::size_t first_difference = 0;
    while (first_difference < got.size() && got[first_difference] == want[first_difference]) {
      ++first_difference;
    }
    EXPECT_EQ(first_difference, got.size())
        << name << " differs from a fresh run first at byte " << first_difference;
  }
  fs::remove_all(out);
}

TEST(SlideshowArt, PaletteComponentsFitTheDac) {
  for (std::size_t i = 0; i < kPictures.size(); ++i) {
    for (const std::uint8_t v : kPictures[i].palette) {
      ASSERT_LE(v, 63) << "palette " << i + 1;
    }
  }
}

// The palette fades in while the screen is still all colour 0.
TEST(SlideshowArt, FirstPictureColourZeroIsBlack) {
  const auto& pal = kPictures[0].palette;
  EXPECT_EQ(pal[0], 0);
  EXPECT_EQ(pal[1], 0);
  EXPECT_EQ(pal[2], 0);
}

// The second picture pans over a surround of colour 0, 11 rows lower than its
// own position, so its rows 0..188 are seen and their edges must not show.
TEST(SlideshowArt, SecondPictureEdgesAreColourZero) {
  const Picture& p = kPictures[1];
  constexpr int last_seen_row = 199 - 11;
  for (int x = 0; x < 320; ++x) {
    ASSERT_EQ(pixel(p, x, 0), 0) << "top row, x " << x;
    ASSERT_EQ(pixel(p, x, last_seen_row), 0) << "row " << last_seen_row << ", x " << x;
  }
  for (int y = 0; y <= last_seen_row; ++y) {
    ASSERT_EQ(pixel(p, 0, y), 0) << "left column, y " << y;
    ASSERT_EQ(pixel(p, 319, y), 0) << "right column, y " << y;
  }
  // And there is a subject in the middle, not just background.
  EXPECT_NE(pixel(p, 160, 95), 0);
}

// Rich fades need many shades in use; a broken ramp or shader collapses this.
TEST(SlideshowArt, PicturesUseMostOfTheirPalettes) {
  for (std::size_t i = 0; i < kPictures.size(); ++i) {
    const std::set<std::uint8_t> used(kPictures[i].pixels.begin(), kPictures[i].pixels.end());
    EXPECT_GE(used.size(), 192u) << "picture " << i + 1;
  }
}

// Used entries should be distinct colours, or shades are wasted.
TEST(SlideshowArt, UsedColoursAreMostlyDistinct) {
  for (std::size_t i = 0; i < kPictures.size(); ++i) {
    const auto& pal = kPictures[i].palette;
    const std::set<std::uint8_t> used(kPictures[i].pixels.begin(), kPictures[i].pixels.end());
    std::set<std::array<std::uint8_t, 3>> colours;
    for (const std::uint8_t index : used) {
      const std::size_t at = 3u * index;
      colours.insert({pal[at], pal[at + 1], pal[at + 2]});
    }
    EXPECT_GE(colours.size(), 180u) << "picture " << i + 1;
  }
}

}  // namespace
