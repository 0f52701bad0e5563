/*
 * Builds a one-object depth-shaded cube with the blue ramp, on the heap, and runs it until its
 * loop returns.
 */
#include "programs/dotshow/dotcube/dotcube.hpp"

#include <memory>

namespace programs::dotcube {

using namespace dotshow;

Dotcube::Dotcube(platform::Pc& pc) : DepthShadedShow(pc, blue_ramp) {}

void run(platform::Pc& pc) {
  std::make_unique<Dotcube>(pc)->run();
}

}  // namespace programs::dotcube
