#pragma once

#include <cstdint>

#include "platform/pc.hpp"
#include "programs/polygons/mesh.hpp"

// Flat triangles written straight into an unchained page whose rows are 160
// bytes apart: pixel (x, y) of the page at `back_page` lies in plane x mod 4
// at offset back_page + 160·y + x div 4. No clipping: the caller keeps every
// corner within x 0..511 and y 0..199.
namespace programs::polygons {

inline constexpr std::uint16_t page_row_bytes = 160;

// Sets pixels x_left..x_right (inclusive) of the row at `row_offset` in the
// page: a masked first byte, whole bytes between, a masked last byte.
void fill_span(platform::Pc& pc, std::uint16_t back_page, std::uint16_t x_left,
               std::uint16_t x_right, std::uint16_t row_offset, std::uint16_t colour);

// Fills rows y0..y2 of the triangle, each from one edge position to the other
// inclusive. Leaves the plane mask as its last span set it.
void fill_triangle(platform::Pc& pc, std::uint16_t back_page, ScreenPoint p0, ScreenPoint p1,
                   ScreenPoint p2, std::uint16_t colour);

// Orders the faces and fills them farthest first from mesh_screen, then
// enables all four planes again.
void draw_mesh_faces(platform::Pc& pc, PolygonMesh& mesh, std::uint16_t back_page);

}  // namespace programs::polygons
