#include "host/runner.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "host/explain.hpp"
#include "host/headless.hpp"
#include "host/interrupt.hpp"
#include "host/options.hpp"
#include "host/progress.hpp"
#include "host/recorders.hpp"
#include "host/settings.hpp"
#include "host/video_encoder.hpp"
#include "host/window_part.hpp"
#include "session/player.hpp"

namespace host {

namespace {

constexpr int status_failure = 2;

// An error line as the terminal should show it: control characters (a
// newline, an escape sequence from an argument) written as escapes.
std::string printable(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    // C1 controls as UTF-8 (C2 80..C2 9F) act on some terminals as well.
    const bool c1 = c == 0xC2 && i + 1 < line.size() &&
                    static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(line[i + 1]) <= 0x9F;
    if (c >= 0x20 && c != 0x7F && !c1) {
      out += line[i];
      continue;
    }
    char escape[12];
    if (c == '\n') {
      std::snprintf(escape, sizeof escape, "\\n");
    } else if (c == '\t') {
      std::snprintf(escape, sizeof escape, "\\t");
    } else if (c == '\r') {
      std::snprintf(escape, sizeof escape, "\\r");
    } else if (c1) {
      std::snprintf(escape, sizeof escape, "\\xc2\\x%02x",
                    unsigned{static_cast<unsigned char>(line[++i])});
    } else {
      std::snprintf(escape, sizeof escape, "\\x%02x", unsigned{c});
    }
    out += escape;
  }
  return out;
}

int fail(const char* program, const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", program, printable(line).c_str());
  return status_failure;
}

// Set when the caller started the run with standard output closed.
bool standard_output_closed = false;

// A standard stream the caller closed is held by the null device from the
// start, so that no file opened later takes its number: a trace given fd 1
// would be "standard output" as well, and error lines would land in it.
void hold_closed_standard_streams() {
  standard_output_closed = ::fcntl(STDOUT_FILENO, F_GETFD) < 0;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0) continue;
    const int null = ::open("/dev/null", O_RDWR);  // the lowest free number: fd
    if (null >= 0 && null != fd) ::close(null);
  }
}

// `check_only`: for a file an encoder writes.
std::unique_ptr<OutputStream> open_stream(const std::string& path, const char* what,
                                          std::string& error, bool check_only = false) {
  auto out = std::make_unique<OutputStream>();
  std::string why;
  if (path == "-" && standard_output_closed) {
    error = std::string("cannot write the ") + what +
            " to standard output: it is closed; give a file, or start with standard output open";
    return nullptr;
  }
  if (!out->open(path, why, check_only)) {
    out->discard();
    error = std::string("cannot open the ") + what + " file '" + path + "' (" + why +
            "); choose a path you can write to";
    return nullptr;
  }
  return out;
}

