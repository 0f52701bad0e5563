/*
 * Passes the command line, the name and the tetrapair entry to the host runner, whose result is
 * the exit status.
 */
#include "host/runner.hpp"
#include "programs/dotshow/tetrapair/tetrapair.hpp"

int main(int argc, char** argv) {
  return host::run_main(argc, argv, "tetrapair", &programs::tetrapair::run);
}
