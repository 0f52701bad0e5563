#include "inspect/inspector.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "font/text_font.hpp"
#include "inspect/memory_layout.hpp"
#include "platform/dac.hpp"

namespace inspect {

namespace {

using platform::port::crtc_data;
using platform::port::graphics_data;
using platform::port::sequencer_data;
namespace reg = platform::reg;

// The view's colours: a dark desk, warm text, and one colour per meaning.
constexpr std::uint32_t desk = 0x121418;
constexpr std::uint32_t panel = 0x1C1F26;
constexpr std::uint32_t rule = 0x2E333D;
constexpr std::uint32_t text = 0xE8E2C8;
// Every colour of text stands out from the desk and the panels by at least 4.5:1.
constexpr std::uint32_t dim = 0xA3A8B1;
constexpr std::uint32_t faint = 0x7D838F;
constexpr std::uint32_t mark = Inspector::mark_colour;
constexpr std::uint32_t shown_edge = Inspector::shown_colour;
constexpr std::uint32_t other_edge = Inspector::other_colour;

// The timeline's kinds, bottom up: the program's own work first, the waiting last.
struct KindStyle {
  // The member pointer lets the timeline loop read each kind of time out of a TimeSpent without
  // naming it, so a new kind needs only a new row in the table.
  const char* name;
  std::uint32_t colour;
  std::uint64_t platform::TimeSpent::*ns;
};
// The order of the rows is the stacking order of a bar, with the first row at its base, and also
// the order of the legend.
constexpr std::array<KindStyle, 6> kind_styles = {{
    {"stores", 0x4F9DFF, &platform::TimeSpent::stores_ns},
    {"loads", 0x3FD1A0, &platform::TimeSpent::loads_ns},
    {"port writes", 0xFFB000, &platform::TimeSpent::port_writes_ns},
    {"busy loops", 0xC07CFF, &platform::TimeSpent::busy_ns},
    {"BIOS", 0xFF6B6B, &platform::TimeSpent::bios_ns},
    {"port reads (polling)", 0x3A404C, &platform::TimeSpent::port_reads_ns},
}};

constexpr int margin = 16;
// Panels pass their own top minus this to caption(). The registers and course panels pass the
// caption's top itself and start their contents 21 pixels below it.
constexpr int caption_above = 19;  // a panel's caption, one line of the font above it
constexpr int line = 17;           // a line of the font, with a pixel between

// Where the panels sit in one layout.
struct Geometry {
  int width, height;
  int header_height, header_size, header_gap;  // the header's text `header_size` times the font
  Inspector::Rect display;
  int memory_x, memory_y, memory_box_width, memory_box_height;
  int planes_y, plane_box_width, plane_box_height;
  int right_x, dac_y, dac_cell;  // the right column: DAC, registers
  int registers_top;
  int course_x, course_top;
  bool course_side_by_side;  // "this refresh" beside the course rather than below it
  int timeline_x, timeline_y, timeline_width, timeline_height;  // full height one refresh
  int most_shrink;  // memory and planes may show every n-th cell each way to fit
  // Each panel's own part of the view, in the order of `Panel`: they lie
  // apart, so that one drawn again leaves the others as they are.
  std::array<Inspector::Rect, 8> home;
  // The DAC grid is 16 cells wide and sets the width of the registers and of the course bar too:
  // cells of 14 pixels give 224.
  int right_width() const { return 16 * dac_cell; }
};

enum Panel : std::size_t {
  header_panel,
  display_panel,
  memory_panel,
  planes_panel,
  dac_panel,
  registers_panel,
  timeline_panel,
  course_panel
};

constexpr Geometry large_geometry = {
    .width = Inspector::width,
    .height = Inspector::height,
    .header_height = 44,
    .header_size = 2,
    .header_gap = 32,
    .display = Inspector::display_of(Inspector::Layout::large),
    .memory_x = Inspector::memory_x,
    .memory_y = Inspector::memory_y,
    .memory_box_width = Inspector::memory_box_width,
    .memory_box_height = Inspector::memory_box_height,
    .planes_y = 528,
    .plane_box_width = 166,
    .plane_box_height = 414,
    .right_x = Inspector::dac_x,
    .dac_y = Inspector::dac_y,
    .dac_cell = Inspector::dac_cell,
    .registers_top = 322,
    .course_x = Inspector::dac_x,
    .course_top = 682,
    .course_side_by_side = false,
    .timeline_x = margin,
    .timeline_y = 600,
    .timeline_width = 640,
    .timeline_height = 200,
    .most_shrink = 1,
    .home = {{
        {0, 0, 1600, 45},       // header, its rule included
        {0, 45, 664, 527},      // display, above the timeline's caption
        {664, 45, 688, 462},    // memory, its legend included
        {664, 507, 688, 453},   // planes
        {1352, 45, 248, 269},   // DAC
        {1352, 314, 248, 361},  // registers
        {0, 572, 664, 388},     // timeline
        {1352, 675, 248, 285},  // course
    }},
};

// 1280 x 720: the picture 1.5 times, memory and planes at half size when
// they would not fit whole, the course under the planes.
constexpr Geometry compact_geometry = {
    .width = Inspector::compact_width,
    .height = Inspector::compact_height,
    .header_height = 28,
    .header_size = 1,
    .header_gap = 24,
    .display = Inspector::display_of(Inspector::Layout::compact),
    .memory_x = 512,
    .memory_y = 52,
    .memory_box_width = 512,
    .memory_box_height = 240,
    .planes_y = 352,
    .plane_box_width = 126,
    .plane_box_height = 224,
    .right_x = 1040,
    .dac_y = 52,
    .dac_cell = 14,
    .registers_top = 312,
    .course_x = 512,
    .course_top = 596,
    .course_side_by_side = true,
    .timeline_x = margin,
    .timeline_y = 452,
    .timeline_width = 480,
    .timeline_height = 120,
    .most_shrink = 2,
    .home = {{
        {0, 0, 1280, 29},
        {0, 29, 504, 404},
        {504, 29, 528, 291},
        {504, 320, 528, 270},
        {1032, 29, 248, 273},
        {1032, 302, 248, 418},
        {0, 433, 504, 287},
        {504, 590, 528, 130},
    }},
};

// Layouts other than large get the compact geometry.
const Geometry& geometry_of(Inspector::Layout layout) {
  return layout == Inspector::Layout::large ? large_geometry : compact_geometry;
}

// The time a full-height bar stands for. The timeline's caption gives the same figure in words as
// 14.27 ms, so the two have to change together.
constexpr std::uint64_t refresh_ns = 14268000;  // about one frame of the raster

// Pads with zeros to `digits` but never cuts a longer value: 0x1F with 4 digits gives "001F".
std::string hex(unsigned value, int digits) {
  char s[16];
  std::snprintf(s, sizeof s, "%0*X", digits, value);
  return s;
}

// Cuts to whole microseconds rather than rounding: 1500000999 ns gives "1.500000 s".
std::string seconds(std::uint64_t ns) {
  char s[48];
  std::snprintf(s, sizeof s, "%" PRIu64 ".%06" PRIu64 " s", ns / 1000000000u,
                ns / 1000u % 1000000u);
  return s;
}

class Canvas {
 public:
  explicit Canvas(Picture& p) : p_(p) {}

