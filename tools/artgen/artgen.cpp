// Generates every piece of artwork the programs embed:
//
//   artgen <assets-dir>
//
// The output depends only on this source, so the committed files can be
// checked against a fresh run.
#include <cstdio>
#include <filesystem>
#include <string>

#include "media/png_file.hpp"

#include "tools/artgen/credits_art.hpp"
#include "tools/artgen/rotozoom_art.hpp"
#include "tools/artgen/slideshow_art.hpp"
#include "tools/artgen/texcube_art.hpp"

namespace {

// The show's icon, the compass star of rotozoom's picture, in the sizes
// desktops ask for, and the raw pixels the window sets as its icon.
bool write_icons(const std::string& assets_dir) {
  const std::string dir = assets_dir + "/icon";
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "artgen: cannot create %s\n", dir.c_str());
    return false;
  }
  bool ok = true;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const artgen::RgbaImage icon = artgen::star_icon(size);
    const std::string png = dir + "/vga-demo-" + std::to_string(size) + ".png";
    if (!media::write_rgba_png(png, size, size, icon.rgba)) {
      std::fprintf(stderr, "artgen: cannot write %s\n", png.c_str());
      ok = false;
    }
    if (size == 64) {
      ok = artgen::write_bytes(dir + "/window_icon.rgba", icon.rgba.data(), icon.rgba.size()) && ok;
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: artgen <assets-dir>\n");
    return 2;
  }
  const std::string dir = argv[1];
  // One writer per program with artwork, each below <assets-dir>/<program>/.
  bool ok = true;
  ok = artgen::write_slideshow_art(dir) && ok;
  ok = artgen::write_texcube_art(dir) && ok;
  ok = artgen::write_rotozoom_art(dir) && ok;
  ok = artgen::write_credits_art(dir) && ok;
  ok = write_icons(dir) && ok;
  return ok ? 0 : 1;
}
