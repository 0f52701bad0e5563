#pragma once

#include "platform/pc.hpp"
#include "programs/dotshow/shaded_dots.hpp"

namespace programs::cubepair {

// Two interpenetrating cubes spinning opposite ways, shaded by depth in green
// and magenta.
class Cubepair : public dotshow::DepthShadedShow<dotshow::Cube> {
 public:
  explicit Cubepair(platform::Pc& pc);
};

// The program's entry.
void run(platform::Pc& pc);

}  // namespace programs::cubepair
