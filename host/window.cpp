#include "host/window.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <thread>

#include "host/key_bindings.hpp"
#include "host/keys.hpp"
#include "host/presenter.hpp"
#include "inspect/inspector.hpp"
#include "media/png_file.hpp"
#include "platform/dac.hpp"
#include "session/course.hpp"
#include "session/frame_choice.hpp"

namespace host {

namespace {

constexpr Uint32 pause_poll_ms = 50;

// While fast-forwarding, the window shows what it can: at most at about this
// rate, and drawing for no more than a quarter of the time, so the emulated
// PC keeps most of the machine however slow the drawing is.
constexpr auto fast_draw_interval = std::chrono::milliseconds(16);
constexpr int fast_draw_share = 4;

// The inspector's view costs far more to draw than the picture: it is drawn
// again only when the last one took at most half the time since, so the
// emulated PC keeps its pace on a slow machine. Its timeline misses nothing.
constexpr int inspector_draw_share = 2;

// The wall clock as the session's pacing counts it.
std::int64_t wall_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void sleep_until_ns(std::int64_t t) {
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::nanoseconds(t))));
}

session::Fit fit_of(Scaling scaling) {
  return scaling == Scaling::integer ? session::Fit::whole : session::Fit::fill;
}

}  // namespace

bool presents_on_blank(Present present, int refresh_hz) {
  switch (present) {
    case Present::timer:
      return false;
    case Present::vsync:
      return true;
    case Present::automatic:
      break;
  }
  return refresh_hz > 0;
}

Window::Window(Settings settings)
    : settings_(std::move(settings)),
      latest_(std::make_unique<platform::Frame>()),
      courses_(settings_.speed) {}

void Window::apply_present() {
  const bool was = on_blank_;
  on_blank_ = presents_on_blank(settings_.present, display_hz_);
  // Fast-forward presents as it can, never waiting for a blank.
  presenter_->set_vsync(on_blank_ && !fast_);
  if (was != on_blank_) reanchor_ = true;
}

void Window::start(platform::Pc& pc, session::Replay& keyboard, std::vector<KeyEvent> keys) {
  pc_ = &pc;
  keyboard_ = &keyboard;
  keys_ = std::make_unique<KeyScriptPlayer>(std::move(keys));
  inspector_ = std::make_unique<inspect::Inspector>(pc.vga());
  presenter_->frame_changed(shown_.frame());  // a black screen until the first frame differs
  const std::int64_t now = wall_ns();
  pacer_.start(now);
  blanks_.start(now);
  shown_refresh_ = 0;
}

void Window::frame(const platform::Frame& f) {
  // A replay's frames have no pictures: only the inspector follows them.
  if (keyboard_ == nullptr || !keyboard_->replaying()) *latest_ = f;
  if (inspector_) inspector_->frame(f);
}

void Window::seeking(std::uint32_t from, std::uint32_t to) {
  if (to <= from && inspector_at_start_) {
    // Replayed from the start: so is the inspector's timeline.
    inspector_ = std::make_unique<inspect::Inspector>(*inspector_at_start_);
    inspected_ = nullptr;
    inspector_stale_ = true;
    course_told_ = false;
  }
  reanchor_ = true;  // emulated time jumped: the wall clock takes up from the refresh sought
  redraw_ = true;
}

void Window::sought(const platform::Frame& at) {
  *latest_ = at;
}

void Window::seek_in_program(std::int64_t r) {
  std::int64_t last = std::numeric_limits<std::uint32_t>::max() - program_first_refresh_;
  if (entry_ != nullptr) {
    const session::CourseLength known =
        courses_.get(entry_, std::chrono::milliseconds(0)).value_or(session::CourseLength{});
    if (known.refreshes != 0) last = known.refreshes;
  }
  seek_ = program_first_refresh_ + static_cast<std::uint32_t>(std::clamp<std::int64_t>(r, 0, last));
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

void Window::program_end(const platform::Frame& last, int exit_code) {
  if (inspector_) inspector_->program_end(last);
  // Only an end of the program's own: one left by a key or a closed window
  // goes on at once.
  if (fast_ && exit_code != session::status_left) hold_at_end(last);
}

void Window::hold_at_end(const platform::Frame& last) {
  *latest_ = last;
  take_latest();
  osd_.set_status("fast-forward: " + settings_.program + " is at its end (let Tab go)");
  redraw_ = true;
  while (fast_) {
    redraw_if_stale();
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, pause_poll_ms) != 0) {
      handle(e);
      while (SDL_PollEvent(&e)) handle(e);
    }
    check_interrupt();
  }
  // The program is over: a move or seek asked for meanwhile has nothing to leave.
  step_ = ShowStep::none;
  seek_.reset();
}

