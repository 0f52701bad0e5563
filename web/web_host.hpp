#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "inspect/inspector.hpp"
#include "platform/frame.hpp"
#include "platform/pc.hpp"
#include "session/pacing.hpp"
#include "session/replay.hpp"
#include "session/selection.hpp"
#include "session/shown_frame.hpp"

namespace web {

using session::Selection;

// The page's side of the emulated PC, its counterpart of the window: paces
// refreshes to the browser's frames, yielding to the browser while the next
// frame is not yet due, shows the newest due frame at each browser frame,
// feeds the page's keys to the keyboard controller and obeys its buttons.
// When the page picks something else to play, it abandons the course
// (session::Abandon) at the next retrace.
class WebHost final : public platform::FrameSink, public platform::HostLink {
 public:
  WebHost();

  // ---- the page's commands, taken at the next retrace -----------------------
  // A new selection plays at once, even from a pause.
  void select(Selection s) {
    pending_ = s;
    want_paused_ = false;
    seek_.reset();  // a seek asked for after this is the new selection's
  }
  // What plays now (or last played); before the first selection, the show.
  Selection current() const { return current_; }
  void key(std::uint8_t scan_code) { keys_.push_back(scan_code); }
  void set_paused(bool paused) { want_paused_ = paused; }
  // Pauses at the start of this refresh, with its frame shown (0: never).
  void pause_at(std::uint32_t refresh) { pause_at_ = refresh; }
  // While paused: plays on to the refresh after the one shown, and pauses there.
  void step_refresh() {
    if (!paused_) return;
    pause_at_ = shown_->frame().refresh + 1;
    want_paused_ = false;
  }
  // Goes to the program's refresh `r` (0: its start) at the next retrace,
  // and pauses there when `paused`: a seek by replay (session::Replay).
  void seek(std::uint32_t r, bool paused) {
    seek_ = r;
    pause_on_arrival_ = paused;
  }
  // The program's refresh on show (0 before its first), and its course's
  // length in refreshes (0: not known).
  std::uint32_t shown_in_program() const;
  std::uint32_t course_refreshes() const;
  // Runs emulated time as fast as the browser allows (as headless does),
  // yielding only to keep the page responsive.
  void set_free_run(bool on) { free_run_ = on; }
  // Shows the inspector's view in place of the picture, drawn when the page
  // presents a refresh the view has not shown yet; off, nothing is drawn.
  void set_inspecting(bool on);
  // The view's arrangement: the large one, or the compact one for a page
  // where that does not fit at a legible size.
  void set_inspector_layout(inspect::Inspector::Layout layout);

  // ---- the player's side ----------------------------------------------------
  // Waits (yielding) until the page picks something to play, and takes it.
  Selection wait_for_selection();
  // `program` (the catalogue's index, named `name`, of `count`) starts
  // playing now on `pc`: a fresh PC, or the show's PC for its next program.
  void begin(platform::Pc& pc, std::size_t program, bool show, const char* name, std::size_t count);
  // The keys go through `replay`, which seeks for the page.
  void attach(session::Replay& replay) { replay_ = &replay; }
  // The course's seek from refresh `from` to `to` (the PC's), and its arrival.
  void seeking(std::uint32_t from, std::uint32_t to);
  void sought(const platform::Frame& at);
  // The selection has played to its end with this status. Its PC stays (the
  // inspector still shows it) until release().
  void ended(bool show, int status);
  // The PC last begun is about to go.
  void release();

  // Running free, the page is shown a frame only every so often: the others
  // need no pixels, which are most of a refresh's cost.
  bool wants_pixels(std::uint32_t refresh) const override;
  void frame(const platform::Frame& f) override;
  void program_end(const platform::Frame& last, int exit_code) override;
  void refresh(const platform::Frame& f) override;

 private:
  void show(const platform::Frame& f);
  void yield();
  void take_pause();
  bool take_pause_at(const platform::Frame& f);
  void present_inspector();
  void take_seek();

  std::unique_ptr<session::ShownFrame> shown_;
  std::uint64_t presented_version_ = 0;
  std::vector<std::uint8_t> shown_rgba_;     // the frame on show as the canvas takes it
  std::array<std::uint8_t, 768> palette_{};  // and its colours, for a screenshot
  platform::Pc* pc_ = nullptr;
  session::Pacer pacer_;
  double last_yield_ms_ = 0.0;
  double paused_since_ms_ = 0.0;
  std::optional<Selection> pending_;
  Selection current_;
  std::vector<std::uint8_t> keys_;
  bool started_ = false;  // a program has begun: there is a frame to show
  bool want_paused_ = false;
  bool paused_ = false;
  bool free_run_ = false;
  bool idle_ = false;  // waiting for a selection
  // The refresh wants_pixels last said yes to, which refresh() then shows.
  mutable std::uint32_t composed_ = 0;
  std::uint32_t pause_at_ = 0;
  session::Replay* replay_ = nullptr;
  std::optional<std::uint32_t> seek_;  // asked for: the program's refresh
  bool pause_on_arrival_ = false;
  std::uint32_t program_first_ = 0;  // the PC's refresh before the program's first

  // The inspector follows every frame of the PC it was built on; the frame it
  // last saw is the PC's own during refresh() (the one being shown or waited
  // for), or the last frame's copy once a program has ended.
  std::unique_ptr<inspect::Inspector> inspector_;
  std::unique_ptr<inspect::Inspector> inspector_at_start_;  // for a seek back
  const platform::Frame* latest_ = nullptr;
  std::unique_ptr<platform::Frame> last_;
  std::uint64_t seen_version_ = 0;  // grows with every frame or course the inspector takes
  std::uint64_t drawn_version_ = 0;
  std::vector<std::uint8_t> inspector_rgba_;
  bool inspecting_ = false;
  inspect::Inspector::Layout layout_ = inspect::Inspector::Layout::large;
  std::size_t program_ = 0;  // the catalogue's index of what plays
  bool course_told_ = false;
};

}  // namespace web
