/*
 * Passes the command line, the name and the dotcube entry to the host runner, whose result is the
 * exit status.
 */
#include "host/runner.hpp"
#include "programs/dotshow/dotcube/dotcube.hpp"

int main(int argc, char** argv) {
  return host::run_main(argc, argv, "dotcube", &programs::dotcube::run);
}
