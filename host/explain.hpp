#pragma once

#include <string>

#include "session/explain.hpp"

namespace host {

// A pixel's history (session/explain.hpp) as one JSON object on one line
// (the README gives every field).
std::string to_json(const session::PixelHistory& history);

}  // namespace host
