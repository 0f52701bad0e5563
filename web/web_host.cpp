#include "web/web_host.hpp"

#include <emscripten.h>

#include <algorithm>

#include "platform/dac.hpp"

// The page's half of the host lives in page.js, reached through Module.page.
// clang-format off
EM_JS(void, page_present, (const std::uint8_t* pixels, const std::uint8_t* dac, const std::uint8_t* palette, std::uint32_t refresh, double time_ms, int changed), {
  Module.page.present(Module.HEAPU8, pixels, dac, palette, refresh, time_ms, changed !== 0);
});
EM_JS(void, page_paused, (int paused), { Module.page.paused(paused !== 0); });
EM_JS(void, page_paced, (double pace), { Module.page.paced(pace); });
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

// The page's clock (performance.now(), in milliseconds) as the session's pacing counts it.
std::int64_t now_ns() {
  return static_cast<std::int64_t>(emscripten_get_now() * 1e6);
}

}  // namespace

void WebHost::wait_idle() {
  idle_ = true;
  yield();
  idle_ = false;
}

void WebHost::begin(session::Player& player) {
  player_ = &player;
  inspector_.follow(player);
  player.add_sink(*this);
  tell_paused_ = true;  // a new selection plays at once, even from a pause
}

void WebHost::started(const session::Playing& now) {
  inspector_.changed();
  pacer_.start(now_ns(), now.start_ns);
  last_yield_ms_ = emscripten_get_now();
}

void WebHost::seeking(std::uint32_t /*from*/, std::uint32_t /*to*/) {
  inspector_.changed();
}

void WebHost::arrived(const platform::Frame& at) {
  show(at);
  pacer_.start(now_ns(), at.time_ns);  // emulated time jumped: the page's clock takes up here
}

void WebHost::pace_changed(double pace) {
  // From the frame on show, each emulated second is 1/pace of the page's.
  pacer_.set_rate(pace, now_ns(), shown_.frame().time_ns);
  page_paced(pace);
}

void WebHost::paused(bool on) {
  if (on) {
    pacer_.pause(now_ns());
  } else {
    pacer_.resume(now_ns());  // emulated time stood still
  }
  tell_paused_ = true;  // once the refresh it holds is on show
}

bool WebHost::wants_pixels(std::uint32_t refresh) const {
  // Asked at the retrace, just before refresh(): nothing of the page's runs
  // in between, so refresh() shows exactly the frames composed for it.
  if (free_run_ && !player_->is_paused() && (pause_at_ == 0 || refresh < pause_at_) &&
      emscripten_get_now() - last_yield_ms_ < free_slice_ms) {
    return false;
  }
  composed_ = refresh;
  return true;
}

void WebHost::frame(const platform::Frame& /*f*/) {
  inspector_.changed();
}

void WebHost::program_end(const platform::Frame& last, int /*exit_code*/) {
  show(last);
  inspector_.changed();
}

void WebHost::show(const platform::Frame& f) {
  // Only a picture that changed is drawn again.
  if (!shown_.take(f)) return;
  palette_ = platform::dac_to_8bit(f.dac);
}

void WebHost::yield() {
  // The page learns the refresh each time; it draws only a changed picture.
  // Before the first program there is nothing to show.
  const bool changed = presented_version_ != shown_.version();
  presented_version_ = shown_.version();
  if (player_ != nullptr) {
    inspector_.present(*player_, shown_.frame());
    const platform::Frame& f = shown_.frame();
    page_present(f.pixels.data(), f.dac.data(), palette_.data(), f.refresh,
                 static_cast<double>(f.time_ns) / 1e6, changed ? 1 : 0);
  }
  const bool paused = player_ != nullptr && player_->is_paused();
  if (tell_paused_) page_paused(paused ? 1 : 0);
  tell_paused_ = false;
  page_wait(free_run_ && !paused && !idle_ ? 1 : 0);
  last_yield_ms_ = emscripten_get_now();
}

// At the refresh a pause was asked for: pauses with its frame shown.
bool WebHost::take_pause_at(const platform::Frame& f) {
  if (pause_at_ == 0 || f.refresh < pause_at_) return false;
  pause_at_ = 0;
  show(f);
  player_->command(session::Command::pause(true));
  return true;
}

void WebHost::refresh(const platform::Frame& f) {
  if (take_pause_at(f)) return;
  if (free_run_ || player_->is_paused()) {
    // Paused, a step: the player waits at this refresh, yielding.
    if (composed_ != f.refresh) return;
    show(f);
    if (!player_->is_paused()) yield();
    return;
  }
  // The newest due frame stays on show until this one is due.
  while (!pacer_.due(f.time_ns, now_ns())) {
    yield();
    if (player_->pending() || free_run_ || take_pause_at(f)) return;
    if (player_->is_paused()) break;  // paused here: this refresh is the one on show
  }
  show(f);
  if (emscripten_get_now() - last_yield_ms_ >= slice_ms) yield();
}

}  // namespace web
