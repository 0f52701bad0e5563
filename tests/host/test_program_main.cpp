#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/runner.hpp"
#include "tests/host/test_program.hpp"

namespace {

// A key as the window gets it from the keyboard, pressed or let go.
void push_key(SDL_Scancode key, SDL_Keycode sym, Uint32 type) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = key;
  e.key.keysym.sym = sym;
  SDL_PushEvent(&e);
}

// HOST_TEST_WINDOW_KEYS: NAME or NAME:MS (held MS ms), comma-separated, SDL's
// names of keys (tab, pause, f12, pagedown, home, "." ...), pressed in turn
// once the window's video is up.
std::atomic<bool> first_key_pressed{false};

void press_window_keys(std::string keys) {
  while (SDL_WasInit(SDL_INIT_VIDEO) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::size_t at = 0;
  while (at <= keys.size()) {
    const std::size_t end = std::min(keys.find(',', at), keys.size());
    const std::string item = keys.substr(at, end - at);
    at = end + 1;
    const std::size_t colon = item.find(':');
    const std::string name = item.substr(0, colon);
    const int ms = colon == std::string::npos ? 0 : std::stoi(item.substr(colon + 1));
    const SDL_Scancode key = SDL_GetScancodeFromName(name.c_str());
    const SDL_Keycode sym = SDL_GetKeyFromScancode(key);
    push_key(key, sym, SDL_KEYDOWN);
    first_key_pressed = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    push_key(key, sym, SDL_KEYUP);
  }
}

// HOST_TEST_COUNT_STARTS=FILE: how often the program was started in the
// process, on its own thread (the run, and a replay from its start) and on
// others (each measurement of its course), written to FILE at the end as
// "RUNS MEASUREMENTS".
const std::thread::id main_thread = std::this_thread::get_id();
std::atomic<int> runs{0};
std::atomic<int> measurements{0};
std::string starts_file;

// HOST_TEST_RETRACES=N: that many retraces more before it starts.
void counted_run(platform::Pc& pc) {
  ++(std::this_thread::get_id() == main_thread ? runs : measurements);
  if (const char* more = std::getenv("HOST_TEST_RETRACES")) {
    pc.set_video_mode(0x13);
    for (int i = std::atoi(more); i > 0; --i) {
      while (pc.in8(platform::port::input_status_1) & 0x08) {
      }
      while (!(pc.in8(platform::port::input_status_1) & 0x08)) {
      }
    }
  }
  host_test::run(pc);
}

// The program is a few refreshes long: on a loaded machine the thread that
// presses the keys could be held up until it had ended. Its first key is in
// the window's queue before the program's first bus access, so it is taken
// at the first refresh whatever the load; emulated time has not moved
// meanwhile, so every refresh number stays as it was. A few seconds at most,
// as a measurement of the course runs the program too.
template <platform::ProgramEntry entry>
void after_first_key(platform::Pc& pc) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!first_key_pressed && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  entry(pc);
}

void write_starts() {
  if (std::FILE* f = std::fopen(starts_file.c_str(), "w")) {
    std::fprintf(f, "%d %d\n", runs.load(), measurements.load());
    std::fclose(f);
  }
}

}  // namespace

// HOST_TEST_FOREVER makes the program wait for retraces until it is stopped;
// HOST_TEST_SHOW makes it a show of three programs played one after another;
// HOST_TEST_WINDOW_KEYS presses the window's keys (press_window_keys);
// HOST_TEST_COUNT_STARTS counts the program's starts (counted_run).
int main(int argc, char** argv) {
  const bool keys = std::getenv("HOST_TEST_WINDOW_KEYS") != nullptr;
  if (keys)
    std::thread(press_window_keys, std::string(std::getenv("HOST_TEST_WINDOW_KEYS"))).detach();
  if (const char* file = std::getenv("HOST_TEST_COUNT_STARTS")) {
    starts_file = file;
    std::atexit(write_starts);
    return host::run_main(argc, argv, "testprog",
                          keys ? &after_first_key<&counted_run> : &counted_run);
  }
  if (std::getenv("HOST_TEST_SHOW") != nullptr) {
    static constexpr host::ShowProgram programs[] = {{"first", &after_first_key<&host_test::run>},
                                                     {"second", &host_test::run},
                                                     {"third", &host_test::run}};
    return host::run_show(argc, argv, "testprog", programs);
  }
  const bool forever = std::getenv("HOST_TEST_FOREVER") != nullptr;
  platform::ProgramEntry entry = forever ? &host_test::run_forever : &host_test::run;
  if (keys)
    entry = forever ? &after_first_key<&host_test::run_forever> : &after_first_key<&host_test::run>;
  return host::run_main(argc, argv, "testprog", entry);
}
