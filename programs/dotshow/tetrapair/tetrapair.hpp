#pragma once

#include "platform/pc.hpp"
#include "programs/dotshow/shaded_dots.hpp"

namespace programs::tetrapair {

// Two interpenetrating tetrahedra spinning opposite ways, shaded by depth in
// blue and red.
class Tetrapair : public dotshow::DepthShadedShow<dotshow::Tetrahedron> {
 public:
  explicit Tetrapair(platform::Pc& pc);
};

// The program's entry.
void run(platform::Pc& pc);

}  // namespace programs::tetrapair
