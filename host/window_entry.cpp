// The one function the window part exports (window_part.hpp): everything
// else in it is reached through the WindowPart it returns.
#include "host/window.hpp"

extern "C" [[gnu::visibility("default")]] host::WindowPart* vga_demo_open_window(
    const host::WindowPart::Settings& settings, std::string& error) {
  static_assert(std::is_same_v<decltype(&vga_demo_open_window), host::OpenWindowPart>);
  return host::Window::open(settings, error).release();
}
