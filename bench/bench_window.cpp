// What the window adds to a refresh: laying out the on-screen display,
// choosing the frame for a display refresh, and the inspector's view.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "host/inspector_view.hpp"
#include "host/osd.hpp"
#include "inspect/inspector.hpp"
#include "platform/pc.hpp"
#include "programs/demo/catalog.hpp"
#include "session/frame_choice.hpp"
#include "session/layout.hpp"
#include "session/sharp_scaler.hpp"

namespace {

// Everything on at once at a large window: a status, three messages and the info overlay.
void BM_OsdLayoutEverythingOn(benchmark::State& state) {
  host::Osd osd;
  const auto now = host::Osd::Clock::now();
  osd.set_status("paused  (Pause: go on, full stop: one refresh on)");
  osd.flash("scale 6 (1920 x 1440) is larger than the desktop (1920 x 1080); using scale 4", now);
  osd.flash("rotozoom  (2 of 8)", now);
  osd.flash("saved /home/someone/Pictures/rotozoom-000123.png", now);
  host::OsdInfo info;
  info.program = "rotozoom";
  info.index = 1;
  info.count = 8;
  info.refresh = 123;
  info.time_ns = 1'755'000'000;
  info.course_refreshes = 232;
  info.course_ns = 3'300'000'000;
  info.presentation = "present vsync: display blank, 60 Hz, scaling sharp";
  for (auto _ : state) {
    auto rects = osd.layout(now, 240, 0, 1440, 1080, &info);
    benchmark::DoNotOptimize(rects.data());
  }
}
BENCHMARK(BM_OsdLayoutEverythingOn);

void BM_ChooseRefreshAt60Hz(benchmark::State& state) {
  std::uint32_t shown = 0;
  std::int64_t t = 5'000'000;
  for (auto _ : state) {
    shown = session::choose_refresh(shown, t);
    t += 16'666'667;
    benchmark::DoNotOptimize(shown);
  }
}
BENCHMARK(BM_ChooseRefreshAt60Hz);

// The software path's inspector view, 1600 x 960, onto a window of the given
// size: a copy at the native size, an area average below it.
void BM_InspectorViewOnSurface(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  std::vector<std::uint32_t> picture(1600 * 960);
  for (std::size_t i = 0; i < picture.size(); ++i) {
    picture[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFFu;
  }
  std::vector<std::uint32_t> window(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  host::PictureScaler scaler;
  for (auto _ : state) {
    scaler.draw(picture.data(), 1600, 960, reinterpret_cast<std::uint8_t*>(window.data()), w * 4, w,
                h);
    benchmark::DoNotOptimize(window.data());
  }
}
BENCHMARK(BM_InspectorViewOnSurface)
    ->Args({1600, 960})
    ->Args({1233, 740})
    ->Args({960, 576})
    ->Unit(benchmark::kMicrosecond);

// The inspector on through the whole show, its view drawn at every refresh
// (as the window does while it keeps up): the time of the draws alone, per
// view, in the large or the compact layout. Each program's views change as
// its pictures, DAC and registers do.
void BM_InspectorViewEveryRefresh(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto layout =
      state.range(0) == 0 ? inspect::Inspector::Layout::large : inspect::Inspector::Layout::compact;
  struct Drawing : platform::FrameSink {
    explicit Drawing(inspect::Inspector& i) : inspector(i) {}
    void frame(const platform::Frame& f) override {
      inspector.frame(f);
      const auto began = Clock::now();
      benchmark::DoNotOptimize(inspector.draw(f).pixels.data());
      spent += Clock::now() - began;
      ++views;
    }
    void program_end(const platform::Frame& last, int /*exit_code*/) override {
      inspector.program_end(last);
    }
    inspect::Inspector& inspector;
    Clock::duration spent{};
    std::int64_t views = 0;
  };
  std::int64_t views = 0;
  for (auto _ : state) {
    platform::Pc pc;
    inspect::Inspector inspector(pc.vga(), layout);
    Drawing drawing(inspector);
    pc.add_sink(drawing);
    const auto programs = programs::catalog();
    for (std::size_t i = 0; i < programs.size(); ++i) {
      inspector.now_playing({programs[i].name, i, programs.size(), 0});
      platform::run_program(pc, programs[i].entry);
    }
    state.SetIterationTime(std::chrono::duration<double>(drawing.spent).count() /
                           static_cast<double>(drawing.views));
    views += drawing.views;
  }
  state.counters["views"] = static_cast<double>(views);
}
BENCHMARK(BM_InspectorViewEveryRefresh)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The software path's picture of one changed frame at the size of a window
// (960 x 720) or of full screen at 1920 x 1080 (its 1440 x 1080 rectangle).
void BM_SoftwareFrame(benchmark::State& state) {
  const session::Layout l =
      session::layout_for(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  session::SharpScaler scaler;
  scaler.set_layout(l.width, l.height, l.kx, l.ky);
  std::vector<std::uint32_t> surface(static_cast<std::size_t>(l.width) *
                                     static_cast<std::size_t>(l.height));
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = 0x01030507u * static_cast<std::uint32_t>(i);
  std::vector<std::uint8_t> pixels(platform::screen_width * platform::screen_height);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
  for (auto _ : state) {
    scaler.draw(pixels.data(), colours, reinterpret_cast<std::uint8_t*>(surface.data()),
                l.width * 4);
    benchmark::DoNotOptimize(surface.data());
  }
}
BENCHMARK(BM_SoftwareFrame)->Args({960, 720})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
