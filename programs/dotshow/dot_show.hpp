#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "display/palette.hpp"
#include "kernel3d/projection.hpp"
#include "kernel3d/trig.hpp"
#include "kernel3d/types.hpp"
#include "platform/pc.hpp"
#include "programs/dotshow/solids.hpp"

// The frame shared by the dot-surface shows: solids spun at the origin, their
// three nearest faces drawn as 32 x 32 grids of dots into the hidden one of
// two pages, a zoom in and out, a fade in and out, 193 frames.
namespace programs::dotshow {

using display::Palette;
using kernel3d::DepthPoint;
using kernel3d::ScreenPoint;
using platform::Pc;

inline constexpr int frame_count = 193;

// Pages of 80-byte rows, as set_unchained_mode leaves the row pitch.
inline constexpr std::uint16_t row_bytes = 80;
inline constexpr std::uint16_t first_page = 0;
inline constexpr std::uint16_t second_page = 16384;
inline constexpr std::uint16_t page_clear_words = 8192;  // the page and the 384 bytes after it

// The camera rests far at the start and the end and near in the middle.
inline constexpr std::int16_t far_camera_distance = -220;
inline constexpr std::uint16_t far_focal_numerator = 9216;
inline constexpr std::int16_t near_camera_distance = -120;
inline constexpr std::int16_t camera_step = 4;
inline constexpr std::uint16_t focal_step = 1024;

// The schedule, by frame_counter after the frame.
inline constexpr std::uint16_t last_fade_in_frame = 63;
inline constexpr std::uint16_t last_zoom_in_frame = 25;
inline constexpr std::uint16_t first_fade_out_frame = 130;  // and of the zoom out

// Colour 0, the background, is never stepped.
inline constexpr unsigned first_faded_component = 3;

inline constexpr std::int16_t angle_step = 3;

// Every drawn face is a grid of 32 rows of 32 points.
inline constexpr std::uint16_t grid_rows = 32;
inline constexpr std::uint16_t grid_columns = 32;
inline constexpr std::size_t grid_points = grid_rows * grid_columns;
inline constexpr std::size_t drawn_faces = 3;
template <class Point>
using FaceGrid = std::array<Point, grid_points>;

// Plane mask 0Fh, then 8192 16-bit stores of 0 from offset `page` up.
void clear_page(Pc& pc, std::uint16_t page);

// Sets the 4 x `height` block with top-left corner (x, y) of `page` to
// `colour`, in two plane-mask passes whatever the alignment of x. No
// clipping: the shows keep every dot inside the page.
inline void plot_dot(Pc& pc, std::uint16_t page, std::int16_t x, std::int16_t y,
                     std::uint8_t colour, std::uint16_t height) {
  pc.enter("plot_dot");
  const auto column = static_cast<std::uint16_t>(x);
  const auto o = static_cast<std::uint16_t>(page + row_bytes * y + (column >> 2));
  const unsigned q = column & 3u;
  // Pixels x..x+3 of the block fall in planes q..3 at offset o and, unless x
  // is aligned, in planes 0..q-1 of the next byte.
  const auto planes_from_q = static_cast<std::uint8_t>((0x0Fu << q) & 0x0Fu);
  // Each half: the Map Mask, then a column, one store per row.
  pc.fill8_masked_pair(planes_from_q, static_cast<std::uint8_t>(~planes_from_q & 0x0Fu), o,
                       row_bytes, colour, height);
}

// advance_angles for one angle: the first object turns forwards (360 becomes
// 0), the second backwards (-3 becomes 357).
void turn_forwards(std::int16_t& angle);
void turn_backwards(std::int16_t& angle);

// One spinning solid: the base model it is built from every frame, its angles,
// and the work areas prepare_object rewrites every frame.
template <class Point, std::size_t vertex_count, std::size_t face_count>
struct DotObject {
  const std::array<Vertex3, vertex_count>* model = nullptr;
  std::int16_t angle_y = 0;
  std::int16_t angle_x = 0;
  std::array<Vertex3, vertex_count> work_vertices{};
  std::array<std::uint8_t, face_count> order{};  // farthest face first
  std::array<FaceGrid<Point>, drawn_faces> face_grids{};

  // The first steps of prepare_object: the model copied into work_vertices,
  // turned about y and then x by the object's angles, its faces ordered.
  template <std::size_t depth_corners>
  void turn_and_order(const std::array<DepthList<depth_corners>, face_count>& depth_lists) {
    work_vertices = *model;
    constexpr auto count = static_cast<std::uint16_t>(vertex_count);
    // The kernel takes the angle as a table index.
    kernel3d::rotate_about_y(work_vertices.data(), count, static_cast<std::uint16_t>(angle_y));
    kernel3d::rotate_about_x(work_vertices.data(), count, static_cast<std::uint16_t>(angle_x));
    kernel3d::order_faces(work_vertices.data(), depth_lists.data(),
                          static_cast<std::uint16_t>(face_count), order.data());
  }

  // The face of grid s (0..2): entry n - 3 + s of the order list, so grid 0
  // holds the farthest of the three nearest faces and grid 2 the nearest.
  std::uint8_t face_of_grid(std::size_t s) const { return order[face_count - drawn_faces + s]; }
};

// The sequence every dot-surface show runs: start-up, then 193 frames, each
// preparing the objects, drawing them with the show's renderer into the hidden
// page and flipping to it, counting the frame, stepping the fade and zoom
// schedule, exchanging the pages and turning the objects. A show adds its
// objects, its palette and its renderer.
class DotShow {
 public:
  DotShow(const DotShow&) = delete;
  DotShow& operator=(const DotShow&) = delete;
  virtual ~DotShow() = default;

  // The whole course; ends the program with exit code 1.
  [[noreturn]] void run();

  // The parts of run(), for looking at the show between frames.
  void start_up();
  void run_frame();

  std::int16_t camera_distance() const { return camera_distance_; }
  std::uint16_t focal_numerator() const { return focal_numerator_; }
  std::uint16_t frame_counter() const { return frame_counter_; }
  std::uint16_t draw_page() const { return draw_page_; }
  std::uint16_t show_page() const { return show_page_; }
  const Palette& work_palette() const { return work_palette_; }
  const Palette& target_palette() const { return target_palette_; }

 protected:
  explicit DotShow(Pc& pc) : pc_(pc) {}

  // Start-up steps that differ between the shows.
  virtual void compute_grid_steps() = 0;
  virtual void build_target_palette() {}  // a stored palette needs none
  virtual void build_second_model() {}    // one object needs none

  // prepare_object for each object, first object first.
  virtual void prepare_objects() = 0;
  // The renderer: clears draw_page, draws every object's dots and shows the page.
  virtual void draw() = 0;
  virtual void advance_angles() = 0;

  Pc& pc_;
  std::int16_t camera_distance_ = 0;
  std::uint16_t focal_numerator_ = 0;
  std::uint16_t frame_counter_ = 0;
  std::uint16_t draw_page_ = first_page;
  std::uint16_t show_page_ = second_page;
  Palette work_palette_{};
  Palette target_palette_{};

 private:
  void advance_schedule();
};

}  // namespace programs::dotshow
