#include "kernel3d/projection.hpp"

namespace kernel3d {

namespace {

// The vertex's position relative to the view centre. Model +x goes to the left
// of the screen and model +y up (screen y grows downwards), hence the negations.
ScreenPoint perspective(const Vertex3& v, std::int16_t camera_distance,
                        std::uint16_t focal_numerator) {
  const auto d = static_cast<std::int16_t>(v.z - camera_distance);
  // The dividend is widened without sign: 34816 is a positive numerator.
  const auto factor = static_cast<std::int16_t>(std::int32_t{focal_numerator} / d);
  const auto minus_x = static_cast<std::int16_t>(-v.x);
  const auto minus_y = static_cast<std::int16_t>(-v.y);
  return {static_cast<std::int16_t>(minus_x * factor / 256),
          static_cast<std::int16_t>(minus_y * factor / 256)};
}

ScreenPoint offset_by(const ScreenPoint& p, const ScreenPoint& centre) {
  return {static_cast<std::int16_t>(p.x + centre.x), static_cast<std::int16_t>(p.y + centre.y)};
}

// Both packed forms. A vertex that fails the in-front test has no usable
// position (its divisor may be zero or negative), yet callers index the output
// by vertex number. It therefore still takes its slot and yields the view
// centre: always on screen, so anything drawn from it stays inside the page.
// The shipped models and cameras never fail the test.
void project_packed(const Vertex3* vertices, std::uint16_t count, std::int16_t camera_distance,
                    std::uint16_t focal_numerator, const ScreenPoint& centre, ScreenPoint* output) {
  const auto near_limit = static_cast<std::int16_t>(camera_distance + in_front_margin);
  for (std::uint16_t i = 0; i < count; ++i) {
    const Vertex3& v = vertices[i];
    if (v.z > near_limit) {
      output[i] = offset_by(perspective(v, camera_distance, focal_numerator), centre);
    } else {
      output[i] = centre;
    }
  }
}

template <std::size_t corners>
void order_faces_of(const Vertex3* vertices, const DepthList<corners>* depth_lists,
                    std::uint16_t face_count, std::uint8_t* order) {
  for (std::uint16_t f = 0; f < face_count; ++f) order[f] = static_cast<std::uint8_t>(f);

  std::array<std::int16_t, max_faces> key{};
  for (std::uint16_t f = 0; f < face_count; ++f) {
    std::int16_t sum = 0;
    for (const std::uint8_t vertex : depth_lists[f]) {
      sum = static_cast<std::int16_t>(sum + vertices[vertex].z);
    }
    key[f] = sum;
  }

  // Bubble passes until nothing moves. Only a strictly smaller key moves a face
  // back, so ties keep their ascending index order.
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (std::uint16_t j = 0; j + 1 < face_count; ++j) {
      if (key[order[j]] < key[order[j + 1]]) {
        const std::uint8_t farther = order[j + 1];
        order[j + 1] = order[j];
        order[j] = farther;
        exchanged = true;
      }
    }
  }
}

}  // namespace

void project_points(const Vertex3* vertices, std::uint16_t count, std::int16_t camera_distance,
                    std::uint16_t focal_numerator, ScreenPoint* output) {
  project_packed(vertices, count, camera_distance, focal_numerator, view_centre, output);
}

void project_points_uncentred(const Vertex3* vertices, std::uint16_t count,
                              std::int16_t camera_distance, std::uint16_t focal_numerator,
                              ScreenPoint* output) {
  project_packed(vertices, count, camera_distance, focal_numerator, ScreenPoint{0, 0}, output);
}

void project_points_in_place(Vertex3* vertices, std::uint16_t count, std::int16_t camera_distance,
                             std::uint16_t focal_numerator) {
  for (std::uint16_t i = 0; i < count; ++i) {
    Vertex3& v = vertices[i];
    const ScreenPoint p = offset_by(perspective(v, camera_distance, focal_numerator), view_centre);
    v.x = p.x;
    v.y = p.y;
  }
}

void order_faces(const Vertex3* vertices, const DepthList<4>* depth_lists, std::uint16_t face_count,
                 std::uint8_t* order) {
  order_faces_of(vertices, depth_lists, face_count, order);
}

void order_faces(const Vertex3* vertices, const DepthList<3>* depth_lists, std::uint16_t face_count,
                 std::uint8_t* order) {
  order_faces_of(vertices, depth_lists, face_count, order);
}

}  // namespace kernel3d