// Text for standard output (help, version); a failure to write it is a
// failure of the run.
int put_text(const char* program, const std::string& text) {
  if (standard_output_closed)
    return fail(program, "cannot write to standard output (it is closed)");
  errno = 0;
  const bool written = std::fputs(text.c_str(), stdout) >= 0;
  if (std::fflush(stdout) == 0 && written && !std::ferror(stdout)) return 0;
  // A reader that stopped early (`--help | head -1`): the run ends by SIGPIPE, quietly.
  if (errno == EPIPE && interrupted()) return interrupt_status();
  return fail(program, std::string("cannot write to standard output (") +
                           (errno != 0 ? std::strerror(errno) : "write error") + ")");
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
      // Named by --only or as an argument: the name alone is what matters.
      error = "unknown program " + quoted(name) + "; the programs are " + names;
      return false;
    }
  }
  if (!options.from.empty() && !known(options.from)) {
    error = "unknown program " + quoted(options.from) + " for --from; the programs are " + names;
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

// The refreshes of a --frames list past `last`, the run's last refresh, as
// "a-b, c"; empty when the run reached them all.
std::string unreached_frames(const FrameSet& frames, std::uint32_t last) {
  std::string list;
  for (const FrameSet::Range& r : frames.ranges()) {
    if (r.last <= last) continue;
    const std::uint32_t first = std::max(r.first, last + 1);
    if (!list.empty()) list.append(", ");
    list.append(std::to_string(first));
    if (r.last > first) list.append("-").append(std::to_string(r.last));
  }
  return list;
}

// What the course tells the recorders as it goes: the trace's lines, the
// program whose end finishes an encoded video, the progress line's program.
class CourseNews final : public session::PlayerListener {
 public:
  CourseNews(bool is_show, TraceRecorder* trace, VideoRecorder* video, ProgressLine* progress)
      : is_show_(is_show), trace_(trace), video_(video), progress_(progress) {}

  void started(const session::Playing& now) override {
    count_ = now.count;
    if (video_) video_->set_last_program(now.index + 1 == now.count);
    if (progress_) progress_->now_playing(now.program->name, now.index);
    if (trace_ && is_show_) trace_->program_started(now.program->name);
  }
  void leaving(session::Move move, std::size_t to, std::uint32_t refresh,
               std::uint64_t ns) override {
    // The end of the course's last program finishes an encoded video.
    if (video_) video_->set_last_program(to == count_);
    if (trace_) {
      trace_->program_skipped(move == session::Move::next       ? "next"
                              : move == session::Move::previous ? "previous"
                                                                : "restart",
                              refresh, ns);
    }
  }
  void seeking(std::uint32_t from, std::uint32_t to) override {
    if (trace_) trace_->sought(from, to);
  }

 private:
  bool is_show_;
  TraceRecorder* trace_;
  VideoRecorder* video_;
  ProgressLine* progress_;
  std::size_t count_ = 1;
};

// The --keys seeks that went past their program's end: one still on its way
// when the program ended, which played to its end unseen. Told at the end of
// the run, as unreached --frames are.
class SeeksPastTheEnd final : public session::PlayerListener {
 public:
  SeeksPastTheEnd(const std::vector<KeyEvent>& keys, bool is_show) : keys_(keys), show_(is_show) {}

  void started(const session::Playing& now) override {
    program_ended(now.first_refresh);
    program_ = now.program->name;
  }
  // The window's own seeks are not --keys'.
  void seeking(std::uint32_t from, std::uint32_t to) override {
    on_the_way_.reset();
    for (const KeyEvent& e : keys_) {
      if (e.refresh == from && e.seek_to == to) on_the_way_ = e;
    }
  }
  void arrived(const platform::Frame& /*at*/) override { on_the_way_.reset(); }
  // The program playing ended at refresh `end`.
  void program_ended(std::uint32_t end) {
    if (!on_the_way_) return;
    lines_.push_back("--keys: seek=" + std::to_string(*on_the_way_->seek_to) + "@" +
                     std::to_string(on_the_way_->refresh) + " went past " +
                     (show_ ? "the end of " + program_ : std::string("the program's end")) +
                     ", at refresh " + std::to_string(end));
    on_the_way_.reset();
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  const std::vector<KeyEvent>& keys_;
  bool show_;
  std::string program_;
  std::optional<KeyEvent> on_the_way_;
  std::vector<std::string> lines_;
};

// The outputs of a run, opened and checked before anything existing changes.
struct Outputs {
  RecordDir record_dir;
  RecordDir inspect_dir;
  RecordDir screenshot_dir;
  std::unique_ptr<OutputStream> trace;
  std::unique_ptr<OutputStream> video;
  std::unique_ptr<EncoderChild> encoder;  // for an encoded --video
  std::unique_ptr<WindowPart> window;

  // The run never starts: whatever the checks made goes again.
  void discard() {
    window.reset();
    encoder.reset();
    if (trace) trace->discard();
    if (video) video->discard();
    // Deepest first: the inspect folder may sit in one the record folder made.
    screenshot_dir.discard();
    inspect_dir.discard();
    record_dir.discard();
  }
};

// Every check that can fail, in an order that changes nothing on the way:
// streams are opened without truncating them, a missing record folder is
// made (and taken back on a later failure), the window opens last.
bool open_outputs(const Options& options, const char* program_name, bool is_show, Outputs& outputs,
                  std::string& error) {
  const auto failed = [&] {
    outputs.discard();
    return false;
  };
  if (!options.trace_path.empty()) {
    outputs.trace = open_stream(options.trace_path, "trace", error);
    if (!outputs.trace) return failed();
  }
  const VideoFormat video_format = video_format_for(options.video_path);
  const bool encoded = options.video_path != "-" && video_format != VideoFormat::y4m;
  if (!options.video_path.empty()) {
    outputs.video = open_stream(options.video_path, "video", error, encoded);
    if (!outputs.video) return failed();
    // As compressors do: binary on a terminal is only noise, and a lot of it.
    if (outputs.video->terminal()) {
      error = "cannot write the video to " + outputs.video->description() +
              ": it is a terminal; give a file name, or send it to a pipe or a file";
      return failed();
    }
  }
  if (outputs.trace && outputs.video && outputs.trace->same_file(*outputs.video)) {
    error = "--trace '" + options.trace_path + "' and --video '" + options.video_path +
            "' are the same file; send them to different files";
    return failed();
  }
  if (!options.record_dir.empty()) {
    error = outputs.record_dir.prepare(options.record_dir);
    if (!error.empty()) return failed();
  }
  if (!options.inspect_dir.empty()) {
    error = outputs.inspect_dir.prepare(options.inspect_dir, "inspect folder");
    if (!error.empty()) return failed();
  }
  // Both write NNNNNN.png and final.png: one folder would lose one of them.
  if (outputs.record_dir.same_folder(outputs.inspect_dir)) {
    error = "--record '" + options.record_dir + "' and --inspect '" + options.inspect_dir +
            "' are the same folder; give them different folders";
    return failed();
  }
  // A picture would be renamed over the file, which would be lost.
  const struct {
    const RecordDir& dir;
    const char* option;
    const std::string& path;
  } folders[] = {{outputs.record_dir, "--record", options.record_dir},
                 {outputs.inspect_dir, "--inspect", options.inspect_dir}};
  for (const auto& folder : folders) {
    for (const auto& [option, path] :
         {std::pair{"--trace", &options.trace_path}, std::pair{"--video", &options.video_path}}) {
      if (!folder.dir.gets(*path)) continue;
      error = std::string(option) + " '" + *path + "' is named like a picture of " + folder.option +
              " '" + folder.path + "'; give it another name";
      return failed();
    }
  }
  if (!options.headless && !options.screenshot_dir.empty()) {
    // Known to take F12's pictures before the show starts, not at the first one.
    error = outputs.screenshot_dir.prepare(options.screenshot_dir, "screenshot folder");
    if (!error.empty()) return failed();
  }
  // The encoder starts once every other file is known to be fine.
  if (!options.video_path.empty() && encoded) {
    outputs.encoder = std::make_unique<EncoderChild>();
    if (!outputs.encoder->start(options.video_path, video_format,
                                {options.video_width, options.video_height}, error)) {
      return failed();
    }
  }
  if (!options.headless) {
    // The window as the user last set it, where the command line is silent.
    // A bad settings file costs one line, a bad line of it one line, never the show.
    const std::string settings_file =
        settings_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    std::string why;
    std::vector<std::string> skipped;
    const WindowSettings remembered = load_settings(settings_file, why, &skipped);
    if (!why.empty()) {
      std::fprintf(stderr, "%s: %s\n", program_name,
                   printable(why + "; using the defaults").c_str());
    }
    for (const std::string& line : skipped) {
      std::fprintf(stderr, "%s: %s\n", program_name, printable(line).c_str());
    }
    Options chosen = options;
    apply_settings(remembered, chosen);
    WindowPart::Settings settings;
    settings.program = program_name;
    settings.scale = chosen.scale;
    settings.fullscreen = chosen.fullscreen;
    settings.present = chosen.present;
    settings.scaling = chosen.scaling;
    settings.screenshot_dir = chosen.screenshot_dir;
    settings.show = is_show;
    settings.fast_forward = chosen.fast_forward;
    settings.settings_path = settings_file;
    settings.renderer = chosen.renderer;
    outputs.window = open_window(settings, error);
    if (!outputs.window) return failed();
  }
  return true;
}

int run(int argc, char** argv, const char* program_name, std::span<const ShowProgram> programs,
        bool is_show, std::string_view about) {
  // From the start, so that a signal while the checks run still ends the run
  // as one: nothing made, nothing changed.
  const InterruptGuard guard;
  hold_closed_standard_streams();
  Options options;
  std::string error;
  if (!parse_options(argc, argv, options, error, is_show)) return fail(program_name, error);
  if (options.help) {
    std::vector<std::string> names;
    if (is_show) {
      for (const ShowProgram& p : programs) names.emplace_back(p.name);
    }
    return put_text(program_name, usage_text(program_name, names, about));
  }
  if (options.version) {
    return put_text(program_name, std::string(program_name) + " " + DEMO_VERSION + "\n");
  }
  std::vector<ShowProgram> chosen;
  if (!select_programs(programs, options, chosen, error)) return fail(program_name, error);
  if (options.explain) {
    // A replay of its own, to the refresh asked for: nothing else runs.
    session::PixelHistory history;
    const session::ExplainCourse course{
        .programs = chosen, .show = is_show, .speed = options.speed, .give_up = interrupted};
    const bool explained = session::explain_pixel(course, *options.explain, history, error);
    if (interrupted()) return interrupt_status();
    if (!explained) return fail(program_name, "--explain: " + error);
    return put_text(program_name, to_json(history) + "\n");
  }
  return run_course(options, program_name, chosen, is_show);
}

}  // namespace

int run_course(const Options& options, const char* program_name,
               std::span<const ShowProgram> chosen, bool is_show, const RunHooks& hooks) {
  // Each line for the user: standard error, or the caller's.
  const auto tell = [&](const std::string& line) {
    if (hooks.tell) {
      hooks.tell(line);
    } else {
      std::fprintf(stderr, "%s: %s\n", program_name, printable(line).c_str());
    }
  };
  std::string error;
  Outputs outputs;
  const bool opened = open_outputs(options, program_name, is_show, outputs, error);
  // A signal while a check waited (a FIFO's open waits for its reader) ends
  // the run as interrupted: the check's failure was the signal's doing.
  if (!opened && !interrupted()) {
    tell(error);
    return status_failure;
  }
  if (interrupted()) {
    outputs.discard();
    return interrupt_status();
  }
  // What an earlier run killed while writing left beside the files goes.
  if (outputs.trace) outputs.trace->begin();
  if (outputs.encoder) {
    outputs.encoder->begin();
  } else if (outputs.video) {
    outputs.video->begin();
  }
  // One measurement of each course for everything that tells its length (the
  // window, the progress line, the inspector's pictures, the folders). An
  // earlier run's pictures in a picture folder go once this run has its first
  // one there: up to the run's length, the courses' lengths summed (one that
  // is not known, as long as a course may be).
  session::CourseLengths courses(options.speed);
  if (!options.record_dir.empty() || !options.inspect_dir.empty()) {
    for (const ShowProgram& p : chosen) courses.start(p.entry);
  }
  const auto clear_earlier_run = [&](RecordDir& dir) {
    return [&courses, &chosen, folder = &dir](std::string_view kept) {
      std::uint64_t length = 0;
      for (const ShowProgram& p : chosen) {
        const auto course = course_when_known(courses, p.entry);
        length += course && course->refreshes != 0 ? course->refreshes : session::course_limit;
      }
      return folder->clear_earlier_run(
          kept, static_cast<std::uint32_t>(std::min<std::uint64_t>(length, UINT32_MAX)));
    };
  };

  // Sinks in the order they finish a program: the pictures and the video
  // first, so that the trace's exit line can tell when one of them failed.
  std::unique_ptr<PngRecorder> png;
  if (!options.record_dir.empty()) {
    png = std::make_unique<PngRecorder>(options.record_dir, options.frames);
    png->set_first_picture(clear_earlier_run(outputs.record_dir));
  }
  std::unique_ptr<VideoRecorder> video;
  if (outputs.encoder) {
    const bool gif = video_format_for(options.video_path) == VideoFormat::gif;
    video = std::make_unique<VideoRecorder>(
        std::move(outputs.encoder), options.frames,
        gif ? VideoRecorder::Stream::rgb : VideoRecorder::Stream::y4m, gif ? gif_refresh_step : 1);
  } else if (outputs.video) {
    video = std::make_unique<VideoRecorder>(std::move(outputs.video), options.frames);
  }
  std::unique_ptr<TraceRecorder> trace;
  if (outputs.trace) trace = std::make_unique<TraceRecorder>(std::move(outputs.trace));
  // Built on the PC's adapter, below.
  std::unique_ptr<InspectRecorder> inspect;
  WindowPart* window = outputs.window.get();

  // The failure that decides the run's end, if any: the one that stopped the
  // run (`thrown`, a recorder's own line) first, then any met while finishing
  // the files. A pipe whose reader went away on the same interrupt is no
  // failure: the run was being stopped anyway.
  std::string thrown;
  const auto failure = [&] {
    const struct {
      const std::string* error;
      bool reader_gone;
    } errors[] = {{png ? &png->error() : nullptr, false},
                  {inspect ? &inspect->error() : nullptr, false},
                  {video ? &video->error() : nullptr, video && video->reader_gone()},
                  {trace ? &trace->error() : nullptr, trace && trace->reader_gone()}};
    const auto counts = [&](const auto& e) {
      return e.error != nullptr && !e.error->empty() && !(interrupted() && e.reader_gone);
    };
    for (const auto& e : errors) {
      if (counts(e) && *e.error == thrown) return thrown;
    }
    for (const auto& e : errors) {
      if (counts(e)) return *e.error;
    }
    return std::string();
  };
  // A host failure makes the status 2, unless the run was interrupted: then it
  // ends as interrupted, and the failure is still told.
  const auto ending = [&](int code) {
    Ending e{code, failure()};
    if (interrupted()) {
      e.status = interrupt_status();
    } else if (!e.failure.empty()) {
      e.status = status_failure;
    }
    return e;
  };
  if (trace) trace->set_ending(ending);

  std::unique_ptr<HeadlessLink> headless;
  if (!window) headless = std::make_unique<HeadlessLink>(options.keys, hooks.at_refresh);
  session::Player::Course course;
  course.programs = chosen;
  course.show = is_show;
  course.speed = options.speed;
  course.lengths = &courses;
  if (!options.inspect_dir.empty()) {
    // The inspector's pictures are the same every run: a program's start
    // waits for its length, unless Ctrl+C ends the wait.
    course.length_at_start = [&courses](platform::ProgramEntry entry) {
      return course_when_known(courses, entry);
    };
  }
  session::Player player(std::move(course), window ? static_cast<session::PlayerHost&>(*window)
                                                   : static_cast<session::PlayerHost&>(*headless));
  platform::Pc& pc = player.pc();
  if (headless) headless->attach(player);
  if (!options.inspect_dir.empty()) {
    inspect = std::make_unique<InspectRecorder>(pc.vga(), options.inspect_dir, options.frames);
    inspect->set_first_picture(clear_earlier_run(outputs.inspect_dir));
    player.follow(inspect->inspector());
  }
  // Every sink behind the player, which a seek plays unseen.
  if (png) player.add_sink(*png);
  if (inspect) player.add_sink(*inspect);
  if (video) player.add_sink(*video);
  if (trace) player.add_sink(*trace);
  // Progress on a terminal while a headless run writes its files: never in
  // a pipe or a log, where a rewritten line would only be noise.
  std::unique_ptr<ProgressLine> progress;
  const bool writes = !options.record_dir.empty() || !options.inspect_dir.empty() ||
                      !options.video_path.empty() || !options.trace_path.empty();
  if (!window && writes && !options.quiet && !hooks.tell && ::isatty(STDERR_FILENO) == 1) {
    std::vector<platform::ProgramEntry> entries;
    for (const ShowProgram& p : chosen) entries.push_back(p.entry);
    // Pictures and video frames take nearly all the time: the line counts those.
    const bool pictures =
        !options.record_dir.empty() || !options.inspect_dir.empty() || !options.video_path.empty();
    progress = std::make_unique<ProgressLine>(STDERR_FILENO, program_name, std::move(entries),
                                              courses, pictures ? options.frames : FrameSet{});
    player.add_sink(*progress);
  }
  if (window) {
    player.add_sink(*window);
    window->start(player, options.keys);
    player.command(session::Command::set_pace(options.pace));
  }
  CourseNews news(is_show, trace.get(), video.get(), progress.get());
  player.listen(news);
  SeeksPastTheEnd past_the_end(options.keys, is_show);
  player.listen(past_the_end);
  // A recorder that failed while finishing the program's files ends the show too.
  player.set_carry_on([&] { return failure().empty(); });
  int status = 0;
  bool ended_early = false;
  try {
    status = player.play().status;
  } catch (const RunAborted& e) {
    status = e.status;
    ended_early = true;
    if (video) video->set_last_program(true);
    pc.end_program(status);
  } catch (const HostFailure& e) {
    thrown = e.what();
    status = status_failure;
    ended_early = true;
    if (video) video->set_last_program(true);
    pc.end_program(status);
  }
  past_the_end.program_ended(pc.refresh_count());
  // A show left early for a failure met while finishing a program's files.
  if (video) video->finish();
  if (trace && is_show) trace->show_end(status, pc.refresh_count(), pc.now_ns());
  if (trace) trace->finish();
  const Ending end = ending(status);
  if (progress) progress->clear();
  if (!end.failure.empty()) tell(end.failure);
  // A run that ended by itself before refreshes it was asked to picture says
  // so: a folder holding only final.png would otherwise look like success.
  if (!ended_early && end.failure.empty() && (png || inspect || video)) {
    const std::string unreached = unreached_frames(options.frames, pc.refresh_count());
    if (!unreached.empty()) {
      tell("--frames: the run ended at refresh " + std::to_string(pc.refresh_count()) +
           ", before refreshes " + unreached +
           (png || inspect ? "; no pictures were written for them"
            : video && video->made_nothing()
                ? "; the video has no frames, so '" + options.video_path + "' was not made"
                : "; the video has no frames of them"));
    }
  }
  if (!ended_early && end.failure.empty()) {
    for (const std::string& line : past_the_end.lines()) tell(line);
  }
  return end.status;
}

int run_main(int argc, char** argv, const char* program_name, platform::ProgramEntry entry,
             std::string_view about) {
  const ShowProgram program{program_name, entry};
  return end_by_signal(run(argc, argv, program_name, {&program, 1}, false, about));
}

int run_show(int argc, char** argv, const char* show_name, std::span<const ShowProgram> programs,
             std::string_view about) {
  return end_by_signal(run(argc, argv, show_name, programs, true, about));
}

}  // namespace host
