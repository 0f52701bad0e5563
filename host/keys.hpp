#pragma once

#include <SDL_scancode.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace host {

// A key of the PC keyboard: its name in --keys scripts, its set-1 make code
// and the SDL key that plays it in the window. For the extended keys (arrows,
// the cursor block, right Ctrl and Alt) the code is the byte after the E0h
// prefix: port 60h holds only the last byte, which is the one a program sees.
struct KeyInfo {
  std::string_view name;
  std::uint8_t make_code;
  SDL_Scancode sdl;
};

std::span<const KeyInfo> key_table();

// The make code of a named key (case does not matter); 0 if there is none.
std::uint8_t scan_code_for_name(std::string_view name);

// The make code of an SDL key; 0 for keys the PC keyboard lacks.
std::uint8_t scan_code_for_sdl(SDL_Scancode key);

// The set-1 break code that a key's release sends.
constexpr std::uint8_t break_code(std::uint8_t make_code) {
  return static_cast<std::uint8_t>(make_code | 0x80);
}

}  // namespace host