  void fill(int x, int y, int w, int h, std::uint32_t c) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, p_.width), y1 = std::min(y + h, p_.height);
    if (x0 >= x1 || y0 >= y1) return;
    const auto n = static_cast<std::size_t>(x1 - x0);
    std::uint32_t* first = &p_.pixels[static_cast<std::size_t>(y0 * p_.width + x0)];
    if (n <= 4) {
      // A bar of the timeline, a stroke of a letter: a few pixels a row.
      for (int yy = y0; yy < y1; ++yy, first += p_.width) {
        for (std::size_t i = 0; i < n; ++i) first[i] = c;
      }
      return;
    }
    // One row filled, the others copied from it.
    std::fill_n(first, n, c);
    for (int yy = y0 + 1; yy < y1; ++yy) {
      std::memcpy(first + static_cast<std::ptrdiff_t>(yy - y0) * p_.width, first, n * 4);
    }
  }
  void frame(int x, int y, int w, int h, std::uint32_t c) {
    fill(x, y, w, 1, c);
    fill(x, y + h - 1, w, 1, c);
    fill(x, y, 1, h, c);
    fill(x + w - 1, y, 1, h, c);
  }
  // Text in the 8 x 16 font, each font pixel `size` pixels square;
  // returns the x after it.
  int write(int x, int y, std::string_view s, std::uint32_t c, int size = 1) {
    return font::draw_text(s, x, y, size,
                           [&](int rx, int ry, int w, int h) { fill(rx, ry, w, h, c); });
  }
  static int width_of(std::string_view s, int size = 1) { return font::text_width(s, size); }

 private:
  Picture& p_;
};

// The titled panel every part of the view sits in.
void caption(Canvas& c, int x, int y, std::string_view title, std::string_view detail = {}) {
  const int after = c.write(x, y, title, text);
  if (!detail.empty()) c.write(after + 16, y, detail, dim);
}

// The DAC's colours as the view paints them.
using Colours = std::array<std::uint32_t, 256>;
// Converts the whole DAC once per panel, so that painting a cell costs one table lookup instead of
// a conversion.
Colours colours_of(const std::array<std::uint8_t, 768>& dac) {
  Colours colours{};
  for (unsigned i = 0; i < 256; ++i)
    colours[i] = platform::dac_rgb(dac, static_cast<std::uint8_t>(i));
  return colours;
}

// A picture of plane bytes in a box, each cell coloured by the DAC;
// `row_colours(y, out)` gives the colours of the cells of the picture's row
// y, `fit.width` of them.
template <typename RowColours>
void draw_cells(Picture& p, int box_x, int box_y, const Fit& fit, int height,
                const RowColours& row_colours) {
  Canvas c(p);
  const int scale = fit.scale;
  std::vector<std::uint32_t> cells(static_cast<std::size_t>(fit.width));
  std::vector<std::uint32_t> scaled(static_cast<std::size_t>(fit.width * scale));
  for (int column = 0; column < fit.columns; ++column) {
    const auto [cx, cy] = fit.place(column, -1, -1);
    c.fill(box_x + cx, box_y + cy, (fit.width + 2) * scale, (fit.rows + 2) * scale, desk);
    for (int r = 0; r < fit.rows; ++r) {
      const int y = column * fit.rows + r;
      if (y >= height) break;
      const auto [px, py] = fit.place(column, 0, r);
      const int top = box_y + py;
      const int left = box_x + px;
      // The part of the row inside the picture, in picture pixels.
      const int first = std::max(0, -left);
      const int last = std::min(fit.width * scale, p.width - left);
      if (first >= last || top + scale <= 0 || top >= p.height) continue;
      std::uint32_t* row = &p.pixels[static_cast<std::size_t>(std::max(top, 0) * p.width + left)];
      if (scale == 1 && first == 0 && last == fit.width) {
        row_colours(y, row);  // straight into the picture
        continue;
      }
      row_colours(y, cells.data());
      const std::uint32_t* from = cells.data();
      if (scale > 1) {
        // One row of cells made once, then laid down `scale` times.
        for (int x = 0; x < fit.width; ++x) {
          std::fill_n(&scaled[static_cast<std::size_t>(x * scale)], scale,
                      cells[static_cast<std::size_t>(x)]);
        }
        from = scaled.data();
      }
      for (int yy = std::max(top, 0); yy < std::min(top + scale, p.height); ++yy) {
        std::copy(from + first, from + last, row + first);
        row += p.width;
      }
    }
  }
}

// The colours of `count` cells whose bytes lie `stride` apart in the
// adapter's memory from `byte` on (plane p's byte at offset o is byte
// 4 o + p); past its end, the desk.
void memory_row(const std::uint8_t* memory, const Colours& colours, unsigned byte, unsigned stride,
                int count, std::uint32_t* out) {
  constexpr unsigned end = 4 * 65536;
  int x = 0;
  if (byte < end) {
    const auto inside = static_cast<int>(
        std::min<unsigned>(static_cast<unsigned>(count), (end - byte + stride - 1) / stride));
    if (stride == 1) {
      for (; x < inside; ++x) out[x] = colours[memory[byte + static_cast<unsigned>(x)]];
    } else {
      for (; x < inside; ++x) out[x] = colours[memory[byte + stride * static_cast<unsigned>(x)]];
    }
  }
  std::fill(out + x, out + count, desk);
}

// Where the outline of the cells of `mask` that have `bit` is painted, in
// box pixels, a cell each: every cell beside one of them but outside the
// set, in the margins where the set meets a column's edge; a set that runs
// on into the next column stays open there.
void outline(const Fit& fit, int height, const std::vector<std::uint8_t>& mask, std::uint8_t bit,
             std::vector<std::pair<int, int>>& at) {
  at.clear();
  const auto in = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < fit.width && y < height &&
           (mask[static_cast<std::size_t>(y * fit.width + x)] & bit) != 0;
  };
  for (int y = 0; y < height; ++y) {
    const int column = y / fit.rows;
    const int r = y % fit.rows;
    const std::uint8_t* row = &mask[static_cast<std::size_t>(y * fit.width)];
    for (int x = 0; x < fit.width; ++x) {
      if ((row[x] & bit) == 0) continue;
      if (!in(x - 1, y)) at.push_back(fit.place(column, x - 1, r));
      if (!in(x + 1, y)) at.push_back(fit.place(column, x + 1, r));
      if (!in(x, y - 1)) at.push_back(fit.place(column, x, r - 1));
      if (!in(x, y + 1)) at.push_back(fit.place(column, x, r + 1));
    }
  }
}

