#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "inspect/inspector.hpp"
#include "platform/pc.hpp"
#include "session/course.hpp"
#include "session/course_length.hpp"
#include "session/pacing.hpp"
#include "session/replay.hpp"

namespace session {

// What a viewer asks the player for, from any host: the window's keys and
// mouse, the page's controls, a --keys script. Taken at the next refresh
// (a key, the pace and the marks at once).
struct Command {
  enum class Kind : std::uint8_t {
    key,          // a scan code for the PC's keyboard
    pause,        // `on`: pause, else play on
    step,         // paused: one refresh on (playing: pause)
    step_back,    // paused: one refresh back (playing: pause)
    seek,         // to the program's refresh `refresh` (0: its start)
    move,         // through the course: `move`
    abandon,      // give up the course at once (the page picked something else)
    pace,         // `pace` times the PC's own pace
    mark_start,   // the loop's start at the program's refresh `refresh`
    mark_end,     // the loop's end at the program's refresh `refresh`
    clear_marks,  // no loop
  };
  Kind kind;
  std::int64_t refresh = 0;
  std::uint8_t code = 0;
  bool on = false;
  Move move = Move::next;
  double pace = 1.0;

  static Command key(std::uint8_t c) { return {.kind = Kind::key, .code = c}; }
  static Command pause(bool on) { return {.kind = Kind::pause, .on = on}; }
  static Command step() { return {.kind = Kind::step}; }
  static Command step_back() { return {.kind = Kind::step_back}; }
  static Command seek(std::int64_t r) { return {.kind = Kind::seek, .refresh = r}; }
  static Command go(Move m) { return {.kind = Kind::move, .move = m}; }
  static Command abandon() { return {.kind = Kind::abandon}; }
  static Command set_pace(double p) { return {.kind = Kind::pace, .pace = p}; }
  static Command mark_start(std::int64_t r) { return {.kind = Kind::mark_start, .refresh = r}; }
  static Command mark_end(std::int64_t r) { return {.kind = Kind::mark_end, .refresh = r}; }
  static Command clear_marks() { return {.kind = Kind::clear_marks}; }
};

// The program that plays now, as the player tells its listeners.
struct Playing {
  const Program* program = nullptr;
  std::size_t index = 0;  // in the course
  std::size_t count = 1;  // the course's programs
  bool show = false;
  std::uint32_t first_refresh = 0;  // the PC's refresh before the program's first
  std::uint64_t start_ns = 0;       // the PC's time when it started
};

// What happened, as the player tells the window, the page, a headless run
// and the recorders: one interface for all of them.
class PlayerListener {
 public:
  virtual ~PlayerListener() = default;
  // A program starts (its first refresh comes next).
  virtual void started(const Playing& /*now*/) {}
  // The program playing is left by `move` for the course's program `to`
  // (the course's count: past its end), at the PC's `refresh` and time `ns`.
  virtual void leaving(Move /*move*/, std::size_t /*to*/, std::uint32_t /*refresh*/,
                       std::uint64_t /*ns*/) {}
  // The program playing goes from the PC's refresh `from` to `to`: from its
  // start when `to` is not past `from`, else on from there, unseen.
  virtual void seeking(std::uint32_t /*from*/, std::uint32_t /*to*/) {}
  // The seek arrived at `at`, its picture composed, which no sink has seen.
  virtual void arrived(const platform::Frame& /*at*/) {}
  virtual void paused(bool /*on*/) {}
  virtual void pace_changed(double /*pace*/) {}
};

// The host the player runs in: its wall clock, its drawing and its viewer.
class PlayerHost : public PlayerListener {
 public:
  // A refresh the viewer sees: pace to it, show it, and hand the player what
  // the viewer asked for meanwhile (Player::command).
  virtual void refresh(const platform::Frame& f) = 0;
  // Paused at a refresh: wait a little for the viewer, handing on what it asks.
  virtual void wait_paused() = 0;
};

// The player: one course played on one emulated PC for any host. It owns the
// PC, the replay that seeks, the course's lengths as measured, the
// inspectors that follow the PC (through seeks too) and what the viewer
// changes: paused, the pace, the loop's marks. A host hands it commands
// (command()) from its refresh() and hears what happened as a listener; it
// keeps only its input mapping and its drawing.
class Player final : public platform::HostLink, public platform::FrameSink, private CourseHost {
 public:
  struct Course {
    std::span<const Program> programs;
    bool show = false;                      // a show (several programs) rather than one program
    double speed = 1.0;                     // the PC's --speed
    CourseLengthSource* lengths = nullptr;  // shared by every part of the process; may be null
    // How a program's start learns its course's length: a headless run that
    // pictures the inspector waits for it, so that its pictures are the same
    // every time; unset (a window, the page), a start does not wait.
    std::function<std::optional<CourseLength>(platform::ProgramEntry)> length_at_start;
  };

