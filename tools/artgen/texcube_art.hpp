// The three 32 x 32 textures of the texcube program and their palette.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tools/artgen/art_common.hpp"

namespace artgen {

struct TexcubeArt {
  // Texture t, row k, column j at byte 1024 * t + 32 * k + j.
  std::array<std::uint8_t, 3 * 32 * 32> textures{};
  Palette palette;
};

// Texture 0 a die face, 1 a cut gem in its setting, 2 a compass-star emblem.
TexcubeArt texcube_art();

// Writes <assets_dir>/texcube/textures.bin, target_palette.pal and the
// preview textures.png.
bool write_texcube_art(const std::string& assets_dir);

}  // namespace artgen
