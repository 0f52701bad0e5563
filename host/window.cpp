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

// While fast-forwarding, the window shows what it can: at most at about this
// rate, and drawing for no more than a quarter of the time, so the emulated
// PC keeps most of the machine however slow the drawing is.
constexpr auto fast_draw_interval = std::chrono::milliseconds(16);
constexpr int fast_draw_share = 4;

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
    : settings_(std::move(settings)), latest_(std::make_unique<platform::Frame>()) {}

void Window::apply_present() {
  const bool was = on_blank_;
  on_blank_ = presents_on_blank(settings_.present, display_hz_);
  // Fast-forward presents as it can, never waiting for a blank.
  presenter_->set_vsync(on_blank_ && !fast_);
  if (was != on_blank_) reanchor_ = true;
}

void Window::start(session::Player& player, std::vector<KeyEvent> keys) {
  player_ = &player;
  command_ = settings_.program;  // before a program of the show takes its place
  keys_ = std::make_unique<KeyScriptPlayer>(std::move(keys));
  inspector_ = std::make_unique<inspect::Inspector>(player.pc().vga());
  player.follow(*inspector_);
  presenter_->frame_changed(shown_.frame());  // a black screen until the first frame differs
  const std::int64_t now = wall_ns();
  pacer_.start(now);
  blanks_.start(now);
  shown_refresh_ = 0;
}

void Window::frame(const platform::Frame& f) {
  *latest_ = f;
}

void Window::seeking(std::uint32_t from, std::uint32_t to) {
  if (to <= from) {
    // Replayed from the start: so is the inspector's timeline.
    inspected_ = nullptr;
    inspector_stale_ = true;
  }
  reanchor_ = true;  // emulated time jumped: the wall clock takes up from the refresh sought
  redraw_ = true;
  if (player_->is_paused()) paused(true);  // no longer at its end, if it was
}

void Window::arrived(const platform::Frame& at) {
  *latest_ = at;
}

void Window::program_end(const platform::Frame& last, int exit_code) {
  // Only an end of the program's own: one left by a key or a closed window
  // goes on at once.
  if (exit_code == session::status_left) return;
  if (fast_) hold_at_end(last);
  if (player_->is_paused()) {
    // Paused or stepping, the end holds its last frame (the player waits).
    *latest_ = last;
    take_latest();
    osd_.set_status(settings_.program + " has ended  (Home: from its start, comma: one back)");
    redraw_ = true;
  }
}

void Window::hold_at_end(const platform::Frame& last) {
  *latest_ = last;
  take_latest();
  osd_.set_status("fast-forward: " + settings_.program + " is at its end (let Tab go)");
  redraw_ = true;
  while (fast_) wait_for_viewer();
}

void Window::redraw_if_stale() {
  follow_export();
  const auto now = Clock::now();
  if (message_until_ && now >= *message_until_) redraw_ = true;
  if (osd_wanted(now) != osd_on_screen_) redraw_ = true;
  if ((info_ || inspecting_) && !length_drawn_ && player_->course_length().refreshes != 0) {
    // Measured beside the show: told as soon as it is in, paused or not.
    inspector_stale_ = true;
    redraw_ = true;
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
  follow_choice();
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
    length_drawn_ = player_->course_length().refreshes != 0;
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
  const session::Playing& now = player_->playing();
  i.program = settings_.program;
  i.index = now.show ? now.index : 0;
  i.count = now.show ? now.count : 1;
  const platform::Frame& f = shown_.frame();
  i.refresh = f.refresh > now.first_refresh ? f.refresh - now.first_refresh : 0;
  i.time_ns = f.time_ns > now.start_ns ? f.time_ns - now.start_ns : 0;
  // The course as it plays when left alone, on a PC of the same speed:
  // measured beside the show, not in its way, and told once known.
  const session::CourseLength known = player_->course_length();
  i.course_refreshes = known.refreshes;
  i.course_ns = known.ns;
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
  i.typed = typed_;
  i.mark_start = player_->mark_start();
  i.mark_end = player_->mark_end();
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
  take_events();
  keys_->deliver(f.refresh, *player_);
  follow_export();
  check_interrupt();
}

void Window::started(const session::Playing& now) {
  settings_.program = now.program->name;
  SDL_SetWindowTitle(window_, now.program->name);
  inspector_stale_ = true;
  length_drawn_ = false;
  if (now.show) {
    flash(settings_.program + "  (" + std::to_string(now.index + 1) + " of " +
          std::to_string(now.count) + ")");
  }
}

void Window::flash(std::string text) {
  osd_.flash(std::move(text), Clock::now());
  redraw_ = true;
}

void Window::paused(bool on) {
  SDL_SetWindowTitle(window_, (settings_.program + (on ? " (paused)" : "")).c_str());
  osd_.set_status(state_line());
  redraw_ = true;
  // Emulated time stood still: the deadlines move on by the pause.
  if (on) {
    pacer_.pause(wall_ns());
  } else {
    blanks_.hold(pacer_.resume(wall_ns()));
  }
}

std::string Window::state_line() const {
  if (player_->is_paused()) {
    return "paused  (Pause: go on, full stop: one refresh on, comma: one back)";
  }
  const double pace = player_->pace();
  return pace == 1.0 ? "" : "pace " + pace_name(pace) + "  ([ slower, ] faster)";
}

void Window::pace_changed(double pace) {
  // From the frame on screen, each emulated second is 1/pace of the wall's.
  pacer_.set_rate(pace, wall_ns(), shown_.frame().time_ns);
  blanks_.start(wall_ns());
  shown_refresh_ = shown_.frame().refresh;
  osd_.set_status(state_line());
  redraw_ = true;
}

bool Window::inspector_due() const {
  // Paused, every refresh stepped to is seen.
  return player_->is_paused() || inspected_ == nullptr || inspector_cadence_.due(wall_ns());
}

const inspect::Picture* Window::inspector_picture(bool now) {
  if (!inspector_) return nullptr;
  if (!inspector_stale_ && inspected_ != nullptr) return inspected_;
  if (!now && !inspector_due()) return inspected_;
  // No more often than the display shows it, and its timeline misses nothing.
  const std::int64_t began = wall_ns();
  inspected_ = &inspector_->draw(shown_.frame());
  inspector_cadence_.drawn(began, wall_ns(), blanks_.period());
  inspector_stale_ = false;
  presenter_->view_changed(*inspected_);
  return inspected_;
}

}  // namespace host
