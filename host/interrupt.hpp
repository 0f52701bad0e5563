#pragma once

#include <csignal>

namespace host {

// Thrown from a host link to abandon the run (window closed, Ctrl+C); the
// runner ends the program with status 130 so every recorder completes.
struct RunAborted {};

// While alive, Ctrl+C (SIGINT) only raises a flag that the host links check
// at every refresh, so no file is cut off in the middle of a write. A closed
// pipe (SIGPIPE) turns into a write error that the recorders report.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct sigaction previous_interrupt_ {};
  struct sigaction previous_pipe_ {};
};

// True once SIGINT arrived while a guard was alive.
bool interrupted();

// Throws RunAborted if SIGINT arrived.
inline void check_interrupt() {
  if (interrupted()) throw RunAborted{};
}

}  // namespace host
