#include <cstdlib>

#include "host/runner.hpp"
#include "tests/host/test_program.hpp"

// HOST_TEST_FOREVER makes the program wait for retraces until it is stopped.
int main(int argc, char** argv) {
  const bool forever = std::getenv("HOST_TEST_FOREVER") != nullptr;
  return host::run_main(argc, argv, "testprog",
                        forever ? &host_test::run_forever : &host_test::run);
}
