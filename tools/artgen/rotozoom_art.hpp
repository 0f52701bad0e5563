// The picture the rotozoom program turns, zooms and mirrors.
#pragma once

#include <string>

#include "tools/artgen/art_common.hpp"

namespace artgen {

// A jewelled compass rose over a floor of bevelled tiles, centred on
// (160, 100), where the program's view turns.
Artwork rotozoom_source_picture();

// Writes all rotozoom artwork below <assets_dir>/rotozoom.
bool write_rotozoom_art(const std::string& assets_dir);

}  // namespace artgen
