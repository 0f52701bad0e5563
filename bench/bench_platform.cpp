// What the emulated PC and the recorders cost the host, and how far the whole
// demo is from its floor: the same number of stores and port writes as plain
// byte stores into an array, plus every refresh composed as a memory copy (the
// shared floor program's work, timed in the same process).
// It prints, after Google Benchmark's lines, one table that puts the figures
// side by side (medians, with --benchmark_repetitions=N).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "display/vga_display.hpp"
#include "host/recorders.hpp"
#include "inspect/inspector.hpp"
#include "platform/pc.hpp"
#include "programs/demo/catalog.hpp"
#include "session/layout.hpp"
#include "session/sharp_scaler.hpp"

namespace {

// Counts the whole show's traffic and refreshes without asking for pixels.
class TrafficCounter : public platform::FrameSink {
 public:
  bool wants_pixels(std::uint32_t /*refresh*/) const override { return false; }
  void frame(const platform::Frame& f) override {
    add(f);
    ++refreshes;
  }
  void program_end(const platform::Frame& last, int /*exit_code*/) override { add(last); }

  std::uint64_t stores = 0;  // video memory stores and port writes
  std::uint64_t refreshes = 0;

 private:
  void add(const platform::Frame& f) { stores += std::uint64_t{f.mem_writes} + f.port_writes; }
};

// Keeps copies of a few frames spread over the show, for the encoders.
class FrameSampler : public platform::FrameSink {
 public:
  void frame(const platform::Frame& f) override {
    if (f.refresh % 500 == 250) frames.push_back(f);
  }
  bool wants_pixels(std::uint32_t refresh) const override { return refresh % 500 == 250; }
  std::vector<platform::Frame> frames;
};

// The whole show on one PC, as `vga-demo --headless` plays it, with these sinks.
void play_demo(const std::vector<platform::FrameSink*>& sinks) {
  auto pc = std::make_unique<platform::Pc>();
  for (platform::FrameSink* s : sinks) pc->add_sink(*s);
  for (const programs::CatalogEntry& e : programs::catalog()) platform::run_program(*pc, e.entry);
}

struct DemoFacts {
  std::uint64_t stores = 0;
  std::uint64_t refreshes = 0;
  std::vector<platform::Frame> samples;
};

const DemoFacts& demo_facts() {
  static const DemoFacts facts = [] {
    TrafficCounter counter;
    FrameSampler sampler;
    play_demo({&counter, &sampler});
    return DemoFacts{counter.stores, counter.refreshes, std::move(sampler.frames)};
  }();
  return facts;
}

// A scratch folder for PNG files, removed at exit.
const std::string& scratch_dir() {
  static const struct Dir {
    std::string path =
        (std::filesystem::temp_directory_path() / ("bench-platform-" + std::to_string(::getpid())))
            .string();
    Dir() { std::filesystem::create_directories(path); }
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } dir;
  return dir.path;
}

std::unique_ptr<host::OutputStream> null_stream() {
  auto out = std::make_unique<host::OutputStream>();
  std::string error;
  if (!out->open("/dev/null", error)) std::abort();
  return out;
}

void per_item(benchmark::State& state, std::uint64_t items_per_iteration) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(items_per_iteration));
}

// ---- the whole show and its floor ---------------------------------------------

void demo_headless(benchmark::State& state) {
  for (auto _ : state) play_demo({});
  per_item(state, demo_facts().refreshes);
}
BENCHMARK(demo_headless)->Unit(benchmark::kMillisecond);

// The floor the show is measured against (the same as the shared floor
// program's): the demo's store count as one volatile byte store each into a
// 256 KiB array, along a row as the programs store, never vectorised; and each
// of its refreshes as one copy of a 64000-byte picture at memory speed.
void demo_floor(benchmark::State& state) {
  const DemoFacts& facts = demo_facts();
  constexpr std::size_t memory_size = 262144;
  auto memory = std::make_unique<std::array<std::uint8_t, memory_size>>();
  auto planes = std::make_unique<std::array<std::uint8_t, memory_size>>();
  auto picture = std::make_unique<std::array<std::uint8_t, 64000>>();
  volatile std::uint8_t* const stores = memory->data();
  for (auto _ : state) {
    for (std::uint64_t i = 0; i < facts.stores; ++i) {
      stores[(i * 5) & (memory_size - 1)] = static_cast<std::uint8_t>(i);
    }
    for (std::uint64_t r = 0; r < facts.refreshes; ++r) {
      std::memcpy(picture->data(), planes->data() + (r * 64) % 196608, picture->size());
      (*planes)[r % memory_size] = (*picture)[r % picture->size()];
    }
    benchmark::DoNotOptimize(planes->data());
    benchmark::DoNotOptimize(picture->data());
  }
}
BENCHMARK(demo_floor)->Unit(benchmark::kMillisecond);

