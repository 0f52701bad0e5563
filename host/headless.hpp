#pragma once

#include <cstddef>
#include <vector>

#include "host/interrupt.hpp"
#include "host/options.hpp"
#include "platform/pc.hpp"

namespace host {

// Thrown from a host link to leave the program now playing in a show for the
// next or the previous one; the runner ends it and starts that one afresh.
struct StepProgram {
  ShowStep step;
};

// Plays a --keys script into the keyboard controller.
class KeyScriptPlayer {
 public:
  explicit KeyScriptPlayer(std::vector<KeyEvent> events) : events_(std::move(events)) {}

  // Delivers every event due by this refresh, in order; the controller keeps
  // the last one, as port 60h would. A show's step throws StepProgram, and
  // what follows it waits for the next program's first refresh.
  void deliver(std::uint32_t refresh, platform::Pc& pc) {
    while (next_ < events_.size() && events_[next_].refresh <= refresh) {
      const KeyEvent& e = events_[next_++];
      if (e.step != ShowStep::none) throw StepProgram{e.step};
      pc.deliver_scan_code(e.scan_code);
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
  HeadlessLink(platform::Pc& pc, std::vector<KeyEvent> keys) : pc_(pc), keys_(std::move(keys)) {}

  void refresh(const platform::Frame& f) override {
    check_interrupt();
    keys_.deliver(f.refresh, pc_);
  }

 private:
  platform::Pc& pc_;
  KeyScriptPlayer keys_;
};

}  // namespace host
