// Generates every piece of artwork the programs embed:
//
//   artgen <assets-dir>
//
// The output depends only on this source, so the committed files can be
// checked against a fresh run.
#include <cstdio>
#include <string>

#include "tools/artgen/credits_art.hpp"
#include "tools/artgen/rotozoom_art.hpp"
#include "tools/artgen/slideshow_art.hpp"
#include "tools/artgen/texcube_art.hpp"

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
  return ok ? 0 : 1;
}
