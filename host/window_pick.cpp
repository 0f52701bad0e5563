// The inspector's pixel history in the window: a click on the picture or on
// a byte of the memory panel chooses it, the arrows move the choice while
// paused, Esc or a click elsewhere clears it. Each choice is explained by a
// replay of the program playing, from its start to the refresh on screen,
// as a seek replays it: the show records nothing for it while it plays.
#include <SDL.h>

#include "host/interrupt.hpp"
#include "host/window.hpp"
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
  session::PixelHistory history;
  std::string error;
  const bool explained =
      session::explain_choice(*player_, shown_.frame(), pick, interrupted, history, error);
  check_interrupt();
  if (!explained) {
    if (pick.kind != Inspector::Pick::Kind::none) flash("no history: " + error);
    clear_choice();
    return;
  }
  inspector_->set_history(std::move(history));
  inspector_stale_ = true;
  redraw_ = true;
}

void Window::move_cursor(int dx, int dy) {
  if (!inspector_ || !inspector_->history()) return;
  const Inspector::Pick pick =
      session::moved_choice(*inspector_->history(), player_->pc().vga(), dx, dy);
  if (pick.kind != Inspector::Pick::Kind::none) choose(pick);
}

void Window::clear_choice() {
  if (!inspector_ || !inspector_->history()) return;
  inspector_->set_history(std::nullopt);
  inspector_stale_ = true;
  redraw_ = true;
}

void Window::follow_choice() {
  if (!inspecting_ || !inspector_ || !inspector_->history() || !player_->is_paused()) return;
  const std::uint32_t first = player_->playing().first_refresh;
  const std::uint32_t refresh = shown_.frame().refresh;
  if (refresh <= first || refresh - first == inspector_->history()->at.refresh) return;
  choose(session::choice_of(*inspector_->history()));
}

}  // namespace host
