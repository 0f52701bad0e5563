#include "host/window.hpp"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <thread>

#include "assets/icon.hpp"
#include "host/keys.hpp"
#include "host/png_file.hpp"
#include "host/recorders.hpp"

namespace host {

namespace {

constexpr int width = platform::screen_width;
constexpr int height = platform::screen_height;
// The 4:3 picture's height for a width of 320: each pixel is 1.2 times taller than wide.
constexpr int picture_height = height * 6 / 5;

// Beyond this the host has fallen behind (a stall, a dragged window): start
// the clock afresh instead of rushing through the missed refreshes.
constexpr auto late_limit = std::chrono::milliseconds(250);

constexpr Uint32 pause_poll_ms = 100;

int ceil_div(int a, int b) {
  return (a + b - 1) / b;
}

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

WindowLayout layout_for(int w, int h) {
  if (w <= 0 || h <= 0) return {0, 0, 0, 0, 1, 1};
  int dw = w;
  int dh = h;
  // Round to nearest; the result never exceeds the other side.
  if (std::int64_t{w} * 3 <= std::int64_t{h} * 4) {
    dh = static_cast<int>((std::int64_t{w} * 3 + 2) / 4);
  } else {
    dw = static_cast<int>((std::int64_t{h} * 4 + 1) / 3);
  }
  return {(w - dw) / 2,
          (h - dh) / 2,
          dw,
          dh,
          std::max(1, ceil_div(dw, width)),
          std::max(1, ceil_div(dh, height))};
}

Window::Window(Settings settings)
    : settings_(std::move(settings)), shown_(std::make_unique<platform::Frame>()) {}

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

  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  w->window_ =
      SDL_CreateWindow(settings.program.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       width * settings.scale, picture_height * settings.scale, flags);
  if (w->window_ == nullptr) return fail("no display to open a window on");
  SDL_SetWindowMinimumSize(w->window_, width, picture_height);
  w->set_icon();
  if (settings.fullscreen) SDL_ShowCursor(SDL_DISABLE);

  if (settings.renderer != Renderer::software) {
    // No PRESENTVSYNC: refreshes keep the adapter's 70.086 Hz, not the monitor's rate.
    w->renderer_ = SDL_CreateRenderer(
        w->window_, -1, settings.renderer == Renderer::gpu ? SDL_RENDERER_ACCELERATED : 0);
    if (w->renderer_ == nullptr && settings.renderer == Renderer::gpu) {
      return fail("cannot draw in the window with the GPU (try --renderer software)");
    }
    if (w->renderer_ != nullptr && settings.renderer == Renderer::automatic &&
        draws_in_software(w->renderer_)) {
      SDL_DestroyRenderer(w->renderer_);
      w->renderer_ = nullptr;
    }
  }
  if (w->renderer_ == nullptr) {
    w->use_surface();
    // The system's own framebuffer (shared memory on X11): SDL would otherwise
    // put the surface on a renderer again. Where there is none, SDL's will do.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_GetWindowSurface(w->window_) == nullptr) {
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
      if (SDL_GetWindowSurface(w->window_) == nullptr) return fail("cannot draw in the window");
    }
    return w;
  }
  w->targets_supported_ = SDL_RenderTargetSupported(w->renderer_) == SDL_TRUE;
  if (!w->create_frame_texture()) return fail("cannot draw in the window");

  SDL_SetRenderDrawColor(w->renderer_, 0, 0, 0, 255);
  SDL_RenderClear(w->renderer_);
  SDL_RenderPresent(w->renderer_);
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
  if (intermediate_ != nullptr) SDL_DestroyTexture(intermediate_);
  if (frame_texture_ != nullptr) SDL_DestroyTexture(frame_texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (sdl_started_) SDL_Quit();
}

bool Window::create_frame_texture() {
  frame_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, width, height);
  if (frame_texture_ == nullptr) return false;
  SDL_SetTextureScaleMode(frame_texture_, SDL_ScaleModeNearest);
  return true;
}

void Window::use_surface() {
  on_surface_ = true;
  surface_layout_ = {};
}

