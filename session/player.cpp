#include "session/player.hpp"

#include <algorithm>
#include <limits>

namespace session {

Player::Player(Course course, PlayerHost& host)
    : course_(std::move(course)),
      host_(host),
      pc_(std::make_unique<platform::Pc>(platform::BusCosts::scaled(course_.speed))) {
  // First among the sinks: the inspectors have taken a frame before any
  // recorder pictures them.
  replay_.add_sink(*this, true);
  replay_.attach(*pc_, *this);
  listeners_.push_back(&host_);
}

Player::~Player() = default;

void Player::add_sink(platform::FrameSink& sink, bool sees_replays) {
  replay_.add_sink(sink, sees_replays);
}

void Player::follow(inspect::Inspector& inspector) {
  followed_.push_back({&inspector, nullptr});
}

CourseEnd Player::play() {
  return session::play(*pc_, course_.programs, course_.show, *this, &replay_);
}

std::uint32_t Player::refresh_in_program() const {
  return at_ > playing_.first_refresh ? at_ - playing_.first_refresh : 0;
}

CourseLength Player::course_length() {
  if (course_.lengths == nullptr || playing_.program == nullptr) return {};
  // Measured from the first time anything asks, never in a run that does not.
  asked_ = true;
  const CourseLength length =
      course_.lengths->get(playing_.program->entry, std::chrono::milliseconds(0))
          .value_or(CourseLength{});
  if (!length_told_ && length.refreshes != 0) {
    for (Followed& f : followed_) f.inspector->set_course_refreshes(length.refreshes);
    length_told_ = true;
  }
  return length;
}

std::uint32_t Player::in_program(std::int64_t r) const {
  const std::int64_t last = std::numeric_limits<std::uint32_t>::max() - playing_.first_refresh;
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(r, 0, last));
}

void Player::command(const Command& c) {
  using Kind = Command::Kind;
  switch (c.kind) {
    case Kind::key:
      replay_.key(c.code);
      break;
    case Kind::pause:
      if (c.on == paused_) break;
      paused_ = c.on;
      for (PlayerListener* l : listeners_) l->paused(paused_);
      break;
    case Kind::step:
      // Playing: pause; paused: one refresh on.
      if (paused_) {
        step_ = true;
      } else {
        command(Command::pause(true));
      }
      break;
    case Kind::step_back:
      // Playing: pause; paused: one refresh back.
      if (!paused_) {
        command(Command::pause(true));
      } else if (refresh_in_program() > 1) {
        seek_ = refresh_in_program() - 1;
      }
      break;
    case Kind::seek:
      seek_ = in_program(c.refresh);
      break;
    case Kind::move:
      move_ = c.move;
      break;
    case Kind::abandon:
      abandon_ = true;
      break;
    case Kind::pace: {
      const double pace = std::clamp(c.pace, min_pace, max_pace);
      if (pace == pace_) break;
      pace_ = pace;
      for (PlayerListener* l : listeners_) l->pace_changed(pace_);
      break;
    }
    case Kind::mark_start:
      mark_start_ = in_program(c.refresh);
      break;
    case Kind::mark_end:
      mark_end_ = in_program(c.refresh);
      break;
    case Kind::clear_marks:
      mark_start_.reset();
      mark_end_.reset();
      break;
  }
}

bool Player::pending() const {
  return abandon_ || move_ || seek_;
}

void Player::refresh(const platform::Frame& f) {
  at_ = f.refresh;
  // A move or seek asked for before this refresh goes at once, unpaced.
  if (!pending()) host_.refresh(f);
  while (!pending() && paused_ && !step_) host_.wait_paused();
  step_ = false;
  take_commands(f);
}

void Player::unwind_if_abandoned() {
  if (abandon_) {
    abandon_ = false;
    throw Abandon{};
  }
}

std::optional<std::uint32_t> Player::take_seek() {
  if (!seek_) return std::nullopt;
  const std::uint32_t to = playing_.first_refresh + *seek_;
  seek_.reset();
  return to;
}

