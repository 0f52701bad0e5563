#include "web/web_host.hpp"

#include <emscripten.h>

// The page's half of the host lives in page.js, reached through Module.page.
// clang-format off
EM_JS(void, page_present, (const std::uint8_t* pixels, const std::uint8_t* dac, std::uint32_t refresh, double time_ms, int changed), {
  Module.page.present(Module.HEAPU8, pixels, dac, refresh, time_ms, changed !== 0);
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

WebHost::WebHost() : shown_(std::make_unique<platform::Frame>()) {}

Selection WebHost::wait_for_selection() {
  while (!pending_) yield();
  const Selection s = *pending_;
  pending_.reset();
  return s;
}

void WebHost::begin(platform::Pc& pc, std::size_t program, bool show) {
  // Keys not yet delivered belong to the PC they were meant for; the show's
  // next program plays on the same PC and keeps them.
  if (pc.now_ns() == 0) keys_.clear();
  pc_ = &pc;
  started_ = true;
  current_ = {show, program};
  page_now_playing(static_cast<int>(program), show ? 1 : 0);
  take_pause();  // a pause that a new selection ended holds nothing of this program
  pacer_.start(emscripten_get_now(), pc.now_ns());
  last_yield_ms_ = emscripten_get_now();
}

void WebHost::ended(bool show, int status) {
  pc_ = nullptr;
  page_ended(show ? 1 : 0, status);
}

void WebHost::program_end(const platform::Frame& last, int /*exit_code*/) {
  show(last);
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
      page_present(shown_->pixels.data(), shown_->dac.data(), shown_->refresh,
                   static_cast<double>(shown_->time_ns) / 1e6, changed ? 1 : 0);
    }
    page_wait(free_run_ && !paused_ ? 1 : 0);
    last_yield_ms_ = emscripten_get_now();
    take_pause();
  } while (paused_ && !pending_);
}

void WebHost::refresh(const platform::Frame& f) {
  if (pending_) throw SelectionChanged{};
  if (pause_at_ != 0 && f.refresh == pause_at_) {
    pause_at_ = 0;
    want_paused_ = true;
    show(f);
    yield();
  }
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
      if (free_run_) break;
    }
    show(f);
    if (emscripten_get_now() - last_yield_ms_ >= slice_ms) yield();
  }
  if (pending_) throw SelectionChanged{};
  // The controller keeps the last code, as port 60h would.
  for (const std::uint8_t code : keys_) pc_->deliver_scan_code(code);
  keys_.clear();
}

}  // namespace web
