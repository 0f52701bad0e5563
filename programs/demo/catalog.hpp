#pragma once

#include <span>

#include "platform/pc.hpp"

namespace programs {

struct CatalogEntry {
  const char* name;
  platform::ProgramEntry entry;
};

// Every program, in the order the demo plays them.
std::span<const CatalogEntry> catalog();

}  // namespace programs
