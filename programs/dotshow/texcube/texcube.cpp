/*
 * Builds the textured cube show on the heap from the stored textures and palette, and runs it
 * until its loop returns.
 */
#include "programs/dotshow/texcube/texcube.hpp"

#include <memory>

#include "assets/texcube.hpp"

namespace programs::texcube {

using namespace dotshow;

Texcube::Texcube(platform::Pc& pc)
    : TexturedCubeShow(pc, assets::texcube::textures, assets::texcube::target_palette) {}

void run(platform::Pc& pc) {
  std::make_unique<Texcube>(pc)->run();
}

}  // namespace programs::texcube