// The show with a PNG of every refresh, and with the video to /dev/null: less
// demo_headless, per refresh, these are what recording costs. Each run records
// into a fresh folder, as a first recording does; demo_rerecord records over
// the files of the run before, as a second recording into the same folder does.
void demo_record(benchmark::State& state) {
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string dir = scratch_dir() + "/fresh-" + std::to_string(run++);
    std::filesystem::create_directories(dir);
    state.ResumeTiming();
    {
      host::PngRecorder png(dir, {});
      play_demo({&png});
    }
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  per_item(state, demo_facts().refreshes);
}
BENCHMARK(demo_record)->Unit(benchmark::kMillisecond);

void demo_rerecord(benchmark::State& state) {
  const std::string dir = scratch_dir() + "/again";
  std::filesystem::create_directories(dir);
  {
    host::PngRecorder png(dir, {});
    play_demo({&png});
  }
  for (auto _ : state) {
    host::PngRecorder png(dir, {});
    play_demo({&png});
  }
  per_item(state, demo_facts().refreshes);
}
BENCHMARK(demo_rerecord)->Unit(benchmark::kMillisecond);

void demo_video(benchmark::State& state) {
  for (auto _ : state) {
    host::VideoRecorder video(null_stream());
    play_demo({&video});
  }
  per_item(state, demo_facts().refreshes);
}
BENCHMARK(demo_video)->Unit(benchmark::kMillisecond);

// ---- the bus ------------------------------------------------------------------

// Unchained, planes 0 and 2: the store path of every planar program.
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

// What masked_store cannot go below: the read-modify-write of the plane word
// that each of its stores makes (planes 0 and 2 of the interleaved word), at
// the same offsets into the same 64K words, without the PC's plan and clock.
void masked_store_floor(benchmark::State& state) {
  auto words = std::make_unique<std::array<std::uint32_t, 65536>>();
  std::uint32_t lanes = 0x00FF00FFu;
  benchmark::DoNotOptimize(lanes);
  std::uint16_t offset = 0;
  for (auto _ : state) {
    std::uint32_t& word = (*words)[offset];
    const auto value = static_cast<std::uint8_t>(offset);
    word = (word & ~lanes) | (value * 0x01010101u & lanes);
    offset = static_cast<std::uint16_t>(offset + 7);
  }
  benchmark::DoNotOptimize(words->data());
}
BENCHMARK(masked_store_floor);

// The same stores as the dot programs make them now: columns of 64 at one
// mask (Pc::fill8), per store.
void masked_store_run(benchmark::State& state) {
  auto pc = std::make_unique<platform::Pc>();
  display::set_unchained_mode(*pc);
  display::set_plane_mask(*pc, 0x05);
  constexpr std::size_t column = 64;
  std::uint16_t offset = 0;
  for (auto _ : state) {
    pc->fill8(offset, 80, static_cast<std::uint8_t>(offset), column);
    offset = static_cast<std::uint16_t>(offset + 7);
  }
  benchmark::DoNotOptimize(pc->vga().plane(0)[0]);
  per_item(state, column);
}
BENCHMARK(masked_store_run);

// Mode 13h: consecutive bytes land in consecutive planes.
void chained_store(benchmark::State& state) {
  auto pc = std::make_unique<platform::Pc>();
  display::set_chunky_mode(*pc);
  std::uint16_t offset = 0;
  for (auto _ : state) {
    pc->store8(offset, static_cast<std::uint8_t>(offset));
    ++offset;
  }
  benchmark::DoNotOptimize(pc->vga().plane(0)[0]);
}
BENCHMARK(chained_store);

// A dot program's pattern: a new Map Mask (two port writes), then a store.
void mask_and_store(benchmark::State& state) {
  auto pc = std::make_unique<platform::Pc>();
  display::set_unchained_mode(*pc);
  std::uint16_t offset = 0;
  for (auto _ : state) {
    display::set_plane_mask(*pc, static_cast<std::uint8_t>(1u << (offset & 3u)));
    pc->store8(offset, 9);
    offset = static_cast<std::uint16_t>(offset + 81);
  }
  benchmark::DoNotOptimize(pc->vga().plane(0)[0]);
}
BENCHMARK(mask_and_store);

void port_write(benchmark::State& state) {
  auto pc = std::make_unique<platform::Pc>();
  std::uint8_t v = 0;
  for (auto _ : state) {
    pc->out8(platform::port::sequencer_data, v);
    v = static_cast<std::uint8_t>((v + 1) & 0x0Fu);
  }
  benchmark::DoNotOptimize(pc->vga().sequencer(0));
}
BENCHMARK(port_write);