void Window::redraw_if_stale() {
  const auto now = Clock::now();
  if (message_until_ && now >= *message_until_) redraw_ = true;
  if (osd_wanted(now) != osd_on_screen_) redraw_ = true;
  if (entry_ != nullptr && ((info_ && !length_drawn_) || (inspecting_ && !course_told_))) {
    // Measured beside the show: told as soon as it is in, paused or not.
    const auto known = courses_.get(entry_, std::chrono::milliseconds(0));
    if (known && known->refreshes != 0) redraw_ = true;
  }
  if (redraw_) draw();
}

void Window::take_latest() {
  // A frame that looks like the one on screen needs no new picture: most
  // refreshes of a fade or a hold change nothing, and drawing is the costly part.
  const bool same = !shown_.take(*latest_);
  if (inspecting_) {
    // Its timeline and marks move on every refresh, whatever the picture does.
    inspector_stale_ = true;
    if (inspector_due()) redraw_ = true;
  }
  if (same) return;
  presenter_->frame_changed(shown_.frame());
  if (!inspecting_) redraw_ = true;
}

bool Window::osd_wanted(Clock::time_point now) const {
  return info_ || !osd_.status().empty() || osd_.flashing(now);
}

namespace {

// The on-screen display goes over the picture, as without the inspector: the
// view's display panel.
ViewRect picture_in_inspector(const ViewRect& view, inspect::Inspector::Layout layout) {
  using inspect::Inspector;
  const Inspector::Rect whole = Inspector::view_of(layout);
  const Inspector::Rect d = Inspector::display_of(layout);
  return part_of_view(view, whole.width, whole.height, {d.x, d.y, d.width, d.height});
}

}  // namespace

void Window::draw() {
  redraw_ = false;
  last_draw_ = Clock::now();
  const session::WindowSize area = presenter_->drawable();
  if (inspecting_) {
    using inspect::Inspector;
    // Where the large view does not fit at 1x, the compact one, its text sharp.
    const Inspector::Layout layout = Inspector::layout_for(area.width, area.height);
    if (inspector_ && inspector_->layout() != layout) {
      inspector_->set_layout(layout);
      inspected_ = nullptr;
      inspector_stale_ = true;
    }
    const inspect::Picture* picture = inspector_picture();
    const Inspector::Rect whole = Inspector::view_of(layout);
    const ViewRect r = session::fit_whole(area.width, area.height, whole.width, whole.height);
    paint_osd(picture_in_inspector(r, layout), area);
    presenter_->show_view(picture, r, overlay_);
    return;
  }
  const session::Layout l = session::layout_for(area.width, area.height, fit_of(settings_.scaling));
  paint_osd({l.x, l.y, l.width, l.height}, area);
  presenter_->show_frame(shown_.frame(), l, settings_.scaling, overlay_);
}

void Window::paint_osd(const ViewRect& picture, const session::WindowSize& area) {
  const auto now = Clock::now();
  osd_on_screen_ = osd_wanted(now);
  message_until_ = osd_.message_ends(now);
  if (!osd_on_screen_) {
    overlay_.width = overlay_.height = 0;
    timeline_ = {0, 0, 0, 0, 0};
    return;
  }
  const OsdInfo about = info();
  length_drawn_ = about.course_refreshes != 0;
  paint_overlay(osd_.layout(now, picture.x, picture.y, picture.width, picture.height,
                            info_ ? &about : nullptr, &timeline_),
                area.width, area.height, overlay_);
}

