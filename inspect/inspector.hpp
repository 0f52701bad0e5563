#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "inspect/pixel_history.hpp"
#include "platform/frame.hpp"
#include "platform/vga.hpp"

namespace inspect {

struct Rect {
  int x, y, width, height;
  bool operator==(const Rect&) const = default;
};

// An RGB picture, 0x00RRGGBB per pixel, rows top down.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  // What the latest draw painted anew, the rest left as the draw before it
  // left it: the whole picture, some of its panels, or nothing. Whoever keeps
  // a copy of every picture (a texture, a window's surface, a page's canvas)
  // need take only these.
  std::vector<Rect> changed;
};

// The course now playing, as the host knows it.
struct Course {
  std::string program;
  std::size_t index = 0;  // in a show, which of `count` programs
  std::size_t count = 1;
  std::uint32_t refreshes = 0;  // how long the course runs when left alone; 0: not known
  std::uint64_t start_ns = 0;   // the PC's time when the program started
};

// Follows the emulated PC refresh by refresh and draws, when asked, a view of
// how the picture is made: the four planes and the whole video memory as the
// programs address it with the shown and the other page outlined, the DAC
// with the entries written this refresh marked, the registers that matter
// with those written this refresh marked, a timeline of where the emulated
// time of the last few seconds went, and the course.
class Inspector {
 public:
  static constexpr int width = 1600;
  static constexpr int height = 960;
  // Where the panels sit, and the colours that mark things.
  static constexpr int display_x = 16, display_y = 64;  // the picture, 4:3
  static constexpr int display_width = 640, display_height = 480;
  static constexpr int memory_x = 672, memory_y = 64;  // video memory as addressed
  static constexpr int memory_box_width = 672, memory_box_height = 420;
  static constexpr int dac_x = 1360, dac_y = 64, dac_cell = 14;  // 16 x 16 swatches
  static constexpr std::uint32_t mark_colour = 0xFFB000;         // written this refresh
  static constexpr std::uint32_t shown_colour = 0x39D0FF;        // the displayed window
  static constexpr std::uint32_t other_colour = 0xFF5FA0;        // the other page

  // Two arrangements of the same panels: the large one above, and a compact
  // one for a screen where 1600 x 960 does not fit, its text still at 1x and
  // its picture panels smaller.
  enum class Layout { large, compact };
  static constexpr int compact_width = 1280, compact_height = 720;
  using Rect = inspect::Rect;
  // The view's size, and where its display panel sits, in either layout.
  static constexpr Rect view_of(Layout layout) {
    return layout == Layout::large ? Rect{0, 0, width, height}
                                   : Rect{0, 0, compact_width, compact_height};
  }
  static constexpr Rect display_of(Layout layout) {
    return layout == Layout::large ? Rect{display_x, display_y, display_width, display_height}
                                   : Rect{16, 52, 480, 360};
  }

  // The large layout where it fits at 1x, the compact one otherwise.
  static constexpr Layout layout_for(int room_width, int room_height) {
    return room_width >= width && room_height >= height ? Layout::large : Layout::compact;
  }

  // `vga` is the adapter the frames come from; it outlives the inspector.
  explicit Inspector(const platform::Vga& vga, Layout layout = Layout::large);

  // The arrangement the next draw uses.
  void set_layout(Layout layout);
  Layout layout() const { return layout_; }

  // A program starts on the PC; frames from now on are its.
  void now_playing(const Course& course);
  // The course's length once it is known (measured after the start).
  void set_course_refreshes(std::uint32_t refreshes);

  // Every retrace frame, in order, as the PC hands it to its sinks (the
  // adapter's marks still hold what this refresh wrote): the timeline and the
  // marks are kept.
  void frame(const platform::Frame& f);
  // The program's last frame (the display as it leaves it).
  void program_end(const platform::Frame& last);

  // The view of the latest frame, `f` (whose pixels must be composed). Only
  // the panels whose inputs differ from the previous draw's are painted again
  // (the picture's `changed`); the first draw, one after a change of layout
  // and a copy's first paint the whole view, as does one where a panel does
  // not fit its place (it may then spread over its neighbours), and the one
  // after it.
  const Picture& draw(const platform::Frame& f);

  // The history of the pixel or memory byte the viewer chose, drawn in the
  // place of the time and course panels with the pixel marked on the
  // display panel; none (the default) draws the view without them.
  void set_history(std::optional<PixelHistory> history) {
    history_ = std::move(history);
    ++history_version_;
  }
  const std::optional<PixelHistory>& history() const { return history_; }
  // Where the history is drawn in a layout.
  static Rect history_of(Layout layout);
  // What a point of the view (as last laid out) shows: a pixel of the
  // display panel, a byte of the video memory panel, or neither.
  struct Pick {
    enum class Kind : std::uint8_t { none, pixel, byte } kind = Kind::none;
    int x = 0, y = 0;  // the pixel
    unsigned plane = 0;
    std::uint16_t offset = 0;  // the byte
  };
  Pick pick(int x, int y) const;

