#include "host/runner.hpp"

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

}  // namespace

int run_main(int argc, char** argv, const char* program_name, platform::ProgramEntry entry) {
  Options options;
  std::string error;
  if (!parse_options(argc, argv, options, error)) return fail(program_name, error);
  if (options.help) {
    std::fputs(usage_text(program_name).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s %s\n", program_name, DEMO_VERSION);
    return 0;
  }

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
  try {
    status = platform::run_program(*pc, entry);
  } catch (const RunAborted&) {
    status = status_aborted;
    pc->end_program(status);
  } catch (const HostFailure& e) {
    failure = e.what();
    status = status_failure;
    pc->end_program(status);
  }
  // A recorder that failed while finishing its files makes the run a failure too.
  for (const std::string* e : {png ? &png->error() : nullptr, trace ? &trace->error() : nullptr,
                               video ? &video->error() : nullptr}) {
    if (failure.empty() && e != nullptr && !e->empty()) failure = *e;
  }
  if (!failure.empty()) return fail(program_name, failure);
  return status;
}

}  // namespace host
