#include "programs/polygons/polygons.hpp"

#include <memory>
#include <utility>

#include "display/vga_display.hpp"
#include "programs/polygons/triangle_filler.hpp"

namespace programs::polygons {

using namespace display;
using namespace platform::port;

void Polygons::run() {
  start_up();
  for (int phase = 1; phase <= 3; ++phase) {
    for (int frame = 0; frame < frames_per_phase; ++frame) polygon_frame(phase);
  }
  final_scroll();
}

void Polygons::start_up() {
  // The palette stays the default that the mode set loads.
  set_unchained_mode(pc);
  // prepare_faces: the frame loop indexes mesh_work and mesh_screen by vertex
  // number, so there are no per-face references to derive.
  set_row_pitch(pc, row_pitch_value);
  mesh.place_track_readers();
}

void Polygons::polygon_frame(int phase) {
  mesh.copy_mesh();
  mesh.rotate_mesh_x();
  mesh.rotate_mesh_y();
  mesh.rotate_mesh_z();
  // After the copy, so a frame shows the shape from before its step.
  if (phase == 2) mesh.morph_step(prism_mesh);
  if (phase == 3) mesh.morph_step(pyramid_mesh);
  flash_colours(phase == 1 ? mesh.mesh_angle_x : mesh.mesh_angle_y);
  mesh.advance_origin_tracks();
  mesh.project_mesh();
  draw_mesh_faces(pc, mesh, back_page);
  swap_pages();
  show_and_clear();
  wait_retrace_end(pc);
  // The angles read here turn the next frame.
  mesh.advance_angle_tracks(phase == 1 ? TrackForm::a : TrackForm::b);
}

void Polygons::flash_colours(std::int16_t angle) {
  pc.enter("flash_colours");
  // The entry turns the grey of its level from before the step; both windows
  // hold only on a shared bound, and then the level ends where it began.
  const auto flash = [this](std::size_t i, int step) {
    const auto level = static_cast<std::uint8_t>(flash_level[i] & 0xFF);
    pc.out8(dac_write_index, flash_windows[i].entry);
    pc.out8(dac_data, level);
    pc.out8(dac_data, level);
    pc.out8(dac_data, level);
    flash_level[i] = static_cast<std::uint16_t>((flash_level[i] & 0xFF00) |
                                                static_cast<std::uint8_t>(level + step));
  };
  for (std::size_t i = 0; i < flash_windows.size(); ++i) {
    const FlashWindows& w = flash_windows[i];
    if (w.rising_from <= angle && angle <= w.rising_to) flash(i, +1);
    if (w.falling_from <= angle && angle <= w.falling_to) flash(i, -1);
  }
}

void Polygons::swap_pages() {
  front_start = show_cycle[0];
  std::swap(show_cycle[0], show_cycle[1]);
  back_page = draw_cycle[0];
  std::swap(draw_cycle[0], draw_cycle[1]);
}

void Polygons::show_and_clear() {
  pc.enter("show_and_clear");
  set_display_start(pc, front_start);
  // All four planes are enabled, left so by the drawing: the whole
  // 640 x 200 page becomes colour 0.
  pc.fill16(back_page, 0, page_bytes / 2);
}

void Polygons::final_scroll() {
  // Starts 0, -2, -4, ... move page 0 eight pixels right per step; the strip
  // that opens at the left shows bytes no frame draws into.
  for (int k = 0; k < final_scroll_steps; ++k) {
    wait_retrace_end(pc);
    set_display_start(pc, static_cast<std::uint16_t>(-2 * k));
  }
  exit_program(pc);
}

void run(platform::Pc& pc) {
  std::make_unique<Polygons>(pc)->run();
}

}  // namespace programs::polygons
