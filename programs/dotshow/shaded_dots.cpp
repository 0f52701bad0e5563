/*
 * Turns solids into dots coloured by depth. Each frame rebuilds an object's vertices from its
 * model, turns and projects them, and spreads three faces into point grids, which are then plotted
 * into the hidden page. That page doubles as the depth buffer between two objects, because
 * first-object colours encode z, so the whole first object must be drawn before the second.
 */
#include "programs/dotshow/shaded_dots.hpp"

#include "display/vga_display.hpp"
#include "kernel3d/grid.hpp"
#include "kernel3d/projection.hpp"

namespace programs::dotshow {

using kernel3d::as_depth_point;

void plot_shaded_dot(Pc& pc, std::uint16_t page, const DepthPoint& p) {
  plot_dot(pc, page, p.x, p.y, depth_colour(p.z), shaded_dot_height);
}

// Smaller z is nearer. Over a first-object dot at z = 10, e is 65: a point at z = -5 has c = 50
// and is drawn in colour 150, while one at z = 20 has c = 75 and is skipped. The second object's
// own dots read back 100 higher, so its nearer faces, drawn later, still cover them.
void plot_depth_tested_dot(Pc& pc, std::uint16_t page, const DepthPoint& p) {
  const std::uint8_t c = depth_colour(p.z);
  // The page's pixel (x, y) is in plane x mod 4; a read returns the read plane.
  const auto column = static_cast<std::uint16_t>(p.x);
  const std::uint8_t e =
      pc.load8_plane(static_cast<std::uint8_t>(column & 3u),
                     static_cast<std::uint16_t>(page + row_bytes * p.y + (column >> 2)));
  // A first-object pixel holds z1 + 55, so e >= c means z1 >= z.
  if (e == 0 || e >= c) {
    plot_dot(pc, page, p.x, p.y, second_object_colour(c), shaded_dot_height);
  }
}

template <class Solid>
DepthShadedShow<Solid>::DepthShadedShow(Pc& pc, RampColour first_ramp)
    : DotShow(pc), first_ramp_(first_ramp) {
  first_object_.model = &Solid::model;
}

template <class Solid>
DepthShadedShow<Solid>::DepthShadedShow(Pc& pc, RampColour first_ramp, RampColour second_ramp,
                                        std::array<ModelTurn, 2> second_model_turns)
    : DotShow(pc), first_ramp_(first_ramp) {
  first_object_.model = &Solid::model;
  second_.emplace(SecondObject{second_ramp, second_model_turns});
  // The pointer leads into this same object, so it can be set only once emplace has built the
  // model in place, and it relies on the show never being copied.
  second_->object.model = &second_->model;
}

template <class Solid>
void DepthShadedShow<Solid>::build_second_model() {
  if (!second_) return;
  // Starting from the untouched solid keeps the turns from adding up if this runs again. Their
  // order matters, as turns about different axes do not commute.
  second_->model = Solid::model;
  for (const ModelTurn& turn : second_->model_turns) {
    turn.rotate(second_->model.data(), static_cast<std::uint16_t>(vertex_count), turn.angle);
  }
}

template <class Solid>
void DepthShadedShow<Solid>::compute_grid_steps() {
  edge_step_ = kernel3d::weight_step(grid_rows);
  row_step_ = kernel3d::weight_step(grid_columns);
}

template <class Solid>
void DepthShadedShow<Solid>::set_ramp_entry(std::size_t entry, RampColour colour,
                                            std::uint8_t intensity) {
  // Three bytes per entry, and each flag of 0 or 1 either drops or passes the intensity.
  target_palette_[3 * entry] = static_cast<std::uint8_t>(colour.red * intensity);
  target_palette_[3 * entry + 1] = static_cast<std::uint8_t>(colour.green * intensity);
  target_palette_[3 * entry + 2] = static_cast<std::uint8_t>(colour.blue * intensity);
}

template <class Solid>
void DepthShadedShow<Solid>::build_depth_palette() {
  constexpr RampColour black{0, 0, 0};
  std::size_t entry = 1;
  // Entries 1..64: the first ramp, 63 down to 0.
  for (std::uint8_t k = 0; k < 64; ++k) {
    // A point at z = -31 has colour 24, set here at k = 23 to intensity 40.
    set_ramp_entry(entry++, first_ramp_, static_cast<std::uint8_t>(63 - k));
  }
  // 65..98.
  while (entry <= 98) set_ramp_entry(entry++, black, 0);
  // With one object the remaining entries stay at the zeros the palette was initialised with.
  if (!second_) return;
  // 99..162: the second ramp.
  for (std::uint8_t k = 0; k < 64; ++k) {
    set_ramp_entry(entry++, second_->ramp, static_cast<std::uint8_t>(63 - k));
  }
  // 163..253; 254 and 255 keep their black.
  while (entry <= 253) set_ramp_entry(entry++, black, 0);
}

template <class Solid>
void DepthShadedShow<Solid>::prepare_objects() {
  prepare_object(first_object_);
  if (second_) prepare_object(second_->object);
}

template <class Solid>
void DepthShadedShow<Solid>::prepare_object(Object& object) {
  static constexpr auto depth_lists = depth_lists_of(Solid::faces);
  object.turn_and_order(depth_lists);
  // Projection overwrites the turned vertices, which is harmless because turn_and_order copies the
  // model afresh every frame.
  kernel3d::project_points_in_place(object.work_vertices.data(),
                                    static_cast<std::uint16_t>(vertex_count), camera_distance_,
                                    focal_numerator_);
  // A cube takes entries 3 to 5 of its face order; a tetrahedron takes 1 to 3 and leaves out only
  // its farthest face.
  for (std::size_t s = 0; s < drawn_faces; ++s) {
    const auto& f = Solid::faces[object.face_of_grid(s)];
    const auto& v = object.work_vertices;
    kernel3d::build_grid(as_depth_point(v[f.a]), as_depth_point(v[f.b]), as_depth_point(v[f.c]),
                         as_depth_point(v[f.d]), grid_rows, grid_columns, edge_step_, row_step_,
                         object.face_grids[s].data());
  }
}

template <class Solid>
void DepthShadedShow<Solid>::draw_shaded_faces() {
  clear_page(pc_, draw_page_);
  // Grids come farthest face first, so the nearest face ends on top.
  for (const FaceGrid<DepthPoint>& grid : first_object_.face_grids) {
    for (const DepthPoint& p : grid) plot_shaded_dot(pc_, draw_page_, p);
  }
  if (second_) {
    for (const FaceGrid<DepthPoint>& grid : second_->object.face_grids) {
      for (const DepthPoint& p : grid) plot_depth_tested_dot(pc_, draw_page_, p);
    }
  }
  // The display moves to this page only after the last dot, so a half-drawn picture is not shown.
  display::set_display_start(pc_, draw_page_);
}

template <class Solid>
void DepthShadedShow<Solid>::advance_angles() {
  turn_forwards(first_object_.angle_x);
  turn_forwards(first_object_.angle_y);
  if (second_) {
    turn_backwards(second_->object.angle_x);
    turn_backwards(second_->object.angle_y);
  }
}

// The member bodies live in this source file, so a show with another solid needs its own
// instantiation here.
template class DepthShadedShow<Cube>;
template class DepthShadedShow<Tetrahedron>;

}  // namespace programs::dotshow
