#pragma once

#include <ostream>

#include "kernel3d/types.hpp"

// Readable failure messages for the point records.
namespace kernel3d {

inline void PrintTo(const Vertex3& v, std::ostream* os) {
  *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline void PrintTo(const ScreenPoint& p, std::ostream* os) {
  *os << "(" << p.x << ", " << p.y << ")";
}
inline void PrintTo(const DepthPoint& p, std::ostream* os) {
  *os << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}

}  // namespace kernel3d