  Player(Course course, PlayerHost& host);
  ~Player() override;
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  platform::Pc& pc() { return *pc_; }
  const platform::Pc& pc() const { return *pc_; }
  // A sink of the run's frames; one that `sees_replays` gets a seek's unseen
  // frames too, without their pictures.
  void add_sink(platform::FrameSink& sink, bool sees_replays = false);
  void listen(PlayerListener& listener) { listeners_.push_back(&listener); }
  // Keeps `inspector` (built on this PC's adapter) in step with the PC: every
  // frame, through seeks back and on, and told each program and its length.
  void follow(inspect::Inspector& inspector);
  // After each program's end: false ends the course there (a recorder failed).
  void set_carry_on(std::function<bool()> carry_on) { carry_on_ = std::move(carry_on); }

  // Plays the course to its end. What a host throws (the window closed, a
  // failure) passes through with the program not ended.
  CourseEnd play();

  // The viewer's one way in.
  void command(const Command& c);

  const Course& course() const { return course_; }
  bool is_paused() const { return paused_; }
  double speed() const { return course_.speed; }
  double pace() const { return pace_; }
  const Playing& playing() const { return playing_; }
  // The refresh the PC is at, counted in the program (0 before its first).
  std::uint32_t refresh_in_program() const;
  // How long the program's course runs left alone, in refreshes (0: not
  // known yet) and in emulated time. Courses are measured from the first
  // time this is asked (or from the start, with a patience), and the
  // inspectors told each as it is in.
  CourseLength course_length();
  // The loop's marks, in the program's refreshes.
  std::optional<std::uint32_t> mark_start() const { return mark_start_; }
  std::optional<std::uint32_t> mark_end() const { return mark_end_; }
  bool replaying() const { return replay_.replaying(); }
  // The keys the viewer gave the program playing, by the PC's refreshes.
  const std::vector<GivenKey>& given() const { return replay_.given(); }
  // A move, a seek or the course's abandon waits for the refresh to end:
  // what the viewer asks next is for where it goes.
  bool pending() const;

  // ---- the PC's side (through the replay) ---------------------------------
  void refresh(const platform::Frame& f) override;
  void frame(const platform::Frame& f) override;
  bool wants_pixels(std::uint32_t /*refresh*/) const override { return false; }
  void program_end(const platform::Frame& last, int exit_code) override;

 private:
  struct Followed {
    inspect::Inspector* inspector;
    std::unique_ptr<inspect::Inspector> at_start;  // as the program found it, for a seek back
  };

  // CourseHost
  void starting(std::size_t index) override;
  void leaving(Move move) override;
  void seeking(std::uint32_t from, std::uint32_t to) override;
  void sought(const platform::Frame& at) override;
  bool carry_on() override { return !carry_on_ || carry_on_(); }
  // A program that ends while the viewer is paused or stepping stays on its
  // last frame until the viewer seeks, moves or plays on.
  AfterEnd after_end() override;

  // Takes what the viewer asked for at refresh `f`; throws what unwinds.
  void take_commands(const platform::Frame& f);
  // The viewer picked something else: out of the course at once.
  void unwind_if_abandoned();
  // The PC's refresh a seek asked for goes to, the ask taken; none without one.
  std::optional<std::uint32_t> take_seek();
  // A refresh of the program, from its start (0) to the PC's last.
  std::uint32_t in_program(std::int64_t r) const;

  Course course_;
  PlayerHost& host_;
  std::unique_ptr<platform::Pc> pc_;
  Replay replay_;
  std::vector<PlayerListener*> listeners_;
  std::vector<Followed> followed_;
  std::function<bool()> carry_on_;
  Playing playing_;
  bool asked_ = false;        // something wants the courses' lengths
  bool length_told_ = false;  // the inspectors know this one's
  std::uint32_t at_ = 0;      // the PC's refresh now

  bool paused_ = false;
  bool step_ = false;  // paused: let one refresh through
  double pace_ = 1.0;
  std::optional<std::uint32_t> mark_start_;
  std::optional<std::uint32_t> mark_end_;
  std::optional<std::uint32_t> seek_;  // asked for: the program's refresh
  std::optional<Move> move_;
  bool abandon_ = false;
};

}  // namespace session
