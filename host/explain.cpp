#include "host/explain.hpp"

#include <functional>

#include "host/interrupt.hpp"
#include "host/recorders.hpp"
#include "platform/dac.hpp"
#include "platform/pc.hpp"
#include "session/player.hpp"

namespace host {

namespace {

// Plays the course unseen up to refresh `refresh` and stops there, where
// `at` is called with the frame the display shows (its pixels composed).
class RunTo final : public session::PlayerHost, public platform::FrameSink {
 public:
  using At = std::function<void(const platform::Frame&, session::Player&)>;
  RunTo(std::uint32_t refresh, At at) : refresh_(refresh), at_(std::move(at)) {}

  // True when the refresh was reached, false when the course ended first.
  bool run(session::Player& player) {
    player_ = &player;
    player.add_sink(*this);
    player.play();
    return reached_;
  }

  void frame(const platform::Frame& f) override {
    if (f.refresh == refresh_ && !reached_) {
      reached_ = true;
      at_(f, *player_);
    }
  }
  bool wants_pixels(std::uint32_t refresh) const override { return refresh == refresh_; }
  // Ctrl+C gives the replay up at once; the runner then ends as interrupted.
  void refresh(const platform::Frame& f) override {
    if (f.refresh >= refresh_ || interrupted()) player_->command(session::Command::abandon());
  }
  void wait_paused() override { player_->command(session::Command::pause(false)); }

 private:
  std::uint32_t refresh_;
  At at_;
  session::Player* player_ = nullptr;
  bool reached_ = false;
};

// Keeps every write the adapter tells of, with its refresh and routine.
class Watcher final : public platform::WriteWatch {
 public:
  explicit Watcher(const platform::Pc& pc) : pc_(pc) {}
  void store(const Store& s) override {
    writes.push_back({pc_.refresh_count() + 1, s.cpu_offset, s.value, s.written, s.map_mask,
                      s.write_mode, s.latches, s.mode_set, pc_.routine()});
  }
  void dac(unsigned /*component*/, std::uint8_t /*value*/, bool mode_set) override {
    dac_known = true;
    dac_refresh = pc_.refresh_count() + 1;
    dac_routine = pc_.routine();
    dac_mode_set = mode_set;
  }

  std::vector<PixelHistory::Write> writes;  // oldest first
  bool dac_known = false;
  std::uint32_t dac_refresh = 0;
  std::string dac_routine;
  bool dac_mode_set = false;

 private:
  const platform::Pc& pc_;
};

session::Player::Course course_of(std::span<const session::Program> programs, bool show,
                                  double speed) {
  session::Player::Course course;
  course.programs = programs;
  course.show = show;
  course.speed = speed;
  return course;
}

const char* unit_name(platform::scan::Unit unit) {
  switch (unit) {
    case platform::scan::Unit::double_word:
      return "double-word";
    case platform::scan::Unit::word:
      return "word";
    case platform::scan::Unit::byte:
      break;
  }
  return "byte";
}

template <std::size_t N>
std::string array_of(const std::array<std::uint8_t, N>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < N; ++i) out += (i ? ", " : "") + std::to_string(values[i]);
  return out + "]";
}

}  // namespace

