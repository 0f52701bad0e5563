#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kernel3d/projection.hpp"
#include "kernel3d/types.hpp"

// The two solids the dot-surface shows spin, with their face tables.
namespace programs::dotshow {

using kernel3d::DepthList;
using kernel3d::Vertex3;

// One face of a model: the corners its grid is spread over (rows run from edge
// a -> b to edge c -> d) and the vertices whose z values sum to its depth key.
template <std::size_t depth_corners>
struct DotFace {
  std::uint8_t a;
  std::uint8_t b;
  std::uint8_t c;
  std::uint8_t d;
  DepthList<depth_corners> depth_list;
};

inline constexpr std::array<Vertex3, 8> cube_model{{
    {-31, 31, -31},
    {31, 31, -31},
    {31, -31, -31},
    {-31, -31, -31},
    {-31, 31, 31},
    {31, 31, 31},
    {31, -31, 31},
    {-31, -31, 31},
}};

// A cube face is keyed by its four corners.
inline constexpr std::array<DotFace<4>, 6> cube_faces{{
    {0, 3, 1, 2, {0, 3, 1, 2}},  // z = -31
    {1, 2, 5, 6, {1, 2, 5, 6}},  // x = 31
    {4, 0, 5, 1, {4, 0, 5, 1}},  // y = 31
    {4, 7, 0, 3, {4, 7, 0, 3}},  // x = -31
    {4, 7, 5, 6, {4, 7, 5, 6}},  // z = 31
    {7, 3, 6, 2, {7, 3, 6, 2}},  // y = -31
}};

inline constexpr std::array<Vertex3, 4> tetrahedron_model{{
    {0, -31, -31},
    {-31, 31, 0},
    {31, 31, 0},
    {0, -31, 31},
}};

// Each triangle is a quad with one corner twice (a = c or b = d), so the grid
// rows shrink towards that corner at one end of the grid.
inline constexpr std::array<DotFace<3>, 4> tetrahedron_faces{{
    {0, 1, 0, 2, {0, 1, 2}},
    {0, 2, 3, 2, {0, 2, 3}},
    {2, 3, 1, 3, {1, 2, 3}},
    {3, 1, 0, 1, {0, 1, 3}},
}};

// order_faces reads the depth lists as one array of their own.
template <std::size_t face_count, std::size_t depth_corners>
constexpr std::array<DepthList<depth_corners>, face_count> depth_lists_of(
    const std::array<DotFace<depth_corners>, face_count>& faces) {
  std::array<DepthList<depth_corners>, face_count> lists{};
  for (std::size_t f = 0; f < face_count; ++f) lists[f] = faces[f].depth_list;
  return lists;
}

// The solids as the shows' frames take them: a model and its face table.
struct Cube {
  static constexpr const std::array<Vertex3, 8>& model = cube_model;
  static constexpr const std::array<DotFace<4>, 6>& faces = cube_faces;
};
struct Tetrahedron {
  static constexpr const std::array<Vertex3, 4>& model = tetrahedron_model;
  static constexpr const std::array<DotFace<3>, 4>& faces = tetrahedron_faces;
};

}  // namespace programs::dotshow
