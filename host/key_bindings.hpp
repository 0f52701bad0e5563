#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <cstdint>
#include <optional>
#include <span>

namespace host {

// What the window's own keys do; every other key is the PC's.
enum class Action : std::uint8_t {
  pause_or_step,  // playing: pause; paused: one refresh on
  pause,          // pause or go on
  fast_forward,   // while held
  fullscreen,
  screenshot,
  info,       // the info overlay
  inspector,  // the inspector's view in place of the picture
  next_scaling,
  next_present,
  scale_up,
  scale_down,
  next_program,  // in a show
  previous_program,
  step_back,       // playing: pause; paused: one refresh back
  program_start,   // the program playing from its start
  second_back,     // a second back in the program
  second_forward,  // a second on
  export_section,  // the marked section as a video, in the background
  mark_start,      // the loop's start at the refresh on show
  mark_end,        // its end: the section between them loops
  clear_marks,
  slower,  // half the pace, down to an eighth (slow motion)
  faster,  // twice the pace, up to 64 times
  // The inspector's cursor over the picture or the memory panel, while the
  // view is on and paused with a pixel or byte chosen.
  cursor_left,
  cursor_right,
  cursor_up,
  cursor_down,
  clear_choice,
};

struct KeyBinding {
  SDL_Scancode key;
  SDL_Keymod needs;  // a modifier that must be held (KMOD_NONE: any or none)
  bool repeats;      // held down, it acts again at each repeat
  bool show_only;    // only while playing a show
  Action action;
  bool picking_only = false;  // only with the inspector's cursor out (paused, a choice made)
};

std::span<const KeyBinding> key_bindings();

// The action a key press (`repeat`: the key held down) with modifiers `mod`
// asks for; nothing for the PC's keys, or a repeat that does not act again.
// `bound` tells whether the key is the window's at all, so that its release
// is not the PC's either.
// `picking`: the inspector's cursor is out, and its keys come first.
std::optional<Action> action_for(SDL_Scancode key, std::uint16_t mod, bool show, bool picking,
                                 bool repeat, bool& bound);

}  // namespace host
