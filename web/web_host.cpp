#include "web/web_host.hpp"

#include <emscripten.h>

#include "web/rgba.hpp"

// The page's half of the host lives in page.js, reached through Module.page.
// clang-format off
EM_JS(void, page_present, (const std::uint8_t* pixels, const std::uint8_t* dac, std::uint32_t refresh, double time_ms, int changed), {
  Module.page.present(Module.HEAPU8, pixels, dac, refresh, time_ms, changed !== 0);
});
EM_JS(void, page_inspect, (const std::uint8_t* rgba, int width, int height), {
  Module.page.inspect(new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, rgba, width * height * 4), width, height));
});
EM_JS(void, page_now_playing, (int program, int show), { Module.page.nowPlaying(program, show !== 0); });
EM_JS(void, page_paused, (int paused), { Module.page.paused(paused !== 0); });
EM_JS(void, page_ended, (int show, int status), { Module.page.ended(show !== 0, status); });
// Resolves at the next browser frame, or at once (after the browser has had
// its turn) when `soon` is set.
EM_ASYNC_JS(void, page_wait, (int soon), { await Module.page.wait(soon !== 0); });
// clang-format on

namespace web {

namespace {

// A run that keeps the browser waiting longer than this yields anyway: the
// page stays responsive on a machine slower than the emulated PC needs.
constexpr double slice_ms = 20.0;
// Running free (tests, measurements) the page shows a frame this often.
constexpr double free_slice_ms = 50.0;

}  // namespace

WebHost::WebHost()
    : shown_(std::make_unique<platform::Frame>()), last_(std::make_unique<platform::Frame>()) {}

Selection WebHost::wait_for_selection() {
  while (!pending_) yield();
  const Selection s = *pending_;
  pending_.reset();
  return s;
}

void WebHost::begin(platform::Pc& pc, std::size_t program, bool show, const char* name,
                    std::size_t count) {
  // Keys not yet delivered belong to the PC they were meant for; the show's
  // next program plays on the same PC and keeps them.
  if (pc.now_ns() == 0) keys_.clear();
  if (pc_ != &pc || !inspector_) {
    inspector_ = std::make_unique<inspect::Inspector>(pc.vga());
    latest_ = nullptr;  // nothing of this PC seen yet
  }
  pc_ = &pc;
  program_ = program;
  keys_pressed_ = false;
  if (course_refreshes_.size() < count) course_refreshes_.resize(count);
  inspector_->now_playing({name, show ? program : 0, show ? count : 1,
                           program < course_refreshes_.size() ? course_refreshes_[program] : 0});
  ++seen_version_;
  started_ = true;
  current_ = {show, program};
  page_now_playing(static_cast<int>(program), show ? 1 : 0);
  take_pause();  // a pause that a new selection ended holds nothing of this program
  pacer_.start(emscripten_get_now(), pc.now_ns());
  last_yield_ms_ = emscripten_get_now();
}

void WebHost::ended(bool show, int status) {
  page_ended(show ? 1 : 0, status);
}

void WebHost::release() {
  inspector_.reset();
  latest_ = nullptr;
  pc_ = nullptr;
}

void WebHost::set_inspecting(bool on) {
  if (on && !inspecting_) drawn_version_ = seen_version_ - 1;  // draw at the next present
  inspecting_ = on;
}

void WebHost::frame(const platform::Frame& f) {
  if (inspector_) inspector_->frame(f);
  ++seen_version_;
}

void WebHost::program_end(const platform::Frame& last, int /*exit_code*/) {
  show(last);
  *last_ = last;
  latest_ = last_.get();
  if (inspector_) inspector_->program_end(last);
  ++seen_version_;
  // Left alone, a program runs the same course every time.
  if (!keys_pressed_ && program_ < course_refreshes_.size()) {
    course_refreshes_[program_] = last.refresh;
  }
}

void WebHost::present_inspector() {
  if (!inspecting_ || !inspector_ || latest_ == nullptr || drawn_version_ == seen_version_) return;
  drawn_version_ = seen_version_;
  const inspect::Picture& p = inspector_->draw(*latest_);
  to_rgba(p.pixels, inspector_rgba_);
  page_inspect(inspector_rgba_.data(), p.width, p.height);
}

void WebHost::show(const platform::Frame& f) {
  // A frame that looks like the one on screen needs no new picture: most
  // refreshes of a hold change nothing, and drawing is the costly part.
  const bool same = f.pixels == shown_->pixels && f.dac == shown_->dac;
  *shown_ = f;
  if (!same) ++shown_version_;
}

void WebHost::take_pause() {
  if (want_paused_ == paused_) return;
  paused_ = want_paused_;
  const double now = emscripten_get_now();
  if (paused_) {
    paused_since_ms_ = now;
  } else {
    pacer_.hold(now - paused_since_ms_);  // emulated time stood still
  }
  page_paused(paused_ ? 1 : 0);
}

void WebHost::yield() {
  do {
    // The page learns the refresh each time; it draws only a changed picture.
    // Before the first program there is nothing to show.
    const bool changed = presented_version_ != shown_version_;
    presented_version_ = shown_version_;
    if (started_) {
      present_inspector();
      page_present(shown_->pixels.data(), shown_->dac.data(), shown_->refresh,
                   static_cast<double>(shown_->time_ns) / 1e6, changed ? 1 : 0);
    }
    page_wait(free_run_ && !paused_ ? 1 : 0);
    last_yield_ms_ = emscripten_get_now();
    take_pause();
  } while (paused_ && !pending_);
}

// At the refresh a pause was asked for (or past it, for a step asked for
// while this one waited): pauses with its frame shown, and plays on when told.
bool WebHost::take_pause_at(const platform::Frame& f) {
  if (pause_at_ == 0 || f.refresh < pause_at_) return false;
  pause_at_ = 0;
  want_paused_ = true;
  show(f);
  yield();
  return true;
}

void WebHost::refresh(const platform::Frame& f) {
  latest_ = &f;  // the inspector's latest frame while the PC waits here
  if (pending_) throw SelectionChanged{};
  take_pause_at(f);
  if (free_run_) {
    if (emscripten_get_now() - last_yield_ms_ >= free_slice_ms) {
      show(f);
      yield();
    }
  } else {
    // The newest due frame stays on show until this one is due.
    while (!pacer_.due(f.time_ns, emscripten_get_now())) {
      yield();
      if (pending_) throw SelectionChanged{};
      // A step asked for while paused here goes no further than this refresh.
      if (take_pause_at(f)) break;
      if (free_run_) break;
    }
    show(f);
    if (emscripten_get_now() - last_yield_ms_ >= slice_ms) yield();
  }
  if (pending_) throw SelectionChanged{};
  // The controller keeps the last code, as port 60h would.
  for (const std::uint8_t code : keys_) pc_->deliver_scan_code(code);
  if (!keys_.empty()) keys_pressed_ = true;
  keys_.clear();
}

}  // namespace web
