#pragma once

#include <SDL_scancode.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/export.hpp"
#include "host/headless.hpp"
#include "host/inspector_view.hpp"
#include "host/key_bindings.hpp"
#include "host/options.hpp"
#include "host/osd.hpp"
#include "host/overlay.hpp"
#include "host/presenter.hpp"
#include "host/settings.hpp"
#include "host/window_part.hpp"
#include "inspect/inspector.hpp"
#include "inspect/view_cadence.hpp"
#include "platform/frame.hpp"
#include "platform/pc.hpp"
#include "session/layout.hpp"
#include "session/pacing.hpp"
#include "session/player.hpp"
#include "session/shown_frame.hpp"

struct SDL_Window;
union SDL_Event;

namespace host {

// What `auto` presents with on a display that reports `refresh_hz` (0: it
// does not say): its blank whenever there is a rate to follow.
bool presents_on_blank(Present present, int refresh_hz);

// Whether an OpenGL renderer string (GL_RENDERER) names one of Mesa's software
// rasterisers, which draw on the CPU.
bool is_software_rasteriser(std::string_view gl_renderer);

// The SDL window: shows the emulated PC's frames, on its own timer or on the
// display's blank, with the on-screen display over them, and hands the
// viewer's keys and mouse to the player (session::Player). Its parts:
// window.cpp paces and presents the refreshes; window_input.cpp maps the
// events to the player's commands; window_open.cpp opens it; and
// window_settings.cpp holds what the viewer changes (full screen, scale,
// presentation, the inspector, screenshots). A Presenter (presenter.hpp)
// draws, the key table (key_bindings.hpp) names the window's own keys, and
// the session (session/) paces, lays out and measures the course.
class Window final : public WindowPart {
 public:
  // Opens the window; nullptr with the failure line (without the program's
  // name) when there is no display to open it on.
  static std::unique_ptr<Window> open(const Settings& settings, std::string& error);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Emulated time 0 is now; the window plays `player`'s course, and keys
  // from the script join the real ones.
  void start(session::Player& player, std::vector<KeyEvent> keys) override;

  void frame(const platform::Frame& f) override;
  void program_end(const platform::Frame& last, int exit_code) override;
  // The player's news: the program playing names the title and the
  // screenshots (in a show its name shows briefly), a seek, a pause.
  void started(const session::Playing& now) override;
  void seeking(std::uint32_t from, std::uint32_t to) override;
  void arrived(const platform::Frame& at) override;
  void paused(bool on) override;
  void pace_changed(double pace) override;
  // What the on-screen display says while nothing passes: paused, or the pace.
  std::string state_line() const;
  void refresh(const platform::Frame& f) override;
  void wait_paused() override { wait_for_viewer(); }

 private:
  using Clock = std::chrono::steady_clock;

  explicit Window(Settings settings);
  void set_icon();
  // Shows the frame on screen, or the inspector's view, with the on-screen
  // display painted over the picture's place.
  void draw();
  void paint_osd(const ViewRect& picture, const session::WindowSize& area);
  bool osd_wanted(Clock::time_point now) const;
  void take_latest();
  void pace(std::uint64_t time_ns);
  void present_on_blank(const platform::Frame& f);
  void fast_forward(const platform::Frame& f);
  // Fast-forward met the program's end: the last frame stays until Tab is let go.
  void hold_at_end(const platform::Frame& last);
  // Draws again whatever on screen has gone stale while nothing else moves:
  // a message's time run out, a course's length come in.
  void redraw_if_stale();
  void handle(const SDL_Event& e);
  void act(Action action);
  // A key typed into the info overlay's refresh to go to; false if it is none of its.
  bool type_refresh(SDL_Scancode key);
  // Takes the viewer's events until the player has a move or seek to make.
  void take_events();
  // Waits a little for the viewer's events, drawing what has gone stale.
  void wait_for_viewer();
  void toggle_fullscreen();
  // Desktop full screen where the video driver has it; otherwise a window
  // without borders over the whole display.
  void set_full_screen(bool on);
  void change_scale(int by);
  void next_present();
  void next_scaling();
  void apply_present();
  void query_display();
  void enforce_minimum_size();
  // Writes the one setting the viewer changed into the settings file.
  void remember(Setting which);
  void save_shown_frame();
  // The inspector view (F2): how the picture is made, in place of the picture.
  void toggle_inspector();
  // The window grown to show the view whole where the display has room.
  void grow_for_inspector();
  // The view of the frame on screen; `now` draws it even when drawing it
  // again so soon would take more than its share of the time.
  const inspect::Picture* inspector_picture(bool now = false);
  bool inspector_due() const;
  void save_inspector_view(const std::string& path);
  OsdInfo info();
  void flash(std::string text);
  // A seek to the program's refresh `r` (0: its start), at the next refresh.
  void seek_in_program(std::int64_t r);
  // F7: the marked section written as a video in the background
  // (window_export.cpp); its progress and its end on screen.
  void export_section();
  void follow_export();
  // The timeline under the mouse at window point (x, y): whether it is there,
  // and the seek it asks for.
  bool on_timeline(int x, int y) const;
  void seek_along_timeline(int x);
  // The inspector's pixel history (window_pick.cpp): what a click at window
  // point (x, y) chooses, the choice explained at the refresh on screen, the
  // cursor moved from it, the choice cleared.
  bool picking() const;
  void choose_at(int x, int y);
  void choose(const inspect::Inspector::Pick& pick);
  void move_cursor(int dx, int dy);
  void clear_choice();
  // Paused on another refresh than the history's: explained again there.
  void follow_choice();

