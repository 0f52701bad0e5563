#include "host/osd.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "inspect/bitmap_font.hpp"

namespace host {

namespace {

using inspect::font_columns;
using inspect::font_glyph;
using inspect::font_rows;

constexpr std::uint32_t box_colour = 0xC0000000u;   // black, three quarters opaque
constexpr std::uint32_t text_colour = 0xFFFFE8A0u;  // warm white, as on an old monitor
constexpr std::uint32_t dim_colour = 0xFF605840u;
constexpr std::uint32_t bar_colour = 0xFFFFB000u;

constexpr int advance = font_columns + 1;  // cells per character
constexpr int line_cells = font_rows + 2;  // cells per line

std::string seconds(std::uint64_t ns) {
  char s[32];
  std::snprintf(s, sizeof s, "%" PRIu64 ".%02" PRIu64 " s", ns / 1000000000u,
                ns / 10000000u % 100u);
  return s;
}

// `text` cut to `cells` wide, with "..." where it was cut.
std::string fit(std::string_view text, int max_chars) {
  if (max_chars <= 0) return {};
  if (static_cast<int>(text.size()) <= max_chars) return std::string(text);
  if (max_chars <= 3) return std::string(text.substr(0, static_cast<std::size_t>(max_chars)));
  return std::string(text.substr(0, static_cast<std::size_t>(max_chars - 3))) + "...";
}

}  // namespace

void text_rects(std::string_view text, int x, int y, int cell, std::uint32_t argb,
                std::vector<OsdRect>& out) {
  for (char c : text) {
    if (const std::string_view* g = font_glyph(c)) {
      for (int row = 0; row < font_rows; ++row) {
        // One rectangle per run of set cells in the row.
        for (int col = 0; col < font_columns;) {
          if ((*g)[static_cast<std::size_t>(row * font_columns + col)] != '#') {
            ++col;
            continue;
          }
          int end = col;
          while (end < font_columns &&
                 (*g)[static_cast<std::size_t>(row * font_columns + end)] == '#') {
            ++end;
          }
          out.push_back({x + col * cell, y + row * cell, (end - col) * cell, cell, argb});
          col = end;
        }
      }
    }
    x += advance * cell;
  }
}

int text_width(std::string_view text, int cell) {
  return text.empty() ? 0 : (static_cast<int>(text.size()) * advance - 1) * cell;
}

std::vector<std::string> info_lines(const OsdInfo& i) {
  std::vector<std::string> lines;
  std::string title = i.program;
  if (i.count > 1) {
    title += "  (" + std::to_string(i.index + 1) + " of " + std::to_string(i.count) + ")";
  }
  lines.push_back(title);
  std::string refresh = "refresh " + std::to_string(i.refresh);
  std::string time = "time " + seconds(i.time_ns);
  if (i.course_refreshes != 0) {
    refresh += " of " + std::to_string(i.course_refreshes);
    time += " of " + seconds(i.course_ns);
  }
  lines.push_back(refresh);
  lines.push_back(time);
  if (!i.presentation.empty()) lines.push_back(i.presentation);
  return lines;
}

int info_progress_per_mille(const OsdInfo& i) {
  if (i.course_refreshes == 0) return 0;
  return static_cast<int>(
      std::min<std::uint64_t>(1000, std::uint64_t{i.refresh} * 1000 / i.course_refreshes));
}

void Osd::flash(std::string text, Clock::time_point now, Clock::duration shown_for) {
  std::erase_if(messages_, [&](const Message& m) { return now >= m.until; });
  if (messages_.size() == max_messages) messages_.erase(messages_.begin());
  messages_.push_back({std::move(text), now + shown_for});
}

bool Osd::flashing(Clock::time_point now) const {
  return std::any_of(messages_.begin(), messages_.end(),
                     [&](const Message& m) { return now < m.until; });
}

std::vector<OsdRect> Osd::layout(Clock::time_point now, int px, int py, int pw, int ph,
                                 const OsdInfo* info) const {
  std::vector<OsdRect> out;
  if (pw <= 0 || ph <= 0) return out;
  // About 200 cells down the picture: as large as the VGA's own text.
  // Never under two pixels a cell, where a 3 x 5 glyph would be hard to read.
  const int cell = std::max(2, ph / 200);
  const int pad = 2 * cell;
  const int max_chars = (pw - 4 * pad) / (advance * cell);

  // A box of text lines at (x, y); returns its height.
  const auto box = [&](int x, int y, const std::vector<std::string>& lines, int extra_width,
                       int extra_height) {
    int w = extra_width;
    for (const std::string& l : lines) w = std::max(w, text_width(l, cell));
    const int h = static_cast<int>(lines.size()) * line_cells * cell - 2 * cell + extra_height;
    out.push_back({x, y, w + 2 * pad, h + 2 * pad, box_colour});
    int ty = y + pad;
    for (const std::string& l : lines) {
      text_rects(l, x + pad, ty, cell, text_colour, out);
      ty += line_cells * cell;
    }
    return h + 2 * pad;
  };

  std::vector<std::string> top;
  if (!status_.empty()) top.push_back(fit(status_, max_chars));
  for (const Message& m : messages_) {
    if (now < m.until) top.push_back(fit(m.text, max_chars));
  }
  if (!top.empty()) box(px + pad, py + pad, top, 0, 0);

  if (info != nullptr) {
    std::vector<std::string> lines = info_lines(*info);
    for (std::string& l : lines) l = fit(l, max_chars);
    const int bar_w = std::max(8 * cell, std::min(pw - 4 * pad, 60 * advance * cell));
    const int bar_h = 3 * cell;
    const int lines_h = static_cast<int>(lines.size()) * line_cells * cell;
    const int h = lines_h + bar_h + 2 * pad;
    const int y = py + ph - pad - h;
    box(px + pad, y, lines, bar_w, bar_h + cell);
    const int bx = px + 2 * pad;
    const int by = y + pad + lines_h;
    out.push_back({bx, by, bar_w, bar_h, dim_colour});
    const int filled = bar_w * info_progress_per_mille(*info) / 1000;
    if (filled > 0) out.push_back({bx, by, filled, bar_h, bar_colour});
  }
  return out;
}

}  // namespace host