// A picture fitted into a box whole, or, when it does not fit and the
// layout allows, every `shrink`-th cell each way.
struct Shrunk {
  Fit fit;
  int shrink = 1;
  int height = 0;  // rows of the shrunk picture
};
// Tries shrink 1, 2 and so on, and returns the first that fits the box, or `most` whether it fits
// or not, so the caller has to cope with an overflowing picture.
Shrunk fit_shrunk(int width, int height, int box_width, int box_height, int gap, int most) {
  Shrunk s;
  for (s.shrink = 1;; ++s.shrink) {
    // Rounds up so that a leftover row still gets a cell: 5 rows at shrink 2 become 3. The width
    // below is rounded the same way.
    s.height = (height + s.shrink - 1) / s.shrink;
    s.fit = Fit::into((width + s.shrink - 1) / s.shrink, s.height, box_width, box_height, gap);
    if (s.shrink >= most || (s.fit.box_width() <= box_width && s.fit.box_height() <= box_height)) {
      return s;
    }
  }
}

// What memory's addressing (Addressing::of) and its scan-out (scanned_byte)
// are worked out from.
std::array<unsigned, 4> addressing_inputs(const platform::Vga& vga) {
  return {vga.chain4() ? 1u : 0u, vga.crtc(reg::offset), vga.crtc(reg::underline_location),
          vga.crtc(reg::mode_control)};
}

}  // namespace

// The position in this table is the index into register_values(), marks_.writes and
// marks_.changed, and the row in the panel. The wide entry names the high byte's index; its low
// byte's writes are added to it in take().
const std::array<Inspector::Register, 9> Inspector::registers = {{
    {"Map Mask", sequencer_data, reg::map_mask, false},
    {"Memory Mode", sequencer_data, reg::memory_mode, false},
    {"Read Map Select", graphics_data, reg::read_map_select, false},
    {"Graphics Mode", graphics_data, reg::graphics_mode, false},
    {"Miscellaneous", graphics_data, reg::miscellaneous, false},
    {"Start Address", crtc_data, reg::start_address_high, true},
    {"Offset", crtc_data, reg::offset, false},
    {"Underline Loc.", crtc_data, reg::underline_location, false},
    {"Mode Control", crtc_data, reg::mode_control, false},
}};

Inspector::Inspector(const platform::Vga& vga, Layout layout) : vga_(&vga), ring_(timeline_length) {
  set_layout(layout);
  previous_values_ = register_values();
}

void Inspector::set_layout(Layout layout) {
  layout_ = layout;
  drawn_ = Drawn();
  const Geometry& g = geometry_of(layout);
  picture_.width = g.width;
  picture_.height = g.height;
  picture_.pixels.assign(static_cast<std::size_t>(g.width * g.height), desk);
}

// Counting starts from the latest recorded refresh, so the new program begins at refresh 0 while
// the adapter's own numbering runs on. The other page is dropped because it came from the program
// before.
void Inspector::now_playing(const Course& course) {
  course_ = course;
  first_refresh_ = latest_refresh_;
  starting_ = true;
  other_start_.reset();
}

// Sets the length once it is known; 0 stands for unknown, and draw_course() then shows a note in
// place of progress.
void Inspector::set_course_refreshes(std::uint32_t refreshes) {
  course_.refreshes = refreshes;
}

std::array<std::uint16_t, 9> Inspector::register_values() const {
  std::array<std::uint16_t, 9> values{};
  for (std::size_t i = 0; i < registers.size(); ++i) {
    const Register& r = registers[i];
    if (r.wide) {
      values[i] = vga_->start_address();
    } else if (r.port == sequencer_data) {
      values[i] = vga_->sequencer(r.index);
    } else if (r.port == graphics_data) {
      values[i] = vga_->graphics(r.index);
    } else {
      values[i] = vga_->crtc(r.index);
    }
  }
  return values;
}

void Inspector::take(const platform::Frame& f) {
  const platform::Vga::WriteMarks& m = vga_->marks();
  const std::array<std::uint16_t, 9> values = register_values();
  for (std::size_t i = 0; i < registers.size(); ++i) {
    const Register& r = registers[i];
    std::uint32_t writes = 0;
    if (r.port == sequencer_data) {
      writes = m.sequencer[r.index % reg::sequencer_count];
    } else if (r.port == graphics_data) {
      writes = m.graphics[r.index % reg::graphics_count];
    } else {
      writes = m.crtc[r.index % reg::crtc_count];
      if (r.wide) writes += m.crtc[reg::start_address_low];
    }
    marks_.writes[i] = writes;
    marks_.changed[i] = values[i] != previous_values_[i];
  }
  previous_values_ = values;
  marks_.dac = m.dac;

  Refresh& entry = ring_[next_];
  entry.refresh = f.refresh;
  entry.spent = f.spent;
  entry.flipped = any_start_ && f.start != shown_start_;
  entry.dac_written = std::find(m.dac.begin(), m.dac.end(), true) != m.dac.end();
  entry.program_start = starting_;
  next_ = (next_ + 1) % ring_.size();
  filled_ = std::min(filled_ + 1, ring_.size());

  if (any_start_ && f.start != shown_start_) {
    // Another page when the two windows cannot overlap; a pan otherwise. A
    // window spans the counts from its first row's start to its last row's end.
    const unsigned span = platform::scan::row_step(f.offset) * (platform::screen_height - 1) +
                          platform::screen_width / 4u;
    const unsigned apart = static_cast<std::uint16_t>(f.start - shown_start_);
    if (apart >= span && 65536u - apart >= span) {
      other_start_ = shown_start_;
    } else {
      other_start_.reset();
    }
  }
  shown_start_ = f.start;
  any_start_ = true;
  starting_ = false;
  latest_refresh_ = f.refresh;
  ++taken_;
}

void Inspector::frame(const platform::Frame& f) {
  take(f);
}

// The last frame is recorded like any other, so it gets its own bar and its register changes are
// not lost.
void Inspector::program_end(const platform::Frame& last) {
  take(last);
}

// Returns the entries oldest first. Until the ring has filled they start at slot 0; after that the
// oldest is at next_, so a full ring of 4 with next_ at 1 is read 1, 2, 3, 0.
std::vector<Inspector::Refresh> Inspector::timeline() const {
  std::vector<Refresh> out;
  const std::size_t first = filled_ < ring_.size() ? 0 : next_;
  for (std::size_t i = 0; i < filled_; ++i) out.push_back(ring_[(first + i) % ring_.size()]);
  return out;
}

void Inspector::Inputs::add(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (same_ && at_ + size <= bytes_.size() && std::memcmp(bytes_.data() + at_, bytes, size) == 0) {
    at_ += size;
    return;
  }
  same_ = false;
  if (bytes_.size() < at_ + size) bytes_.resize(at_ + size);
  std::memcpy(bytes_.data() + at_, bytes, size);
  at_ += size;
}

