// The picture the rotozoom program turns, zooms and mirrors.
#pragma once

#include <string>

#include "tools/artgen/art_common.hpp"

namespace artgen {

// A jewelled compass rose over a floor of bevelled tiles, centred on
// (160, 100), where the program's view turns.
Artwork rotozoom_source_picture();

// The compass star alone, without the floor, as a square icon of `size`
// pixels on a transparent ground.
RgbaImage star_icon(int size);

// Writes all rotozoom artwork below <assets_dir>/rotozoom.
bool write_rotozoom_art(const std::string& assets_dir);

}  // namespace artgen
