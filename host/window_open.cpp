// Opening the window: a video driver that shows it on a screen, its size
// within the desktop, its icon, and the presenter that draws in it.
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "assets/icon.hpp"
#include "host/window.hpp"
#include "inspect/inspector.hpp"

namespace host {

namespace {

using session::picture_height;
constexpr int width = platform::screen_width;

// The cadence assumed for a display that does not tell its rate.
constexpr int fallback_hz = 60;

// The video drivers that show a window on a screen, in SDL's order. SDL
// would otherwise fall back to ones that draw nowhere, and a window nobody
// sees is no display. Wayland is left out when no compositor socket can
// exist, which spares an error line from its client library.
std::string screen_drivers() {
  const char* wayland_display = SDL_getenv("WAYLAND_DISPLAY");
  const bool wayland_possible = SDL_getenv("XDG_RUNTIME_DIR") != nullptr ||
                                SDL_getenv("WAYLAND_SOCKET") != nullptr ||
                                (wayland_display != nullptr && wayland_display[0] == '/');
  std::string list;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string name = SDL_GetVideoDriver(i);
    if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
    if (name == "wayland" && !wayland_possible) continue;
    if (!list.empty()) list += ',';
    list += name;
  }
  return list;
}

// Whether the renderer draws on the CPU after all: SDL's own software renderer,
// or OpenGL that Mesa rasterises in software (llvmpipe, softpipe, swrast), as
// the renderer names itself. Those spend most of a core scaling the picture.
bool draws_in_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  const std::string name = info.name != nullptr ? info.name : "";
  if (name == "software") return true;
  if (name.rfind("opengl", 0) != 0) return false;  // Direct3D, Metal and the like: a GPU
  using GetString = const GLubyte*(APIENTRY*)(GLenum);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  const GLubyte* text = get_string(GL_RENDERER);
  if (text == nullptr) return false;
  return is_software_rasteriser(reinterpret_cast<const char*>(text));
}

}  // namespace

bool is_software_rasteriser(std::string_view gl_renderer) {
  std::string name(gl_renderer);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software rasterizer"}) {
    if (name.find(soft) != std::string::npos) return true;
  }
  return false;
}

std::unique_ptr<Window> Window::open(const Settings& settings, std::string& error) {
  const auto fail = [&](const char* what) {
    error = std::string(what) + " (" + SDL_GetError() + "); use --headless to run without one";
    return nullptr;
  };
  // Ctrl+C is the runner's to handle.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
    const std::string drivers = screen_drivers();
    if (drivers.empty()) {
      SDL_SetError("no video driver for a screen");
      return fail("no display to open a window on");
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("no display to open a window on");
  std::unique_ptr<Window> w(new Window(settings));
  w->sdl_started_ = true;

  // Never larger than the desktop's usable area: a smaller scale, and say so.
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    const int fits = session::fitting_scale(settings.scale, usable.w, usable.h);
    if (fits != settings.scale) {
      char line[160];
      std::snprintf(line, sizeof line,
                    "scale %d (%d x %d) is larger than the desktop (%d x %d); using scale %d",
                    settings.scale, width * settings.scale, picture_height * settings.scale,
                    usable.w, usable.h, fits);
      std::fprintf(stderr, "%s: %s\n", settings.program.c_str(), line);
      w->settings_.scale = fits;
      w->osd_.flash(line, Clock::now());
    }
  }

  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  // Full screen as F11 makes it, once the window is there.
  const int scale = w->settings_.scale;
  w->window_ =
      SDL_CreateWindow(settings.program.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       width * scale, picture_height * scale, flags);
  if (w->window_ == nullptr) return fail("no display to open a window on");
  // A hint to the window manager; enforce_minimum_size holds it where none heeds it.
  SDL_SetWindowMinimumSize(w->window_, width, picture_height);
  w->set_icon();

  if (settings.renderer != Renderer::software) {
    // Vsync is set after, as --present asks (SDL_RenderSetVSync).
    SDL_Renderer* renderer = SDL_CreateRenderer(
        w->window_, -1, settings.renderer == Renderer::gpu ? SDL_RENDERER_ACCELERATED : 0);
    if (renderer == nullptr && settings.renderer == Renderer::gpu) {
      return fail("cannot draw in the window with the GPU (try --renderer software)");
    }
    if (renderer != nullptr && settings.renderer == Renderer::automatic &&
        draws_in_software(renderer)) {
      SDL_DestroyRenderer(renderer);
      renderer = nullptr;
    }
    if (renderer != nullptr) {
      w->presenter_ = gpu_presenter(w->window_, renderer);
      if (!w->presenter_) return fail("cannot draw in the window");
    }
  }
  if (!w->presenter_) {
    // No renderer, no vsync: presenting on the blank keeps the display's
    // cadence by the clock.
    w->presenter_ = software_presenter(w->window_);
    if (!w->presenter_) return fail("cannot draw in the window");
  }
  // After the renderer, which may make the window anew for OpenGL.
  w->settings_.fullscreen = false;
  if (settings.fullscreen) w->set_full_screen(true);
  w->query_display();
  w->apply_present();
  return w;
}

void Window::set_icon() {
  // SDL copies the pixels; the surface only lends it the constant data.
  constexpr int size = 64;
  static_assert(assets::icon::window_icon.size() == 4 * size * size);
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t*>(assets::icon::window_icon.data()), size, size, 32, 4 * size,
      SDL_PIXELFORMAT_RGBA32);
  if (icon == nullptr) return;  // the window manager's own icon will do
  SDL_SetWindowIcon(window_, icon);
  SDL_FreeSurface(icon);
}

Window::~Window() {
  presenter_.reset();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (sdl_started_) SDL_Quit();
}

void Window::query_display() {
  const int index = SDL_GetWindowDisplayIndex(window_);
  SDL_DisplayMode mode{};
  display_hz_ = 0;
  if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0) display_hz_ = mode.refresh_rate;
  const int hz = display_hz_ > 0 ? display_hz_ : fallback_hz;
  blanks_.set_period(1'000'000'000 / hz);
}

}  // namespace host
