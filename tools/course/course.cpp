/*
 * Plays programs from the catalogue on an emulated PC and turns what they show into text lines and
 * FNV-1a digests that can be compared between runs. A run first becomes a list of catalogue
 * entries; a new PC is then built for its speed, sinks and host are attached, and the entries play
 * in catalogue order. One path records a line per frame, another digests the inspector's view at
 * chosen refreshes, and a third digests a video file written to a temporary folder. The remaining
 * functions list the runs and format the text around the results.
 */
#include "tools/course/course.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <filesystem>
#include <fstream>

#include <stdlib.h>

#include "host/recorders.hpp"
#include "inspect/inspector.hpp"
#include "programs/demo/catalog.hpp"
#include "session/course_length.hpp"

namespace course {

namespace {

// Every digest here starts from these two numbers, so changing either changes all recorded values.
constexpr std::uint64_t fnv_offset = 0xCBF29CE484222325u;
constexpr std::uint64_t fnv_prime = 0x100000001B3u;

// FNV-1a over 64-bit little-endian words: eight times fewer multiplies than
// over bytes, and still every byte and its position count.
std::uint64_t digest(const std::uint8_t* data, std::size_t size) {
  // Hashing words gives other values than the byte-wise loops in video() and digest_of(), so the
  // two forms can't be swapped without changing recorded digests.
  std::uint64_t h = fnv_offset;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t w = 0;
    // Shifts build the word lowest byte first whatever the host's byte order, and data needs no
    // alignment.
    for (unsigned b = 0; b < 8; ++b) w |= std::uint64_t{data[i + b]} << (8 * b);
    h = (h ^ w) * fnv_prime;
  }
  // The last size % 8 bytes go in singly: 10 bytes make one word and two single steps.
  for (; i < size; ++i) h = (h ^ data[i]) * fnv_prime;
  return h;
}

// The fields must stay in the order that columns names. At their longest they still fit the
// buffer, so snprintf cuts nothing.
std::string describe(const platform::Frame& f) {
  char line[192];
  std::snprintf(line, sizeof line,
                "%" PRIu32 " %" PRIu64 " %u %u %d %" PRIu32 " %" PRIu32 " %" PRIu32 " %016" PRIx64
                " %016" PRIx64,
                f.refresh, f.time_ns, unsigned{f.start}, unsigned{f.offset}, f.chain4 ? 1 : 0,
                f.dac_writes, f.mem_writes, f.port_writes, digest(f.pixels.data(), f.pixels.size()),
                digest(f.dac.data(), f.dac.size()));
  return line;
}

// Writes a line per frame and delivers the course's keys, as a headless host would.
class Recorder : public platform::FrameSink, public platform::HostLink {
 public:
  Recorder(platform::Pc& pc, std::vector<Key> keys) : pc_(pc), keys_(std::move(keys)) {}

  void frame(const platform::Frame& f) override { lines.push_back(describe(f)); }
  void program_end(const platform::Frame& last, int exit_code) override {
    lines.push_back("exit " + std::to_string(exit_code) + " " + describe(last));
  }
  // Keys go out in list order, so the list must be sorted by refresh: an early key behind a later
  // one would wait for it. Comparing with <= still delivers a key if its exact refresh is passed
  // over.
  void refresh(const platform::Frame& f) override {
    while (next_ < keys_.size() && keys_[next_].refresh <= f.refresh) {
      pc_.deliver_scan_code(keys_[next_++].scan_code);
    }
  }

  std::vector<std::string> lines;

 private:
  platform::Pc& pc_;
  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

constexpr std::uint8_t esc_pressed = 0x01;

// Draws the inspector's view at the telling refreshes of each program it is
// told of, one digest a view.
class ViewRecorder : public platform::FrameSink {
 public:
  explicit ViewRecorder(const platform::Vga& vga) : inspector_(vga) {}

  // Must be called before each program runs; clearing the count and the seen flags lets every
  // program report its own start, flip and so on.
  void now_playing(const inspect::Course& course) {
    inspector_.now_playing(course);
    in_program_ = 0;
    seen_ = {};
  }

