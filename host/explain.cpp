/*
 * Turns one pixel's history into a single-line JSON object, appending to one string in a fixed key
 * order. Names and routines pass through json_string, while the fixed-size byte arrays and the
 * addressing unit have small helpers of their own.
 */
#include "host/explain.hpp"

#include "host/recorders.hpp"

namespace host {

namespace {

// The byte case leaves the switch for the shared return, so a value outside the enumerators also
// reads "byte".
const char* unit_name(platform::scan::Unit unit) {
  switch (unit) {
    case platform::scan::Unit::double_word:
      return "double-word";
    case platform::scan::Unit::word:
      return "word";
    case platform::scan::Unit::byte:
      break;
  }
  return "byte";
}

// The separator goes before each element but the first, so {1, 2, 3} gives "[1, 2, 3]" and N = 0
// gives "[]".
template <std::size_t N>
std::string array_of(const std::array<std::uint8_t, N>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < N; ++i) out += (i ? ", " : "") + std::to_string(values[i]);
  return out + "]";
}

}  // namespace

std::string to_json(const session::PixelHistory& h) {
  // std::to_string promotes a std::uint8_t to int, so bytes print as decimal numbers, not
  // characters.
  const auto n = [](auto v) { return std::to_string(v); };
  std::string out = "{";
  out += "\"program\": " + json_string(h.program);
  out += ", \"x\": " + n(h.at.x) + ", \"y\": " + n(h.at.y) + ", \"refresh\": " + n(h.at.refresh);
  out += ", \"index\": " + n(h.index) + ", \"rgb\": " + array_of(h.rgb);
  out += ", \"plane\": " + n(h.plane) + ", \"offset\": " + n(h.offset);
  out += ", \"address\": " + n(h.address) + ", \"byte\": " + n(h.byte);
  out += ", \"pel_mask\": " + n(h.pel_mask);
  // The row pitch and column are derived here, not stored: four pixels share a column, so x = 319
  // gives column 79.
  out += ", \"scan\": {\"start\": " + n(h.start) + ", \"crtc_offset\": " + n(h.crtc_offset) +
         ", \"row_pitch\": " + n(platform::scan::row_step(h.crtc_offset)) +
         ", \"addressing\": " + json_string(unit_name(h.unit)) +
         ", \"chain4\": " + (h.chain4 ? "true" : "false") + ", \"row\": " + n(h.at.y) +
         ", \"row_counter\": " + n(h.row_counter) + ", \"column\": " + n(h.at.x / 4) +
         ", \"counter\": " + n(h.counter) + "}";
  out += ", \"dac\": {\"entry\": " + n(h.index) + ", \"rgb6\": " + array_of(h.rgb6) +
         ", \"rgb\": " + array_of(h.rgb);
  // When the DAC write is not known these three keys are left out, not written as null, so a
  // reader must test for them.
  if (h.dac_known) {
    out += ", \"refresh\": " + n(h.dac_refresh) + ", \"routine\": " + json_string(h.dac_routine) +
           ", \"mode_set\": " + (h.dac_mode_set ? "true" : "false");
  }
  out += "}";
  out += ", \"write_count\": " + n(h.writes.size()) + ", \"writes\": [";
  for (std::size_t i = 0; i < h.writes.size(); ++i) {
    const session::PixelHistory::Write& w = h.writes[i];
    out += i ? ", " : "";
    out += "{\"refresh\": " + n(w.refresh) + ", \"value\": " + n(w.value) +
           ", \"written\": " + n(w.written) + ", \"address\": " + n(w.address) +
           ", \"map_mask\": " + n(w.map_mask) + ", \"write_mode\": " + n(w.write_mode) +
           ", \"latches\": " + array_of(w.latches) +
           ", \"mode_set\": " + (w.mode_set ? "true" : "false") +
           ", \"routine\": " + json_string(w.routine) + "}";
  }
  out += "]}";
  return out;
}

}  // namespace host
