#include "programs/dotshow/cubepair/cubepair.hpp"

#include <memory>

#include "kernel3d/trig.hpp"

namespace programs::cubepair {

using namespace dotshow;

// The second cube stands on a corner: turned 45 degrees about x, then about z.
Cubepair::Cubepair(platform::Pc& pc)
    : DepthShadedShow(pc, green_ramp, magenta_ramp,
                      {{{kernel3d::rotate_about_x, 45}, {kernel3d::rotate_about_z, 45}}}) {}

void run(platform::Pc& pc) {
  std::make_unique<Cubepair>(pc)->run();
}

}  // namespace programs::cubepair
