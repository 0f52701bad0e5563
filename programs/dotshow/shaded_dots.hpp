#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "programs/dotshow/dot_show.hpp"
#include "programs/dotshow/solids.hpp"

// The depth-shaded dot renderer: every dot is coloured by the depth of its grid
// point from a ramp that runs from full intensity down to black, so the near
// parts of a face shine and the far parts fade into the background. A second
// object has a ramp of its own, 100 colours further on, and draws a dot only
// where it is at least as near as the first object's dot already in the page.
namespace programs::dotshow {

inline constexpr std::uint16_t shaded_dot_height = 5;
inline constexpr std::int16_t depth_colour_offset = 55;
inline constexpr std::uint8_t second_ramp_offset = 100;

// Which of red, green and blue a ramp lights (1) or leaves dark (0).
struct RampColour {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};
inline constexpr RampColour blue_ramp{0, 0, 1};
inline constexpr RampColour green_ramp{0, 1, 0};
inline constexpr RampColour red_ramp{1, 0, 0};
inline constexpr RampColour magenta_ramp{1, 0, 1};

// A first-object point's colour: (z + 55) mod 256.
constexpr std::uint8_t depth_colour(std::int16_t z) {
  return static_cast<std::uint8_t>((z + depth_colour_offset) & 0xFF);
}
// The same depth on the second object's ramp.
constexpr std::uint8_t second_object_colour(std::uint8_t c) {
  return static_cast<std::uint8_t>((c + second_ramp_offset) & 0xFF);
}

// One first-object dot: plot_dot in the colour of the point's depth.
void plot_shaded_dot(Pc& pc, std::uint16_t page, const DepthPoint& p);

// One second-object dot: reads the colour e already at the dot's top-left
// pixel and draws the whole dot in the second ramp if e is 0 (nothing there)
// or e >= c (the point is as near as what is there, or nearer); otherwise
// skips it.
void plot_depth_tested_dot(Pc& pc, std::uint16_t page, const DepthPoint& p);

template <class Solid>
class DepthShadedShow : public DotShow {
 public:
  using Model = std::remove_cvref_t<decltype(Solid::model)>;
  static constexpr std::size_t vertex_count = Solid::model.size();
  static constexpr std::size_t face_count = Solid::faces.size();
  using Object = DotObject<DepthPoint, vertex_count, face_count>;

  const Object& first_object() const { return first_object_; }
  const Object& second_object() const { return second_object_; }
  const Model& second_model() const { return second_model_; }

 protected:
  // One object with one ramp, or two objects with a ramp each.
  DepthShadedShow(Pc& pc, RampColour first_ramp);
  DepthShadedShow(Pc& pc, RampColour first_ramp, RampColour second_ramp);

  // A pair's second_model is made from the model here, by the show's own turns.
  Model second_model_{};

 private:
  void compute_grid_steps() override;
  void build_target_palette() override { build_depth_palette(); }
  void prepare_objects() override;
  void draw() override { draw_shaded_faces(); }
  void advance_angles() override;

  void prepare_object(Object& object);
  void build_depth_palette();
  void draw_shaded_faces();
  void set_ramp_entry(std::size_t entry, RampColour colour, std::uint8_t intensity);

  std::uint16_t object_count_;
  RampColour first_ramp_;
  RampColour second_ramp_;
  std::uint16_t edge_step_ = 0;
  std::uint16_t row_step_ = 0;
  Object first_object_;
  Object second_object_;
};

extern template class DepthShadedShow<Cube>;
extern template class DepthShadedShow<Tetrahedron>;

}  // namespace programs::dotshow