void retrace_poll(benchmark::State& state) {
  auto pc = std::make_unique<platform::Pc>();
  for (auto _ : state) benchmark::DoNotOptimize(pc->in8(platform::port::input_status_1));
}
BENCHMARK(retrace_poll);

// ---- composing and recording frames ---------------------------------------------

// Unchained byte mode with a start that wraps at 64 KiB, and mode 13h.
void compose_unchained(benchmark::State& state) {
  auto pc = std::make_unique<platform::Pc>();
  display::set_unchained_mode(*pc);
  display::set_row_pitch(*pc, 80);
  auto frame = std::make_unique<platform::Frame>();
  for (auto _ : state) {
    pc->vga().compose(*frame, 63860);
    benchmark::DoNotOptimize(frame->pixels[0]);
  }
}
BENCHMARK(compose_unchained)->Unit(benchmark::kMicrosecond);

void compose_chained(benchmark::State& state) {
  auto pc = std::make_unique<platform::Pc>();
  display::set_chunky_mode(*pc);
  auto frame = std::make_unique<platform::Frame>();
  for (auto _ : state) {
    pc->vga().compose(*frame, 0);
    benchmark::DoNotOptimize(frame->pixels[0]);
  }
}
BENCHMARK(compose_chained)->Unit(benchmark::kMicrosecond);

// One PNG of a frame unlike the one before (no reuse), from frames of the show,
// each under a new name as in a record run (replacing a file costs the file
// system a flush).
void png_frame(benchmark::State& state) {
  auto samples = demo_facts().samples;
  host::PngRecorder png(scratch_dir() + "/changed", {});
  std::filesystem::create_directories(scratch_dir() + "/changed");
  std::uint32_t refresh = 0;
  for (auto _ : state) {
    platform::Frame& f = samples[refresh % samples.size()];
    f.refresh = ++refresh;
    png.frame(f);
  }
}
BENCHMARK(png_frame)->Unit(benchmark::kMicrosecond);

void video_frame(benchmark::State& state) {
  const auto& samples = demo_facts().samples;
  host::VideoRecorder video(null_stream());
  std::size_t i = 0;
  for (auto _ : state) {
    video.frame(samples[i]);
    i = (i + 1) % samples.size();
  }
}
BENCHMARK(video_frame)->Unit(benchmark::kMicrosecond);

// The window's software path at the default scale: one changed frame drawn
// into a 960 x 720 picture.
void window_software_frame(benchmark::State& state) {
  const auto& samples = demo_facts().samples;
  const session::Layout l = session::layout_for(960, 720);
  session::SharpScaler scaler;
  scaler.set_layout(l.width, l.height, l.kx, l.ky);
  std::vector<std::uint32_t> surface(static_cast<std::size_t>(l.width) *
                                     static_cast<std::size_t>(l.height));
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = 0x01030507u * static_cast<std::uint32_t>(i);
  std::size_t i = 0;
  for (auto _ : state) {
    scaler.draw(samples[i].pixels.data(), colours, reinterpret_cast<std::uint8_t*>(surface.data()),
                l.width * 4);
    benchmark::DoNotOptimize(surface.data());
    i = (i + 1) % samples.size();
  }
}
BENCHMARK(window_software_frame)->Unit(benchmark::kMicrosecond);

// ---- the inspector ------------------------------------------------------------

// Follows every refresh, as --inspect does, and draws nothing.
class InspectFollower : public platform::FrameSink {
 public:
  explicit InspectFollower(const platform::Vga& vga) : inspector_(vga) {}
  bool wants_pixels(std::uint32_t /*refresh*/) const override { return false; }
  void frame(const platform::Frame& f) override { inspector_.frame(f); }

 private:
  inspect::Inspector inspector_;
};

// The show with an inspector following every refresh: less demo_headless,
// what --inspect costs beside the pictures it writes.
void demo_inspect_follow(benchmark::State& state) {
  for (auto _ : state) {
    auto pc = std::make_unique<platform::Pc>();
    InspectFollower follower(pc->vga());
    pc->add_sink(follower);
    for (const programs::CatalogEntry& e : programs::catalog()) {
      platform::run_program(*pc, e.entry);
    }
  }
  per_item(state, demo_facts().refreshes);
}
BENCHMARK(demo_inspect_follow)->Unit(benchmark::kMillisecond);

// A PC as the show leaves it, whose adapter the inspector reads beside the
// sampled frames.
std::unique_ptr<platform::Pc> pc_after_show() {
  auto pc = std::make_unique<platform::Pc>();
  for (const programs::CatalogEntry& e : programs::catalog()) platform::run_program(*pc, e.entry);
  return pc;
}

