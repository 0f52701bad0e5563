/*
 * Finds which writes gave a pixel or a video memory byte its value by playing the same course
 * twice, each time in a new Player with its own PC. The first pass stops at the refresh asked for
 * and reads the plane, offset and DAC index from the frame and the VGA; the second sets a watch on
 * them before it starts and gathers the writes. PixelHistory carries the results from one pass to
 * the other, so the first must fill it before the second begins. This holds because a course
 * played without keys runs the same way each time. The last functions turn a viewer's choice into
 * such a run and a history back into a choice.
 */
#include "session/explain.hpp"

#include <algorithm>
#include <utility>

#include "inspect/memory_layout.hpp"

#include "platform/dac.hpp"
#include "platform/pc.hpp"
#include "session/player.hpp"

namespace session {

namespace {

// Plays the course unseen up to refresh `refresh` and stops there, where
// `at` is called with the frame the display shows (its pixels composed).
class RunTo final : public PlayerHost, public platform::FrameSink {
 public:
  using At = std::function<void(const platform::Frame&, Player&)>;
  // `give_up` is kept by reference, so the ExplainCourse it belongs to must outlive this host.
  RunTo(std::uint32_t refresh, const std::function<bool()>& give_up, At at)
      : refresh_(refresh), give_up_(give_up), at_(std::move(at)) {}

  // True when the refresh was reached, false when the course ended first.
  bool run(Player& player) {
    player_ = &player;
    player.add_sink(*this);
    player.play();
    return reached_;
  }

  // The callback runs at most once, while the program is still on the stack, so it can read the
  // PC's state as of this refresh.
  void frame(const platform::Frame& f) override {
    if (f.refresh == refresh_ && !reached_) {
      reached_ = true;
      at_(f, *player_);
    }
  }
  bool wants_pixels(std::uint32_t refresh) const override { return refresh == refresh_; }
  void refresh(const platform::Frame& f) override {
    // The player acts on the abandon as soon as this returns: play() unwinds the program and run()
    // then reports what frame() saw.
    if (f.refresh >= refresh_ || (give_up_ && give_up_())) player_->command(Command::abandon());
  }
  // Nobody is there to resume an unseen run, so a pause is lifted at once; otherwise the player
  // would keep waiting.
  void wait_paused() override { player_->command(Command::pause(false)); }

