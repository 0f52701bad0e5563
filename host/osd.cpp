#include "host/osd.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "font/text_font.hpp"

namespace host {

namespace {

constexpr std::uint32_t box_colour = 0xC0000000u;   // black, three quarters opaque
constexpr std::uint32_t text_colour = 0xFFFFE8A0u;  // warm white, as on an old monitor
constexpr std::uint32_t dim_colour = 0xFF605840u;
constexpr std::uint32_t bar_colour = 0xFFFFB000u;
// The loop's marks in the blue the page marks its slider with, apart from
// the amber progress: a tick for each, the section between them a deeper band.
constexpr std::uint32_t mark_colour = 0xFF5FB8FFu;
constexpr std::uint32_t loop_colour = 0xFF2F6C9Au;

constexpr int line_height = font::height + 2;  // pixels per line at 1x

std::string seconds(std::uint64_t ns) {
  char s[32];
  std::snprintf(s, sizeof s, "%" PRIu64 ".%02" PRIu64 " s", ns / 1000000000u,
                ns / 10000000u % 100u);
  return s;
}

}  // namespace

std::vector<std::string> wrap(std::string_view text, int max_chars) {
  std::vector<std::string> lines;
  if (max_chars <= 0) return lines;
  const auto width = static_cast<std::size_t>(max_chars);
  while (text.size() > width) {
    // Break at the last space that leaves the line within the width; a word
    // longer than a line (a path) after its last '/' there, else where the
    // line ends.
    std::size_t cut = text.rfind(' ', width);
    std::size_t next = cut + 1;
    if (cut == std::string_view::npos || cut == 0) {
      const std::size_t slash = text.rfind('/', width - 1);
      cut = next = slash != std::string_view::npos && slash > 0 ? slash + 1 : width;
    }
    lines.emplace_back(text.substr(0, cut));
    text.remove_prefix(next);
  }
  lines.emplace_back(text);
  return lines;
}

void text_rects(std::string_view text, int x, int y, int scale, std::uint32_t argb,
                std::vector<OsdRect>& out) {
  font::draw_text(text, x, y, scale, [&](int rx, int ry, int w, int h) {
    out.push_back({rx, ry, w, h, argb});
  });
}

int text_width(std::string_view text, int scale) {
  return font::text_width(text, scale);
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
  if (!i.typed.empty()) lines.push_back("go to refresh " + i.typed + "_  (Enter)");
  return lines;
}

int info_progress_per_mille(const OsdInfo& i) {
  if (i.course_refreshes == 0) return 0;
  return static_cast<int>(
      std::min<std::uint64_t>(1000, std::uint64_t{i.refresh} * 1000 / i.course_refreshes));
}

void Osd::flash(std::string text, Clock::time_point now, Clock::duration shown_for) {
  message_ = Message{std::move(text), now + shown_for};
}

bool Osd::flashing(Clock::time_point now) const {
  return message_ && now < message_->until;
}

std::optional<Osd::Clock::time_point> Osd::message_ends(Clock::time_point now) const {
  if (!flashing(now)) return std::nullopt;
  return message_->until;
}

std::vector<OsdRect> Osd::layout(Clock::time_point now, int px, int py, int pw, int ph,
                                 const OsdInfo* info, OsdRect* bar) const {
  std::vector<OsdRect> out;
  if (bar != nullptr) *bar = {0, 0, 0, 0, 0};
  if (pw <= 0 || ph <= 0) return out;
  // Whole multiples of the 8 x 16 font only, so every stroke stays as even as
  // the font has it: 1x up to 800 rows of picture, as the VGA's own text sits
  // on a 400-row screen, 2x from there.
  const int scale = std::max(1, ph / 400);
  const int pad = 6 * scale;
  const int lh = line_height * scale;
  const int max_chars = std::max(1, (pw - 4 * pad) / (font::width * scale));
  const auto wrapped = [&](const std::vector<std::string>& texts) {
    std::vector<std::string> lines;
    for (const std::string& t : texts) {
      for (std::string& l : wrap(t, max_chars)) lines.push_back(std::move(l));
    }
    return lines;
  };
  // At most `n` lines (at least one): where some are left out, the last
  // shown ends in "..." so that nobody takes it for the whole message.
  const auto keep = [&](std::vector<std::string>& lines, int n) {
    const auto most = static_cast<std::size_t>(std::max(1, n));
    if (lines.size() <= most) return;
    lines.resize(most);
    std::string& last = lines.back();
    last = last.substr(0, static_cast<std::size_t>(std::max(0, max_chars - 3))) + "...";
  };

  // A box of text lines at (x, y).
  const auto box = [&](int x, int y, const std::vector<std::string>& lines, int extra_width,
                       int extra_height) {
    int w = extra_width;
    for (const std::string& l : lines) w = std::max(w, text_width(l, scale));
    const int h = static_cast<int>(lines.size()) * lh - 2 * scale + extra_height;
    out.push_back({x, y, w + 2 * pad, h + 2 * pad, box_colour});
    int ty = y + pad;
    for (const std::string& l : lines) {
      text_rects(l, x + pad, ty, scale, text_colour, out);
      ty += lh;
    }
  };

  // The info box takes the lower part of the picture, the messages the upper:
  // each never more than half of it when both show.
  const int room = info != nullptr ? ph / 2 : ph;
  // One message at a time: a brief one over the state, which is back once it goes.
  std::vector<std::string> texts;
  if (flashing(now)) {
    texts.push_back(message_->text);
  } else if (!status_.empty()) {
    texts.push_back(status_);
  }
  if (!texts.empty()) {
    std::vector<std::string> top = wrapped(texts);
    keep(top, (room - 3 * pad) / lh);
    box(px + pad, py + pad, top, 0, 0);
  }

  if (info != nullptr) {
    std::vector<std::string> lines = wrapped(info_lines(*info));
    const int bar_h = 6 * scale;
    // The marks stand out of the bar above and below it: room kept for them
    // always, so that the box stays put when one is set.
    const int reach = 2 * scale;
    const int bar_room = bar_h + 2 * reach;
    keep(lines, (room - 3 * pad - bar_room) / lh);
    const int bar_w = std::max(8 * scale, std::min(pw - 4 * pad, 48 * font::width * scale));
    const int lines_h = static_cast<int>(lines.size()) * lh;
    const int h = lines_h + bar_room + 2 * pad;
    const int y = py + ph - pad - h;
    box(px + pad, y, lines, bar_w, bar_room + 2 * scale);
    const int bx = px + 2 * pad;
    const int by = y + pad + lines_h + reach;
    // The bar's width is the course's length in refreshes (one not known has
    // no scale to place a mark on); past it, at its end.
    const std::uint32_t length = info->course_refreshes;
    const auto along = [&](std::uint32_t r) {
      return static_cast<int>(std::int64_t{bar_w} * std::min(r, length) / length);
    };
    const std::optional<std::uint32_t> start = length != 0 ? info->mark_start : std::nullopt;
    const std::optional<std::uint32_t> end = length != 0 ? info->mark_end : std::nullopt;
    out.push_back({bx, by, bar_w, bar_h, dim_colour});
    if (bar != nullptr) *bar = out.back();
    // The section over the bar's ground and standing out of it, the progress
    // over it: the whole section shows, played or not.
    if (start && end && *start < *end) {
      out.push_back(
          {bx + along(*start), by - reach, along(*end) - along(*start), bar_room, loop_colour});
    }
    const int filled = bar_w * info_progress_per_mille(*info) / 1000;
    if (filled > 0) out.push_back({bx, by, filled, bar_h, bar_colour});
    // Each mark across the bar, over the progress, centred on its refresh.
    for (const std::optional<std::uint32_t>& mark : {start, end}) {
      if (mark)
        out.push_back({bx + along(*mark) - scale, by - reach, 2 * scale, bar_room, mark_colour});
    }
  }
  return out;
}

}  // namespace host
