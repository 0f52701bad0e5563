#include "host/runner.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "host/headless.hpp"
#include "host/interrupt.hpp"
#include "host/options.hpp"
#include "host/recorders.hpp"
#include "host/window.hpp"

namespace host {

namespace {

constexpr int status_failure = 2;
constexpr int status_aborted = 130;

int fail(const char* program, const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", program, line.c_str());
  return status_failure;
}

std::unique_ptr<OutputStream> open_stream(const std::string& path, const char* what,
                                          std::string& error) {
  auto out = std::make_unique<OutputStream>();
  std::string why;
  if (!out->open(path, why)) {
    error = std::string("cannot open the ") + what + " file '" + path + "' (" + why +
            "); choose a path you can write to";
    return nullptr;
  }
  return out;
}

// The programs a show plays, in show order: from `from` on, and only those
// named in `only`. On a bad name returns false with the failure line.
bool select_programs(std::span<const ShowProgram> programs, const Options& options,
                     std::vector<ShowProgram>& chosen, std::string& error) {
  std::string names;
  for (const ShowProgram& p : programs) names += (names.empty() ? "" : ", ") + std::string(p.name);
  const auto known = [&](const std::string& name) {
    for (const ShowProgram& p : programs) {
      if (name == p.name) return true;
    }
    return false;
  };
  for (const std::string& name : options.only) {
    if (!known(name)) {
      error = "unknown program '" + name + "' for --only; the programs are " + names;
      return false;
    }
  }
  if (!options.from.empty() && !known(options.from)) {
    error = "unknown program '" + options.from + "' for --from; the programs are " + names;
    return false;
  }
  bool started = options.from.empty();
  for (const ShowProgram& p : programs) {
    started = started || options.from == p.name;
    const bool wanted = options.only.empty() ||
                        std::find(options.only.begin(), options.only.end(), std::string(p.name)) !=
                            options.only.end();
    if (started && wanted) chosen.push_back(p);
  }
  if (chosen.empty()) {
    error = "--only and --from leave no program to play; the programs are " + names;
    return false;
  }
  return true;
}

int run(int argc, char** argv, const char* program_name, std::span<const ShowProgram> programs,
        bool is_show, std::string_view about) {
  Options options;
  std::string error;
  if (!parse_options(argc, argv, options, error, is_show)) return fail(program_name, error);
  if (options.help) {
    std::vector<std::string> names;
    if (is_show) {
      for (const ShowProgram& p : programs) names.emplace_back(p.name);
    }
    std::fputs(usage_text(program_name, names, about).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s %s\n", program_name, DEMO_VERSION);
    return 0;
  }
  std::vector<ShowProgram> chosen;
  if (!select_programs(programs, options, chosen, error)) return fail(program_name, error);

  // Everything that can fail is opened before the program starts.
  std::unique_ptr<PngRecorder> png;
  if (!options.record_dir.empty()) {
    error = prepare_record_dir(options.record_dir);
    if (!error.empty()) return fail(program_name, error);
    png = std::make_unique<PngRecorder>(options.record_dir, options.frames);
  }
  std::unique_ptr<TraceRecorder> trace;
  if (!options.trace_path.empty()) {
    auto out = open_stream(options.trace_path, "trace", error);
    if (!out) return fail(program_name, error);
    trace = std::make_unique<TraceRecorder>(std::move(out));
  }
  std::unique_ptr<VideoRecorder> video;
  if (!options.video_path.empty()) {
    auto out = open_stream(options.video_path, "video", error);
    if (!out) {
      // Leave no empty trace behind for a run that never happened.
      if (trace && options.trace_path != "-") {
        trace.reset();
        std::remove(options.trace_path.c_str());
      }
      return fail(program_name, error);
    }
    video = std::make_unique<VideoRecorder>(std::move(out));
  }
  std::unique_ptr<Window> window;
  if (!options.headless) {
    window = Window::open({program_name, options.scale, options.fullscreen}, error);
    if (!window) return fail(program_name, error);
  }

  auto pc = std::make_unique<platform::Pc>(platform::BusCosts::scaled(options.speed));
  if (png) pc->add_sink(*png);
  if (trace) pc->add_sink(*trace);
  if (video) pc->add_sink(*video);
  std::unique_ptr<HeadlessLink> headless;
  if (window) {
    pc->add_sink(*window);
    pc->set_host(*window);
  } else {
    headless = std::make_unique<HeadlessLink>(*pc, options.keys);
    pc->set_host(*headless);
  }

  const InterruptGuard guard;
  if (window) window->start(*pc, options.keys);
  int status = 0;
  std::string failure;
  // One PC for the whole session: each program's own mode set resets the display.
  for (const ShowProgram& program : chosen) {
    if (trace && is_show) trace->program_started(program.name);
    if (window && is_show) window->now_playing(program.name);
    try {
      status = platform::run_program(*pc, program.entry);
    } catch (const RunAborted&) {
      status = status_aborted;
      pc->end_program(status);
      break;
    } catch (const HostFailure& e) {
      failure = e.what();
      status = status_failure;
      pc->end_program(status);
      break;
    }
  }
  // A show ends well when every chosen program ran to its end.
  if (is_show && status != status_aborted && status != status_failure) status = 0;
  if (trace && is_show) trace->show_end(status, pc->refresh_count(), pc->now_ns());
  // A recorder that failed while finishing its files makes the run a failure too.
  for (const std::string* e : {png ? &png->error() : nullptr, trace ? &trace->error() : nullptr,
                               video ? &video->error() : nullptr}) {
    if (failure.empty() && e != nullptr && !e->empty()) failure = *e;
  }
  if (!failure.empty()) return fail(program_name, failure);
  return status;
}

}  // namespace

int run_main(int argc, char** argv, const char* program_name, platform::ProgramEntry entry,
             std::string_view about) {
  const ShowProgram program{program_name, entry};
  return run(argc, argv, program_name, {&program, 1}, false, about);
}

int run_show(int argc, char** argv, const char* show_name, std::span<const ShowProgram> programs,
             std::string_view about) {
  return run(argc, argv, show_name, programs, true, about);
}

}  // namespace host
