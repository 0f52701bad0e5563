/*
 * Turns vertices about one axis at a time by table look-up and integer arithmetic, overwriting
 * them in place. The three rotations share the same scaling step and differ in the pair of
 * coordinates they mix. Their order matters when they are combined.
 */
#include "kernel3d/trig.hpp"

namespace kernel3d {

namespace {

// A sum of two 16 x 16 -> 32-bit products back to 16 bits. Integer division
// truncates toward zero, so -43.6 becomes -43.
std::int16_t scale_down(std::int32_t sum) {
  // An arithmetic shift would give -44 there, so negative coordinates would shrink differently
  // from positive ones.
  return static_cast<std::int16_t>(sum / rotation_divisor);
}

}  // namespace

void rotate_about_x(Vertex3* vertices, std::uint16_t count, std::uint16_t angle) {
  const std::int32_t s = sine_table[angle];
  const std::int32_t c = cosine_table[angle];
  for (std::uint16_t i = 0; i < count; ++i) {
    Vertex3& v = vertices[i];
    // At 90 degrees, y = 0 and z = 100 give y = 25500 / 256 = 99 and z = 0.
    const std::int16_t y = scale_down(v.y * c + v.z * s);
    const std::int16_t z = scale_down(v.z * c - v.y * s);
    v.y = y;
    v.z = z;
  }
}

void rotate_about_y(Vertex3* vertices, std::uint16_t count, std::uint16_t angle) {
  const std::int32_t s = sine_table[angle];
  const std::int32_t c = cosine_table[angle];
  for (std::uint16_t i = 0; i < count; ++i) {
    Vertex3& v = vertices[i];
    // Here +x turns towards +z.
    const std::int16_t x = scale_down(v.x * c - v.z * s);
    const std::int16_t z = scale_down(v.x * s + v.z * c);
    v.x = x;
    v.z = z;
  }
}

void rotate_about_z(Vertex3* vertices, std::uint16_t count, std::uint16_t angle) {
  const std::int32_t s = sine_table[angle];
  const std::int32_t c = cosine_table[angle];
  for (std::uint16_t i = 0; i < count; ++i) {
    Vertex3& v = vertices[i];
    const std::int16_t x = scale_down(v.x * c + v.y * s);
    const std::int16_t y = scale_down(v.y * c - v.x * s);
    v.x = x;
    v.y = y;
  }
}

}  // namespace kernel3d
