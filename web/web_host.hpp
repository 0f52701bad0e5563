#pragma once

#include <array>
#include <cstdint>

#include "platform/frame.hpp"
#include "session/pacing.hpp"
#include "session/player.hpp"
#include "session/shown_frame.hpp"
#include "web/page_inspector.hpp"
#include "web/page_picture.hpp"

namespace web {

// The page's side of the player, its counterpart of the window: paces
// refreshes to the browser's frames, yielding while the next one is not yet
// due, shows the newest due frame at each browser frame, and hands the
// player the page's keys and controls.
class WebHost final : public platform::FrameSink, public session::PlayerHost {
 public:
  // ---- the page's controls ----------------------------------------------------
  // Pauses at the start of the PC's refresh `refresh`, its frame shown (0: never).
  void pause_at(std::uint32_t refresh) { pause_at_ = refresh; }
  // The frame on show.
  const platform::Frame& shown() const { return shown_.frame(); }
  // Runs emulated time as fast as the browser allows (as headless does),
  // yielding only to keep the page responsive.
  void set_free_run(bool on) { free_run_ = on; }
  // Shows the inspector's view in place of the picture, drawn when the page
  // presents a refresh the view has not shown yet; off, nothing is drawn.
  void set_inspecting(bool on) { inspector_.set_on(on); }
  // The view's arrangement: the large one, or the compact one for a page
  // where that does not fit at a legible size.
  void set_inspector_layout(inspect::Inspector::Layout layout) { inspector_.set_layout(layout); }

  // The inspector's pixel history (PageInspector), at the frame on show.
  void choose_at(int x, int y) {
    if (player_ != nullptr) inspector_.choose_at(*player_, shown_.frame(), x, y);
  }
  void move_choice(int dx, int dy) {
    if (player_ != nullptr) inspector_.move_choice(*player_, shown_.frame(), dx, dy);
  }
  void clear_choice() { inspector_.clear_choice(); }
  const session::PixelHistory* choice() const { return inspector_.choice(); }

  // ---- for the page's 2D canvas ----------------------------------------------
  // The frame on show as PagePicture draws it; the inspector's view as last
  // handed to the page, in RGBA bytes of its size, of which the rectangle
  // x, y, w, h (one that changed) is brought up to date.
  const std::uint8_t* picture(int width, int height, int kx, int ky) {
    return picture_.draw(shown_, width, height, kx, ky);
  }
  const std::uint8_t* view_rgba(int x, int y, int w, int h) { return inspector_.rgba(x, y, w, h); }

  // ---- the course's side ------------------------------------------------------
  // Nothing plays: waits for the browser's next frame, even running free.
  void wait_idle();
  // `player` plays from now; the one before it has gone.
  void begin(session::Player& player);

  // Running free, only a frame every so often needs its pixels.
  bool wants_pixels(std::uint32_t refresh) const override;
  void frame(const platform::Frame& f) override;
  void program_end(const platform::Frame& last, int exit_code) override;
  void started(const session::Playing& now) override;
  void seeking(std::uint32_t from, std::uint32_t to) override;
  void arrived(const platform::Frame& at) override;
  void paused(bool on) override;
  void pace_changed(double pace) override;
  void refresh(const platform::Frame& f) override;
  void wait_paused() override { yield(); }

 private:
  void show(const platform::Frame& f);
  void yield();
  bool take_pause_at(const platform::Frame& f);

  session::ShownFrame shown_;
  std::uint64_t presented_version_ = 0;
  std::array<std::uint8_t, 768> palette_{};  // the frame on show's colours in 8 bits
  PagePicture picture_;
  session::Player* player_ = nullptr;
  session::Pacer pacer_;
  double last_yield_ms_ = 0.0;
  bool tell_paused_ = false;  // the page is yet to hear of a pause or its end
  bool free_run_ = false;
  bool idle_ = false;  // nothing plays
  // The refresh wants_pixels last said yes to, which refresh() then shows.
  mutable std::uint32_t composed_ = 0;
  std::uint32_t pause_at_ = 0;

  PageInspector inspector_;
};

}  // namespace web