bool Inspector::Inputs::same() {
  const bool same = same_ && at_ == bytes_.size();
  bytes_.resize(at_);
  return same;
}

// Each panel's inputs: all it draws from, and nothing else (what a panel
// comes to show must be added to its inputs here, or its picture goes stale).
std::array<bool, Inspector::panel_count> Inspector::stale_panels(const platform::Frame& f) {
  const std::uint16_t other = other_start_.value_or(0);
  const bool has_other = other_start_.has_value();

  std::array<bool, panel_count> stale{};
  const auto check = [&](Panel p, const auto& add) {
    Inputs& in = drawn_.inputs[p];
    in.begin();
    add(in);
    stale[p] = !in.same();
  };
  drawn_.memory.begin();
  drawn_.memory.add(vga_->memory().data(), vga_->memory().size());
  const bool memory_changed = !drawn_.memory.same();
  check(header_panel, [&](Inputs& in) {
    in.add(std::string_view(course_.program));
    in.add(course_.index);
    in.add(course_.count);
    in.add(first_refresh_);
    in.add(course_.start_ns);
    in.add(f.refresh);
    in.add(f.time_ns);
  });
  check(display_panel, [&](Inputs& in) {
    in.add(f.pixels);
    in.add(f.dac);
    in.add(std::string_view(unmodelled_note()));
    in.add(history_version_);
  });
  const std::array<unsigned, 4> addressing = addressing_inputs(*vga_);
  check(memory_panel, [&](Inputs& in) {
    in.add(f.dac);
    in.add(addressing);
    in.add(f.start);
    in.add(has_other);
    in.add(other);
  });
  stale[memory_panel] = stale[memory_panel] || memory_changed;
  check(planes_panel, [&](Inputs& in) {
    in.add(f.dac);
    in.add(addressing);
  });
  stale[planes_panel] = stale[planes_panel] || memory_changed;
  check(dac_panel, [&](Inputs& in) {
    in.add(f.dac);
    in.add(marks_.dac);
  });
  check(registers_panel, [&](Inputs& in) {
    in.add(register_values());
    in.add(marks_.writes);
    in.add(marks_.changed);
  });
  // Only a frame taken moves the timeline on.
  check(timeline_panel, [&](Inputs& in) {
    in.add(course_.count);
    in.add(taken_);
    in.add(history_version_);
  });
  check(course_panel, [&](Inputs& in) {
    in.add(std::string_view(course_.program));
    in.add(course_.refreshes);
    in.add(first_refresh_);
    in.add(f.refresh);
    in.add(f.spent.total());
    in.add(f.spent.port_reads_ns);
  });
  return stale;
}

bool Inspector::fits() const {
  // Memory and planes are the panels whose size depends on what they show.
  const Geometry& g = geometry_of(layout_);
  const Addressing a = Addressing::of(*vga_);
  const Shrunk memory_fit =
      fit_shrunk(a.width, a.height, g.memory_box_width, g.memory_box_height, 8, g.most_shrink);
  const int step = a.chained ? 4 : 1;
  const Shrunk planes_fit =
      fit_shrunk(a.pitch / step, a.height, g.plane_box_width, g.plane_box_height, 2, g.most_shrink);
  const Rect& display = g.home[display_panel];
  return g.display.x + Canvas::width_of(unmodelled_note()) <= display.x + display.width &&
         memory_fit.fit.box_width() <= g.memory_box_width &&
         memory_fit.fit.box_height() <= g.memory_box_height &&
         planes_fit.fit.box_width() <= g.plane_box_width &&
         planes_fit.fit.box_height() <= g.plane_box_height;
}

const Picture& Inspector::draw(const platform::Frame& f) {
  const std::array<bool, panel_count> stale = stale_panels(f);
  const bool fit = fits();
  const bool whole = !drawn_.any || drawn_.spread || !fit;
  drawn_.any = true;
  drawn_.spread = !fit;
  Canvas c(picture_);
  picture_.changed.clear();
  if (whole) {
    c.fill(0, 0, picture_.width, picture_.height, desk);
    picture_.changed.push_back({0, 0, picture_.width, picture_.height});
  }
  const Geometry& g = geometry_of(layout_);
  const auto paint = [&](Panel p, const auto& draw_panel) {
    if (!whole) {
      if (!stale[p]) return;
      const Rect& r = g.home[p];
      c.fill(r.x, r.y, r.width, r.height, desk);
      picture_.changed.push_back(r);
    }
    draw_panel();
  };
  paint(header_panel, [&] { draw_header(f); });
  paint(display_panel, [&] {
    draw_display(f);
    if (history_ && history_->pixel) draw_cursor();
  });
  paint(memory_panel, [&] { draw_memory(f); });
  paint(planes_panel, [&] { draw_planes(f); });
  paint(dac_panel, [&] { draw_dac(f); });
  paint(registers_panel, [&] { draw_registers(); });
  // A chosen pixel's history in the timeline's place while it is chosen.
  paint(timeline_panel, [&] { history_ ? draw_history() : draw_timeline(); });
  paint(course_panel, [&] { draw_course(f); });
  return picture_;
}

Inspector::Pick Inspector::pick(int x, int y) const {
  const Geometry& g = geometry_of(layout_);
  const Rect& d = g.display;
  Pick p;
  if (x >= d.x && y >= d.y && x < d.x + d.width && y < d.y + d.height) {
    p.kind = Pick::Kind::pixel;
    p.x = (x - d.x) * platform::screen_width / d.width;
    p.y = (y - d.y) * platform::screen_height / d.height;
    return p;
  }
  // The cell of the memory panel under the point, as draw_memory places them.
  const Addressing a = Addressing::of(*vga_);
  const Shrunk shrunk =
      fit_shrunk(a.width, a.height, g.memory_box_width, g.memory_box_height, 8, g.most_shrink);
  const Fit& fit = shrunk.fit;
  const int column_width = (fit.width + 2) * fit.scale + fit.gap;
  const int bx = x - g.memory_x, by = y - g.memory_y;
  if (bx < 0 || by < 0) return p;
  const int column = bx / column_width;
  const int cx = (bx % column_width) / fit.scale - 1;
  const int r = by / fit.scale - 1;
  if (column >= fit.columns || cx < 0 || cx >= fit.width || r < 0 || r >= fit.rows) return p;
  const int cy = column * fit.rows + r;
  if (cy >= shrunk.height) return p;
  if (const auto byte = a.byte_at(cx * shrunk.shrink, cy * shrunk.shrink)) {
    p.kind = Pick::Kind::byte;
    p.plane = byte->first;
    p.offset = byte->second;
  }
  return p;
}

Inspector::Rect Inspector::history_of(Layout layout) {
  const Geometry& g = geometry_of(layout);
  const int top = g.timeline_y - caption_above;
  return {g.timeline_x, top, g.timeline_width, g.height - top - 8};
}