// One view of a frame of the show, drawn.
void inspect_draw(benchmark::State& state) {
  const auto& samples = demo_facts().samples;
  const auto pc = pc_after_show();
  inspect::Inspector inspector(pc->vga());
  for (const platform::Frame& f : samples) inspector.frame(f);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(inspector.draw(samples[i]).pixels.data());
    i = (i + 1) % samples.size();
  }
}
BENCHMARK(inspect_draw)->Unit(benchmark::kMicrosecond);

// One --inspect picture: the view drawn and written as a PNG under a new name.
void inspect_picture(benchmark::State& state) {
  auto samples = demo_facts().samples;
  const auto pc = pc_after_show();
  const std::string dir = scratch_dir() + "/inspect";
  std::filesystem::create_directories(dir);
  host::InspectRecorder recorder(pc->vga(), dir, {});
  std::uint32_t refresh = 0;
  for (auto _ : state) {
    platform::Frame& f = samples[refresh % samples.size()];
    f.refresh = ++refresh;
    recorder.inspector().frame(f);  // as the player hands it on first
    recorder.frame(f);
  }
}
BENCHMARK(inspect_picture)->Unit(benchmark::kMillisecond);

// ---- the table ----------------------------------------------------------------

// Keeps each benchmark's real time per iteration, in nanoseconds, beside the
// usual console lines.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // With --benchmark_repetitions the median stands for the benchmark.
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (!median && (r.run_type != Run::RT_Iteration || medians_.count(r.run_name.function_name)))
        continue;
      if (median) medians_.insert(r.run_name.function_name);
      ns_[r.run_name.function_name] =
          r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
    }
  }

  void print_table() const {
    const auto get = [&](const char* name) {
      const auto it = ns_.find(name);
      return it == ns_.end() ? -1.0 : it->second;
    };
    const DemoFacts& facts = demo_facts();
    const double refreshes = static_cast<double>(facts.refreshes);
    const double demo = get("demo_headless");
    const double floor = get("demo_floor");
    std::printf("\nThe whole demo: %llu refreshes, %llu video memory stores and port writes\n",
                static_cast<unsigned long long>(facts.refreshes),
                static_cast<unsigned long long>(facts.stores));
    std::printf("| figure | measured |\n|---|---|\n");
    std::printf("| `vga-demo --headless`, the whole show | %.1f ms |\n", demo / 1e6);
    std::printf("| its floor: plain stores and memory-speed composes | %.1f ms |\n", floor / 1e6);
    if (demo > 0 && floor > 0)
      std::printf("| the show as a multiple of its floor | %.2f x |\n", demo / floor);
    std::printf("| one masked unchained store | %.2f ns |\n", get("masked_store"));
    std::printf("| its floor: the plane word's read-modify-write alone | %.2f ns |\n",
                get("masked_store_floor"));
    std::printf("| one masked unchained store in a run (a column of 64) | %.2f ns |\n",
                get("masked_store_run") / 64);
    std::printf("| one chained (mode 13h) store | %.2f ns |\n", get("chained_store"));
    std::printf("| one port write | %.2f ns |\n", get("port_write"));
    std::printf("| a new Map Mask and a store | %.2f ns |\n", get("mask_and_store"));
    std::printf("| one retrace poll | %.2f ns |\n", get("retrace_poll"));
    std::printf("| one composed frame, unchained / mode 13h | %.2f / %.2f us |\n",
                get("compose_unchained") / 1e3, get("compose_chained") / 1e3);
    std::printf("| `--record`, per PNG frame of the show | %.1f us |\n",
                (get("demo_record") - demo) / refreshes / 1e3);
    std::printf("| `--record` again into the same folder, per PNG frame | %.1f us |\n",
                (get("demo_rerecord") - demo) / refreshes / 1e3);
    std::printf("| one PNG of a changed frame | %.1f us |\n", get("png_frame") / 1e3);
    std::printf("| `--video`, per frame of the show | %.1f us |\n",
                (get("demo_video") - demo) / refreshes / 1e3);
    std::printf("| one video frame | %.1f us |\n", get("video_frame") / 1e3);
    std::printf("| the window's software path, one changed frame at 960 x 720 | %.1f us |\n",
                get("window_software_frame") / 1e3);
    std::printf("| `--inspect`, following each refresh of the show | %.2f us |\n",
                (get("demo_inspect_follow") - demo) / refreshes / 1e3);
    std::printf("| one inspector view drawn | %.2f ms |\n", get("inspect_draw") / 1e6);
    std::printf("| one `--inspect` picture, drawn and written | %.2f ms |\n",
                get("inspect_picture") / 1e6);
  }

 private:
  std::map<std::string, double> ns_;
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  demo_facts();  // the show's counts and sample frames, outside every timing
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_table();
  benchmark::Shutdown();
  return 0;
}
