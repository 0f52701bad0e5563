// What the viewer changes about the window as it plays: full screen, the
// scale, the presentation and scaling (remembered in the settings file), the
// inspector's view and the screenshots.
#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "host/recorders.hpp"
#include "host/window.hpp"
#include "host/window_manager.hpp"
#include "inspect/inspector.hpp"
#include "media/png_file.hpp"
#include "media/whole_file.hpp"

namespace host {

namespace {

using session::picture_height;
constexpr int width = platform::screen_width;

// Where a screenshot meant for PATH (NAME.png) goes without replacing a file:
// PATH, or NAME-2.png, NAME-3.png ... (with the inspector's view, its
// NAME-inspector.png free too). Empty when no name is free.
std::string free_screenshot_path(const std::string& path, bool with_view) {
  const std::string stem = path.substr(0, path.size() - 4);
  const std::string free = with_view ? media::free_name(stem, {".png", "-inspector.png"})
                                     : media::free_name(stem, {".png"});
  return free.empty() ? free : free + ".png";
}

}  // namespace

// In full screen the size belongs to the display, so nothing is enforced there. Otherwise each
// side is raised on its own to one picture at scale 1: a window too narrow but tall enough gains
// width and keeps its height.
void Window::enforce_minimum_size() {
  if (full_) return;
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  // Not every video driver passes the minimum on to the window manager.
  if (w < width || h < picture_height) {
    SDL_SetWindowSize(window_, std::max(w, width), std::max(h, picture_height));
  }
}

void Window::toggle_fullscreen() {
  set_full_screen(!full_);
  redraw_ = true;
  remember(Setting::fullscreen);
}

void Window::set_full_screen(bool on) {
  if (on == full_) return;
  if (on) {
    borderless_ = !desktop_full_screen_available();
    if (borderless_) {
      SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
      SDL_GetWindowSize(window_, &windowed_.width, &windowed_.height);
      SDL_Rect display{};
      if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) != 0) {
        display = {0, 0, windowed_.width, windowed_.height};
      }
      SDL_SetWindowBordered(window_, SDL_FALSE);
      SDL_SetWindowPosition(window_, display.x, display.y);
      SDL_SetWindowSize(window_, display.w, display.h);
      SDL_RaiseWindow(window_);
    } else {
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
  } else if (borderless_) {
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, windowed_.width, windowed_.height);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    borderless_ = false;
  } else {
    SDL_SetWindowFullscreen(window_, 0);
  }
  full_ = on;
  settings_.fullscreen = on;
  SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
  if (on) return;
  if (!inspecting_ && restore_size_) {
    // The view went off in full screen: the window it grew gets its size and place back now.
    SDL_SetWindowSize(window_, restore_size_->width, restore_size_->height);
    SDL_SetWindowPosition(window_, restore_x_, restore_y_);
    restore_size_.reset();
  } else if (scale_changed_in_full_ && !restore_size_) {
    SDL_SetWindowSize(window_, width * settings_.scale, picture_height * settings_.scale);
  }
  scale_changed_in_full_ = false;
  // The view went on in full screen: the window grows for it now, as it
  // would have had it gone on here.
  if (inspecting_) grow_for_inspector();
}

void Window::change_scale(int by) {
  int wanted = std::clamp(settings_.scale + by, 1, max_scale);
  SDL_Rect usable{};
  const int index = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetDisplayUsableBounds(index < 0 ? 0 : index, &usable) == 0 && usable.w > 0) {
    const int fits = session::fitting_scale(wanted, usable.w, usable.h);
    if (fits < wanted) {
      flash("scale " + std::to_string(wanted) + " is larger than the desktop");
      return;
    }
  }
  if (wanted == settings_.scale) return;
  settings_.scale = wanted;
  if (restore_size_) {
    // The inspector holds the window grown; the new scale is the size it gives back.
    restore_size_ = WindowSize{width * wanted, picture_height * wanted};
  } else if (full_) {
    scale_changed_in_full_ = true;  // the size it takes when full screen is left
  } else {
    SDL_SetWindowSize(window_, width * wanted, picture_height * wanted);
  }
  flash("scale " + std::to_string(wanted) + ": " + std::to_string(width * wanted) + " x " +
        std::to_string(picture_height * wanted));
  remember(Setting::scale);
}

void Window::next_present() {
  settings_.present = settings_.present == Present::automatic ? Present::timer
                      : settings_.present == Present::timer   ? Present::vsync
                                                              : Present::automatic;
  apply_present();
  reanchor_ = true;
  flash(on_blank_
            ? "present " + std::string(present_name(settings_.present)) + ": on the display's blank"
            : "present " + std::string(present_name(settings_.present)) +
                  ": on the 70.086 Hz timer");
  remember(Setting::present);
}

void Window::next_scaling() {
  settings_.scaling = settings_.scaling == Scaling::sharp     ? Scaling::integer
                      : settings_.scaling == Scaling::integer ? Scaling::nearest
                                                              : Scaling::sharp;
  flash("scaling " + std::string(scaling_name(settings_.scaling)));
  remember(Setting::scaling);
}

void Window::remember(Setting which) {
  if (settings_.settings_path.empty()) return;
  const WindowSettings s{settings_.scale, settings_.fullscreen, settings_.present,
                         settings_.scaling};
  std::string error;
  if (!save_setting(settings_.settings_path, s, which, error)) {
    std::fprintf(stderr, "%s: settings not saved: %s\n", settings_.program.c_str(), error.c_str());
    flash("settings not saved: " + error);
  }
}

