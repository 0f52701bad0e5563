#include "programs/dotshow/tetrapair/tetrapair.hpp"

#include <memory>

#include "kernel3d/trig.hpp"

namespace programs::tetrapair {

using namespace dotshow;

Tetrapair::Tetrapair(platform::Pc& pc) : DepthShadedShow(pc, blue_ramp, red_ramp) {}

// The second tetrahedron is turned 45 degrees about y, then about x.
void Tetrapair::build_second_model() {
  second_model_ = tetrahedron_model;
  kernel3d::rotate_about_y(second_model_.data(), 4, 45);
  kernel3d::rotate_about_x(second_model_.data(), 4, 45);
}

void run(platform::Pc& pc) {
  std::make_unique<Tetrapair>(pc)->run();
}

}  // namespace programs::tetrapair
