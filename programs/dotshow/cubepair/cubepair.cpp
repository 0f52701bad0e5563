#include "programs/dotshow/cubepair/cubepair.hpp"

#include <memory>

#include "kernel3d/trig.hpp"

namespace programs::cubepair {

using namespace dotshow;

Cubepair::Cubepair(platform::Pc& pc) : DepthShadedShow(pc, green_ramp, magenta_ramp) {}

// The second cube stands on a corner: turned 45 degrees about x, then about z.
void Cubepair::build_second_model() {
  second_model_ = cube_model;
  kernel3d::rotate_about_x(second_model_.data(), 8, 45);
  kernel3d::rotate_about_z(second_model_.data(), 8, 45);
}

void run(platform::Pc& pc) {
  std::make_unique<Cubepair>(pc)->run();
}

}  // namespace programs::cubepair
