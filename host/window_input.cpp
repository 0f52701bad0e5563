// The viewer's input: the window's events mapped to the player's commands
// (keys for the PC, the window's own keys, the timeline under the mouse).
#include <SDL.h>

#include <algorithm>

#include "host/key_bindings.hpp"
#include "host/keys.hpp"
#include "host/window.hpp"

namespace host {

namespace {

// How long a wait for the viewer (paused, or fast-forward held at the end)
// sleeps between looks at the clock and at Ctrl+C.
constexpr int wait_ms = 50;

}  // namespace

bool Window::type_refresh(SDL_Scancode key) {
  // With the info overlay on, digits, Backspace and Enter go to a refresh by number.
  const bool digit = (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0) ||
                     (key >= SDL_SCANCODE_KP_1 && key <= SDL_SCANCODE_KP_0);
  if (digit && typed_.size() < 9) {
    const int first = key >= SDL_SCANCODE_KP_1 ? SDL_SCANCODE_KP_1 : SDL_SCANCODE_1;
    typed_ += static_cast<char>('0' + (key - first + 1) % 10);
  } else if (key == SDL_SCANCODE_BACKSPACE && !typed_.empty()) {
    typed_.pop_back();
  } else if ((key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER) && !typed_.empty()) {
    seek_in_program(std::stoll(typed_));
    typed_.clear();
  } else {
    return false;
  }
  redraw_ = true;
  return true;
}

void Window::take_events() {
  SDL_Event e;
  // What follows a seek or a move is for where it goes.
  while (!player_->pending() && SDL_PollEvent(&e)) handle(e);
}

void Window::wait_for_viewer() {
  redraw_if_stale();
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, wait_ms) != 0) {
    handle(e);
    take_events();
  }
  check_interrupt();
}

void Window::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      throw RunAborted{};
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        redraw_ = true;
        presenter_->relaid();  // the bars too, and the whole window shown
      }
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_RESIZED) {
        enforce_minimum_size();
      }
      if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
        query_display();
        apply_present();
      }
      break;
    case SDL_RENDER_DEVICE_RESET:
      // Every texture is gone; rebuilt from the frame on screen.
      presenter_->device_reset(shown_.frame());
      inspector_stale_ = true;
      redraw_ = true;
      break;
    case SDL_KEYDOWN: {
      const SDL_Scancode key = e.key.keysym.scancode;
      bool bound = false;
      const std::optional<Action> action =
          action_for(key, e.key.keysym.mod, settings_.show, picking(), e.key.repeat != 0, bound);
      if (bound) {
        swallowed_[static_cast<std::size_t>(key)] = true;  // its release is not the PC's
        if (action) act(*action);
      } else if (info_ && type_refresh(key)) {
        swallowed_[static_cast<std::size_t>(key)] = true;
      } else if (e.key.repeat == 0) {
        // A repeat of a PC key is the PC's business: it makes its own.
        if (const std::uint8_t code = scan_code_for_sdl(key); code != 0) {
          player_->command(session::Command::key(code));
        }
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      // The info overlay's bar is the program's timeline: click or drag.
      if (e.button.button == SDL_BUTTON_LEFT && on_timeline(e.button.x, e.button.y)) {
        dragging_ = true;
        seek_along_timeline(e.button.x);
      } else if (e.button.button == SDL_BUTTON_LEFT && inspecting_) {
        choose_at(e.button.x, e.button.y);  // a pixel or a memory byte; elsewhere, none
      }
      break;
    case SDL_MOUSEMOTION:
      if (dragging_) seek_along_timeline(e.motion.x);
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT) dragging_ = false;
      break;
    case SDL_KEYUP: {
      const SDL_Scancode key = e.key.keysym.scancode;
      if (static_cast<std::size_t>(key) >= swallowed_.size()) break;
      if (key == SDL_SCANCODE_TAB && fast_) {
        fast_ = false;
        osd_.set_status(state_line());
        reanchor_ = true;
        redraw_ = true;
        apply_present();
      }
      bool& swallowed = swallowed_[static_cast<std::size_t>(key)];
      if (swallowed) {
        swallowed = false;
      } else if (const std::uint8_t code = scan_code_for_sdl(key); code != 0) {
        player_->command(session::Command::key(break_code(code)));
      }
      break;
    }
    default:
      break;
  }
}