 private:
  std::uint32_t refresh_;
  const std::function<bool()>& give_up_;
  At at_;
  Player* player_ = nullptr;
  bool reached_ = false;
};

// Keeps every write the adapter tells of, with its refresh and routine.
class Watcher final : public platform::WriteWatch {
 public:
  explicit Watcher(const platform::Pc& pc) : pc_(pc) {}
  void store(const Store& s) override {
    // The count is of refreshes already done, so a write made after refresh 41 belongs to refresh
    // 42, the first that can show it.
    writes.push_back({pc_.refresh_count() + 1, s.cpu_offset, s.value, s.written, s.map_mask,
                      s.write_mode, s.latches, s.mode_set, pc_.routine()});
  }
  // Each call overwrites the one before, so only the latest write to the watched entry remains.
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

Player::Course course_of(const ExplainCourse& c) {
  Player::Course course;
  course.programs = c.programs;
  course.show = c.show;
  course.speed = c.speed;
  return course;
}

// The first pass: `at` learns, at the refresh, what the second one watches.
bool first_pass(const ExplainCourse& course, std::uint32_t refresh, const RunTo::At& at,
                std::string& error) {
  RunTo host(refresh, course.give_up, at);
  Player player(course_of(course), host);
  if (host.run(player)) return true;
  error = "the course ends at refresh " + std::to_string(player.pc().refresh_count()) +
          ", before refresh " + std::to_string(refresh);
  return false;
}

// What both kinds share at the refresh: the byte, its colour, and the CPU
// offset a store takes to reach it under the memory mode.
void take_byte(const platform::Frame& f, Player& player, PixelHistory& h) {
  const platform::Vga& vga = player.pc().vga();
  h.program = player.playing().program != nullptr ? player.playing().program->name : "";
  h.byte = vga.plane(h.plane)[h.offset];
  h.pel_mask = vga.pel_mask();
  // A pixel's index was taken from the composed picture; a byte has none, so its own value picks
  // the colour.
  if (!h.pixel) h.index = h.byte;
  for (unsigned c = 0; c < 3; ++c) {
    // Each DAC entry takes three bytes, so index 10 reads 30, 31 and 32.
    h.rgb6[c] = f.dac[3u * h.index + c];
    h.rgb[c] = platform::dac_to_8bit(h.rgb6[c]);
  }
  // With chain-4 the low two address bits select the plane: offset 0100h in plane 2 is reached at
  // 0102h. Without odd/even, the plane offset is the CPU offset. With it, the low bit selects the
  // odd or even plane: offset 0101h in plane 2 is reached at 0100h.
  if (vga.chain4()) {
    h.address = static_cast<std::uint16_t>(h.offset | h.plane);
  } else if ((vga.sequencer(platform::reg::memory_mode) & platform::bit::odd_even_off) != 0) {
    h.address = h.offset;
  } else {
    h.address = static_cast<std::uint16_t>((h.offset & 0xFFFEu) | (h.plane & 1u));
  }
}

// The second pass: again with a watch on the byte and its DAC entry.
bool watch_pass(const ExplainCourse& course, PixelHistory& h, std::string& error) {
  RunTo host(h.at.refresh, course.give_up, [](const platform::Frame&, Player&) {});
  Player player(course_of(course), host);
  Watcher watcher(player.pc());
  // Set before the run so that even the writes of the first mode set are caught.
  player.pc().watch_writes(&watcher, h.plane, h.offset, h.index);
  const bool reached = host.run(player);
  // The watcher is destroyed before the player, so the PC must let go of it first.
  player.pc().watch_writes(nullptr, 0, 0, 0);
  if (!reached) {
    // The first pass got this far on the same course, so only `give_up` can have cut this one
    // short.
    error = "given up before refresh " + std::to_string(h.at.refresh);
    return false;
  }
  // Walked backwards, so the history lists the newest write first.
  for (auto w = watcher.writes.rbegin(); w != watcher.writes.rend(); ++w) {
    if (w->refresh <= h.at.refresh) h.writes.push_back(*w);
  }
  h.dac_known = watcher.dac_known;
  h.dac_refresh = watcher.dac_refresh;
  h.dac_routine = watcher.dac_routine;
  h.dac_mode_set = watcher.dac_mode_set;
  return true;
}

}  // namespace

// `point` must lie within the picture and must not refer into `h`, which is cleared before `point`
// is read.
bool explain_pixel(const ExplainCourse& course, const PixelPoint& point, PixelHistory& h,
                   std::string& error) {
  h = {};
  h.at = point;
  const bool reached = first_pass(
      course, point.refresh,
      [&](const platform::Frame& f, Player& player) {
        h.start = f.start;
        h.crtc_offset = f.offset;
        h.chain4 = f.chain4;
        h.unit = player.pc().vga().scan_unit();
        h.row_counter =
            platform::scan::row_counter(f.start, f.offset, static_cast<unsigned>(point.y));
        // One counter step covers four pixels, one from each plane: x = 5 is one step past the
        // row's start, in plane 1.
        h.counter = static_cast<std::uint16_t>(h.row_counter + point.x / 4);
        h.plane = static_cast<unsigned>(point.x % 4);
        h.offset = platform::scan::address(h.unit, h.counter);
        h.index = f.pixels[static_cast<std::size_t>(point.y * platform::screen_width + point.x)];
        // Comes last because it needs the plane, offset and index set above.
        take_byte(f, player, h);
      },
      error);
  return reached && watch_pass(course, h, error);
}

bool explain_byte(const ExplainCourse& course, unsigned plane, std::uint16_t offset,
                  std::uint32_t refresh, PixelHistory& h, std::string& error) {
  h = {};
  h.at.refresh = refresh;
  h.pixel = false;
  h.plane = plane & 3u;
  h.offset = offset;
  const bool reached = first_pass(
      course, refresh, [&](const platform::Frame& f, Player& player) { take_byte(f, player, h); },
      error);
  return reached && watch_pass(course, h, error);
}

using Pick = inspect::Inspector::Pick;

bool explain_choice(const Player& player, const platform::Frame& shown, const Pick& pick,
                    const std::function<bool()>& give_up, PixelHistory& history,
                    std::string& error) {
  const Playing& now = player.playing();
  if (pick.kind == Pick::Kind::none || now.program == nullptr ||
      shown.refresh <= now.first_refresh) {
    error = "nothing to explain";
    return false;
  }
  const ExplainCourse course{.programs = {now.program, 1},
                             .show = false,
                             .speed = player.course().speed,
                             .give_up = give_up};
  // The replay's fresh PC counts from zero: frame 500 of a program that began after refresh 300 is
  // its refresh 200.
  const std::uint32_t refresh = shown.refresh - now.first_refresh;
  return pick.kind == Pick::Kind::pixel
             ? explain_pixel(course, {pick.x, pick.y, refresh}, history, error)
             : explain_byte(course, pick.plane, pick.offset, refresh, history, error);
}

Pick choice_of(const PixelHistory& h) {
  Pick pick;
  pick.kind = h.pixel ? Pick::Kind::pixel : Pick::Kind::byte;
  pick.x = h.at.x;
  pick.y = h.at.y;
  pick.plane = h.plane;
  pick.offset = h.offset;
  return pick;
}

// A moved pixel keeps the old plane and offset, which explain_choice ignores for pixels. Moves
// stop at the edges: x = 318 moved by 5 gives 319.
Pick moved_choice(const PixelHistory& h, const platform::Vga& vga, int dx, int dy) {
  Pick pick = choice_of(h);
  if (h.pixel) {
    pick.x = std::clamp(h.at.x + dx, 0, platform::screen_width - 1);
    pick.y = std::clamp(h.at.y + dy, 0, platform::screen_height - 1);
    return pick;
  }
  // Across the memory panel's picture, as the programs address it.
  const inspect::Addressing a = inspect::Addressing::of(vga);
  const auto at = a.pixel_of(h.plane, h.offset);
  const auto byte = at ? a.byte_at(std::clamp(at->first + dx, 0, a.width - 1),
                                   std::clamp(at->second + dy, 0, a.height - 1))
                       : std::nullopt;
  // Either conversion may find no match, and the empty choice then stands for nowhere to go.
  if (!byte) return {};
  pick.plane = byte->first;
  pick.offset = byte->second;
  return pick;
}

}  // namespace session
