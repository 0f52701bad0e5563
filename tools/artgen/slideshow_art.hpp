// The three full-screen pictures of the slideshow program.
#pragma once

#include <string>

#include "tools/artgen/art_common.hpp"

namespace artgen {

Artwork slideshow_picture_1();  // sunset over the sea
Artwork slideshow_picture_2();  // ringed planet, for panning over colour 0
Artwork slideshow_picture_3();  // raytraced spheres over a checkerboard

// Writes all slideshow artwork below <assets_dir>/slideshow.
bool write_slideshow_art(const std::string& assets_dir);

}  // namespace artgen
