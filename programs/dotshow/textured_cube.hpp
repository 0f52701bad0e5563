#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "programs/dotshow/dot_show.hpp"
#include "programs/dotshow/solids.hpp"

// The textured cube renderer: the cube's three nearest faces as 32 x 32 dots
// of 4 x 4 pixels, each dot one texel of its face's texture. The texture is
// not resampled; texel (k, j) colours grid point (k, j), so the picture takes
// the face's projected shape, perspective included.
namespace programs::dotshow {

inline constexpr std::size_t texture_size = 32;  // texels per row and rows
inline constexpr std::size_t texture_bytes = texture_size * texture_size;
inline constexpr std::size_t texture_count = 3;

// Texture t, row k, column j is byte 1024 * t + 32 * k + j; each byte a
// palette index.
using Textures = std::array<std::uint8_t, texture_count * texture_bytes>;

inline constexpr std::uint16_t textured_dot_height = 4;

// A cube face with the size of its grid and the texture it shows.
struct TexturedFace {
  DotFace<4> face;
  std::uint16_t rows;
  std::uint16_t columns;
  std::uint8_t texture;
};

// Opposite faces share a texture: 0 with 4, 1 with 3, 2 with 5.
inline constexpr std::array<TexturedFace, 6> textured_faces{{
    {cube_faces[0], 32, 32, 0},
    {cube_faces[1], 32, 32, 1},
    {cube_faces[2], 32, 32, 2},
    {cube_faces[3], 32, 32, 1},
    {cube_faces[4], 32, 32, 0},
    {cube_faces[5], 32, 32, 2},
}};

class TexturedCubeShow : public DotShow {
 public:
  using CubeObject = DotObject<ScreenPoint, 8, 6>;

  const CubeObject& cube() const { return cube_; }
  const std::array<ScreenPoint, 8>& screen_points() const { return screen_points_; }

 protected:
  TexturedCubeShow(Pc& pc, const Textures& textures, const Palette& stored_palette);

 private:
  void compute_grid_steps() override;
  void prepare_objects() override;
  void draw() override { draw_textured_faces(); }
  void advance_angles() override;

  void prepare_object();
  void draw_textured_faces();

  const Textures& textures_;
  CubeObject cube_;
  std::array<ScreenPoint, 8> screen_points_{};
  // Per face, set once at start-up.
  std::array<std::uint16_t, 6> edge_steps_{};
  std::array<std::uint16_t, 6> row_steps_{};
};

}  // namespace programs::dotshow