void Window::act(Action action) {
  switch (action) {
    case Action::pause_or_step:
      player_->command(session::Command::step());
      break;
    case Action::pause:
      player_->command(session::Command::pause(!player_->is_paused()));
      break;
    case Action::fast_forward:
      if (!fast_) fast_anchor_ = true;  // a key's repeats go on at the same pace
      fast_ = true;
      osd_.set_status("fast-forward " + std::to_string(settings_.fast_forward) + "x");
      apply_present();
      break;
    case Action::fullscreen:
      toggle_fullscreen();
      break;
    case Action::screenshot:
      save_shown_frame();
      break;
    case Action::export_section:
      export_section();
      break;
    case Action::info:
      info_ = !info_;
      redraw_ = true;
      break;
    case Action::inspector:
      toggle_inspector();
      break;
    case Action::next_scaling:
      next_scaling();
      break;
    case Action::next_present:
      next_present();
      break;
    case Action::scale_up:
      change_scale(+1);
      break;
    case Action::scale_down:
      change_scale(-1);
      break;
    case Action::next_program:
      player_->command(session::Command::go(session::Move::next));
      break;
    case Action::previous_program:
      player_->command(session::Command::go(session::Move::previous));
      break;
    case Action::step_back:
      player_->command(session::Command::step_back());
      break;
    case Action::program_start:
      seek_in_program(0);
      break;
    case Action::mark_start:
    case Action::mark_end: {
      const std::int64_t r = player_->refresh_in_program();
      player_->command(action == Action::mark_start ? session::Command::mark_start(r)
                                                    : session::Command::mark_end(r));
      flash((action == Action::mark_start ? "loop from refresh " : "loop to refresh ") +
            std::to_string(r));
      break;
    }
    case Action::clear_marks:
      player_->command(session::Command::clear_marks());
      flash("no loop");
      break;
    case Action::slower:
    case Action::faster:
      player_->command(
          session::Command::set_pace(player_->pace() * (action == Action::slower ? 0.5 : 2.0)));
      break;
    case Action::cursor_left:
      move_cursor(-1, 0);
      break;
    case Action::cursor_right:
      move_cursor(1, 0);
      break;
    case Action::cursor_up:
      move_cursor(0, -1);
      break;
    case Action::cursor_down:
      move_cursor(0, 1);
      break;
    case Action::clear_choice:
      clear_choice();
      break;
    case Action::second_back:
    case Action::second_forward:
      // 70 refreshes: a second of the PC's 70.086 Hz.
      seek_in_program(std::int64_t{player_->refresh_in_program()} +
                      (action == Action::second_back ? -70 : 70));
      break;
  }
}

void Window::seek_in_program(std::int64_t r) {
  // Within the course as far as it is known.
  const std::uint32_t known = player_->course_length().refreshes;
  player_->command(session::Command::seek(known != 0 ? std::min<std::int64_t>(r, known) : r));
}

bool Window::on_timeline(int x, int y) const {
  if (!info_ || timeline_.w <= 0) return false;
  int ww = 0;
  int wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  const session::WindowSize area = presenter_->drawable();
  if (ww <= 0 || wh <= 0) return false;
  // Window points to drawable pixels (several on a high-density display).
  const int px = x * area.width / ww;
  const int py = y * area.height / wh;
  // The bar is thin: a little above and below it counts.
  return px >= timeline_.x - timeline_.h && px <= timeline_.x + timeline_.w + timeline_.h &&
         py >= timeline_.y - 2 * timeline_.h && py <= timeline_.y + 3 * timeline_.h;
}

void Window::seek_along_timeline(int x) {
  const OsdInfo about = info();
  if (about.course_refreshes == 0 || timeline_.w <= 0) return;
  int ww = 0;
  int wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  const session::WindowSize area = presenter_->drawable();
  if (ww <= 0) return;
  const std::int64_t px = std::int64_t{x} * area.width / ww - timeline_.x;
  const std::int64_t along = std::clamp<std::int64_t>(px, 0, timeline_.w);
  seek_in_program((along * about.course_refreshes + timeline_.w / 2) / timeline_.w);
}

}  // namespace host
