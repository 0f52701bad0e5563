// What the window adds to a refresh: laying out the on-screen display and
// choosing the frame for a display refresh.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "host/inspector_view.hpp"
#include "host/osd.hpp"
#include "session/frame_choice.hpp"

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

}  // namespace

BENCHMARK_MAIN();
