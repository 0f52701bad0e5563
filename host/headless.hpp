#pragma once

#include <cstddef>
#include <vector>

#include "host/interrupt.hpp"
#include "host/options.hpp"
#include "platform/pc.hpp"
#include "session/course.hpp"
#include "session/replay.hpp"

namespace host {

// A show's step from a key as the session's move through the course.
constexpr session::Move move_of(ShowStep step) {
  return step == ShowStep::previous ? session::Move::previous : session::Move::next;
}

// Plays a --keys script into the keyboard controller.
class KeyScriptPlayer {
 public:
  explicit KeyScriptPlayer(std::vector<KeyEvent> events) : events_(std::move(events)) {}

  // Delivers every event due by this refresh, in order; the controller keeps
  // the last one, as port 60h would. A show's step throws the session's
  // MoveProgram, and
  // what follows it waits for the next program's first refresh.
  // A seek throws the session's SeekTo; the events after it come at their
  // refreshes counted from the refresh sought.
  void deliver(std::uint32_t refresh, session::Replay& keyboard) {
    while (next_ < events_.size() && events_[next_].refresh <= refresh) {
      const KeyEvent& e = events_[next_++];
      if (e.step != ShowStep::none) throw session::MoveProgram{move_of(e.step)};
      if (e.seek_to) throw session::SeekTo{*e.seek_to};
      keyboard.key(e.scan_code);
    }
  }

 private:
  std::vector<KeyEvent> events_;
  std::size_t next_ = 0;
};

// The host of a headless run: keys from the script, never a wait, and Ctrl+C
// noticed at every refresh.
class HeadlessLink : public platform::HostLink {
 public:
  HeadlessLink(session::Replay& keyboard, std::vector<KeyEvent> keys)
      : keyboard_(keyboard), keys_(std::move(keys)) {}

  void refresh(const platform::Frame& f) override {
    check_interrupt();
    keys_.deliver(f.refresh, keyboard_);
  }

 private:
  session::Replay& keyboard_;
  KeyScriptPlayer keys_;
};

}  // namespace host
