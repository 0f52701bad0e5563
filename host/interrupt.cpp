#include "host/interrupt.hpp"

#include <sys/time.h>

#include <cstdio>

namespace host {

namespace {

volatile std::sig_atomic_t interrupt_signal = 0;
volatile std::sig_atomic_t drain_over = 0;

void on_interrupt(int signal) {
  if (interrupt_signal != 0) return;  // the first signal names the status
  interrupt_signal = signal;
  // From now on a write may block for `drain_seconds`; then SIGALRM, repeated
  // every 100 ms, breaks any write still waiting.
  itimerval timer{};
  timer.it_value.tv_sec = drain_seconds;
  timer.it_interval.tv_usec = 100'000;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

void on_alarm(int /*signal*/) {
  drain_over = 1;
}

void install(int signal, void (*handler)(int), int flags, struct sigaction* previous) {
  sigaction(signal, nullptr, previous);
  // The caller chose to ignore it (nohup, `cmd &` in a script): so be it.
  if (handler == on_interrupt && previous->sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, previous);
}

}  // namespace

InterruptGuard::InterruptGuard() {
  interrupt_signal = 0;
  drain_over = 0;
  // SA_RESTART: a write in progress goes on; no SA_RESTART for the alarm, which
  // exists to break a write that waits too long.
  install(SIGINT, on_interrupt, SA_RESTART, &previous_interrupt_);
  install(SIGTERM, on_interrupt, SA_RESTART, &previous_terminate_);
  install(SIGHUP, on_interrupt, SA_RESTART, &previous_hangup_);
  install(SIGALRM, on_alarm, 0, &previous_alarm_);
  // A reader of standard output or a pipe that stops early (`| head`) ends
  // the run as the interrupts do, as it ends a standard filter; its write
  // fails with EPIPE meanwhile. A caller that ignores it gets the failure.
  install(SIGPIPE, on_interrupt, SA_RESTART, &previous_pipe_);
  install(SIGXFSZ, SIG_IGN, 0, &previous_file_size_);
}

InterruptGuard::~InterruptGuard() {
  const itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGINT, &previous_interrupt_, nullptr);
  sigaction(SIGTERM, &previous_terminate_, nullptr);
  sigaction(SIGHUP, &previous_hangup_, nullptr);
  sigaction(SIGALRM, &previous_alarm_, nullptr);
  sigaction(SIGPIPE, &previous_pipe_, nullptr);
  sigaction(SIGXFSZ, &previous_file_size_, nullptr);
}

bool interrupted() {
  return interrupt_signal != 0;
}

int interrupt_status() {
  return 128 + interrupt_signal;
}

int end_by_signal(int status) {
  const int signal = interrupt_signal;
  if (signal == 0) return status;
  // Nothing buffered may be lost by dying.
  std::fflush(nullptr);
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signal);
  return status;  // still alive only if something holds the signal back
}

bool drain_expired() {
  return drain_over != 0;
}

}  // namespace host