OsdInfo Window::info() {
  OsdInfo i;
  i.program = settings_.program;
  i.index = index_;
  i.count = count_;
  i.refresh = shown_.frame().refresh > program_first_refresh_
                  ? shown_.frame().refresh - program_first_refresh_
                  : 0;
  i.time_ns =
      shown_.frame().time_ns > program_start_ns_ ? shown_.frame().time_ns - program_start_ns_ : 0;
  if (entry_ != nullptr) {
    // The course as it plays when left alone, on a PC of the same speed:
    // measured beside the show, not in its way, and told once known.
    const session::CourseLength known =
        courses_.get(entry_, std::chrono::milliseconds(0)).value_or(session::CourseLength{});
    i.course_refreshes = known.refreshes;
    i.course_ns = known.ns;
  }
  char line[96];
  if (on_blank_) {
    if (display_hz_ > 0) {
      std::snprintf(line, sizeof line, "present %s: display blank, %d Hz",
                    std::string(present_name(settings_.present)).c_str(), display_hz_);
    } else {
      std::snprintf(line, sizeof line, "present %s: display blank, rate unknown (paced as %d Hz)",
                    std::string(present_name(settings_.present)).c_str(),
                    static_cast<int>(1'000'000'000 / blanks_.period()));
    }
  } else {
    std::snprintf(line, sizeof line, "present %s: 70.086 Hz timer",
                  std::string(present_name(settings_.present)).c_str());
  }
  i.presentation = std::string(line) + ", scaling " + std::string(scaling_name(settings_.scaling));
  return i;
}

void Window::pace(std::uint64_t time_ns) {
  const std::int64_t now = wall_ns();
  const std::int64_t deadline = pacer_.due_at(time_ns, now);
  if (now < deadline) sleep_until_ns(deadline);
}

void Window::present_on_blank(const platform::Frame& f) {
  for (;;) {
    const std::int64_t next = blanks_.next();
    if (pacer_.behind(f.time_ns, next)) {
      // Far behind the wall clock: go on from this frame, as the timer does.
      pacer_.start(next, f.time_ns);
      shown_refresh_ = f.refresh - 1;
    }
    const std::uint32_t target = session::choose_refresh(shown_refresh_, pacer_.emulated_at(next));
    if (target > f.refresh) return;  // not finished yet: the PC runs on to it
    if (target == f.refresh) {
      take_latest();
      shown_refresh_ = f.refresh;
    }
    draw();  // every blank draws the whole picture: a present leaves the buffer undefined
    if (const auto until = blanks_.settle(next, wall_ns())) sleep_until_ns(*until);
    if (target == f.refresh) return;
  }
}

void Window::fast_forward(const platform::Frame& /*f*/) {
  const auto now = Clock::now();
  if (now - last_draw_ <
      std::max<Clock::duration>(fast_draw_interval, fast_draw_share * fast_draw_cost_)) {
    return;
  }
  take_latest();
  draw();
  fast_draw_cost_ = Clock::now() - now;
}

void Window::refresh(const platform::Frame& f) {
  check_interrupt();
  if (reanchor_) {
    // After fast-forward or a change of presentation: the wall clock takes up
    // from this frame.
    reanchor_ = false;
    const std::int64_t now = wall_ns();
    pacer_.start(now, f.time_ns);
    blanks_.start(now);
    shown_refresh_ = f.refresh > 0 ? f.refresh - 1 : 0;
  }
  if (fast_) {
    // A fixed multiple of the PC's pace, so that what passes can be watched.
    const std::int64_t now = wall_ns();
    if (fast_anchor_) {
      fast_anchor_ = false;
      fast_pacer_.set_rate(settings_.fast_forward, now, f.time_ns);
    }
    const std::int64_t deadline = fast_pacer_.due_at(f.time_ns, now);
    if (now < deadline) sleep_until_ns(deadline);
    fast_forward(f);
  } else if (on_blank_) {
    present_on_blank(f);
  } else {
    pace(f.time_ns);
    take_latest();
    if (redraw_ || osd_wanted(Clock::now()) || osd_on_screen_) draw();
  }
  SDL_Event e;
  // What follows a seek is for the refresh sought.
  while (!seek_ && SDL_PollEvent(&e)) handle(e);
  if (paused_) hold_while_paused();
  keys_->deliver(f.refresh, *keyboard_);
  if (step_ != ShowStep::none) {
    const ShowStep s = step_;
    step_ = ShowStep::none;
    throw session::MoveProgram{move_of(s)};
  }
  if (seek_) {
    const std::uint32_t to = *seek_;
    seek_.reset();
    throw session::SeekTo{to};
  }
  check_interrupt();
}

void Window::now_playing(const std::string& program, platform::ProgramEntry entry,
                         std::size_t index, std::size_t count) {
  settings_.program = program;
  entry_ = entry;
  index_ = index;
  count_ = count;
  program_first_refresh_ = pc_ != nullptr ? pc_->refresh_count() : 0;
  program_start_ns_ = pc_ != nullptr ? pc_->now_ns() : 0;
  SDL_SetWindowTitle(window_, program.c_str());
  if (inspector_) {
    inspector_->now_playing({program, index, count, 0});
    inspector_at_start_ = std::make_unique<inspect::Inspector>(*inspector_);
  }
  seek_.reset();
  course_told_ = false;
  inspector_stale_ = true;
  if (count > 1) {
    flash(program + "  (" + std::to_string(index + 1) + " of " + std::to_string(count) + ")");
  }
}

void Window::flash(std::string text) {
  osd_.flash(std::move(text), Clock::now());
  redraw_ = true;
}

void Window::hold_while_paused() {
  const std::int64_t began = wall_ns();
  SDL_SetWindowTitle(window_, (settings_.program + " (paused)").c_str());
  osd_.set_status("paused  (Pause: go on, full stop: one refresh on, comma: one back)");
  redraw_ = true;
  while (paused_ && !step_once_ && step_ == ShowStep::none && !seek_) {
    redraw_if_stale();
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, pause_poll_ms) != 0) {
      handle(e);
      while (!seek_ && SDL_PollEvent(&e)) handle(e);
    }
    check_interrupt();
  }
  step_once_ = false;
  if (!paused_) {
    osd_.set_status("");
    redraw_ = true;
    SDL_SetWindowTitle(window_, settings_.program.c_str());
  }
  // Emulated time stood still: the deadlines move on by the pause.
  const std::int64_t paused_for = wall_ns() - began;
  pacer_.hold(paused_for);
  blanks_.hold(paused_for);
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
          action_for(key, e.key.keysym.mod, settings_.show, e.key.repeat != 0, bound);
      if (bound) {
        swallowed_[static_cast<std::size_t>(key)] = true;  // its release is not the PC's
        if (action) act(*action);
      } else if (e.key.repeat == 0) {
        // A repeat of a PC key is the PC's business: it makes its own.
        if (const std::uint8_t code = scan_code_for_sdl(key); code != 0) {
          keyboard_->key(code);
        }
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      // The info overlay's bar is the program's timeline: click or drag.
      if (e.button.button == SDL_BUTTON_LEFT && on_timeline(e.button.x, e.button.y)) {
        dragging_ = true;
        seek_along_timeline(e.button.x);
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
        osd_.set_status("");
        reanchor_ = true;
        redraw_ = true;
        apply_present();
      }
      bool& swallowed = swallowed_[static_cast<std::size_t>(key)];
      if (swallowed) {
        swallowed = false;
      } else if (const std::uint8_t code = scan_code_for_sdl(key); code != 0) {
        keyboard_->key(break_code(code));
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
      // Playing: pause; paused: one refresh on.
      if (paused_) {
        step_once_ = true;
      } else {
        paused_ = true;
      }
      break;
    case Action::pause:
      paused_ = !paused_;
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
      step_ = ShowStep::next;
      break;
    case Action::previous_program:
      step_ = ShowStep::previous;
      break;
    case Action::step_back: {
      // As the full stop: playing, it pauses; paused, one refresh back.
      if (!paused_) {
        paused_ = true;
        break;
      }
      const std::uint32_t shown = shown_.frame().refresh;
      if (shown > program_first_refresh_ + 1) seek_ = shown - 1;
      break;
    }
    case Action::program_start:
      seek_in_program(0);
      break;
    case Action::second_back:
    case Action::second_forward: {
      // 70 refreshes: a second of the PC's 70.086 Hz.
      const std::int64_t shown =
          std::int64_t{shown_.frame().refresh} - std::int64_t{program_first_refresh_};
      seek_in_program(shown + (action == Action::second_back ? -70 : 70));
      break;
    }
  }
}

bool Window::inspector_due() const {
  // Paused, every refresh stepped to is seen.
  return paused_ || inspected_ == nullptr ||
         Clock::now() - inspector_drawn_at_ >= inspector_draw_share * inspector_draw_cost_;
}

const inspect::Picture* Window::inspector_picture(bool now) {
  if (!inspector_) return nullptr;
  if (!course_told_ && entry_ != nullptr) {
    // The course's length, measured beside the show as for the info overlay.
    const std::uint32_t refreshes = info().course_refreshes;
    if (refreshes != 0) {
      inspector_->set_course_refreshes(refreshes);
      course_told_ = true;
      inspector_stale_ = true;
    }
  }
  if (!inspector_stale_ && inspected_ != nullptr) return inspected_;
  if (!now && !inspector_due()) return inspected_;
  inspector_drawn_at_ = Clock::now();
  inspected_ = &inspector_->draw(shown_.frame());
  inspector_draw_cost_ = Clock::now() - inspector_drawn_at_;
  inspector_stale_ = false;
  presenter_->view_changed(*inspected_);
  return inspected_;
}

}  // namespace host
