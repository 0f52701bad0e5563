#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/support.hpp"

namespace host_test {

// Where the window tests find their X server; scripts/bootstrap installs it.
inline constexpr const char* xvfb = "/usr/bin/Xvfb";

// What a child's window on one of these servers must not take from the
// test's environment: another display, or a video driver chosen for it.
inline const std::vector<std::string> other_displays{"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};

// An X server of its own (Xvfb) with no window manager, on a display number
// it chose itself: a window on it is a real one, on a screen that can be
// read back. Gone with the object, or with the test process if that is
// killed first.
class BareXServer {
 public:
  BareXServer(int width, int height);
  ~BareXServer();
  BareXServer(const BareXServer&) = delete;
  BareXServer& operator=(const BareXServer&) = delete;

  // ":N" once it takes connections; empty if it did not start.
  const std::string& name() const { return name_; }
  // What it said on standard error (why it did not start).
  std::string said() const { return read_file(folder_ / "stderr"); }

 private:
  TempDir folder_;
  pid_t pid_ = -1;
  int display_fd_ = -1;  // where it wrote its number, open while it runs
  std::string name_;
};

#ifdef HOST_TEST_X11
// A connection to an X server, reading what its screen shows. Errors (a
// window gone while it is looked at) fail the reading, not the test process.
class ScreenReader {
 public:
  explicit ScreenReader(const std::string& display);
  ~ScreenReader();
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;

  // The whole screen as the server holds it, 0xRRGGBB a pixel; empty if it
  // could not be read.
  std::vector<std::uint32_t> pixels(int& width, int& height);
  // The size of the largest window shown (with no window manager, the
  // program's own); 0 x 0 for none.
  std::pair<int, int> largest_window();

 private:
  void* display_;  // Xlib's Display, whose header's macros stay out of the tests
};
#endif

}  // namespace host_test

// In a test: `server`, an X server of its own of that size for the test's
// windows; the test is skipped where Xvfb is not installed.
#define BARE_X_SERVER_OR_SKIP(server, width, height)           \
  if (!std::filesystem::exists(host_test::xvfb))               \
    GTEST_SKIP() << "no Xvfb (scripts/bootstrap installs it)"; \
  const host_test::BareXServer server(width, height);          \
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start: " << server.said()
