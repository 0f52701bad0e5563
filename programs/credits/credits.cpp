#include "programs/credits/credits.hpp"

#include <algorithm>
#include <memory>

#include "assets/credits.hpp"

namespace programs::credits {

using namespace display;

namespace {

constexpr int screen_pitch = 320;

}  // namespace

Credits::Credits(platform::Pc& pc, const CreditsArt& art)
    : pc_(pc),
      text_lines_(art.text_lines),
      font_glyphs_(art.font_glyphs),
      background_picture_(art.background_picture),
      target_palette_(art.target_palette) {}

void Credits::run() {
  set_chunky_mode(pc_);
  line_count_ = static_cast<std::uint16_t>(text_lines_.size() / line_length);
  upload_palette_by_entry(pc_, work_palette_);
  copy_background_to_screen();
  run_fade(pc_, work_palette_, FadeRule::toward_target_up, &target_palette_);
  for (;;) {
    render_text_line();
    scroll_line_in();
    // The latest scan code, once per line: a key pressed and released within
    // the line is never seen.
    if (pc_.in8(platform::port::keyboard_data) == esc_make_code) finish_credits();
  }
}

void Credits::copy_background_to_screen() {
  pc_.enter("copy_background_to_screen");
  pc_.store8_run(0, background_picture_.data(), background_picture_.size());
}

void Credits::render_text_line() {
  for (int k = 0; k < line_length; ++k) {
    // A character code, 0..127, picks its glyph; the glyph is copied whole,
    // colour 0 included.
    const std::uint8_t c = text_lines_[static_cast<std::size_t>(text_position_ + k)];
    const auto glyph = font_glyphs_.begin() + glyph_bytes * c;
    const auto cell =
        scroll_buffer_.begin() + incoming_row * window_width + glyph_size * glyph_column_;
    for (int i = 0; i < glyph_size; ++i) {
      std::copy_n(glyph + glyph_size * i, glyph_size, cell + window_width * i);
    }
    ++glyph_column_;
  }
  text_position_ = static_cast<std::uint16_t>(text_position_ + line_length);
  // The last line is drawn but never scrolled into view.
  if (text_position_ / line_length >= line_count_) finish_credits();
  glyph_column_ = 0;
}

// The buffer moves before the wait and reaches the screen after it, so every
// window copy starts as a retrace begins.
void Credits::scroll_line_in() {
  for (int step = 0; step < glyph_size; ++step) {
    // Rows 1..145 move up one row, in increasing order; row 145 keeps its bytes.
    std::copy(scroll_buffer_.begin() + window_width, scroll_buffer_.end(), scroll_buffer_.begin());
    wait_retrace_start(pc_);
    copy_window_to_screen();
  }
}

void Credits::copy_window_to_screen() {
  pc_.enter("copy_window_to_screen");
  for (int k = 0; k < window_height; ++k) {
    const auto row = static_cast<std::size_t>(window_width * k);
    const int screen_row = window_offset + screen_pitch * k;
    // A row of the window as rep movsb copies it.
    pc_.store8_run(static_cast<std::uint16_t>(screen_row), scroll_buffer_.data() + row,
                   window_width);
  }
}

void Credits::finish_credits() {
  work_palette_ = target_palette_;
  run_fade(pc_, work_palette_, FadeRule::toward_black, nullptr);
  exit_program(pc_);
}

void run(platform::Pc& pc, const CreditsArt& art) {
  std::make_unique<Credits>(pc, art)->run();
}

void run(platform::Pc& pc) {
  run(pc, {assets::credits::text_lines, assets::credits::font_glyphs,
           assets::credits::background_picture, assets::credits::target_palette});
}

}  // namespace programs::credits