void Window::save_shown_frame() {
  char name[128];
  // The refresh counted in the program, as the overlay and the inspector count it.
  const std::uint32_t first = player_->playing().first_refresh;
  const std::uint32_t shown = shown_.frame().refresh;
  std::snprintf(name, sizeof name, "%s-%06" PRIu32 ".png", settings_.program.c_str(),
                shown > first ? shown - first : 0);
  std::string path = name;
  if (!settings_.screenshot_dir.empty()) {
    path = settings_.screenshot_dir;
    if (path.back() != '/') path += '/';
    path += name;
  }
  const std::string free = free_screenshot_path(path, inspecting_);
  if (!free.empty()) path = free;
  media::IndexedImage image;
  frame_to_image(shown_.frame(), image);
  errno = free.empty() ? EEXIST : 0;  // EEXIST: every name of it is taken
  if (!free.empty() && media::write_indexed_png(path, image)) {
    std::fprintf(stderr, "%s: saved %s\n", settings_.program.c_str(), path.c_str());
    flash("saved " + path);
  } else {
    const std::string why = errno != 0 ? std::strerror(errno) : "cannot write there";
    std::fprintf(
        stderr, "%s: cannot save %s (%s); choose a folder you can write to with --screenshot-dir\n",
        settings_.program.c_str(), path.c_str(), why.c_str());
    flash("cannot save " + path + ": " + why);
    return;  // the view would fail the same way
  }
  if (inspecting_) save_inspector_view(path.substr(0, path.size() - 4) + "-inspector.png");
}

void Window::save_inspector_view(const std::string& path) {
  const inspect::Picture* picture = inspector_picture(true);
  if (picture == nullptr) return;
  // Always the whole view, as --inspect saves it: a screen too small for it
  // shows the compact one, which no headless run makes.
  using inspect::Inspector;
  const Inspector::Layout shown = inspector_->layout();
  if (shown != Inspector::Layout::large) {
    inspector_->set_layout(Inspector::Layout::large);
    picture = &inspector_->draw(shown_.frame());
  }
  const int view_width = picture->width;
  const int view_height = picture->height;
  std::vector<std::uint8_t> rgb(picture->pixels.size() * 3);
  for (std::size_t i = 0; i < picture->pixels.size(); ++i) {
    const std::uint32_t p = picture->pixels[i];
    rgb[3 * i] = static_cast<std::uint8_t>(p >> 16);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(p >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(p);
  }
  if (shown != Inspector::Layout::large) {
    // The window goes on with the view it shows, drawn again.
    inspector_->set_layout(shown);
    inspected_ = nullptr;
    inspector_stale_ = true;
    redraw_ = true;
  }
  std::string error;
  if (media::write_rgb_png(path, view_width, view_height, rgb, &error)) {
    // Said where the window shows another view, so that nobody looks for that one in the file.
    const std::string which = shown == Inspector::Layout::large
                                  ? ""
                                  : " (the whole " + std::to_string(view_width) + " x " +
                                        std::to_string(view_height) +
                                        " view, as --inspect saves it)";
    std::fprintf(stderr, "%s: saved %s%s\n", settings_.program.c_str(), path.c_str(),
                 which.c_str());
    flash("saved " + path + which);
  } else {
    std::fprintf(stderr, "%s: cannot save %s (%s)\n", settings_.program.c_str(), path.c_str(),
                 error.c_str());
    flash("cannot save " + path + ": " + error);
  }
}

void Window::toggle_inspector() {
  inspecting_ = !inspecting_;
  inspector_stale_ = true;
  redraw_ = true;
  const bool full = full_;
  if (!inspecting_) {
    osd_.clear_message();  // "inspector on" no longer holds
    // In full screen, once the window is back (toggle_fullscreen).
    if (restore_size_ && !full) {
      SDL_SetWindowSize(window_, restore_size_->width, restore_size_->height);
      SDL_SetWindowPosition(window_, restore_x_, restore_y_);
      restore_size_.reset();
    }
    return;
  }
  flash("inspector on  (F2: off)");
  // In full screen it fills the screen, and the window grows once it is left.
  if (!full) grow_for_inspector();
}

void Window::grow_for_inspector() {
  // A window grown before keeps what it gives back.
  if (restore_size_) return;
  WindowSize now{0, 0};
  SDL_GetWindowSize(window_, &now.width, &now.height);
  const int index = std::max(0, SDL_GetWindowDisplayIndex(window_));
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(index, &usable) != 0) usable = {};
  // The window manager's frame (the title bar above all) is on the screen too.
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0)
    top = left = bottom = right = 0;
  const int room_w = usable.w > 0 ? usable.w - left - right : 0;
  const int room_h = usable.h > 0 ? usable.h - top - bottom : 0;
  // The compact view where the large one does not fit whole.
  using inspect::Inspector;
  const Inspector::Rect view = Inspector::view_of(
      room_w > 0 && room_h > 0 ? Inspector::layout_for(room_w, room_h) : Inspector::Layout::large);
  const WindowSize grown = grown_window_size(now, view.width, view.height, room_w, room_h);
  if (grown == now) return;
  restore_size_ = now;
  SDL_GetWindowPosition(window_, &restore_x_, &restore_y_);
  SDL_SetWindowSize(window_, grown.width, grown.height);
  if (usable.w > 0) {
    // All of it on the display, frame and all, moved no further than it must.
    const int x = std::clamp(restore_x_, usable.x + left,
                             std::max(usable.x + left, usable.x + usable.w - right - grown.width));
    const int y = std::clamp(restore_y_, usable.y + top,
                             std::max(usable.y + top, usable.y + usable.h - bottom - grown.height));
    SDL_SetWindowPosition(window_, x, y);
  }
}

}  // namespace host
