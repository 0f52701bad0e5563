#include "programs/polygons/triangle_filler.hpp"

#include <utility>

#include "display/vga_display.hpp"
#include "programs/polygons/word16.hpp"

namespace programs::polygons {

namespace {

using display::set_plane_mask;

std::uint16_t offset_sum(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint16_t>(a + b);
}

// Planes l..3 for the first byte of a span, planes 0..r for the last.
std::uint8_t planes_from(std::uint16_t l) {
  return static_cast<std::uint8_t>((0x0Fu << l) & 0x0Fu);
}
std::uint8_t planes_up_to(std::uint16_t r) {
  return static_cast<std::uint8_t>(0x0Fu >> (3u - r));
}

// An edge position in 1/64 pixel: x shifted left by 6 bits in 16 bits.
std::int16_t sixty_fourths(std::int16_t x) {
  return low_word(x * 64);
}

// The change of an edge position per row from corner i down to corner j,
// truncated toward zero; 0 for an edge on one row.
std::int16_t slope(ScreenPoint i, ScreenPoint j) {
  if (i.y == j.y) return 0;
  const std::int16_t run = low_word(sixty_fourths(j.x) - sixty_fourths(i.x));
  return low_word(run / (j.y - i.y));
}

// The whole pixel at an edge position, rounded toward minus infinity.
std::uint16_t pixel_of(std::int16_t position) {
  return static_cast<std::uint16_t>(position >> 6);
}

// Row offsets come from the low 8 bits of y.
std::uint16_t row_offset_of(std::int16_t y) {
  return static_cast<std::uint16_t>(page_row_bytes * (static_cast<std::uint16_t>(y) & 0xFFu));
}

// Spans between two edge positions, the smaller taken as unsigned values.
void fill_between(platform::Pc& pc, std::uint16_t back_page, std::uint16_t a, std::uint16_t b,
                  std::uint16_t row_offset, std::uint16_t colour) {
  fill_span(pc, back_page, a < b ? a : b, a < b ? b : a, row_offset, colour);
}

}  // namespace

void fill_span(platform::Pc& pc, std::uint16_t back_page, std::uint16_t x_left,
               std::uint16_t x_right, std::uint16_t row_offset, std::uint16_t colour) {
  pc.enter("fill_span");
  const std::uint16_t base = offset_sum(back_page, row_offset);
  const auto value = static_cast<std::uint8_t>(colour & 0xFF);
  const std::uint16_t left_byte = x_left >> 2;
  const std::uint16_t right_byte = x_right >> 2;
  const std::uint16_t l = x_left & 3u;
  const std::uint16_t r = x_right & 3u;

  if (left_byte == right_byte) {
    set_plane_mask(pc, static_cast<std::uint8_t>(planes_from(l) & planes_up_to(r)));
    pc.store8(offset_sum(base, left_byte), value);
  } else if (right_byte == left_byte + 1) {
    set_plane_mask(pc, planes_from(l));
    pc.store8(offset_sum(base, left_byte), value);
    set_plane_mask(pc, planes_up_to(r));
    pc.store8(offset_sum(base, right_byte), value);
  } else {
    set_plane_mask(pc, 0x0F);
    // The whole bytes between, as rep stosb fills them.
    pc.fill8(offset_sum(base, static_cast<std::uint16_t>(left_byte + 1u)), 1, value,
             right_byte - left_byte - 1u);
    set_plane_mask(pc, planes_from(l));
    pc.store8(offset_sum(base, left_byte), value);
    set_plane_mask(pc, planes_up_to(r));
    pc.store8(offset_sum(base, right_byte), value);
  }
}

void fill_triangle(platform::Pc& pc, std::uint16_t back_page, ScreenPoint p0, ScreenPoint p1,
                   ScreenPoint p2, std::uint16_t colour) {
  // Sort by y; equal corners are exchanged too, which decides the x values
  // used by triangles with rows in common.
  if (p0.y >= p2.y) std::swap(p0, p2);
  if (p1.y >= p2.y) std::swap(p1, p2);
  if (p0.y >= p1.y) std::swap(p0, p1);

  const std::int16_t s01 = slope(p0, p1);
  const std::int16_t s02 = slope(p0, p2);  // the long edge
  const std::int16_t s12 = slope(p1, p2);

  std::int16_t e01 = sixty_fourths(p0.x);
  std::int16_t e02 = sixty_fourths(p0.x);
  std::int16_t e12 = sixty_fourths(p1.x);

  std::uint16_t row = row_offset_of(p0.y);
  const std::uint16_t upper_end = row_offset_of(p1.y);
  const std::uint16_t lower_end = row_offset_of(p2.y);

  // Upper part: rows y0 .. y1 - 1.
  while (row != upper_end) {
    fill_between(pc, back_page, pixel_of(e01), pixel_of(e02), row, colour);
    row = offset_sum(row, page_row_bytes);
    e01 = low_word(e01 + s01);
    e02 = low_word(e02 + s02);
  }
  // Lower part: rows y1 .. y2, the long edge running on.
  for (;;) {
    fill_between(pc, back_page, pixel_of(e02), pixel_of(e12), row, colour);
    e12 = low_word(e12 + s12);
    e02 = low_word(e02 + s02);
    if (row == lower_end) break;
    row = offset_sum(row, page_row_bytes);
  }
}

void draw_mesh_faces(platform::Pc& pc, PolygonMesh& mesh, std::uint16_t back_page) {
  mesh.order_mesh_faces();
  const auto at = [](std::int16_t n) { return static_cast<std::size_t>(n); };
  for (std::int16_t j = 0; j < mesh.mesh_face_count; ++j) {
    const PolyFace& face = mesh_faces[at(mesh.face_order[at(j)])];
    fill_triangle(pc, back_page, mesh.mesh_screen[at(face.a)], mesh.mesh_screen[at(face.b)],
                  mesh.mesh_screen[at(face.c)], static_cast<std::uint16_t>(face.colour));
  }
  // The page clear that follows writes all four planes only because of this.
  set_plane_mask(pc, 0x0F);
}

}  // namespace programs::polygons