void Inspector::draw_cursor() {
  // The pixel marked on the display panel, a frame round its cell.
  Canvas c(picture_);
  const PixelHistory& h = *history_;
  const Rect d = geometry_of(layout_).display;
  const int x0 = d.x + h.at.x * d.width / platform::screen_width;
  const int y0 = d.y + h.at.y * d.height / platform::screen_height;
  const int x1 = d.x + (h.at.x + 1) * d.width / platform::screen_width;
  const int y1 = d.y + (h.at.y + 1) * d.height / platform::screen_height;
  c.frame(x0 - 3, y0 - 3, x1 - x0 + 6, y1 - y0 + 6, mark);
  c.frame(x0 - 2, y0 - 2, x1 - x0 + 4, y1 - y0 + 4, desk);
}

void Inspector::draw_history() {
  Canvas c(picture_);
  const PixelHistory& h = *history_;
  const Rect r = history_of(layout_);
  c.fill(r.x, r.y, r.width, r.height, desk);
  char s[128];
  int y = r.y;
  const auto say = [&](std::uint32_t colour, const std::string& what) {
    if (y + line <= r.y + r.height) c.write(r.x, y, what, colour);
    y += line;
  };
  if (h.pixel) {
    std::snprintf(s, sizeof s, "pixel %d, %d", h.at.x, h.at.y);
  } else {
    std::snprintf(s, sizeof s, "plane %u, offset %04Xh", h.plane, unsigned{h.offset});
  }
  caption(c, r.x, y, s, "at refresh " + std::to_string(h.at.refresh) + ", Esc clears");
  y += line + 4;
  if (h.pixel) {
    const char* unit = h.unit == platform::scan::Unit::double_word ? "double-word"
                       : h.unit == platform::scan::Unit::word      ? "word"
                                                                   : "byte";
    std::snprintf(s, sizeof s, "scan-out: start %04Xh, Offset %u: row %d at %04Xh",
                  unsigned{h.start}, unsigned{h.crtc_offset}, h.at.y, unsigned{h.row_counter});
    say(text, s);
    std::snprintf(s, sizeof s, "column %d: counter %04Xh, %s addressing", h.at.x / 4,
                  unsigned{h.counter}, unit);
    say(text, s);
  }
  if (h.chain4) {
    std::snprintf(s, sizeof s, "chain-4 address %04Xh: plane %u, offset %04Xh", unsigned{h.address},
                  h.plane, unsigned{h.offset});
  } else {
    std::snprintf(s, sizeof s, "plane %u, offset %04Xh (CPU offset %04Xh)", h.plane,
                  unsigned{h.offset}, unsigned{h.address});
  }
  say(text, s);
  if (h.pixel && h.pel_mask != 0xFF) {
    std::snprintf(s, sizeof s, "byte %02Xh, PEL mask %02Xh: palette index %u", unsigned{h.byte},
                  unsigned{h.pel_mask}, unsigned{h.index});
  } else {
    std::snprintf(s, sizeof s, "byte %02Xh: palette index %u", unsigned{h.byte}, unsigned{h.index});
  }
  say(text, s);
  const std::uint32_t colour =
      (std::uint32_t{h.rgb[0]} << 16) | (std::uint32_t{h.rgb[1]} << 8) | h.rgb[2];
  c.fill(r.x, y + 1, 28, 2 * line - 4, rule);
  c.fill(r.x + 1, y + 2, 26, 2 * line - 6, colour);
  std::snprintf(s, sizeof s, "DAC %u: 6-bit %u, %u, %u  8-bit %u, %u, %u", unsigned{h.index},
                unsigned{h.rgb6[0]}, unsigned{h.rgb6[1]}, unsigned{h.rgb6[2]}, unsigned{h.rgb[0]},
                unsigned{h.rgb[1]}, unsigned{h.rgb[2]});
  c.write(r.x + 36, y, s, text);
  y += line;
  const std::string set =
      !h.dac_known     ? "never written"
      : h.dac_mode_set ? "set at refresh " + std::to_string(h.dac_refresh) + " by the mode set"
                       : "set at refresh " + std::to_string(h.dac_refresh) + " by " + h.dac_routine;
  c.write(r.x + 36, y, set, dim);
  y += line + 6;
  say(text, std::to_string(h.writes.size()) + (h.writes.size() == 1 ? " write" : " writes") +
                " to the byte, newest first");
  say(faint, "refresh value byte mask mode latches      routine");
  const int room = (r.y + r.height - y) / line;
  const std::size_t shown = h.writes.size() <= static_cast<std::size_t>(room)
                                ? h.writes.size()
                                : static_cast<std::size_t>(std::max(room - 1, 0));
  for (std::size_t i = 0; i < shown; ++i) {
    const PixelHistory::Write& w = h.writes[i];
    std::snprintf(s, sizeof s, "%7u %4.2Xh %3.2Xh %3Xh %4u %02X %02X %02X %02X  ",
                  unsigned{w.refresh}, unsigned{w.value}, unsigned{w.written}, unsigned{w.map_mask},
                  unsigned{w.write_mode}, unsigned{w.latches[0]}, unsigned{w.latches[1]},
                  unsigned{w.latches[2]}, unsigned{w.latches[3]});
    const int after = c.write(r.x, y, s, i == 0 ? text : dim);
    c.write(after, y, w.mode_set ? "the mode set's clear" : w.routine, i == 0 ? mark : text);
    y += line;
  }
  if (shown < h.writes.size())
    say(faint, "... and " + std::to_string(h.writes.size() - shown) + " older");
}

void Inspector::draw_header(const platform::Frame& f) {
  Canvas c(picture_);
  const Geometry& g = geometry_of(layout_);
  const int size = g.header_size, gap = g.header_gap;
  c.fill(0, 0, g.width, g.header_height, panel);
  c.fill(0, g.header_height, g.width, 1, rule);
  int x = c.write(margin, 6, course_.program.empty() ? "inspector" : course_.program, mark, size);
  // Beside the program's name, the refresh and the time counted in the
  // program (as the window's overlay and screenshots count them), in a show too.
  const std::uint32_t in_program = f.refresh > first_refresh_ ? f.refresh - first_refresh_ : 0;
  x = c.write(x + gap, 6, "refresh " + std::to_string(in_program), text, size);
  x = c.write(x + gap, 6, seconds(f.time_ns > course_.start_ns ? f.time_ns - course_.start_ns : 0),
              text, size);
  if (course_.count > 1) {
    c.write(x + gap, 6,
            "program " + std::to_string(course_.index + 1) + " of " + std::to_string(course_.count),
            dim, size);
  }
}

std::string Inspector::unmodelled_note() const {
  // Settings the adapter does not act on: the picture is not what a real VGA
  // would show, or a read not what it would answer.
  const platform::Unmodelled u = platform::unmodelled(*vga_);
  std::string note;
  const auto add = [&note](const std::string& what) {
    note += (note.empty() ? "not modelled: " : ", ") + what;
  };
  if (u.odd_even_reads) add("odd/even reads");
  if (u.line_compare) add("line compare " + std::to_string(u.line_compare_value));
  if (u.panning) add("preset row scan " + hex(vga_->crtc(platform::reg::preset_row_scan), 2) + "h");
  return note;
}

