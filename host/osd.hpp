#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The on-screen display: what the host draws over the picture in the window,
// never into the emulated frame, the recordings or a screenshot. It is laid
// out as filled rectangles in window pixels, so any way of drawing can paint
// it, in the 8 x 16 text font at a whole multiple.
struct OsdRect {
  int x, y, w, h;
  std::uint32_t argb;

  bool operator==(const OsdRect&) const = default;
};

// The pixels of `text` with its top-left corner at (x, y), each font pixel
// `scale` window pixels square. Characters the font lacks show as '?'.
void text_rects(std::string_view text, int x, int y, int scale, std::uint32_t argb,
                std::vector<OsdRect>& out);
// The width `text_rects` covers.
int text_width(std::string_view text, int scale);
// `text` in lines of at most `max_chars`, broken at spaces where it can be
// (the space that breaks goes), a word longer than a line after a '/' in it,
// else inside it.
std::vector<std::string> wrap(std::string_view text, int max_chars);

// What the info overlay tells.
struct OsdInfo {
  std::string program;
  std::size_t index = 0;               // in the show, from 0
  std::size_t count = 1;               // programs in the show
  std::uint32_t refresh = 0;           // of the program, from its start
  std::uint64_t time_ns = 0;           // emulated, from the program's start
  std::uint32_t course_refreshes = 0;  // the whole course if left to play; 0: not known
  std::uint64_t course_ns = 0;
  std::string presentation;  // e.g. "vsync, display 60 Hz"
  std::string typed;         // a refresh to go to, being typed (digits, then Enter)
  // The loop's marks in the program playing, in its refreshes: each a tick on
  // the bar, and the section between them a band where the start comes first.
  std::optional<std::uint32_t> mark_start;
  std::optional<std::uint32_t> mark_end;
};

// The info overlay's lines, and how far the course is (0 to 1000).
std::vector<std::string> info_lines(const OsdInfo& info);
int info_progress_per_mille(const OsdInfo& info);

class Osd {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto message_time = std::chrono::milliseconds(2500);

  // A brief message, in place of the one showing: one at a time, so that a
  // run of keys never piles their news up.
  void flash(std::string text, Clock::time_point now, Clock::duration shown_for = message_time);
  // The message goes before its time (what it told no longer holds).
  void clear_message() { message_.reset(); }
  // A state shown until it ends (pause, fast-forward); empty clears it. A
  // new state is the newest news: it takes the brief message's place. While
  // a brief message shows, it is the only one.
  void set_status(std::string text) {
    if (!text.empty() && text != status_) message_.reset();
    status_ = std::move(text);
  }
  const std::string& status() const { return status_; }
  bool flashing(Clock::time_point now) const;
  // When the message showing goes, by the wall clock; nothing when none shows.
  std::optional<Clock::time_point> message_ends(Clock::time_point now) const;

  // Everything to draw over the picture at (px, py) of pw x ph window pixels;
  // `info` adds the info overlay, whose progress bar, the course's timeline
  // with the loop's marks on it, goes in `bar` when given (w 0 without it).
  std::vector<OsdRect> layout(Clock::time_point now, int px, int py, int pw, int ph,
                              const OsdInfo* info, OsdRect* bar = nullptr) const;

 private:
  std::string status_;
  struct Message {
    std::string text;
    Clock::time_point until;
  };
  std::optional<Message> message_;
};

}  // namespace host
