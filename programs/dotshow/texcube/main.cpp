/*
 * Passes the command line, the name and the texcube entry to the host runner, whose result is the
 * exit status.
 */
#include "host/runner.hpp"
#include "programs/dotshow/texcube/texcube.hpp"

int main(int argc, char** argv) {
  return host::run_main(argc, argv, "texcube", &programs::texcube::run);
}
