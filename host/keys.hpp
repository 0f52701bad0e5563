#pragma once

#include <SDL_scancode.h>

#include <cstdint>

#include "session/keys.hpp"

namespace host {

// The PC keyboard's keys are the session's table; SDL's scan codes are USB
// usages, so the window looks its keys up there directly.
using session::break_code;
using session::key_table;
using session::scan_code_for_name;

// The make code of an SDL key; 0 for keys the PC keyboard lacks.
inline std::uint8_t scan_code_for_sdl(SDL_Scancode key) {
  static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_ESCAPE == 0x29 && SDL_SCANCODE_RALT == 0xE6,
                "SDL scan codes are USB usages");
  return session::scan_code_for_usb(static_cast<unsigned>(key));
}

}  // namespace host
