#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

// One turn of a model about an axis by whole degrees, as the kernel rotates.
struct ModelTurn {
  void (*rotate)(Vertex3* vertices, std::uint16_t count, std::uint16_t angle);
  std::uint16_t angle;
};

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
  // A pair's second object and the model it is built from.
  const Object& second_object() const { return second_->object; }
  const Model& second_model() const { return second_->model; }

 protected:
  // One object with its ramp.
  DepthShadedShow(Pc& pc, RampColour first_ramp);
  // A pair: the second object has a ramp of its own and is built at start-up
  // from the model by two turns.
  DepthShadedShow(Pc& pc, RampColour first_ramp, RampColour second_ramp,
                  std::array<ModelTurn, 2> second_model_turns);

 private:
  // Everything a pair adds: its ramp, its model and the model's turns, and
  // the object's own angles and work areas.
  struct SecondObject {
    RampColour ramp;
    std::array<ModelTurn, 2> model_turns;
    Model model{};
    Object object{};
  };

  void compute_grid_steps() override;
  void build_target_palette() override { build_depth_palette(); }
  void build_second_model() override;
  void prepare_objects() override;
  void draw() override { draw_shaded_faces(); }
  void advance_angles() override;

  void prepare_object(Object& object);
  void build_depth_palette();
  void draw_shaded_faces();
  void set_ramp_entry(std::size_t entry, RampColour colour, std::uint8_t intensity);

  RampColour first_ramp_;
  std::uint16_t edge_step_ = 0;
  std::uint16_t row_step_ = 0;
  Object first_object_;
  std::optional<SecondObject> second_;  // held in place: nothing is allocated
};

extern template class DepthShadedShow<Cube>;
extern template class DepthShadedShow<Tetrahedron>;

}  // namespace programs::dotshow
