/*
 * Runs a section's export on a worker thread while other threads watch its progress. The
 * constructor starts run(), which parses the section's arguments and plays them through
 * run_course; a hook called at refreshes publishes the position in at_ and turns stop_ into a
 * RunAborted. The outcome goes into failure_ under the mutex before done_ is set, so failure() is
 * final once done() is true. The destructor sets stop_ and joins, so it waits for the run to
 * notice and clean up.
 */
#include "host/export.hpp"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include <unistd.h>

#include "host/interrupt.hpp"
#include "host/options.hpp"
#include "media/whole_file.hpp"

namespace host {

std::string export_path(const std::string& dir, const std::string& program, std::uint32_t first,
                        std::uint32_t last, session::Section::Output output) {
  std::string stem = session::section_name(program, first, last);
  if (!dir.empty()) stem = dir + (dir.back() == '/' ? "" : "/") + stem;
  if (output == session::Section::Output::frames) return media::free_name(stem, {""});
  const std::string free = media::free_name(stem, {".mp4"});
  // The free name comes back without its suffix; an empty one must stay empty, or ".mp4" alone
  // would pass for a name.
  return free.empty() ? free : free + ".mp4";
}

Export::Export(ExportJob job) : job_(std::move(job)), command_(section_command(job_.section)) {
  thread_ = std::thread([this] { run(); });
}

Export::~Export() {
  stop_ = true;
  thread_.join();
}

int Export::per_mille() const {
  const session::Section& s = job_.section;
  const std::uint32_t at = at_.load();
  if (at < s.first) return 0;
  if (at >= s.last) return 1000;
  // For a section 100 to 299, refresh 149 gives 50 * 1000 / 200 = 250. The product is 64-bit
  // because a long section would overflow 32 bits.
  return static_cast<int>(std::uint64_t{at - s.first + 1} * 1000 /
                          (std::uint64_t{s.last} - s.first + 1));
}

std::string Export::failure() const {
  const std::lock_guard lock(mutex_);
  return failure_;
}

void Export::run() {
  const session::Section& s = job_.section;
  std::string failure;
  // Called only for `failure`: keys it refuses end the export before anything runs.
  session::key_script(s.keys, failure);
  if (failure.empty()) {
    // Exactly what the command line would run: its own arguments, parsed.
    const std::vector<std::string> args = section_arguments(s);
    // These pointers borrow from `args`, which must stay unchanged while they are in use.
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    Options options;
    std::string error;
    if (!parse_options(static_cast<int>(argv.size()), argv.data(), options, error, s.in_show)) {
      failure = error;
    } else {
      bool stopped = false;
      RunHooks hooks;
      hooks.at_refresh = [this, &stopped](const platform::Frame& f) {
        at_ = f.refresh;
        if (!stop_) return;
        stopped = true;
        throw RunAborted{};
      };
      hooks.tell = [&failure](const std::string& line) {
        if (failure.empty()) failure = line;
      };
      const ShowProgram program{s.program.c_str(), job_.entry};
      const int status = run_course(options, s.command.c_str(), {&program, 1}, s.in_show, hooks);
      // A program's own end is 1 (a show's 0); 2 is a failure, already told.
      if (status == 2 && failure.empty()) failure = "the export failed";
      // Stopped part way (the window closed, Ctrl+C): no part of a section is left.
      if (stopped || interrupted()) {
        take_back();
        failure = "the export was stopped";
      }
    }
  }
  {
    const std::lock_guard lock(mutex_);
    failure_ = failure;
  }
  done_ = true;
}

void Export::take_back() const {
  const session::Section& s = job_.section;
  if (s.output == session::Section::Output::video) {
    ::unlink(s.path.c_str());
    return;
  }
  for (std::uint32_t r = s.first; r <= s.last; ++r) {
    char name[16];
    // Refresh 42 gives "/000042.png"; ten digits, the longest, fill the 16 bytes exactly with the
    // terminator. Names not written yet just fail to unlink.
    std::snprintf(name, sizeof name, "/%06" PRIu32 ".png", r);
    ::unlink((s.path + name).c_str());
  }
  ::unlink((s.path + "/final.png").c_str());
  ::rmdir(s.path.c_str());  // only once empty: nothing of anyone else's goes
}

}  // namespace host
