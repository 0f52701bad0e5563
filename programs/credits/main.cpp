/*
 * Hands the credits entry point to the host runner as "credits".
 */
#include "host/runner.hpp"
#include "programs/credits/credits.hpp"

int main(int argc, char** argv) {
  return host::run_main(argc, argv, "credits", &programs::credits::run,
                        "Hold Esc to end the credits at the end of a line.");
}