void Player::take_commands(const platform::Frame& f) {
  // The one way out of a program's stack is play()'s: what unwinds it is
  // thrown here and caught there.
  unwind_if_abandoned();
  if (move_) {
    const Move m = *move_;
    move_.reset();
    throw MoveProgram{m};
  }
  // Played into the end mark: back to the start mark, so that the section
  // between them loops exactly.
  if (!seek_ && !paused_ && mark_start_ && mark_end_ && *mark_start_ < *mark_end_ &&
      refresh_in_program() == *mark_end_) {
    seek_ = *mark_start_;
  }
  if (const std::optional<std::uint32_t> to = take_seek()) {
    if (*to <= f.refresh) throw SeekTo{*to};  // back: from the program's start
    // On: unseen from here, no key coming before the refresh sought.
    seeking(f.refresh, *to);
    replay_.seek_on(*to);
  }
}

void Player::frame(const platform::Frame& f) {
  if (asked_ && !length_told_) course_length();  // told as soon as it is in
  for (Followed& followed : followed_) followed.inspector->frame(f);
}

void Player::program_end(const platform::Frame& last, int /*exit_code*/) {
  for (Followed& followed : followed_) followed.inspector->program_end(last);
}

CourseHost::AfterEnd Player::after_end() {
  for (;;) {
    unwind_if_abandoned();
    if (move_) {
      const Move m = *move_;
      move_.reset();
      return {std::nullopt, m};
    }
    if (const std::optional<std::uint32_t> to = take_seek()) return {to, std::nullopt};
    // Played on: the program has ended, as under DOS.
    if (!paused_) return {};
    step_ = false;  // nothing comes after the last refresh
    host_.wait_paused();
  }
}

void Player::starting(std::size_t index) {
  const Program& program = course_.programs[index];
  playing_ = {&program,     index, course_.programs.size(), course_.show, pc_->refresh_count(),
              pc_->now_ns()};
  at_ = playing_.first_refresh;
  seek_.reset();
  move_.reset();
  step_ = false;
  mark_start_.reset();
  mark_end_.reset();
  std::uint32_t refreshes = 0;
  if (course_.length_at_start) {
    asked_ = true;
    if (const std::optional<CourseLength> length = course_.length_at_start(program.entry)) {
      refreshes = length->refreshes;
    }
    // The next one is measured while this one plays.
    if (course_.lengths != nullptr && index + 1 < course_.programs.size()) {
      course_.lengths->start(course_.programs[index + 1].entry);
    }
  }
  length_told_ = refreshes != 0;
  const std::size_t shown_index = course_.show ? index : 0;
  const std::size_t shown_count = course_.show ? course_.programs.size() : 1;
  for (Followed& f : followed_) {
    f.inspector->now_playing(
        {program.name, shown_index, shown_count, refreshes, playing_.start_ns});
    if (f.at_start) {
      *f.at_start = *f.inspector;
    } else {
      f.at_start = std::make_unique<inspect::Inspector>(*f.inspector);
    }
  }
  for (PlayerListener* l : listeners_) l->started(playing_);
}

void Player::leaving(Move move) {
  const std::size_t i = playing_.index;
  const std::size_t to = move == Move::next       ? i + 1
                         : move == Move::previous ? (i > 0 ? i - 1 : 0)
                                                  : i;
  for (PlayerListener* l : listeners_) l->leaving(move, to, pc_->refresh_count(), pc_->now_ns());
}

void Player::seeking(std::uint32_t from, std::uint32_t to) {
  if (to <= from) {
    // Replayed from the program's start: so are the inspectors' timelines.
    for (Followed& f : followed_) {
      if (f.at_start) *f.inspector = *f.at_start;
    }
    length_told_ = false;
  }
  at_ = to;
  for (PlayerListener* l : listeners_) l->seeking(from, to);
}

void Player::sought(const platform::Frame& at) {
  at_ = at.refresh;
  for (PlayerListener* l : listeners_) l->arrived(at);
}

}  // namespace session
