/*
 * Hands the rotozoom entry to the host runner and returns its result.
 */
#include "host/runner.hpp"
#include "programs/rotozoom/rotozoom.hpp"

int main(int argc, char** argv) {
  return host::run_main(argc, argv, "rotozoom", &programs::rotozoom::run);
}
