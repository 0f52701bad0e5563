// Whether the display has a window manager to make a window full screen.
#include "host/window_manager.hpp"

#include <SDL.h>

#include <cstring>

#ifdef HOST_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace host {

#ifdef HOST_X11
namespace {

bool x11_error = false;
int note_error(Display*, XErrorEvent*) {
  x11_error = true;
  return 0;
}

// The window that _NET_SUPPORTING_WM_CHECK on `w` names; None without one.
::Window check_window(Display* d, ::Window w, Atom check) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  ::Window named = None;
  if (XGetWindowProperty(d, w, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &left,
                         &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1 && data != nullptr) {
    std::memcpy(&named, data, sizeof named);
  }
  if (data != nullptr) XFree(data);
  return named;
}

// EWMH's test: the root names a window that names itself. A window manager
// that died leaves the root naming a window that is gone, which the error
// handler catches on this connection of our own.
bool x11_window_manager() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return true;  // cannot tell: trust SDL's way
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  XSync(d, False);
  x11_error = false;
  const auto before = XSetErrorHandler(note_error);
  const ::Window named = check_window(d, DefaultRootWindow(d), check);
  const bool alive = named != None && check_window(d, named, check) == named;
  XSync(d, False);
  XSetErrorHandler(before);
  XCloseDisplay(d);
  return alive && !x11_error;
}

}  // namespace
#endif

bool desktop_full_screen_available() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return true;
#ifdef HOST_X11
  return x11_window_manager();
#else
  return true;
#endif
}

}  // namespace host
