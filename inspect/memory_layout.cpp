/*
 * Converts between plane bytes in video memory and pixels of a flat picture, and cuts a tall
 * picture into columns that fit a box. The pitch taken from the registers drives both mapping
 * directions, which must stay inverses of each other. Scan-out is mapped separately, from a
 * display start.
 */
#include "inspect/memory_layout.hpp"

namespace inspect {

Addressing Addressing::of(const platform::Vga& vga) {
  Addressing a;
  a.chained = vga.chain4();
  // Plane offsets from one display row to the next.
  const unsigned pitch = platform::scan::row_step(vga.crtc(platform::reg::offset)) *
                         static_cast<unsigned>(vga.scan_unit());
  // An Offset of 0 shows one row over and over; draw memory 80 bytes a row then.
  a.pitch = pitch == 0 ? 80 : static_cast<int>(pitch);
  a.width = a.chained ? a.pitch : 4 * a.pitch;
  // Rounded up so the tail of the 64 KiB gets a row: pitch 80 gives 820 rows, the last holding 16
  // bytes.
  a.height = (65536 + a.pitch - 1) / a.pitch;
  return a;
}

std::optional<std::pair<int, int>> Addressing::pixel_of(unsigned plane,
                                                        std::uint16_t offset) const {
  const int o = offset;
  // At pitch 80, plane 2 of offset 16005 lands on x = 4 * 5 + 2 = 22, y = 200.
  if (!chained) return std::pair{4 * (o % pitch) + static_cast<int>(plane & 3u), o / pitch};
  if (platform::chain4_offset(offset) != offset) return std::nullopt;  // chain-4 never reaches it
  const int cpu = o | static_cast<int>(plane & 3u);
  return std::pair{cpu % pitch, cpu / pitch};
}

std::optional<std::pair<unsigned, std::uint16_t>> Addressing::byte_at(int x, int y) const {
  // An x past the width would spill into the next row; a y too large is caught by the address
  // tests below.
  if (x < 0 || y < 0 || x >= width) return std::nullopt;
  if (!chained) {
    const int o = y * pitch + x / 4;
    if (o >= 65536) return std::nullopt;
    return std::pair{static_cast<unsigned>(x % 4), static_cast<std::uint16_t>(o)};
  }
  const int cpu = y * pitch + x;
  if (cpu >= 65536) return std::nullopt;
  return std::pair{platform::chain4_plane(static_cast<unsigned>(cpu)),
                   platform::chain4_offset(static_cast<unsigned>(cpu))};
}

std::pair<unsigned, std::uint16_t> scanned_byte(const platform::Vga& vga, std::uint16_t start,
                                                int x, int y) {
  namespace scan = platform::scan;
  const auto c = static_cast<std::uint16_t>(
      scan::row_counter(start, vga.crtc(platform::reg::offset), static_cast<unsigned>(y)) +
      static_cast<unsigned>(x) / 4u);
  return {static_cast<unsigned>(x) & 3u, scan::address(vga.scan_unit(), c)};
}

Fit Fit::into(int width, int height, int box_width, int box_height, int gap) {
  for (int columns = 1; columns <= 8; ++columns) {
    Fit f;
    f.columns = columns;
    f.rows = (height + columns - 1) / columns;
    f.gap = gap;
    f.width = width;
    // Every scale is tried before another column is added: 320 x 820 cells in a 672 x 420 box with
    // gap 8 fail at one column, then fit at two with scale 1, taking 652 x 412.
    for (f.scale = 8; f.scale >= 1; --f.scale) {
      if (f.box_width() <= box_width && f.box_height() <= box_height) return f;
    }
  }
  Fit f;
  f.rows = height;
  f.gap = gap;
  f.width = width;
  return f;  // wider or taller than the box: the drawing clips it
}

}  // namespace inspect
