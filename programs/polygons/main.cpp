/*
 * Passes the command line, the name and the polygons entry to the host runner, whose result is the
 * exit status.
 */
#include "host/runner.hpp"
#include "programs/polygons/polygons.hpp"

int main(int argc, char** argv) {
  return host::run_main(argc, argv, "polygons", &programs::polygons::run);
}