  void frame(const platform::Frame& f) override {
    // The inspector takes the frame first, because the marks and the timeline's last entry read
    // below must describe this frame.
    inspector_.frame(f);
    ++in_program_;
    const inspect::Inspector::Marks& m = inspector_.marks();
    const bool new_start = inspector_.timeline().back().flipped;
    bool dac = false, registers = false;
    for (const bool b : m.dac) dac = dac || b;
    for (std::size_t i = 0; i < m.changed.size(); ++i) {
      // Changes to registers flagged wide don't count.
      registers = registers || (m.changed[i] && !inspect::Inspector::registers[i].wide);
    }
    std::string why;
    // Gives each reason at most once per program and joins those that fall on the same frame, as
    // in "start+flip". A condition that is false leaves its flag unset, so it can still fire
    // later.
    const auto note = [&](bool happened, bool& seen, const char* name) {
      if (!happened || seen) return;
      seen = true;
      why.append(why.empty() ? "" : "+").append(name);
    };
    note(in_program_ == 1, seen_.start, "start");
    note(inspector_.other_page().has_value(), seen_.flip, "flip");
    // A moved start address counts as a pan only while the inspector reports no other page;
    // otherwise it belongs to a flip.
    note(new_start && !inspector_.other_page(), seen_.pan, "pan");
    // DAC and register changes on a program's first frame are passed over without using up their
    // one report.
    note(in_program_ > 1 && dac, seen_.dac, "dac");
    note(in_program_ > 1 && registers, seen_.registers, "registers");
    note(in_program_ == inspect::Inspector::timeline_length + 40, seen_.full, "full");
    if (!why.empty()) draw(f, why);
  }
  void program_end(const platform::Frame& last, int /*exit_code*/) override {
    inspector_.program_end(last);
    draw(last, "end");
  }

  std::vector<std::string> lines;

 private:
  void draw(const platform::Frame& f, const std::string& why) {
    const inspect::Picture& p = inspector_.draw(f);
    // Pixels are split into bytes lowest first, so the digest is the same on hosts of either byte
    // order.
    std::vector<std::uint8_t> bytes(p.pixels.size() * 4);
    for (std::size_t i = 0; i < p.pixels.size(); ++i) {
      for (unsigned b = 0; b < 4; ++b)
        bytes[4 * i + b] = static_cast<std::uint8_t>(p.pixels[i] >> (8 * b));
    }
    char line[96];
    std::snprintf(line, sizeof line, "%" PRIu32 " %s %016" PRIx64, f.refresh, why.c_str(),
                  digest(bytes.data(), bytes.size()));
    lines.push_back(line);
  }

  struct Seen {
    bool start = false, flip = false, pan = false, dac = false, registers = false, full = false;
  };
  inspect::Inspector inspector_;
  std::uint32_t in_program_ = 0;
  Seen seen_;
};

// "demo" selects the whole catalogue, any other name its matching entry. The result is never
// empty, since an unknown name throws.
std::vector<programs::CatalogEntry> entries_of(const Run& run) {
  std::vector<programs::CatalogEntry> entries;
  for (const programs::CatalogEntry& e : programs::catalog()) {
    if (run.program == "demo" || run.program == e.name) entries.push_back(e);
  }
  if (entries.empty()) throw std::invalid_argument("no program '" + run.program + "'");
  return entries;
}

}  // namespace

const char* const columns =
    "refresh time_ns start offset chain4 dac_writes mem_writes port_writes pixels dac";

std::vector<Run> refresh_courses() {
  std::vector<Run> runs;
  for (const programs::CatalogEntry& e : programs::catalog())
    runs.push_back({e.name, e.name, {}, 1.0});
  // Esc held from refresh 700 ends the credits at the end of the line then scrolling.
  runs.push_back({"credits-esc", "credits", {{700, esc_pressed}}});
  return runs;
}

std::vector<Run> summary_courses() {
  std::vector<Run> runs;
  for (const double speed : {0.5, 1.0, 2.0, 4.0}) {
    for (const programs::CatalogEntry& e : programs::catalog()) {
      // At speed 1 only the whole demo is listed, so a catalogue of n programs gives 3n + 4 runs.
      if (speed != 1.0) runs.push_back({e.name, e.name, {}, speed});
    }
    runs.push_back({"demo", "demo", {}, speed});
  }
  return runs;
}

std::vector<std::string> record(const Run& run) {
  const std::vector<programs::CatalogEntry> entries = entries_of(run);
  auto pc = std::make_unique<platform::Pc>(platform::BusCosts::scaled(run.speed));
  Recorder recorder(*pc, run.keys);
  pc->add_sink(recorder);
  pc->set_host(recorder);
  // The show plays every program on one PC, one after another.
  for (const programs::CatalogEntry& e : entries) platform::run_program(*pc, e.entry);
  // A member of a local object is not moved implicitly on return, hence the std::move.
  return std::move(recorder.lines);
}

std::vector<Run> inspector_courses() {
  std::vector<Run> runs = refresh_courses();
  runs.push_back({"demo", "demo", {}, 1.0});
  return runs;
}

std::vector<std::string> inspect(const Run& run) {
  const std::vector<programs::CatalogEntry> entries = entries_of(run);
  auto pc = std::make_unique<platform::Pc>(platform::BusCosts::scaled(run.speed));
  Recorder keys(*pc, run.keys);
  ViewRecorder views(pc->vga());
  pc->add_sink(views);
  // This recorder serves only as the host that delivers keys; the views come from the sink.
  pc->set_host(keys);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    inspect::Course course{entries[i].name, i, entries.size(), 0, pc->now_ns()};
    // The measurement takes no keys, so it would give the wrong length for a run that has them;
    // refreshes then stays 0.
    if (run.keys.empty())
      course.refreshes = session::measure_course(entries[i].entry, run.speed).refreshes;
    views.now_playing(course);
    platform::run_program(*pc, entries[i].entry);
  }
  return std::move(views.lines);
}