  // The registers the view lists, in its order.
  struct Register {
    const char* name;
    std::uint16_t port;  // the data port
    std::uint8_t index;
    bool wide;  // Start Address: high and low byte as one value
  };
  static const std::array<Register, 9> registers;
  // What the view marks for the latest frame: the writes each listed
  // register took this refresh, whether its value differs from the previous
  // refresh's, and the DAC entries written.
  struct Marks {
    std::array<std::uint32_t, 9> writes{};
    std::array<bool, 9> changed{};
    std::array<bool, 256> dac{};
  };
  const Marks& marks() const { return marks_; }
  // The start shown before the latest one when the two windows lie apart, a
  // page flip; none after a move by less than a screen, a pan.
  std::optional<std::uint16_t> other_page() const { return other_start_; }

  // One refresh of the timeline.
  struct Refresh {
    std::uint32_t refresh = 0;
    platform::TimeSpent spent;
    bool flipped = false;      // the displayed start differs from the previous refresh's
    bool dac_written = false;  // the DAC took a write
    bool program_start = false;
  };
  static constexpr std::size_t timeline_length = 320;  // refreshes, about 4.6 s
  // The timeline, oldest first.
  std::vector<Refresh> timeline() const;

 private:
  std::array<std::uint16_t, 9> register_values() const;
  void take(const platform::Frame& f);
  void draw_header(const platform::Frame& f);
  void draw_display(const platform::Frame& f);
  std::string unmodelled_note() const;
  void draw_memory(const platform::Frame& f);
  void draw_planes(const platform::Frame& f);
  void draw_dac(const platform::Frame& f);
  void draw_registers();
  void draw_timeline();
  void draw_course(const platform::Frame& f);
  void draw_history();
  void draw_cursor();

  // The bytes a panel was last drawn from, compared with the next draw's and
  // replaced by them in one pass.
  class Inputs {
   public:
    void begin() {
      at_ = 0;
      same_ = true;
    }
    void add(const void* data, std::size_t size);
    template <typename T>
    void add(const T& value) {
      static_assert(std::has_unique_object_representations_v<T>, "no padding to compare");
      add(&value, sizeof value);
    }
    void add(std::string_view s) {
      add(s.size());
      add(s.data(), s.size());
    }
    // Whether what was added since begin() is what was added before it.
    bool same();

   private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool same_ = true;
  };
  static constexpr std::size_t panel_count = 8;
  // What the panels were drawn from. A copy of the inspector starts with
  // none: whoever shows its pictures holds another inspector's, so its first
  // view is drawn whole.
  struct Drawn {
    Drawn() = default;
    Drawn(const Drawn& /*other*/) {}
    Drawn& operator=(const Drawn& /*other*/) {
      *this = Drawn();
      return *this;
    }
    Drawn(Drawn&&) = default;
    Drawn& operator=(Drawn&&) = default;
    ~Drawn() = default;

    bool any = false;     // a view was drawn, and the inputs are of it
    bool spread = false;  // a panel of that view did not fit its place
    std::array<Inputs, panel_count> inputs;
    Inputs memory;  // the planes, for the two panels that show them
  };
  std::array<bool, panel_count> stale_panels(const platform::Frame& f);
  // Whether every panel fits its own place this draw.
  bool fits() const;

  const platform::Vga* vga_;  // a pointer: a copy can take the place of another (a seek back)
  Layout layout_ = Layout::large;
  Course course_;
  std::uint32_t first_refresh_ = 0;  // the refresh before the program's first
  std::uint32_t latest_refresh_ = 0;
  bool starting_ = true;  // the next frame is the program's first
  std::array<std::uint16_t, 9> previous_values_{};
  Marks marks_;
  std::vector<Refresh> ring_;  // timeline_length entries, `next_` the oldest once full
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  std::uint16_t shown_start_ = 0;
  std::optional<std::uint16_t> other_start_;  // the start shown before, a page away
  bool any_start_ = false;
  std::uint64_t taken_ = 0;         // frames taken, program ends included
  std::vector<std::uint8_t> mask_;  // per picture cell: 1 shown window, 2 other page
  // The outlines of the shown window and the other page in the memory
  // panel, its cells in box pixels, as worked out from `key`.
  struct Outlines {
    std::vector<std::uint8_t> key;
    std::vector<std::pair<int, int>> shown, other;
    std::uint64_t used = 0;
  };
  std::array<Outlines, 2> outlines_;
  std::uint64_t outlines_used_ = 0;
  Picture picture_;
  Drawn drawn_;
  std::optional<PixelHistory> history_;
  std::uint64_t history_version_ = 0;  // the panels it is drawn in are stale when it moves
};

}  // namespace inspect
