#pragma once

#include <csignal>

namespace host {

// Thrown from a host link to abandon the run (window closed, Ctrl+C, SIGTERM,
// SIGHUP); the runner ends the program with `status` so every recorder completes.
struct RunAborted {
  int status = 130;
};

// How long writes may still block once a run is interrupted: a write still
// waiting then is given up, so a stalled consumer cannot keep an interrupted
// run alive.
inline constexpr int drain_seconds = 2;

// While alive, SIGINT, SIGTERM, SIGHUP and SIGPIPE only raise a flag that
// the host links check at every refresh, so no file is cut off in the middle
// of a write. One the caller ignored (nohup, a shell's background job) stays
// ignored. SIGPIPE is a reader of the run's output that stopped early (`|
// head`): the run ends quietly by it, as a standard filter does. A file past
// its size limit (SIGXFSZ) turns into a write error that the recorders report.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct sigaction previous_interrupt_ {};
  struct sigaction previous_terminate_ {};
  struct sigaction previous_hangup_ {};
  struct sigaction previous_alarm_ {};
  struct sigaction previous_pipe_ {};
  struct sigaction previous_file_size_ {};
};

// True once one of the four signals arrived while a guard was alive.
bool interrupted();

// The exit status an interrupted run ends with: 128 plus the signal's number.
int interrupt_status();

// True once an interrupted run's writes have had their `drain_seconds`.
bool drain_expired();

// Once the run is over and its files are whole: a process stopped by a signal
// dies by it, with the default action restored, so that a shell loop or a
// supervisor sees the signal and not an ordinary exit. Returns `status` when
// no signal ended the run.
int end_by_signal(int status);

// Throws RunAborted if a signal arrived.
inline void check_interrupt() {
  if (interrupted()) throw RunAborted{interrupt_status()};
}

}  // namespace host
