#pragma once

#include <cstdint>
#include <span>

namespace web {

// Each catalogue program's course when left alone, in refreshes at the page's
// speed (session::measure_course at speed 1; 0: past its limit), in the
// catalogue's order. Measured at build time (web/measure_courses.cpp).
std::span<const std::uint32_t> catalog_course_refreshes();

}  // namespace web