bool explain_pixel(std::span<const session::Program> programs, bool show, double speed,
                   const ExplainPoint& point, PixelHistory& h, std::string& error) {
  h = {};
  h.at = point;
  // Once to learn where the scan-out fetches the pixel.
  {
    RunTo host(point.refresh, [&](const platform::Frame& f, session::Player& player) {
      const platform::Vga& vga = player.pc().vga();
      h.program = player.playing().program != nullptr ? player.playing().program->name : "";
      h.start = f.start;
      h.crtc_offset = f.offset;
      h.chain4 = f.chain4;
      h.unit = vga.scan_unit();
      h.row_counter =
          platform::scan::row_counter(f.start, f.offset, static_cast<unsigned>(point.y));
      h.counter = static_cast<std::uint16_t>(h.row_counter + point.x / 4);
      h.plane = static_cast<unsigned>(point.x % 4);
      h.offset = platform::scan::address(h.unit, h.counter);
      h.byte = vga.plane(h.plane)[h.offset];
      h.pel_mask = vga.pel_mask();
      h.index = f.pixels[static_cast<std::size_t>(point.y * platform::screen_width + point.x)];
      for (unsigned c = 0; c < 3; ++c) {
        h.rgb6[c] = f.dac[3u * h.index + c];
        h.rgb[c] = platform::dac_to_8bit(h.rgb6[c]);
      }
      // The CPU offset a store takes to reach that byte under the memory mode.
      if (vga.chain4()) {
        h.address = static_cast<std::uint16_t>(h.offset | h.plane);
      } else if ((vga.sequencer(platform::reg::memory_mode) & platform::bit::odd_even_off) != 0) {
        h.address = h.offset;
      } else {
        h.address = static_cast<std::uint16_t>((h.offset & 0xFFFEu) | (h.plane & 1u));
      }
    });
    session::Player player(course_of(programs, show, speed), host);
    if (!host.run(player)) {
      error = "the course ends at refresh " + std::to_string(player.pc().refresh_count()) +
              ", before refresh " + std::to_string(point.refresh);
      return false;
    }
  }
  // Again with a watch on that byte and its DAC entry.
  RunTo host(point.refresh, [](const platform::Frame&, session::Player&) {});
  session::Player player(course_of(programs, show, speed), host);
  Watcher watcher(player.pc());
  player.pc().watch_writes(&watcher, h.plane, h.offset, h.index);
  host.run(player);
  player.pc().watch_writes(nullptr, 0, 0, 0);
  for (auto w = watcher.writes.rbegin(); w != watcher.writes.rend(); ++w) {
    if (w->refresh <= point.refresh) h.writes.push_back(*w);
  }
  h.dac_known = watcher.dac_known;
  h.dac_refresh = watcher.dac_refresh;
  h.dac_routine = watcher.dac_routine;
  h.dac_mode_set = watcher.dac_mode_set;
  return true;
}

std::string to_json(const PixelHistory& h) {
  const auto n = [](auto v) { return std::to_string(v); };
  std::string out = "{";
  out += "\"program\": " + json_string(h.program);
  out += ", \"x\": " + n(h.at.x) + ", \"y\": " + n(h.at.y) + ", \"refresh\": " + n(h.at.refresh);
  out += ", \"index\": " + n(h.index) + ", \"rgb\": " + array_of(h.rgb);
  out += ", \"plane\": " + n(h.plane) + ", \"offset\": " + n(h.offset);
  out += ", \"address\": " + n(h.address) + ", \"byte\": " + n(h.byte);
  out += ", \"pel_mask\": " + n(h.pel_mask);
  out += ", \"scan\": {\"start\": " + n(h.start) + ", \"crtc_offset\": " + n(h.crtc_offset) +
         ", \"row_pitch\": " + n(platform::scan::row_step(h.crtc_offset)) +
         ", \"addressing\": " + json_string(unit_name(h.unit)) +
         ", \"chain4\": " + (h.chain4 ? "true" : "false") + ", \"row\": " + n(h.at.y) +
         ", \"row_counter\": " + n(h.row_counter) + ", \"column\": " + n(h.at.x / 4) +
         ", \"counter\": " + n(h.counter) + "}";
  out += ", \"dac\": {\"entry\": " + n(h.index) + ", \"rgb6\": " + array_of(h.rgb6) +
         ", \"rgb\": " + array_of(h.rgb);
  if (h.dac_known) {
    out += ", \"refresh\": " + n(h.dac_refresh) + ", \"routine\": " + json_string(h.dac_routine) +
           ", \"mode_set\": " + (h.dac_mode_set ? "true" : "false");
  }
  out += "}";
  out += ", \"write_count\": " + n(h.writes.size()) + ", \"writes\": [";
  for (std::size_t i = 0; i < h.writes.size(); ++i) {
    const PixelHistory::Write& w = h.writes[i];
    out += i ? ", " : "";
    out += "{\"refresh\": " + n(w.refresh) + ", \"value\": " + n(w.value) +
           ", \"written\": " + n(w.written) + ", \"address\": " + n(w.address) +
           ", \"map_mask\": " + n(w.map_mask) + ", \"write_mode\": " + n(w.write_mode) +
           ", \"latches\": " + array_of(w.latches) +
           ", \"mode_set\": " + (w.mode_set ? "true" : "false") +
           ", \"routine\": " + json_string(w.routine) + "}";
  }
  out += "]}";
  return out;
}

}  // namespace host
