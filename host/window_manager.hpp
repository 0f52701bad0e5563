#pragma once

namespace host {

// Whether SDL's desktop full screen works where the window is: with every
// video driver but X11 without a window manager, where nobody acts on the
// request and SDL draws as though it had been granted (a corner of the
// picture in a window of the old size). Without it the window goes full
// screen as a window without borders over the whole display.
bool desktop_full_screen_available();

}  // namespace host
