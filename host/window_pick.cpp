// The inspector's pixel history in the window: a click on the picture or on
// a byte of the memory panel chooses it, the arrows move the choice while
// paused, Esc or a click elsewhere clears it. Each choice is explained by a
// replay of the program playing, from its start to the refresh on screen,
// as a seek replays it: the show records nothing for it while it plays.
#include <SDL.h>

#include <algorithm>

#include "host/interrupt.hpp"
#include "host/window.hpp"
#include "inspect/memory_layout.hpp"
#include "session/explain.hpp"

namespace host {

using inspect::Inspector;

bool Window::picking() const {
  return inspecting_ && inspector_ && inspector_->history() && player_->is_paused();
}

void Window::choose_at(int x, int y) {
  int ww = 0;
  int wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  const session::WindowSize area = presenter_->drawable();
  const Inspector::Rect whole = Inspector::view_of(inspector_->layout());
  const ViewRect r = session::fit_whole(area.width, area.height, whole.width, whole.height);
  if (ww <= 0 || wh <= 0 || r.width <= 0 || r.height <= 0) return;
  // Window points to drawable pixels, then to the view's own.
  const int px = x * area.width / ww - r.x;
  const int py = y * area.height / wh - r.y;
  if (px < 0 || py < 0 || px >= r.width || py >= r.height) {
    clear_choice();
    return;
  }
  choose(inspector_->pick(px * whole.width / r.width, py * whole.height / r.height));
}

void Window::choose(const Inspector::Pick& pick) {
  const session::Playing& now = player_->playing();
  const platform::Frame& f = shown_.frame();
  if (pick.kind == Inspector::Pick::Kind::none || now.program == nullptr ||
      f.refresh <= now.first_refresh) {
    clear_choice();
    return;
  }
  // The program alone, counted in its own refreshes, as the view's header counts them.
  const session::ExplainCourse course{.programs = {now.program, 1},
                                      .show = false,
                                      .speed = player_->course().speed,
                                      .give_up = interrupted};
  const std::uint32_t refresh = f.refresh - now.first_refresh;
  session::PixelHistory history;
  std::string error;
  const bool explained =
      pick.kind == Inspector::Pick::Kind::pixel
          ? session::explain_pixel(course, {pick.x, pick.y, refresh}, history, error)
          : session::explain_byte(course, pick.plane, pick.offset, refresh, history, error);
  check_interrupt();
  if (!explained) {
    flash("no history: " + error);
    return;
  }
  inspector_->set_history(std::move(history));
  inspector_stale_ = true;
  redraw_ = true;
}

void Window::move_cursor(int dx, int dy) {
  if (!inspector_ || !inspector_->history()) return;
  const session::PixelHistory& h = *inspector_->history();
  Inspector::Pick pick;
  if (h.pixel) {
    pick.kind = Inspector::Pick::Kind::pixel;
    pick.x = std::clamp(h.at.x + dx, 0, platform::screen_width - 1);
    pick.y = std::clamp(h.at.y + dy, 0, platform::screen_height - 1);
  } else {
    // Across the memory panel's picture, as the programs address it.
    const inspect::Addressing a = inspect::Addressing::of(player_->pc().vga());
    const auto at = a.pixel_of(h.plane, h.offset);
    if (!at) return;
    const auto byte = a.byte_at(std::clamp(at->first + dx, 0, a.width - 1),
                                std::clamp(at->second + dy, 0, a.height - 1));
    if (!byte) return;
    pick.kind = Inspector::Pick::Kind::byte;
    pick.plane = byte->first;
    pick.offset = byte->second;
  }
  choose(pick);
}

void Window::clear_choice() {
  if (!inspector_ || !inspector_->history()) return;
  inspector_->set_history(std::nullopt);
  inspector_stale_ = true;
  redraw_ = true;
}

void Window::follow_choice() {
  if (!inspecting_ || !inspector_ || !inspector_->history() || !player_->is_paused()) return;
  const session::PixelHistory& h = *inspector_->history();
  const std::uint32_t first = player_->playing().first_refresh;
  const std::uint32_t refresh = shown_.frame().refresh;
  if (refresh <= first || refresh - first == h.at.refresh) return;
  Inspector::Pick pick;
  pick.kind = h.pixel ? Inspector::Pick::Kind::pixel : Inspector::Pick::Kind::byte;
  pick.x = h.at.x;
  pick.y = h.at.y;
  pick.plane = h.plane;
  pick.offset = h.offset;
  choose(pick);
}

}  // namespace host
