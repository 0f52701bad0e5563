#pragma once

#include <cstdint>

// The point records every kernel routine works on. All three are plain
// 16-bit fields in a fixed order, so arrays of them match the data areas the
// programs keep (6 or 4 bytes per entry).
namespace kernel3d {

// One point of a model in model units; rotated in place.
struct Vertex3 {
  std::int16_t x;
  std::int16_t y;
  std::int16_t z;
  friend bool operator==(const Vertex3&, const Vertex3&) = default;
};

// A pixel position, or in rotozoom an offset from the view centre.
struct ScreenPoint {
  std::int16_t x;
  std::int16_t y;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// A screen position followed by the rotated depth of the vertex it came from.
struct DepthPoint {
  std::int16_t x;
  std::int16_t y;
  std::int16_t z;
  friend bool operator==(const DepthPoint&, const DepthPoint&) = default;
};

}  // namespace kernel3d
