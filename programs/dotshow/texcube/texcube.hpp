#pragma once

#include "platform/pc.hpp"
#include "programs/dotshow/textured_cube.hpp"

namespace programs::texcube {

// A cube whose faces show three textures, opposite faces alike.
class Texcube : public dotshow::TexturedCubeShow {
 public:
  explicit Texcube(platform::Pc& pc);
};

// The program's entry.
void run(platform::Pc& pc);

}  // namespace programs::texcube
