// What the page's inspector costs its host, natively: the whole show with a
// sink that takes every frame's pixels (as the page's host does), alone and
// with an inspector following every refresh (the view off: the page's cost
// whenever nobody looks), and one view drawn and turned into the canvas's
// RGBA bytes (the view on: once per browser frame).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "inspect/inspector.hpp"
#include "platform/pc.hpp"
#include "programs/demo/catalog.hpp"
#include "session/colour.hpp"
#include "session/course.hpp"
#include "session/replay.hpp"

namespace {

// Keeps each frame's pixels as the page's host does, and feeds the inspector if any.
class PageLikeSink : public platform::FrameSink {
 public:
  explicit PageLikeSink(inspect::Inspector* inspector) : inspector_(inspector) {}
  void frame(const platform::Frame& f) override {
    shown_ = f.pixels;
    if (inspector_ != nullptr) inspector_->frame(f);
  }
  void program_end(const platform::Frame& last, int /*exit_code*/) override {
    shown_ = last.pixels;
    if (inspector_ != nullptr) inspector_->program_end(last);
  }
  std::uint8_t first_pixel() const { return shown_[0]; }

 private:
  inspect::Inspector* inspector_;
  decltype(platform::Frame::pixels) shown_{};
};

void play_show(benchmark::State& state, bool following) {
  for (auto _ : state) {
    auto pc = std::make_unique<platform::Pc>();
    std::unique_ptr<inspect::Inspector> inspector;
    if (following) inspector = std::make_unique<inspect::Inspector>(pc->vga());
    PageLikeSink sink(inspector.get());
    pc->add_sink(sink);
    const auto programs = programs::catalog();
    for (std::size_t i = 0; i < programs.size(); ++i) {
      if (inspector) inspector->now_playing({programs[i].name, i, programs.size(), 0});
      platform::run_program(*pc, programs[i].entry);
    }
    benchmark::DoNotOptimize(sink.first_pixel());
  }
}

void BM_ShowAlone(benchmark::State& state) {
  play_show(state, false);
}
void BM_ShowWithInspectorFollowing(benchmark::State& state) {
  play_show(state, true);
}

// Stops the show's first program (slideshow, mid-way through its pan) at a refresh.
class StopAt : public platform::HostLink {
 public:
  struct Reached {};
  explicit StopAt(std::uint32_t refresh) : refresh_(refresh) {}
  void refresh(const platform::Frame& f) override {
    if (f.refresh == refresh_) throw Reached{};
  }

 private:
  std::uint32_t refresh_;
};

void BM_InspectorViewAsRgba(benchmark::State& state) {
  auto pc = std::make_unique<platform::Pc>();
  inspect::Inspector inspector(pc->vga());
  PageLikeSink sink(&inspector);
  StopAt stop(560);
  pc->add_sink(sink);
  pc->set_host(stop);
  inspector.now_playing({programs::catalog()[0].name, 0, programs::catalog().size(), 0});
  platform::Frame last;
  class Keep : public platform::FrameSink {
   public:
    explicit Keep(platform::Frame& f) : f_(f) {}
    void frame(const platform::Frame& f) override { f_ = f; }

   private:
    platform::Frame& f_;
  } keep(last);
  pc->add_sink(keep);
  try {
    platform::run_program(*pc, programs::catalog()[0].entry);
  } catch (const StopAt::Reached&) {
  }
  std::vector<std::uint8_t> rgba;
  for (auto _ : state) {
    session::to_rgba(inspector.draw(last).pixels, rgba);
    benchmark::DoNotOptimize(rgba.data());
  }
}

// The view's conversion alone: 1600 x 960 pixels into RGBA bytes.
void BM_ToRgba(benchmark::State& state) {
  std::vector<std::uint32_t> rgb(std::size_t{inspect::Inspector::width} *
                                 inspect::Inspector::height);
  for (std::size_t i = 0; i < rgb.size(); ++i)
    rgb[i] = static_cast<std::uint32_t>(i * 2654435761u) >> 8;
  std::vector<std::uint8_t> rgba;
  for (auto _ : state) {
    session::to_rgba(rgb, rgba);
    benchmark::DoNotOptimize(rgba.data());
  }
}

// A seek to the end of credits, its refresh 2047, the longest replay there
// is, asked for at refresh `from`: 1, forward (on from there, unseen), or
// 2047, back to 2046 (from the program's start); with an inspector following
// the replay as the window's and the page's do, or not. Timed from the
// refresh the seek is asked at to the arrival (manual time).
void seek_in_credits(benchmark::State& state, std::uint32_t from, std::uint32_t to,
                     bool following) {
  platform::ProgramEntry credits = nullptr;
  for (const programs::CatalogEntry& p : programs::catalog()) {
    if (std::string_view(p.name) == "credits") credits = p.entry;
  }
  using Clock = std::chrono::steady_clock;
  struct Host : platform::HostLink, session::CourseHost, platform::FrameSink {
    std::uint32_t from = 0, to = 0;
    bool asked = false;
    inspect::Inspector* inspector = nullptr;
    Clock::time_point began, arrived;
    void refresh(const platform::Frame& f) override {
      if (!asked && f.refresh == from) {
        asked = true;
        began = Clock::now();
        throw session::SeekTo{to};
      }
    }
    void frame(const platform::Frame& f) override {
      if (inspector != nullptr) inspector->frame(f);
    }
    void starting(std::size_t) override {}
    void sought(const platform::Frame&) override {
      arrived = Clock::now();
      throw session::Abandon{};
    }
  };
  const session::Program program{"credits", credits};
  for (auto _ : state) {
    auto pc = std::make_unique<platform::Pc>();
    std::unique_ptr<inspect::Inspector> inspector;
    if (following) inspector = std::make_unique<inspect::Inspector>(pc->vga());
    Host host;
    host.from = from;
    host.to = to;
    host.inspector = inspector.get();
    session::Replay replay;
    replay.add_sink(host, true);
    replay.attach(*pc, host);
    session::play(*pc, std::span(&program, 1), false, host, &replay);
    state.SetIterationTime(std::chrono::duration<double>(host.arrived - host.began).count());
  }
}

void BM_SeekForwardToTheEndOfCredits(benchmark::State& state) {
  seek_in_credits(state, 1, 2047, false);
}
void BM_SeekBackNearTheEndOfCredits(benchmark::State& state) {
  seek_in_credits(state, 2047, 2046, false);
}
void BM_SeekForwardToTheEndOfCreditsInspectorFollowing(benchmark::State& state) {
  seek_in_credits(state, 1, 2047, true);
}

}  // namespace

BENCHMARK(BM_ShowAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShowWithInspectorFollowing)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InspectorViewAsRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekForwardToTheEndOfCredits)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SeekBackNearTheEndOfCredits)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SeekForwardToTheEndOfCreditsInspectorFollowing)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

BENCHMARK_MAIN();
