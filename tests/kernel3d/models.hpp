#pragma once

#include <array>
#include <cstdint>

#include "kernel3d/projection.hpp"
#include "kernel3d/types.hpp"

// The models the kernel's callers feed it: the dot-surface cube and
// tetrahedron with their face tables, and rotozoom's quad.
namespace kernel3d_test {

using kernel3d::DepthList;
using kernel3d::Vertex3;

// The corners a face's grid is spread over: rows run from edge a->b to c->d.
struct DotFace {
  std::uint8_t a;
  std::uint8_t b;
  std::uint8_t c;
  std::uint8_t d;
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

inline constexpr std::array<DotFace, 6> cube_faces{{
    {0, 3, 1, 2},
    {1, 2, 5, 6},
    {4, 0, 5, 1},
    {4, 7, 0, 3},
    {4, 7, 5, 6},
    {7, 3, 6, 2},
}};

// A cube face's depth list is its four corners.
inline constexpr std::array<DepthList<4>, 6> cube_depth_lists{{
    {0, 3, 1, 2},
    {1, 2, 5, 6},
    {4, 0, 5, 1},
    {4, 7, 0, 3},
    {4, 7, 5, 6},
    {7, 3, 6, 2},
}};

inline constexpr std::array<Vertex3, 4> tetrahedron_model{{
    {0, -31, -31},
    {-31, 31, 0},
    {31, 31, 0},
    {0, -31, 31},
}};

inline constexpr std::array<DotFace, 4> tetrahedron_faces{{
    {0, 1, 0, 2},
    {0, 2, 3, 2},
    {2, 3, 1, 3},
    {3, 1, 0, 1},
}};

inline constexpr std::array<DepthList<3>, 4> tetrahedron_depth_lists{{
    {0, 1, 2},
    {0, 2, 3},
    {1, 2, 3},
    {0, 1, 3},
}};

inline constexpr std::array<Vertex3, 4> quad_model{{
    {-40, 50, 0},
    {-40, -50, 0},
    {40, 50, 0},
    {40, -50, 0},
}};

}  // namespace kernel3d_test
