// What the emulated PC costs the host: a whole headless slideshow course, one
// masked video-memory store, and one frame composition.
#include <benchmark/benchmark.h>

#include <memory>

#include "display/vga_display.hpp"
#include "platform/pc.hpp"
#include "programs/slideshow/slideshow.hpp"

namespace {

void slideshow_course(benchmark::State& state) {
  std::uint64_t refreshes = 0;
  for (auto _ : state) {
    auto pc = std::make_unique<platform::Pc>();
    platform::run_program(*pc, &programs::slideshow::run);
    refreshes += pc->refresh_count();
  }
  state.counters["refreshes/s"] =
      benchmark::Counter(static_cast<double>(refreshes), benchmark::Counter::kIsRate);
}
BENCHMARK(slideshow_course)->Unit(benchmark::kMillisecond);

void masked_store(benchmark::State& state) {
  auto pc = std::make_unique<platform::Pc>();
  display::set_unchained_mode(*pc);
  display::set_plane_mask(*pc, 0x05);
  std::uint16_t offset = 0;
  for (auto _ : state) {
    pc->store8(offset, static_cast<std::uint8_t>(offset));
    offset = static_cast<std::uint16_t>(offset + 7);
  }
  benchmark::DoNotOptimize(pc->vga().plane(0)[0]);
}
BENCHMARK(masked_store);

void compose_frame(benchmark::State& state) {
  auto pc = std::make_unique<platform::Pc>();
  display::set_unchained_mode(*pc);
  display::set_row_pitch(*pc, 80);
  auto frame = std::make_unique<platform::Frame>();
  for (auto _ : state) {
    pc->vga().compose(*frame, 63860);
    benchmark::DoNotOptimize(frame->pixels[0]);
  }
}
BENCHMARK(compose_frame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
