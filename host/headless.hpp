#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "host/interrupt.hpp"
#include "host/options.hpp"
#include "platform/pc.hpp"
#include "session/course.hpp"
#include "session/player.hpp"

namespace host {

// A show's step from a key as the session's move through the course.
constexpr session::Move move_of(ShowStep step) {
  return step == ShowStep::previous ? session::Move::previous : session::Move::next;
}

// Plays a --keys script into the player: the keyboard controller's keys,
// the show's steps and the seeks.
class KeyScriptPlayer {
 public:
  explicit KeyScriptPlayer(std::vector<KeyEvent> events) : events_(std::move(events)) {}

  // Hands on every event due by this refresh, in order; the controller keeps
  // the last key, as port 60h would. What follows a step waits for the next
  // program's first refresh, and what follows a seek comes at its refresh
  // counted from the refresh sought (a seek's refresh is the run's, as
  // --frames counts).
  void deliver(std::uint32_t refresh, session::Player& player) {
    while (!player.pending() && next_ < events_.size() && events_[next_].refresh <= refresh) {
      const KeyEvent& e = events_[next_++];
      if (e.step != ShowStep::none) {
        player.command(session::Command::go(move_of(e.step)));
      } else if (e.pace) {
        player.command(session::Command::set_pace(*e.pace));
      } else if (e.seek_to) {
        player.command(session::Command::seek(in_program(*e.seek_to, player)));
      } else if (e.loop && e.loop->off) {
        player.command(session::Command::clear_marks());
      } else if (e.loop) {
        player.command(session::Command::mark_start(in_program(e.loop->start, player)));
        player.command(session::Command::mark_end(in_program(e.loop->end, player)));
      } else {
        player.command(session::Command::key(e.scan_code));
      }
    }
  }

 private:
  // A refresh of the run, as the script counts, in the program playing.
  static std::int64_t in_program(std::uint32_t refresh, const session::Player& player) {
    return std::int64_t{refresh} - player.playing().first_refresh;
  }

  std::vector<KeyEvent> events_;
  std::size_t next_ = 0;
};

// The host of a headless run: keys from the script, never a wait, and Ctrl+C
// noticed at every refresh, where `at_refresh` (if given) hears of it too.
class HeadlessLink final : public session::PlayerHost {
 public:
  explicit HeadlessLink(std::vector<KeyEvent> keys,
                        std::function<void(const platform::Frame&)> at_refresh = {})
      : keys_(std::move(keys)), at_refresh_(std::move(at_refresh)) {}
  void attach(session::Player& player) { player_ = &player; }

  void refresh(const platform::Frame& f) override {
    check_interrupt();
    if (at_refresh_) at_refresh_(f);
    keys_.deliver(f.refresh, *player_);
  }
  // Nothing pauses a headless run.
  void wait_paused() override { player_->command(session::Command::pause(false)); }

 private:
  session::Player* player_ = nullptr;
  KeyScriptPlayer keys_;
  std::function<void(const platform::Frame&)> at_refresh_;
};

}  // namespace host
