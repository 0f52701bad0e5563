#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/options.hpp"
#include "platform/frame.hpp"
#include "platform/pc.hpp"
#include "session/player.hpp"

namespace host {

// The window as the runner sees it. The window and SDL live in a part of
// their own, loaded only when a window opens (window_loader.cpp): a headless
// run never loads SDL and the many libraries behind it. The part is
// `window_part_file` beside the program, or in the folder of the installed
// programs; it resolves what it uses of the rest of the host against the
// program that loads it.
class WindowPart : public platform::FrameSink, public session::PlayerHost {
 public:
  struct Settings {
    std::string program;
    int scale = 3;
    bool fullscreen = false;
    Present present = Present::automatic;
    Scaling scaling = Scaling::sharp;
    std::string screenshot_dir;  // empty: the current folder
    bool show = false;           // plays several programs: the keys to move through them work
    int fast_forward = 8;        // Tab held: this many times the PC's pace
    std::string settings_path;   // where changes are remembered; empty: nowhere
    Renderer renderer = Renderer::automatic;
  };

  // Emulated time 0 is now; the window plays `player`'s course (its host and
  // one of its sinks), and keys from the script join the real ones.
  virtual void start(session::Player& player, std::vector<KeyEvent> keys) = 0;
};

// The part's file name, and the one function it exports: opens the window,
// or returns nullptr with the failure line in `error`.
inline constexpr const char* window_part_file = "vga-demo-window.so";
inline constexpr const char* window_part_entry = "vga_demo_open_window";
using OpenWindowPart = WindowPart* (*)(const WindowPart::Settings& settings, std::string& error);

// Loads the part (once) and opens the window; nullptr with the failure line
// (without the program's name) when the part cannot be loaded or there is no
// display to open it on.
std::unique_ptr<WindowPart> open_window(const WindowPart::Settings& settings, std::string& error);

}  // namespace host
