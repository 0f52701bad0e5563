#include <cstdlib>

#include "host/runner.hpp"
#include "tests/host/test_program.hpp"

// HOST_TEST_FOREVER makes the program wait for retraces until it is stopped;
// HOST_TEST_SHOW makes it a show of three programs played one after another.
int main(int argc, char** argv) {
  if (std::getenv("HOST_TEST_SHOW") != nullptr) {
    static constexpr host::ShowProgram programs[] = {
        {"first", &host_test::run}, {"second", &host_test::run}, {"third", &host_test::run}};
    return host::run_show(argc, argv, "testprog", programs);
  }
  const bool forever = std::getenv("HOST_TEST_FOREVER") != nullptr;
  return host::run_main(argc, argv, "testprog",
                        forever ? &host_test::run_forever : &host_test::run);
}
