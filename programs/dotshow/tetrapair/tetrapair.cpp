#include "programs/dotshow/tetrapair/tetrapair.hpp"

#include <memory>

#include "kernel3d/trig.hpp"

namespace programs::tetrapair {

using namespace dotshow;

// The second tetrahedron is turned 45 degrees about y, then about x.
Tetrapair::Tetrapair(platform::Pc& pc)
    : DepthShadedShow(pc, blue_ramp, red_ramp,
                      {{{kernel3d::rotate_about_y, 45}, {kernel3d::rotate_about_x, 45}}}) {}

void run(platform::Pc& pc) {
  std::make_unique<Tetrapair>(pc)->run();
}

}  // namespace programs::tetrapair
