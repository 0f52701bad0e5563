// The window's parts that need no display: the on-screen display painted
// into its overlay, and the keys the window keeps for itself.
#include <gtest/gtest.h>

#include <vector>

#include "host/key_bindings.hpp"
#include "host/overlay.hpp"

namespace {

TEST(HostOverlay, PaintsEachRectangleOverThoseBeforeItWithinTheirBounds) {
  const std::vector<host::OsdRect> rects = {
      {10, 20, 6, 4, 0xC0000000u},  // a box, three quarters opaque
      {12, 21, 2, 2, 0xFFFFE8A0u},  // opaque text on it
      {14, 22, 4, 3, 0x80FF0000u},  // half red, partly past the box
  };
  host::Overlay o;
  host::paint_overlay(rects, 100, 100, o);
  EXPECT_EQ(o.x, 10);
  EXPECT_EQ(o.y, 20);
  EXPECT_EQ(o.width, 8);
  EXPECT_EQ(o.height, 5);
  EXPECT_EQ(o.at(0, 0), 0xC0000000u);
  EXPECT_EQ(o.at(2, 1), 0xFFFFE8A0u);
  EXPECT_EQ(o.at(7, 4), 0x80FF0000u);  // over nothing: as it is
  EXPECT_EQ(o.at(0, 4), 0u);           // covered by none
  // Half red over the box: alpha 0.5 + 0.75 * 0.5, red its share of it.
  const std::uint32_t mixed = o.at(4, 2);
  EXPECT_EQ(mixed >> 24, 0xE0u);
  EXPECT_EQ((mixed >> 16) & 0xFF, 146u);  // 255 * 0.5 / 0.875
  EXPECT_EQ(mixed & 0xFFFF, 0u);
}

TEST(HostOverlay, ClipsToTheAreaAndIsEmptyWithNothingToPaint) {
  host::Overlay o;
  host::paint_overlay({{-5, 90, 20, 20, 0xFF112233u}}, 50, 100, o);
  EXPECT_EQ(o.x, 0);
  EXPECT_EQ(o.y, 90);
  EXPECT_EQ(o.width, 15);
  EXPECT_EQ(o.height, 10);
  EXPECT_EQ(o.at(14, 9), 0xFF112233u);
  host::paint_overlay({}, 50, 100, o);
  EXPECT_TRUE(o.empty());
  host::paint_overlay({{60, 0, 5, 5, 0xFF112233u}}, 50, 100, o);
  EXPECT_TRUE(o.empty());
}

TEST(HostKeyBindings, TheWindowsKeysAndTheirModifiersRepeatsAndShows) {
  using host::Action;
  struct Case {
    SDL_Scancode key;
    std::uint16_t mod;
    bool show, repeat;
    bool bound;
    std::optional<Action> action;
    bool picking = false;  // the inspector's cursor out
  };
  const Case cases[] = {
      {SDL_SCANCODE_PERIOD, KMOD_NONE, false, false, true, Action::pause_or_step},
      {SDL_SCANCODE_PERIOD, KMOD_NONE, false, true, true, Action::pause_or_step},  // held: steps on
      {SDL_SCANCODE_F11, KMOD_NONE, false, false, true, Action::fullscreen},
      {SDL_SCANCODE_F11, KMOD_NONE, false, true, true, std::nullopt},  // held: once
      {SDL_SCANCODE_RETURN, KMOD_LALT, false, false, true, Action::fullscreen},
      {SDL_SCANCODE_RETURN, KMOD_NONE, false, false, false, std::nullopt},  // Enter is the PC's
      {SDL_SCANCODE_MINUS, KMOD_RCTRL, false, false, true, Action::scale_down},
      {SDL_SCANCODE_MINUS, KMOD_NONE, false, false, false, std::nullopt},
      {SDL_SCANCODE_KP_PLUS, KMOD_LCTRL, false, false, true, Action::scale_up},
      {SDL_SCANCODE_TAB, KMOD_LSHIFT, false, false, true, Action::fast_forward},
      {SDL_SCANCODE_PAGEDOWN, KMOD_NONE, true, false, true, Action::next_program},
      {SDL_SCANCODE_PAGEUP, KMOD_NONE, true, false, true, Action::previous_program},
      {SDL_SCANCODE_PAGEDOWN, KMOD_NONE, false, false, false,
       std::nullopt},  // one program: the PC's
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, true, false, false, std::nullopt},
      // The inspector's cursor takes the arrows and Esc while it is out, and only then.
      {SDL_SCANCODE_LEFT, KMOD_NONE, false, false, true, Action::second_back},
      {SDL_SCANCODE_LEFT, KMOD_NONE, false, true, true, Action::cursor_left, true},
      {SDL_SCANCODE_RIGHT, KMOD_NONE, false, true, true, Action::cursor_right, true},
      {SDL_SCANCODE_UP, KMOD_NONE, false, true, true, Action::cursor_up, true},
      {SDL_SCANCODE_DOWN, KMOD_NONE, true, false, true, Action::cursor_down, true},
      {SDL_SCANCODE_UP, KMOD_NONE, false, false, false, std::nullopt},  // the PC's
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, false, false, true, Action::clear_choice, true},
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, false, true, true, std::nullopt, true},  // held: once
  };
  for (const Case& c : cases) {
    bool bound = !c.bound;
    EXPECT_EQ(host::action_for(c.key, c.mod, c.show, c.picking, c.repeat, bound), c.action)
        << static_cast<int>(c.key) << " mod " << c.mod << " repeat " << c.repeat;
    EXPECT_EQ(bound, c.bound) << static_cast<int>(c.key);
  }
}

}  // namespace
