/*
 * Hands the cubepair entry point to the host runner as "cubepair".
 */
#include "host/runner.hpp"
#include "programs/dotshow/cubepair/cubepair.hpp"

int main(int argc, char** argv) {
  return host::run_main(argc, argv, "cubepair", &programs::cubepair::run);
}
