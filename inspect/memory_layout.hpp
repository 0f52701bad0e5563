#pragma once

#include <cstdint>
#include <optional>

#include "platform/vga.hpp"

namespace inspect {

// How the programs address video memory under the adapter's registers, as a
// picture: in the unchained configuration the virtual screen, 4 x pitch
// pixels wide, where pixel (x, y) is plane x mod 4 at offset pitch * y + x div 4;
// with chain-4 the 64 KiB window, pitch bytes to a row, where CPU byte a is
// plane a mod 4 at offset a with its low two bits clear.
struct Addressing {
  bool chained = false;
  int pitch = 0;   // bytes from one display row to the next, as the programs see them
  int width = 0;   // pixels per row of the picture
  int height = 0;  // rows, the last one perhaps partly filled

  // The adapter's addressing now: Memory Mode, Offset, Underline Location and Mode Control.
  static Addressing of(const platform::Vga& vga);
  // A plane byte's pixel in the picture; none for a byte the CPU cannot reach.
  std::optional<std::pair<int, int>> pixel_of(unsigned plane, std::uint16_t offset) const;
  // The plane and offset holding a pixel of the picture; none past the end.
  std::optional<std::pair<unsigned, std::uint16_t>> byte_at(int x, int y) const;
};

// Where the screen pixel (x, y) comes from when the display starts at
// `start`: the plane and the plane offset scan-out reads.
std::pair<unsigned, std::uint16_t> scanned_byte(const platform::Vga& vga, std::uint16_t start,
                                                int x, int y);

// A tall picture of `width` x `height` cells fitted into a box: cut into
// `columns` side by side, each `rows` cells tall (the last perhaps shorter),
// every cell `scale` box pixels square. Each column has a one-cell margin
// all round (where outlines go) and columns are `gap` box pixels apart.
struct Fit {
  int columns = 1;
  int rows = 0;
  int scale = 1;
  int gap = 0;
  int width = 0;  // of the picture, in cells

  // The largest scale (at least 1) at the fewest columns that fits; when
  // nothing fits, the fewest columns at scale 1 whose rows fit.
  static Fit into(int width, int height, int box_width, int box_height, int gap);
  // The box position of the top left of cell (x, r) of column `column`; x
  // runs from -1 to width and r from -1 to rows, the ends being the margins.
  std::pair<int, int> place(int column, int x, int r) const {
    return {column * ((width + 2) * scale + gap) + (x + 1) * scale, (r + 1) * scale};
  }
  int box_width() const { return columns * (width + 2) * scale + (columns - 1) * gap; }
  int box_height() const { return (rows + 2) * scale; }
};

}  // namespace inspect
