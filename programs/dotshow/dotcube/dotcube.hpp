#pragma once

#include "platform/pc.hpp"
#include "programs/dotshow/shaded_dots.hpp"

namespace programs::dotcube {

// One cube shaded by depth in blue.
class Dotcube : public dotshow::DepthShadedShow<dotshow::Cube> {
 public:
  explicit Dotcube(platform::Pc& pc);
};

// The program's entry.
void run(platform::Pc& pc);

}  // namespace programs::dotcube
