#pragma once

#include <array>
#include <cstdint>

#include "display/palette.hpp"
#include "display/vga_display.hpp"
#include "platform/pc.hpp"

namespace programs::credits {

using display::ChunkyPicture;
using display::Palette;

inline constexpr int line_length = 12;  // characters per text line
inline constexpr int glyph_size = 16;   // a glyph is 16 rows of 16 pixels
inline constexpr int glyph_bytes = glyph_size * glyph_size;
inline constexpr int glyph_count = 128;                        // character codes 0..127
inline constexpr int window_width = line_length * glyph_size;  // 192
inline constexpr int window_height = 130;
inline constexpr int incoming_row = window_height;  // rows 130..145 take the next line
inline constexpr int buffer_rows = window_height + glyph_size;
inline constexpr int window_left = 10;
inline constexpr int window_top = 35;
inline constexpr std::uint16_t window_offset = window_top * 320 + window_left;  // 2BCAh
inline constexpr std::uint8_t esc_make_code = 1;

using TextLines = std::array<std::uint8_t, 113 * line_length>;
using FontGlyphs = std::array<std::uint8_t, glyph_count * glyph_bytes>;
using ScrollBuffer = std::array<std::uint8_t, buffer_rows * window_width>;

// The artwork a run shows: the program's own, or a test's.
struct CreditsArt {
  const TextLines& text_lines;
  const FontGlyphs& font_glyphs;
  const ChunkyPicture& background_picture;
  const Palette& target_palette;
};

// Scrolls the text upwards through a window over the background picture, one
// pixel row per retrace, until the text is used up or Esc is held at the end
// of a line; then fades to black.
class Credits {
 public:
  Credits(platform::Pc& pc, const CreditsArt& art);
  [[noreturn]] void run();

 private:
  void copy_background_to_screen();
  void render_text_line();
  void scroll_line_in();
  void copy_window_to_screen();
  [[noreturn]] void finish_credits();

  platform::Pc& pc_;
  const TextLines& text_lines_;
  std::uint16_t line_count_ = 0;
  const FontGlyphs& font_glyphs_;
  ScrollBuffer scroll_buffer_{};
  const ChunkyPicture& background_picture_;
  const Palette& target_palette_;
  Palette work_palette_{};
  std::uint16_t text_position_ = 0;  // byte offset of the next line
  std::uint8_t glyph_column_ = 0;    // cell of the next glyph, 0..11
};

// The program's entry, with its own artwork.
void run(platform::Pc& pc);
// The same program over other artwork.
void run(platform::Pc& pc, const CreditsArt& art);

}  // namespace programs::credits
