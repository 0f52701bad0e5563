/*
 * Draws a spinning cube whose grid dots take their colours straight from texture bytes. Each frame
 * the cube is turned and its faces ordered, the corners are projected into a separate array, and
 * the grids of the drawn faces are spread between them. Steps are kept per face and grids per
 * drawing slot, and the slot's face number links the two.
 */
#include "programs/dotshow/textured_cube.hpp"

#include "display/vga_display.hpp"
#include "kernel3d/grid.hpp"
#include "kernel3d/projection.hpp"

namespace programs::dotshow {

namespace {

// The lists keep the face order of textured_faces, so a face number from the ordering indexes that
// table directly.
constexpr auto textured_depth_lists = [] {
  std::array<DotFace<4>, 6> faces{};
  for (std::size_t f = 0; f < faces.size(); ++f) faces[f] = textured_faces[f].face;
  return depth_lists_of(faces);
}();

// Every grid fits a face_grids entry, and every texel has a texture byte.
constexpr bool grids_fit() {
  for (const TexturedFace& f : textured_faces) {
    if (f.rows * f.columns > grid_points || f.rows > texture_size || f.columns > texture_size ||
        f.texture >= texture_count) {
      return false;
    }
  }
  return true;
}
static_assert(grids_fit());

}  // namespace

// The textures are held by reference and must outlive the show; the palette is assigned to the
// show's own target.
TexturedCubeShow::TexturedCubeShow(Pc& pc, const Textures& textures, const Palette& stored_palette)
    : DotShow(pc), textures_(textures) {
  target_palette_ = stored_palette;
  cube_.model = &cube_model;
}

void TexturedCubeShow::compute_grid_steps() {
  for (std::size_t f = 0; f < textured_faces.size(); ++f) {
    edge_steps_[f] = kernel3d::weight_step(textured_faces[f].rows);
    row_steps_[f] = kernel3d::weight_step(textured_faces[f].columns);
  }
}

void TexturedCubeShow::prepare_objects() {
  prepare_object();
}

void TexturedCubeShow::prepare_object() {
  cube_.turn_and_order(textured_depth_lists);
  kernel3d::project_points(cube_.work_vertices.data(), 8, camera_distance_, focal_numerator_,
                           screen_points_.data());
  for (std::size_t s = 0; s < drawn_faces; ++s) {
    // The steps are indexed by face f but the grid by slot s; swapping them would pair a grid with
    // another face's size.
    const std::uint8_t f = cube_.face_of_grid(s);
    const TexturedFace& t = textured_faces[f];
    kernel3d::build_grid(screen_points_[t.face.a], screen_points_[t.face.b],
                         screen_points_[t.face.c], screen_points_[t.face.d], t.rows, t.columns,
                         edge_steps_[f], row_steps_[f], cube_.face_grids[s].data());
  }
}

void TexturedCubeShow::draw_textured_faces() {
  clear_page(pc_, draw_page_);
  // Farthest face first: a later dot simply covers an earlier one.
  for (std::size_t s = 0; s < drawn_faces; ++s) {
    const TexturedFace& t = textured_faces[cube_.face_of_grid(s)];
    // Texture 2 starts at byte 2048, and its texel (1, 3) lies 35 bytes further on.
    const std::uint8_t* texture = textures_.data() + texture_bytes * t.texture;
    const FaceGrid<ScreenPoint>& grid = cube_.face_grids[s];
    for (std::size_t k = 0; k < t.rows; ++k) {
      for (std::size_t j = 0; j < t.columns; ++j) {
        // Grid rows are t.columns apart and texture rows always 32, so a narrower grid would show
        // only the left part of its texture.
        const ScreenPoint& p = grid[t.columns * k + j];
        plot_dot(pc_, draw_page_, p.x, p.y, texture[texture_size * k + j], textured_dot_height);
      }
    }
  }
  display::set_display_start(pc_, draw_page_);
}

void TexturedCubeShow::advance_angles() {
  turn_forwards(cube_.angle_x);
  turn_forwards(cube_.angle_y);
}

}  // namespace programs::dotshow
