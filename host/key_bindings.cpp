/*
 * Maps the window's keys to actions through one table. action_for walks it from the top and the
 * first row that fits the key, the modifiers and the current mode decides, so the order of rows
 * carries meaning. Its `bound` result is separate from the action: it tells whether a row claimed
 * the key even when nothing is to be done.
 */
#include "host/key_bindings.hpp"

namespace host {

namespace {

constexpr KeyBinding bindings[] = {
    // The inspector's cursor, before the arrows' seeks; no program reads the
    // arrows, and Esc is the PC's whenever nothing is chosen.
    {SDL_SCANCODE_LEFT, KMOD_NONE, true, false, Action::cursor_left, true},
    {SDL_SCANCODE_RIGHT, KMOD_NONE, true, false, Action::cursor_right, true},
    {SDL_SCANCODE_UP, KMOD_NONE, true, false, Action::cursor_up, true},
    {SDL_SCANCODE_DOWN, KMOD_NONE, true, false, Action::cursor_down, true},
    {SDL_SCANCODE_ESCAPE, KMOD_NONE, false, false, Action::clear_choice, true},
    {SDL_SCANCODE_PERIOD, KMOD_NONE, true, false, Action::pause_or_step},
    {SDL_SCANCODE_COMMA, KMOD_NONE, true, false, Action::step_back},
    {SDL_SCANCODE_HOME, KMOD_NONE, false, false, Action::program_start},
    // No program reads the arrows.
    {SDL_SCANCODE_LEFT, KMOD_NONE, true, false, Action::second_back},
    {SDL_SCANCODE_RIGHT, KMOD_NONE, true, false, Action::second_forward},
    // Nor the brackets.
    {SDL_SCANCODE_LEFTBRACKET, KMOD_NONE, false, false, Action::slower},
    {SDL_SCANCODE_RIGHTBRACKET, KMOD_NONE, false, false, Action::faster},
    {SDL_SCANCODE_F11, KMOD_NONE, false, false, Action::fullscreen},
    {SDL_SCANCODE_RETURN, KMOD_ALT, false, false, Action::fullscreen},
    {SDL_SCANCODE_KP_ENTER, KMOD_ALT, false, false, Action::fullscreen},
    {SDL_SCANCODE_F12, KMOD_NONE, false, false, Action::screenshot},
    {SDL_SCANCODE_F4, KMOD_NONE, false, false, Action::clear_marks},
    {SDL_SCANCODE_F5, KMOD_NONE, false, false, Action::mark_start},
    {SDL_SCANCODE_F6, KMOD_NONE, false, false, Action::mark_end},
    {SDL_SCANCODE_F7, KMOD_NONE, false, false, Action::export_section},
    {SDL_SCANCODE_PAUSE, KMOD_NONE, false, false, Action::pause},
    {SDL_SCANCODE_TAB, KMOD_NONE, false, false, Action::fast_forward},
    {SDL_SCANCODE_F1, KMOD_NONE, false, false, Action::info},
    {SDL_SCANCODE_F2, KMOD_NONE, false, false, Action::inspector},
    {SDL_SCANCODE_F8, KMOD_NONE, false, false, Action::next_scaling},
    {SDL_SCANCODE_F9, KMOD_NONE, false, false, Action::next_present},
    {SDL_SCANCODE_EQUALS, KMOD_CTRL, false, false, Action::scale_up},
    {SDL_SCANCODE_KP_PLUS, KMOD_CTRL, false, false, Action::scale_up},
    {SDL_SCANCODE_MINUS, KMOD_CTRL, false, false, Action::scale_down},
    {SDL_SCANCODE_KP_MINUS, KMOD_CTRL, false, false, Action::scale_down},
    {SDL_SCANCODE_PAGEDOWN, KMOD_NONE, false, true, Action::next_program},
    {SDL_SCANCODE_PAGEUP, KMOD_NONE, false, true, Action::previous_program},
};

}  // namespace

std::span<const KeyBinding> key_bindings() {
  // The table has static storage, so the span stays valid for the whole run.
  return bindings;
}

std::optional<Action> action_for(SDL_Scancode key, std::uint16_t mod, bool show, bool picking,
                                 bool repeat, bool& bound) {
  bound = false;
  for (const KeyBinding& b : bindings) {
    // A row for another mode is passed over, not final: Left moves the cursor while picking, and
    // otherwise falls through to the later row that seeks a second back.
    if (b.key != key || (b.show_only && !show) || (b.picking_only && !picking)) continue;
    // One matching bit is enough, so either Alt key serves for KMOD_ALT. Rows that need nothing
    // ignore modifiers: Ctrl+Left still seeks.
    if (b.needs != KMOD_NONE && (mod & b.needs) == 0) continue;
    bound = true;
    // A held F11 acts once; its repeats give no action but leave `bound` true, so they can be told
    // from an unbound key.
    if (repeat && !b.repeats) return std::nullopt;
    return b.action;
  }
  return std::nullopt;
}

}  // namespace host
