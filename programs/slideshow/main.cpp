/*
 * Runs the slideshow entry through the host runner, whose result becomes the exit status.
 */
#include "host/runner.hpp"
#include "programs/slideshow/slideshow.hpp"

int main(int argc, char** argv) {
  return host::run_main(argc, argv, "slideshow", &programs::slideshow::run);
}
