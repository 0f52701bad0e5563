#pragma once

#include <memory>
#include <string>

#include "host/options.hpp"
#include "host/overlay.hpp"
#include "platform/frame.hpp"
#include "session/layout.hpp"

struct SDL_Window;
struct SDL_Renderer;

namespace inspect {
struct Picture;
}

namespace host {

// Puts pictures in the window: the emulated frame scaled to its 4:3 place, or
// the inspector's picture at its place, and the on-screen display's overlay
// over either. The window decides what goes where; a presenter only draws.
// Two ways: the GPU's (SDL's renderer and textures) and the CPU's (the sharp
// scaler on the window's surface), for when only a software rasteriser would
// draw with the GPU's.
class Presenter {
 public:
  virtual ~Presenter() = default;

  // The drawable area in pixels.
  virtual session::WindowSize drawable() = 0;
  // Whether presenting waits for the display's blank (where it can).
  virtual void set_vsync(bool /*on*/) {}

  // The frame on show has a new picture.
  virtual void frame_changed(const platform::Frame& f) = 0;
  // The inspector has drawn a new picture.
  virtual void view_changed(const inspect::Picture& p) = 0;

  // Draws `f` at `l`, scaled as `scaling` says, with `overlay` over it, and presents.
  virtual void show_frame(const platform::Frame& f, const session::Layout& l, Scaling scaling,
                          const Overlay& overlay) = 0;
  // Draws the inspector's picture `p` (null: none yet) at `r`, with `overlay`, and presents.
  virtual void show_view(const inspect::Picture* p, const session::ViewRect& r,
                         const Overlay& overlay) = 0;

  // The window was exposed or resized: the next draw covers all of it.
  virtual void relaid() = 0;
  // The GPU lost every texture: rebuilt from the frame on show.
  virtual void device_reset(const platform::Frame& /*shown*/) {}
};

// The GPU's way, owning `renderer`; nullptr when its textures cannot be made.
std::unique_ptr<Presenter> gpu_presenter(SDL_Window* window, SDL_Renderer* renderer);
// The CPU's way on the window's surface; nullptr when there is no surface to draw on.
std::unique_ptr<Presenter> software_presenter(SDL_Window* window);

}  // namespace host
