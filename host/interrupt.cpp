#include "host/interrupt.hpp"

namespace host {

namespace {

volatile std::sig_atomic_t interrupt_flag = 0;

void on_interrupt(int /*signal*/) {
  interrupt_flag = 1;
}

}  // namespace

InterruptGuard::InterruptGuard() {
  interrupt_flag = 0;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // writes in progress finish
  sigaction(SIGINT, &action, &previous_interrupt_);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous_pipe_);
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGINT, &previous_interrupt_, nullptr);
  sigaction(SIGPIPE, &previous_pipe_, nullptr);
}

bool interrupted() {
  return interrupt_flag != 0;
}

}  // namespace host
