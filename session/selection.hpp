#pragma once

#include <cstddef>

namespace session {

// What the page plays: the show from one program on, or a single program.
struct Selection {
  bool show = true;
  std::size_t program = 0;  // index into the catalogue

  bool operator==(const Selection&) const = default;
};

// The selection that the page's next (step +1) or previous (step -1) button
// leads to from `current`, `count` programs in all: the same kind of play,
// one program on or back, wrapping round at either end.
constexpr Selection step(Selection current, int step, std::size_t count) {
  if (count == 0) return current;
  const std::size_t back = count - 1;
  current.program = step >= 0 ? (current.program + 1) % count : (current.program + back) % count;
  return current;
}

// The programs a selection plays, as [first, last) indices into the catalogue.
struct Range {
  std::size_t first;
  std::size_t last;
};
constexpr Range programs_of(Selection s, std::size_t count) {
  if (s.program >= count) return {count, count};
  return {s.program, s.show ? count : s.program + 1};
}

}  // namespace session