void Window::start(platform::Pc& pc, std::vector<KeyEvent> keys) {
  pc_ = &pc;
  keys_ = std::make_unique<KeyScriptPlayer>(std::move(keys));
  upload();  // a black screen until the first frame differs
  wall_start_ = Clock::now();
}

void Window::frame(const platform::Frame& f) {
  // A frame that looks like the one on screen needs no new picture: most
  // refreshes of a fade or a hold change nothing, and drawing is the costly part.
  const bool same = f.pixels == shown_->pixels && f.dac == shown_->dac;
  *shown_ = f;
  if (same) return;
  upload();
  redraw_ = true;
}

void Window::upload() {
  if (on_surface_) return;  // the surface is drawn from the frame itself
  std::array<std::uint32_t, 256> argb;
  for (std::size_t i = 0; i < argb.size(); ++i) {
    argb[i] = 0xFF000000u | std::uint32_t{dac_to_8bit(shown_->dac[3 * i])} << 16 |
              std::uint32_t{dac_to_8bit(shown_->dac[3 * i + 1])} << 8 |
              std::uint32_t{dac_to_8bit(shown_->dac[3 * i + 2])};
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(frame_texture_, nullptr, &pixels, &pitch) != 0) return;
  const std::uint8_t* src = shown_->pixels.data();
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) +
                                                 static_cast<std::ptrdiff_t>(y) * pitch);
    for (int x = 0; x < width; ++x) row[x] = argb[*src++];
  }
  SDL_UnlockTexture(frame_texture_);
}

bool Window::ensure_intermediate(int kx, int ky) {
  if (!targets_supported_) return false;
  if (intermediate_ != nullptr && kx == intermediate_kx_ && ky == intermediate_ky_) return true;
  if (intermediate_ != nullptr) SDL_DestroyTexture(intermediate_);
  intermediate_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                    width * kx, height * ky);
  intermediate_kx_ = kx;
  intermediate_ky_ = ky;
  if (intermediate_ == nullptr) return false;  // too large: scale the frame directly
  SDL_SetTextureScaleMode(intermediate_, SDL_ScaleModeLinear);
  return true;
}

void Window::draw() {
  redraw_ = false;
  if (on_surface_) {
    draw_on_surface();
    return;
  }
  int ow = 0;
  int oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  const WindowLayout l = layout_for(ow, oh);
  SDL_Texture* source = frame_texture_;
  if (ensure_intermediate(l.kx, l.ky)) {
    // Whole pixels first, so every row keeps its height; then the smooth fit.
    SDL_SetRenderTarget(renderer_, intermediate_);
    SDL_RenderCopy(renderer_, frame_texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    source = intermediate_;
  }
  const SDL_Rect dst{l.x, l.y, l.width, l.height};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, source, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

void Window::draw_on_surface() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr || surface->format->BytesPerPixel != 4) return;
  const WindowLayout l = layout_for(surface->w, surface->h);
  const bool relaid =
      !(l == surface_layout_) || surface->w != surface_width_ || surface->h != surface_height_;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  if (relaid) {
    // A new size: the bars around the picture once, and the scaler's taps.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    scaler_.set_layout(l.width, l.height, l.kx, l.ky);
    surface_layout_ = l;
    surface_width_ = surface->w;
    surface_height_ = surface->h;
  }
  std::array<std::uint32_t, 256> colours;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] =
        SDL_MapRGB(surface->format, dac_to_8bit(shown_->dac[3 * i]),
                   dac_to_8bit(shown_->dac[3 * i + 1]), dac_to_8bit(shown_->dac[3 * i + 2]));
  }
  auto* first = static_cast<std::uint8_t*>(surface->pixels) +
                static_cast<std::ptrdiff_t>(l.y) * surface->pitch +
                static_cast<std::ptrdiff_t>(l.x) * 4;
  scaler_.draw(shown_->pixels.data(), colours, first, surface->pitch);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (relaid) {
    SDL_UpdateWindowSurface(window_);
  } else {
    const SDL_Rect picture{l.x, l.y, l.width, l.height};
    SDL_UpdateWindowSurfaceRects(window_, &picture, 1);
  }
}