void Inspector::draw_display(const platform::Frame& f) {
  Canvas c(picture_);
  const Inspector::Rect d = geometry_of(layout_).display;
  caption(c, d.x, d.y - caption_above, "display", "320 x 200, shown 4:3");
  if (const std::string note = unmodelled_note(); !note.empty()) {
    c.write(d.x, d.y + d.height + 4, note, mark);
  }
  // Large: twice as wide and 2.4 times as tall; compact: 1.5 and 1.8 times.
  // Each pixel doubled, then blended only where the doubled pixels meet, so
  // the picture stays sharp.
  const Colours colours = colours_of(f.dac);
  const int out_w = d.width, out_h = d.height;
  // Each channel (a (256 - weight) + b weight) / 256: red and blue in one
  // multiply, green in another, none reaching the next.
  const auto blend = [](std::uint32_t colour, std::uint32_t other, int weight) {
    const auto w = static_cast<std::uint32_t>(weight);
    const std::uint32_t keep = 256 - w;
    const std::uint32_t rb = ((colour & 0xFF00FFu) * keep + (other & 0xFF00FFu) * w) >> 8;
    const std::uint32_t g = ((colour & 0xFF00u) * keep + (other & 0xFF00u) * w) >> 8;
    return (rb & 0xFF00FFu) | (g & 0xFF00u);
  };
  // Across, where it is not simply doubled: each column's two neighbours and weight.
  struct Tap {
    int left, right, weight;
  };
  std::vector<Tap> across;
  if (out_w != 2 * platform::screen_width) {
    for (int x = 0; x < out_w; ++x) {
      // Position in the 640-column doubled picture, in 256ths.
      const int at = std::max(0, ((2 * x + 1) * 640 * 128) / out_w - 128);
      const int column = at / 256;
      across.push_back({std::min(column / 2, platform::screen_width - 1),
                        std::min((column + 1) / 2, platform::screen_width - 1), at % 256});
    }
  }
  std::array<std::uint32_t, platform::screen_width> blended{};
  for (int y = 0; y < out_h; ++y) {
    // Position in the 400-row doubled picture, in 256ths.
    const int pos = std::max(0, ((2 * y + 1) * 400 * 128) / out_h - 128);
    const int row = pos / 256;
    const int weight = pos % 256;
    const int a = std::min(row / 2, platform::screen_height - 1);
    const int b = std::min((row + 1) / 2, platform::screen_height - 1);
    std::uint32_t* out =
        &picture_.pixels[static_cast<std::size_t>((d.y + y) * picture_.width + d.x)];
    const std::uint8_t* upper = &f.pixels[static_cast<std::size_t>(a * platform::screen_width)];
    const std::uint8_t* lower = &f.pixels[static_cast<std::size_t>(b * platform::screen_width)];
    for (int x = 0; x < platform::screen_width; ++x) {
      std::uint32_t colour = colours[upper[x]];
      if (a != b && weight != 0) colour = blend(colour, colours[lower[x]], weight);
      blended[static_cast<std::size_t>(x)] = colour;
    }
    if (out_w == 2 * platform::screen_width) {
      for (int x = 0; x < platform::screen_width; ++x)
        out[2 * x] = out[2 * x + 1] = blended[static_cast<std::size_t>(x)];
      continue;
    }
    for (int x = 0; x < out_w; ++x) {
      const Tap& t = across[static_cast<std::size_t>(x)];
      const std::uint32_t left = blended[static_cast<std::size_t>(t.left)];
      out[x] = t.left != t.right && t.weight != 0
                   ? blend(left, blended[static_cast<std::size_t>(t.right)], t.weight)
                   : left;
    }
  }
  c.frame(d.x - 1, d.y - 1, out_w + 2, out_h + 2, rule);
}

void Inspector::draw_memory(const platform::Frame& f) {
  Canvas c(picture_);
  const Geometry& g = geometry_of(layout_);
  const int mx = g.memory_x, my = g.memory_y;
  const Addressing a = Addressing::of(*vga_);
  const Shrunk shrunk =
      fit_shrunk(a.width, a.height, g.memory_box_width, g.memory_box_height, 8, g.most_shrink);
  const Fit& fit = shrunk.fit;
  const int k = shrunk.shrink;
  const std::string size = std::to_string(a.width) + " x " + std::to_string(a.height);
  std::string detail = a.chained ? "chain-4, " + std::to_string(a.pitch) + " bytes a row"
                                 : "unchained, row pitch " + std::to_string(a.pitch);
  detail += ", " + size;
  const int room = g.right_x - margin - mx;
  if (k > 1 || Canvas::width_of("video memory as addressed") + 16 + Canvas::width_of(detail) > room)
    detail = (a.chained ? "chain-4 " : "unchained ") + size + (k > 1 ? ", half size" : "");
  caption(c, mx, my - caption_above, "video memory as addressed", detail);

  // The cells the display scans out now, and those of the other page,
  // outlined; worked out again only when they can have moved.
  // Two are kept, for pages flipped to and fro.
  std::vector<std::uint8_t> key;
  for (const unsigned v : addressing_inputs(*vga_)) {
    key.push_back(static_cast<std::uint8_t>(v));
    key.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  for (const unsigned v :
       {unsigned{f.start}, unsigned{other_start_.value_or(0)}, unsigned{other_start_.has_value()},
        unsigned{layout_ == Layout::large}}) {
    key.push_back(static_cast<std::uint8_t>(v));
    key.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  Outlines* outlines = &outlines_[0];
  if (outlines_[1].key == key) outlines = &outlines_[1];
  if (outlines->key != key) {
    // The one used less lately goes.
    outlines = &outlines_[outlines_[0].used < outlines_[1].used ? 0 : 1];
    outlines->key = key;
    mask_.assign(static_cast<std::size_t>(a.width * a.height), 0);
    const auto scanned = [&](std::uint16_t start, std::uint8_t bit) {
      for (int y = 0; y < platform::screen_height; ++y) {
        // Each group of four pixels is one offset in the four planes, and its
        // cells lie side by side in either addressing.
        for (int x = 0; x < platform::screen_width; x += 4) {
          const std::uint16_t offset = scanned_byte(*vga_, start, x, y).second;
          if (const auto cell = a.pixel_of(0, offset)) {
            std::uint8_t* group =
                &mask_[static_cast<std::size_t>(cell->second * a.width + cell->first)];
            for (int p = 0; p < 4; ++p) group[p] |= bit;
          }
        }
      }
    };
    scanned(f.start, 1);
    if (other_start_) scanned(*other_start_, 2);
    if (k > 1) {
      // A shrunk cell holds what any of the cells it stands for holds.
      std::vector<std::uint8_t> whole = std::move(mask_);
      mask_.assign(static_cast<std::size_t>(fit.width * shrunk.height), 0);
      for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
          mask_[static_cast<std::size_t>((y / k) * fit.width + x / k)] |=
              whole[static_cast<std::size_t>(y * a.width + x)];
        }
      }
    }
    outline(fit, shrunk.height, mask_, 1, outlines->shown);
    outline(fit, shrunk.height, mask_, 2, outlines->other);
  }
  outlines->used = ++outlines_used_;

  const Colours colours = colours_of(f.dac);
  // Plane p's byte at offset o is memory[4 o + p].
  const std::uint8_t* memory = vga_->memory().data();
  if (a.chained) {
    draw_cells(picture_, mx, my, fit, shrunk.height, [&](int y, std::uint32_t* out) {
      for (int x = 0; x < fit.width; ++x) {
        const auto cpu = static_cast<unsigned>(k * y * a.pitch + k * x);
        out[x] =
            cpu < 65536u
                ? colours[memory[4 * platform::chain4_offset(cpu) + platform::chain4_plane(cpu)]]
                : desk;
      }
    });
  } else {
    // Cell x of row y is plane (k x) mod 4 at offset k y pitch + (k x) div 4:
    // byte 4 k y pitch + k x.
    draw_cells(picture_, mx, my, fit, shrunk.height, [&](int y, std::uint32_t* out) {
      memory_row(memory, colours, static_cast<unsigned>(4 * k * y * a.pitch),
                 static_cast<unsigned>(k), fit.width, out);
    });
  }
  const auto paint = [&](const std::vector<std::pair<int, int>>& at, std::uint32_t colour) {
    for (const auto& [px, py] : at) c.fill(mx + px, my + py, fit.scale, fit.scale, colour);
  };
  paint(outlines->other, other_edge);
  paint(outlines->shown, shown_edge);

  const int legend_y = my + fit.box_height() + 4;
  int x = mx;
  c.fill(x, legend_y + 3, 12, 10, shown_edge);
  x = c.write(x + 18, legend_y, "shown: start " + hex(f.start, 4) + "h", text);
  if (other_start_) {
    c.fill(x + 24, legend_y + 3, 12, 10, other_edge);
    c.write(x + 42, legend_y, "other page: start " + hex(*other_start_, 4) + "h", text);
  }
}