std::vector<Run> video_courses() {
  return {{"rotozoom", "rotozoom", {}, 1.0}};
}

std::string video(const Run& run) {
  const std::vector<programs::CatalogEntry> entries = entries_of(run);
  // A course that never ends (a fault planted by the mutation sweep) would
  // fill the disk with frames until it is killed: it is measured first, on no
  // disk, and refused.
  for (const programs::CatalogEntry& e : entries) {
    if (run.keys.empty() && session::measure_course(e.entry, run.speed).refreshes == 0)
      throw std::runtime_error(std::string(e.name) + " did not end within the course limit");
  }
  std::string dir = (std::filesystem::temp_directory_path() / "course-video-XXXXXX").string();
  // mkdtemp replaces the X's in place, so dir holds the real folder name from here on.
  if (::mkdtemp(dir.data()) == nullptr) throw std::runtime_error("cannot make a folder in /tmp");
  const std::string path = dir + "/video.y4m";
  std::string error;
  {
    // The recorder takes over the stream, and both are gone at the end of this block, before the
    // file is read back.
    auto out = std::make_unique<host::OutputStream>();
    if (!out->open(path, error)) throw std::runtime_error("cannot write " + path + ": " + error);
    auto pc = std::make_unique<platform::Pc>(platform::BusCosts::scaled(run.speed));
    Recorder keys(*pc, run.keys);
    host::VideoRecorder recorder(std::move(out));
    pc->add_sink(recorder);
    pc->set_host(keys);
    for (const programs::CatalogEntry& e : entries) platform::run_program(*pc, e.entry);
    recorder.finish();
    // Copied out because the recorder doesn't outlive the block; it is thrown only once the folder
    // has been removed.
    error = recorder.error();
  }
  std::uint64_t h = fnv_offset;
  std::uint64_t bytes = 0;
  {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    // The last, short read fails but still leaves its bytes in gcount(): 2.5 MiB comes as two full
    // chunks and one of 524288 bytes.
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
      for (std::streamsize i = 0; i < in.gcount(); ++i)
        h = (h ^ static_cast<unsigned char>(chunk[static_cast<std::size_t>(i)])) * fnv_prime;
      bytes += static_cast<std::uint64_t>(in.gcount());
    }
  }
  std::filesystem::remove_all(dir);
  if (!error.empty()) throw std::runtime_error(error);
  const std::size_t header = std::strlen(host::VideoRecorder::header);
  // Each frame takes a 6-byte "FRAME" line, newline included, and three bytes per pixel.
  const std::uint64_t record =
      6 + 3 * std::uint64_t{platform::screen_width} * platform::screen_height;
  char line[96];
  // The test for a file shorter than the header keeps the unsigned subtraction from wrapping; the
  // division drops an incomplete last frame.
  std::snprintf(line, sizeof line, "%" PRIu64 " %" PRIu64 " %016" PRIx64,
                bytes < header ? 0 : (bytes - header) / record, bytes, h);
  return line;
}

std::string digest_of(const std::vector<std::string>& lines) {
  std::uint64_t h = fnv_offset;
  for (const std::string& line : lines) {
    for (const char c : line) h = (h ^ static_cast<unsigned char>(c)) * fnv_prime;
    // Hashing a newline after each line makes the line breaks count: "ab", "c" and "a", "bc" give
    // different digests. An empty list gives fnv_offset itself.
    h = (h ^ '\n') * fnv_prime;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, h);
  return text;
}

std::string speed_text(double speed) {
  char text[32];
  // %g drops trailing zeros: 1.0 becomes "1" and 0.5 stays "0.5".
  std::snprintf(text, sizeof text, "%g", speed);
  return text;
}

std::string header(const Run& run) {
  std::string text = "# The whole course of ";
  text.append(run.program).append(" at --speed ").append(speed_text(run.speed));
  // Each key reads code@refresh, so Esc at refresh 700 gives ", scan codes 1@700"; without keys
  // the phrase is left out.
  for (std::size_t i = 0; i < run.keys.size(); ++i) {
    text.append(i == 0 ? ", scan codes " : ",")
        .append(std::to_string(unsigned{run.keys[i].scan_code}))
        .append("@")
        .append(std::to_string(run.keys[i].refresh));
  }
  text.append(", run headless on a fresh emulated PC.\n")
      .append("# Made by build/tools/course_digest --write tests/courses; remade only when a\n")
      .append(
          "# change to what the program shows is meant (say which refreshes changed and why).\n")
      .append("# One line per refresh: ")
      .append(columns)
      .append("\n# (pixels and dac: FNV-1a digests of the composed frame), then\n")
      .append("# exit <status> and the same columns for the display the program leaves.\n");
  return text;
}

}  // namespace course