void Window::pace(std::uint64_t time_ns) {
  const auto emulated = std::chrono::nanoseconds(static_cast<std::int64_t>(time_ns));
  const auto deadline = wall_start_ + std::chrono::duration_cast<Clock::duration>(emulated);
  const auto now = Clock::now();
  if (now > deadline + late_limit) {
    wall_start_ = now - std::chrono::duration_cast<Clock::duration>(emulated);
    return;
  }
  if (now < deadline) std::this_thread::sleep_until(deadline);
}

void Window::refresh(const platform::Frame& f) {
  check_interrupt();
  pace(f.time_ns);
  if (redraw_) draw();
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
  if (paused_) hold_while_paused();
  keys_->deliver(f.refresh, *pc_);
  check_interrupt();
}

void Window::now_playing(const std::string& program) {
  settings_.program = program;
  SDL_SetWindowTitle(window_, program.c_str());
}

void Window::hold_while_paused() {
  const auto began = Clock::now();
  SDL_SetWindowTitle(window_, (settings_.program + " (paused)").c_str());
  while (paused_) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, pause_poll_ms) != 0) {
      handle(e);
      while (SDL_PollEvent(&e)) handle(e);
    }
    if (redraw_) draw();
    check_interrupt();
  }
  SDL_SetWindowTitle(window_, settings_.program.c_str());
  // Emulated time stood still: the deadlines move on by the pause.
  wall_start_ += Clock::now() - began;
}

void Window::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      throw RunAborted{};
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        redraw_ = true;
        surface_layout_ = {};  // on the surface: the bars too, and the whole window shown
      }
      break;
    case SDL_RENDER_DEVICE_RESET:
      if (on_surface_) break;
      // Every texture is gone; rebuild them from the frame on screen.
      if (intermediate_ != nullptr) SDL_DestroyTexture(intermediate_);
      intermediate_ = nullptr;
      if (frame_texture_ != nullptr) SDL_DestroyTexture(frame_texture_);
      if (create_frame_texture()) upload();
      redraw_ = true;
      break;
    case SDL_KEYDOWN: {
      if (e.key.repeat != 0) break;
      const SDL_Scancode key = e.key.keysym.scancode;
      const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      const auto host_key = [&] { swallowed_[static_cast<std::size_t>(key)] = true; };
      if (key == SDL_SCANCODE_F11 ||
          (alt && (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER))) {
        host_key();
        toggle_fullscreen();
      } else if (key == SDL_SCANCODE_F12) {
        host_key();
        save_shown_frame();
      } else if (key == SDL_SCANCODE_PAUSE) {
        host_key();
        paused_ = !paused_;
      } else if (const std::uint8_t code = scan_code_for_sdl(key); code != 0) {
        pc_->deliver_scan_code(code);
      }
      break;
    }
    case SDL_KEYUP: {
      const SDL_Scancode key = e.key.keysym.scancode;
      if (static_cast<std::size_t>(key) >= swallowed_.size()) break;
      bool& swallowed = swallowed_[static_cast<std::size_t>(key)];
      if (swallowed) {
        swallowed = false;
      } else if (const std::uint8_t code = scan_code_for_sdl(key); code != 0) {
        pc_->deliver_scan_code(break_code(code));
      }
      break;
    }
    default:
      break;
  }
}

void Window::toggle_fullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  redraw_ = true;
}

void Window::save_shown_frame() const {
  char name[128];
  std::snprintf(name, sizeof name, "%s-%06" PRIu32 ".png", settings_.program.c_str(),
                shown_->refresh);
  IndexedImage image;
  frame_to_image(*shown_, image);
  if (write_indexed_png(name, image)) {
    std::fprintf(stderr, "%s: saved %s\n", settings_.program.c_str(), name);
  } else {
    std::fprintf(stderr, "%s: cannot save %s; the current folder is not writable\n",
                 settings_.program.c_str(), name);
  }
}

}  // namespace host
