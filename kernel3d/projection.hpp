#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kernel3d/types.hpp"

// Perspective projection for a camera on the z axis, and ordering of faces by
// depth. The camera sits at z = camera_distance (always negative) and looks
// towards positive z; focal_numerator (read as unsigned) sets the zoom.
namespace kernel3d {

// Added by the centred forms; a point on the z axis lands here.
inline constexpr ScreenPoint view_centre{160, 100};

// The packed forms project only vertices with z > camera_distance + in_front_margin.
inline constexpr std::int16_t in_front_margin = 5;

// Packed, centred form: one ScreenPoint per vertex into output, a separate array.
void project_points(const Vertex3* vertices, std::uint16_t count, std::int16_t camera_distance,
                    std::uint16_t focal_numerator, ScreenPoint* output);

// Packed, uncentred form: as project_points, but positions are offsets from the
// view centre.
void project_points_uncentred(const Vertex3* vertices, std::uint16_t count,
                              std::int16_t camera_distance, std::uint16_t focal_numerator,
                              ScreenPoint* output);

// In-place form: x and y of each vertex become its centred screen position and
// z stays, so afterwards each entry holds the fields of a DepthPoint (read them
// with as_depth_point). There is no in-front test: z - camera_distance must
// not be 0 and the quotient focal_numerator / (z - camera_distance) must fit
// 16 bits.
void project_points_in_place(Vertex3* vertices, std::uint16_t count, std::int16_t camera_distance,
                             std::uint16_t focal_numerator);

// An entry of an array that project_points_in_place has rewritten.
constexpr DepthPoint as_depth_point(const Vertex3& projected) {
  return {projected.x, projected.y, projected.z};
}

// The vertices whose z values sum to a face's depth key: four for a cube face,
// three for a tetrahedron face.
template <std::size_t corners>
using DepthList = std::array<std::uint8_t, corners>;

// Longest face list order_faces takes; the system's models have 6 and 4 faces.
inline constexpr std::uint16_t max_faces = 6;

// Writes the face indices 0..face_count-1 to order, farthest face first
// (descending depth key); faces with equal keys stay in ascending order.
void order_faces(const Vertex3* vertices, const DepthList<4>* depth_lists, std::uint16_t face_count,
                 std::uint8_t* order);
void order_faces(const Vertex3* vertices, const DepthList<3>* depth_lists, std::uint16_t face_count,
                 std::uint8_t* order);

}  // namespace kernel3d