  Settings settings_;
  SDL_Window* window_ = nullptr;
  bool sdl_started_ = false;
  std::unique_ptr<Presenter> presenter_;  // the GPU's or the CPU's
  Overlay overlay_;                       // the on-screen display as last painted

  session::Player* player_ = nullptr;  // keys go through it, so a seek replays them
  std::unique_ptr<KeyScriptPlayer> keys_;
  std::unique_ptr<platform::Frame> latest_;  // the newest frame the PC finished
  session::ShownFrame shown_;                // the frame on screen, for F12 and redraws
  session::Pacer pacer_;
  OsdRect timeline_{};          // the info overlay's bar, in drawable pixels (w 0: none)
  bool dragging_ = false;       // the mouse holds the timeline
  bool fast_ = false;           // fast-forward held
  bool fast_anchor_ = false;    // fast-forward's pace starts from the next refresh
  session::Pacer fast_pacer_;   // emulated time over the multiple against the wall clock
  bool reanchor_ = false;       // emulated time jumped: the wall clock starts afresh
  bool redraw_ = true;          // the first refresh always draws
  bool osd_on_screen_ = false;  // the last draw showed the on-screen display
  bool info_ = false;           // the info overlay is on
  std::string typed_;           // in it, a refresh to go to
  std::optional<Clock::time_point> message_until_;  // the drawn message goes then
  bool length_drawn_ = false;                       // the last draw told the course's length
  Clock::time_point last_draw_{};
  Clock::duration fast_draw_cost_{};                 // how long the last fast-forward draw took
  std::array<bool, SDL_NUM_SCANCODES> swallowed_{};  // host keys whose release is not the PC's

  // Presenting on the blank.
  bool on_blank_ = false;
  int display_hz_ = 0;  // as the display reports it; 0: unknown
  session::BlankCadence blanks_;
  std::uint32_t shown_refresh_ = 0;

  Osd osd_;

  std::string command_;  // the headless command's first word: the program's or the show's
  std::unique_ptr<Export> export_;  // the one under way
  int export_percent_ = -1;         // as last told

  // The player keeps the inspector in step with every refresh, shown or
  // not, so its timeline is whole whenever the view goes on.
  std::unique_ptr<inspect::Inspector> inspector_;
  bool inspecting_ = false;                      // the view is on
  bool inspector_stale_ = true;                  // its picture is older than the frame on screen
  const inspect::Picture* inspected_ = nullptr;  // its picture of the frame on screen
  inspect::ViewCadence inspector_cadence_;
  std::optional<WindowSize> restore_size_;  // the size before the view grew the window
  int restore_x_ = 0;                       // and where it was
  int restore_y_ = 0;

  // Full screen.
  struct Place {
    int x = 0, y = 0, width = 0, height = 0;
  };
  bool full_ = false;
  bool borderless_ = false;             // made as a window over the display, not by the driver
  Place windowed_;                      // the window before it covered the display
  bool scale_changed_in_full_ = false;  // the window takes the new scale once back
};

}  // namespace host