void Inspector::draw_planes(const platform::Frame& f) {
  Canvas c(picture_);
  const Geometry& g = geometry_of(layout_);
  const Addressing a = Addressing::of(*vga_);
  // Each plane at the row pitch; with chain-4 only every fourth byte is used.
  const int step = a.chained ? 4 : 1;
  const int w = a.pitch / step;
  const int h = a.height;
  const Shrunk shrunk = fit_shrunk(w, h, g.plane_box_width, g.plane_box_height, 2, g.most_shrink);
  const int k = shrunk.shrink;
  std::string detail = a.chained ? "every 4th byte, the rest unused by chain-4" : "64 KiB each";
  const char* title = "planes 0-3 as the adapter holds them";
  if (k > 1 ||
      Canvas::width_of(title) + 16 + Canvas::width_of(detail) > g.right_x - margin - g.memory_x) {
    detail =
        std::string(a.chained ? "every 4th byte" : "64 KiB each") + (k > 1 ? ", half size" : "");
  }
  caption(c, g.memory_x, g.planes_y - caption_above, title, detail);
  const Colours colours = colours_of(f.dac);
  for (unsigned p = 0; p < 4; ++p) {
    const int box_x = g.memory_x + static_cast<int>(p) * (g.plane_box_width + 2);
    // Cell x of row y is the plane's byte at offset k y pitch + k x step.
    draw_cells(
        picture_, box_x, g.planes_y, shrunk.fit, shrunk.height, [&](int y, std::uint32_t* out) {
          memory_row(vga_->memory().data(), colours, static_cast<unsigned>(4 * k * y * a.pitch) + p,
                     static_cast<unsigned>(4 * k * step), shrunk.fit.width, out);
        });
  }
}

void Inspector::draw_dac(const platform::Frame& f) {
  Canvas c(picture_);
  const Geometry& g = geometry_of(layout_);
  const int right_x = g.right_x, top = g.dac_y;
  caption(c, right_x, top - caption_above, "DAC");
  const int cell = g.dac_cell;
  for (int i = 0; i < 256; ++i) {
    const int x = right_x + (i % 16) * cell;
    const int y = top + (i / 16) * cell;
    c.fill(x, y, cell, cell, desk);
    c.fill(x + 1, y + 1, cell - 2, cell - 2,
           platform::dac_rgb(f.dac, static_cast<std::uint8_t>(i)));
    if (marks_.dac[static_cast<std::size_t>(i)]) {
      // A notch in the corner, so that the colour itself stays in view.
      c.fill(x, y, 6, 6, desk);
      c.fill(x, y, 5, 5, mark);
    }
  }
  int written = 0;
  for (const bool b : marks_.dac) written += b ? 1 : 0;
  // The key sits below the 16 rows of cells and repeats the notch beside the count of entries
  // written.
  const int y = top + 16 * cell + 4;
  c.fill(right_x, y + 3, 5, 5, mark);
  c.write(right_x + 18, y, std::to_string(written) + " written", text);
}

// The values are read from the adapter now, while the marks and counts come from the latest
// take().
void Inspector::draw_registers() {
  Canvas c(picture_);
  const Geometry& g = geometry_of(layout_);
  const int right_x = g.right_x, right_width = g.right_width();
  const int top = g.registers_top;
  caption(c, right_x, top, "registers");
  const std::array<std::uint16_t, 9> values = register_values();
  for (std::size_t i = 0; i < registers.size(); ++i) {
    const Register& r = registers[i];
    const int y = top + 21 + static_cast<int>(i) * (2 * line);
    const bool written = marks_.writes[i] != 0;
    if (written) c.fill(right_x, y, 4, 2 * line - 2, mark);
    c.write(right_x + 8, y, r.name, written ? text : dim);
    const std::string value = hex(values[i], r.wide ? 4 : 2);
    // Three levels: the mark colour for a value that changed, plain text for one written without a
    // change, dim for one left alone.
    c.write(right_x + right_width - Canvas::width_of(value), y, value,
            marks_.changed[i] ? mark : (written ? text : dim));
    char where[24];
    if (r.wide) {
      std::snprintf(where, sizeof where, "%03Xh %02Xh-%02Xh", unsigned{r.port}, unsigned{r.index},
                    r.index + 1u);
    } else {
      std::snprintf(where, sizeof where, "%03Xh %02Xh", unsigned{r.port}, unsigned{r.index});
    }
    c.write(right_x + 8, y + line - 1, where, faint);
    if (written) {
      const std::uint32_t n = marks_.writes[i];
      // Keeps the label short enough for the column, cutting off the remainder: 12345 shows as
      // 12k.
      const std::string count = n >= 10000 ? std::to_string(n / 1000) + "k" : std::to_string(n);
      const std::string label = count + (n == 1 ? " write" : " writes");
      c.write(right_x + right_width - Canvas::width_of(label), y + line - 1, label, dim);
    }
  }
  // The 9 is the number of rows in the register table and must follow it. In the large layout the
  // key comes to 322 + 21 + 306 + 2 = 651, above the course at 682.
  const int y = top + 21 + 9 * (2 * line) + 2;
  c.fill(right_x, y + 1, 4, 14, mark);
  c.write(right_x + 10, y, "written", dim);
  c.write(right_x + 90, y, "00", mark);
  c.write(right_x + 112, y, "changed", dim);
}

