#pragma once

#include <SDL_scancode.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless.hpp"
#include "host/options.hpp"
#include "host/sharp_scaler.hpp"
#include "platform/frame.hpp"
#include "platform/pc.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace host {

// Where the picture goes in a window's drawable area: the largest centred
// 4:3 rectangle, and the integer factors that blow 320 x 200 up to at least
// its size before the smooth scale down to it.
struct WindowLayout {
  int x, y, width, height;
  int kx, ky;

  bool operator==(const WindowLayout&) const = default;
};
WindowLayout layout_for(int drawable_width, int drawable_height);

// Whether an OpenGL renderer string (GL_RENDERER) names one of Mesa's software
// rasterisers, which draw on the CPU.
bool is_software_rasteriser(std::string_view gl_renderer);

// The SDL window: shows every frame at its refresh's wall-clock deadline and
// feeds the keyboard to the emulated PC.
class Window : public platform::FrameSink, public platform::HostLink {
 public:
  struct Settings {
    std::string program;
    int scale = 3;
    bool fullscreen = false;
    Renderer renderer = Renderer::automatic;
  };

  // Opens the window; nullptr with the failure line (without the program's
  // name) when there is no display to open it on.
  static std::unique_ptr<Window> open(const Settings& settings, std::string& error);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Emulated time 0 is now; keys from the script join the real ones.
  void start(platform::Pc& pc, std::vector<KeyEvent> keys);

  void frame(const platform::Frame& f) override;
  void refresh(const platform::Frame& f) override;
  // In a show: the program now playing names the title and the screenshots.
  void now_playing(const std::string& program);

 private:
  using Clock = std::chrono::steady_clock;

  explicit Window(Settings settings);
  void set_icon();
  bool create_frame_texture();
  void upload();
  bool ensure_intermediate(int kx, int ky);
  void draw();
  // The software path: the window's surface, drawn by the sharp scaler.
  void use_surface();
  void draw_on_surface();
  void pace(std::uint64_t time_ns);
  void handle(const SDL_Event& e);
  void hold_while_paused();
  void toggle_fullscreen();
  void save_shown_frame() const;

  Settings settings_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* frame_texture_ = nullptr;
  SDL_Texture* intermediate_ = nullptr;  // 320kx x 200ky, scaled smoothly to the window
  int intermediate_kx_ = 0;
  int intermediate_ky_ = 0;
  bool targets_supported_ = false;
  bool sdl_started_ = false;
  bool on_surface_ = false;  // no SDL renderer: the scaler draws on the window surface
  SharpScaler scaler_;
  WindowLayout surface_layout_{};  // what the surface was last laid out for
  int surface_width_ = 0;
  int surface_height_ = 0;

  platform::Pc* pc_ = nullptr;
  std::unique_ptr<KeyScriptPlayer> keys_;
  std::unique_ptr<platform::Frame> shown_;  // the frame on screen, for F12 and redraws
  Clock::time_point wall_start_{};
  bool paused_ = false;
  bool redraw_ = true;                               // the first refresh always draws
  std::array<bool, SDL_NUM_SCANCODES> swallowed_{};  // host keys whose release is not the PC's
};

}  // namespace host
