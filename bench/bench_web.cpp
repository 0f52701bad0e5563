// What the page's inspector costs its host, natively: the whole show with a
// sink that takes every frame's pixels (as the page's host does), alone and
// with an inspector following every refresh (the view off: the page's cost
// whenever nobody looks), and one view drawn and turned into the canvas's
// RGBA bytes (the view on: once per browser frame).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "inspect/inspector.hpp"
#include "platform/pc.hpp"
#include "programs/demo/catalog.hpp"
#include "session/colour.hpp"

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

}  // namespace

BENCHMARK(BM_ShowAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShowWithInspectorFollowing)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InspectorViewAsRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToRgba)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
