#include "web/web_host.hpp"

#include <emscripten.h>

#include <algorithm>
#include <span>

#include "platform/dac.hpp"
#include "session/colour.hpp"
#include "session/course.hpp"
#include "web/course_lengths.hpp"

// The page's half of the host lives in page.js, reached through Module.page.
// clang-format off
EM_JS(void, page_present, (const std::uint8_t* pixels, const std::uint8_t* dac, const std::uint8_t* palette, const std::uint8_t* rgba, std::uint32_t refresh, double time_ms, int changed), {
  Module.page.present(Module.HEAPU8, pixels, dac, palette, rgba, refresh, time_ms, changed !== 0);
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

// The page's clock (performance.now(), in milliseconds) as the session's pacing counts it.
std::int64_t now_ns() {
  return static_cast<std::int64_t>(emscripten_get_now() * 1e6);
}

}  // namespace

WebHost::WebHost()
    : shown_(std::make_unique<session::ShownFrame>()), last_(std::make_unique<platform::Frame>()) {
  session::frame_rgba(shown_->frame(), shown_rgba_);
}

Selection WebHost::wait_for_selection() {
  // Nothing plays: even running free, wait for the browser's frames.
  idle_ = true;
  while (!pending_) yield();
  idle_ = false;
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
  course_told_ = false;
  inspector_->now_playing({name, show ? program : 0, show ? count : 1, 0});
  inspector_at_start_ = std::make_unique<inspect::Inspector>(*inspector_);
  program_first_ = pc.refresh_count();
  ++seen_version_;
  started_ = true;
  current_ = {show, program};
  page_now_playing(static_cast<int>(program), show ? 1 : 0);
  take_pause();  // a pause that a new selection ended holds nothing of this program
  pacer_.start(now_ns(), pc.now_ns());
  last_yield_ms_ = emscripten_get_now();
}

std::uint32_t WebHost::shown_in_program() const {
  const std::uint32_t r = shown_->frame().refresh;
  return started_ && r > program_first_ ? r - program_first_ : 0;
}

std::uint32_t WebHost::course_refreshes() const {
  const std::span<const std::uint32_t> lengths = catalog_course_refreshes();
  return started_ && program_ < lengths.size() ? lengths[program_] : 0;
}

void WebHost::take_seek() {
  if (!seek_) return;
  const std::uint32_t to = program_first_ + *seek_;
  seek_.reset();
  throw session::SeekTo{to};
}

void WebHost::seeking(std::uint32_t from, std::uint32_t to) {
  if (to <= from && inspector_at_start_) {
    // Replayed from the program's start: so is the inspector's timeline.
    inspector_ = std::make_unique<inspect::Inspector>(*inspector_at_start_);
    course_told_ = false;
  }
  ++seen_version_;
  // Paused, the refresh sought (or the program's first) stays on show.
  pause_at_ = pause_on_arrival_ ? std::max(to, program_first_ + 1) : 0;
}

void WebHost::sought(const platform::Frame& at) {
  show(at);
  latest_ = &at;
  pacer_.start(now_ns(), at.time_ns);  // emulated time jumped: the page's clock takes up here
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

void WebHost::set_inspector_layout(inspect::Inspector::Layout layout) {
  if (layout != layout_) drawn_version_ = seen_version_ - 1;  // drawn again at the next present
  layout_ = layout;
}

bool WebHost::wants_pixels(std::uint32_t refresh) const {
  // Asked at the retrace, just before refresh(): nothing of the page's runs
  // in between, so refresh() shows exactly the frames composed for it. The
  // inspector draws the frame shown at a yield, so it needs no others.
  const bool wanted = !free_run_ || (pause_at_ != 0 && refresh >= pause_at_) ||
                      emscripten_get_now() - last_yield_ms_ >= free_slice_ms;
  if (wanted) composed_ = refresh;
  return wanted;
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
}

void WebHost::present_inspector() {
  if (!inspecting_ || !inspector_ || latest_ == nullptr || drawn_version_ == seen_version_) return;
  if (!course_told_ && started_) {
    // The course as it plays when left alone.
    if (const std::uint32_t n = course_refreshes(); n != 0) inspector_->set_course_refreshes(n);
    course_told_ = true;
  }
  drawn_version_ = seen_version_;
  // Here, not when it is chosen: the inspector may have been built again since.
  if (inspector_->layout() != layout_) inspector_->set_layout(layout_);
  const inspect::Picture& p = inspector_->draw(*latest_);
  session::to_rgba(p.pixels, inspector_rgba_);
  page_inspect(inspector_rgba_.data(), p.width, p.height);
}

void WebHost::show(const platform::Frame& f) {
  // Only a picture that changed is converted and drawn again.
  if (!shown_->take(f)) return;
  session::frame_rgba(f, shown_rgba_);
  palette_ = platform::dac_to_8bit(f.dac);
}

void WebHost::take_pause() {
  if (want_paused_ == paused_) return;
  paused_ = want_paused_;
  const double now = emscripten_get_now();
  if (paused_) {
    paused_since_ms_ = now;
  } else {
    pacer_.hold(
        static_cast<std::int64_t>((now - paused_since_ms_) * 1e6));  // emulated time stood still
  }
  page_paused(paused_ ? 1 : 0);
}

void WebHost::yield() {
  do {
    // The page learns the refresh each time; it draws only a changed picture.
    // Before the first program there is nothing to show.
    const bool changed = presented_version_ != shown_->version();
    presented_version_ = shown_->version();
    if (started_) {
      present_inspector();
      const platform::Frame& f = shown_->frame();
      page_present(f.pixels.data(), f.dac.data(), palette_.data(), shown_rgba_.data(), f.refresh,
                   static_cast<double>(f.time_ns) / 1e6, changed ? 1 : 0);
    }
    page_wait(free_run_ && !paused_ && !idle_ ? 1 : 0);
    last_yield_ms_ = emscripten_get_now();
    take_pause();
  } while (paused_ && !pending_ && !seek_);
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
  if (pending_) throw session::Abandon{};
  take_seek();
  take_pause_at(f);
  take_seek();
  if (free_run_) {
    if (composed_ == f.refresh) {
      show(f);
      yield();
    }
  } else {
    // The newest due frame stays on show until this one is due.
    while (!pacer_.due(f.time_ns, now_ns())) {
      yield();
      if (pending_) throw session::Abandon{};
      take_seek();
      // A step asked for while paused here goes no further than this refresh.
      if (take_pause_at(f)) break;
      if (free_run_) break;
    }
    show(f);
    if (emscripten_get_now() - last_yield_ms_ >= slice_ms) yield();
  }
  if (pending_) throw session::Abandon{};
  take_seek();
  // The controller keeps the last code, as port 60h would; through the
  // replay, which gives them again when the program is replayed.
  for (const std::uint8_t code : keys_) {
    if (replay_ != nullptr) {
      replay_->key(code);
    } else {
      pc_->deliver_scan_code(code);
    }
  }
  keys_.clear();
}

}  // namespace web