void Inspector::draw_timeline() {
  Canvas c(picture_);
  const Geometry& g = geometry_of(layout_);
  const int timeline_x = g.timeline_x, timeline_y = g.timeline_y;
  const int timeline_width = g.timeline_width, timeline_height = g.timeline_height;
  std::vector<Refresh> refreshes = timeline();
  // Two pixels a bar: a narrower timeline shows the latest refreshes.
  const auto bars = static_cast<std::size_t>(timeline_width / 2);
  if (refreshes.size() > bars)
    refreshes.erase(refreshes.begin(), refreshes.end() - static_cast<std::ptrdiff_t>(bars));
  caption(c, timeline_x, timeline_y - caption_above, "where the time goes",
          "one bar a refresh, full height 14.27 ms");
  c.fill(timeline_x, timeline_y, timeline_width, timeline_height, panel);
  const int base = timeline_y + timeline_height;
  const int first_x = timeline_x + timeline_width - 2 * static_cast<int>(refreshes.size());
  for (std::size_t i = 0; i < refreshes.size(); ++i) {
    const Refresh& r = refreshes[i];
    const int x = first_x + 2 * static_cast<int>(i);
    if (r.program_start) c.fill(x, timeline_y - 4, 1, timeline_height + 32, dim);
    std::uint64_t below = 0;
    const auto full = static_cast<std::uint64_t>(timeline_height);
    for (const KindStyle& k : kind_styles) {
      const std::uint64_t ns = r.spent.*k.ns;
      const auto y0 = static_cast<int>(below * full / refresh_ns);
      const auto y1 = static_cast<int>((below + ns) * full / refresh_ns);
      c.fill(x, base - std::min(y1, timeline_height), 2, std::min(y1, timeline_height) - y0,
             k.colour);
      below += ns;
    }
    if (r.flipped) c.fill(x, base + 4, 2, 8, shown_edge);
    if (r.dac_written) c.fill(x, base + 14, 2, 8, mark);
  }
  int legend_y = base + 30;
  int x = timeline_x;
  for (const KindStyle& k : kind_styles) {
    // On the next line when it would run past the timeline.
    if (x > timeline_x && x + 14 + Canvas::width_of(k.name) > timeline_x + timeline_width) {
      x = timeline_x;
      legend_y += line;
    }
    c.fill(x, legend_y + 3, 10, 10, k.colour == 0x3A404C ? 0x59606E : k.colour);
    x = c.write(x + 14, legend_y, k.name, text) + 14;
  }
  const int ticks_y = legend_y + line + 3;
  c.fill(timeline_x, ticks_y + 3, 10, 10, shown_edge);
  x = c.write(timeline_x + 14, ticks_y, "a new start shown (flip or pan)", text) + 14;
  c.fill(x, ticks_y + 3, 10, 10, mark);
  c.write(x + 14, ticks_y, "DAC written", text);

  // The same in words: how often a new picture came, and how often the
  // program worked through a whole refresh without waiting.
  std::size_t flips = 0, unwaited = 0;
  for (const Refresh& r : refreshes) {
    flips += r.flipped ? 1 : 0;
    // Polls and busy loops are both ways of waiting.
    unwaited += (r.spent.port_reads_ns + r.spent.busy_ns) * 100 < r.spent.total() ? 1 : 0;
  }
  // In a show the bars go back into the programs before: the count is the show's.
  const std::string counted = std::to_string(refreshes.size()) +
                              (refreshes.size() == 1 ? " refresh" : " refreshes") +
                              (course_.count > 1 ? " of the show: " : ": ") +
                              std::to_string(flips) + (flips == 1 ? " new start," : " new starts,");
  const std::string rest = std::to_string(unwaited) + " worked through without a wait";
  if (Canvas::width_of(counted + " " + rest) <= timeline_width) {
    c.write(timeline_x, ticks_y + line + 8, counted + " " + rest, dim);
  } else {
    c.write(timeline_x, ticks_y + line + 8, counted, dim);
    c.write(timeline_x, ticks_y + 2 * line + 8, rest, dim);
  }
}

void Inspector::draw_course(const platform::Frame& f) {
  Canvas c(picture_);
  const Geometry& g = geometry_of(layout_);
  const int right_x = g.course_x, right_width = g.right_width();
  const int top = g.course_top;
  caption(c, right_x, top, "course");
  // Held at 0 for a frame from before the program's start, because the unsigned difference would
  // otherwise wrap to a huge number.
  const std::uint32_t in_program = f.refresh > first_refresh_ ? f.refresh - first_refresh_ : 0;
  c.write(right_x, top + 21, course_.program, text);
  std::string of = "refresh " + std::to_string(in_program);
  if (course_.refreshes != 0) of += " of " + std::to_string(course_.refreshes);
  c.write(right_x, top + 21 + line, of, dim);
  const int bar_y = top + 25 + 2 * line;
  c.fill(right_x, bar_y, right_width, 10, panel);
  if (course_.refreshes != 0) {
    // A program that runs past its expected length keeps a full bar, while the text above goes on
    // counting. At a width of 224, refresh 50 of 200 fills 56 pixels.
    const std::uint32_t done = std::min(in_program, course_.refreshes);
    c.fill(right_x, bar_y,
           static_cast<int>(static_cast<std::uint32_t>(right_width) * done / course_.refreshes), 10,
           mark);
  } else {
    c.write(right_x, bar_y + 14, "length not known yet", faint);
  }
  const platform::TimeSpent& s = f.spent;
  const std::uint64_t waiting = s.port_reads_ns;
  // Only port reads are taken out here, whereas the timeline's count of refreshes without a wait
  // also treats busy loops as waiting.
  const std::uint64_t working = s.total() - waiting;
  // Beside the course, this block starts level with the program's name; below it, it leaves room
  // for the note on an unknown length, so it does not jump once the length is set.
  const int now_x = g.course_side_by_side ? right_x + right_width + 32 : right_x;
  const int now_y = g.course_side_by_side ? top + 21 : bar_y + 14 + line + 12;
  c.write(now_x, now_y, "this refresh", text);
  c.write(now_x, now_y + line, "working " + std::to_string(working / 1000u) + " us", dim);
  c.write(now_x, now_y + 2 * line, "polling " + std::to_string(waiting / 1000u) + " us", dim);
}

}  // namespace inspect
