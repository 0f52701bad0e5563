#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/runner.hpp"
#include "tests/host/test_program.hpp"

namespace {

// Tab as the window gets it from the keyboard, pressed or let go.
void push_tab(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = SDL_SCANCODE_TAB;
  e.key.keysym.sym = SDLK_TAB;
  SDL_PushEvent(&e);
}

}  // namespace

// HOST_TEST_FOREVER makes the program wait for retraces until it is stopped;
// HOST_TEST_SHOW makes it a show of three programs played one after another;
// HOST_TEST_HOLD_TAB=MS holds Tab in the window from its start for MS ms.
int main(int argc, char** argv) {
  if (const char* hold = std::getenv("HOST_TEST_HOLD_TAB")) {
    const auto ms = std::chrono::milliseconds(std::stoi(hold));
    std::thread([ms] {
      while (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      push_tab(SDL_KEYDOWN);
      std::this_thread::sleep_for(ms);
      push_tab(SDL_KEYUP);
    }).detach();
  }
  if (std::getenv("HOST_TEST_SHOW") != nullptr) {
    static constexpr host::ShowProgram programs[] = {
        {"first", &host_test::run}, {"second", &host_test::run}, {"third", &host_test::run}};
    return host::run_show(argc, argv, "testprog", programs);
  }
  const bool forever = std::getenv("HOST_TEST_FOREVER") != nullptr;
  return host::run_main(argc, argv, "testprog",
                        forever ? &host_test::run_forever : &host_test::run);
}
