#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/frame.hpp"
#include "platform/pc.hpp"
#include "web/pacer.hpp"
#include "web/show.hpp"

namespace web {

// Thrown at a retrace when the page has picked something else to play: it
// abandons the program (and its PC) on the spot.
struct SelectionChanged {};

// The page's side of the emulated PC, its counterpart of the window: paces
// refreshes to the browser's frames, yielding to the browser while the next
// frame is not yet due, shows the newest due frame at each browser frame,
// feeds the page's keys to the keyboard controller and obeys its buttons.
class WebHost final : public platform::FrameSink, public platform::HostLink {
 public:
  WebHost();

  // ---- the page's commands, taken at the next retrace -----------------------
  // A new selection plays at once, even from a pause.
  void select(Selection s) {
    pending_ = s;
    want_paused_ = false;
  }
  // What plays now (or last played); before the first selection, the show.
  Selection current() const { return current_; }
  void key(std::uint8_t scan_code) { keys_.push_back(scan_code); }
  void set_paused(bool paused) { want_paused_ = paused; }
  // Pauses at the start of this refresh, with its frame shown (0: never).
  void pause_at(std::uint32_t refresh) { pause_at_ = refresh; }
  // Runs emulated time as fast as the browser allows (as headless does),
  // yielding only to keep the page responsive.
  void set_free_run(bool on) { free_run_ = on; }

  // ---- the player's side ----------------------------------------------------
  // Waits (yielding) until the page picks something to play, and takes it.
  Selection wait_for_selection();
  // A fresh PC starts playing `program` (the catalogue's index) now.
  void begin(platform::Pc& pc, std::size_t program, bool show);
  // The selection has played to its end with this status.
  void ended(bool show, int status);

  void frame(const platform::Frame&) override {}
  void program_end(const platform::Frame& last, int exit_code) override;
  void refresh(const platform::Frame& f) override;

 private:
  void show(const platform::Frame& f);
  void yield();
  void take_pause();

  std::unique_ptr<platform::Frame> shown_;
  std::uint64_t shown_version_ = 0;
  std::uint64_t presented_version_ = 0;
  platform::Pc* pc_ = nullptr;
  Pacer pacer_;
  double last_yield_ms_ = 0.0;
  double paused_since_ms_ = 0.0;
  std::optional<Selection> pending_;
  Selection current_;
  std::vector<std::uint8_t> keys_;
  bool started_ = false;  // a program has begun: there is a frame to show
  bool want_paused_ = false;
  bool paused_ = false;
  bool free_run_ = false;
  std::uint32_t pause_at_ = 0;
};

}  // namespace web
