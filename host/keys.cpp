/*
 * Translates key names and SDL scan codes into PC make codes, both from one table. Names are found
 * by a linear search that ignores case; SDL codes index an array filled from the same table at
 * compile time. Both lookups answer 0 for a key the table lacks, which is unambiguous because no
 * row has make code 0.
 */
#include "host/keys.hpp"

#include <array>

namespace host {

namespace {

// Names must be in lower case, since same_name folds only the text being looked up. Each name and
// each SDL code should appear once: the name search stops at the first match, while the array
// built below keeps the last. Make codes do repeat, as with enter and kpenter, both 0x1C, so a
// make code alone does not identify a row.
constexpr KeyInfo keys[] = {
    {"esc", 0x01, SDL_SCANCODE_ESCAPE},
    {"1", 0x02, SDL_SCANCODE_1},
    {"2", 0x03, SDL_SCANCODE_2},
    {"3", 0x04, SDL_SCANCODE_3},
    {"4", 0x05, SDL_SCANCODE_4},
    {"5", 0x06, SDL_SCANCODE_5},
    {"6", 0x07, SDL_SCANCODE_6},
    {"7", 0x08, SDL_SCANCODE_7},
    {"8", 0x09, SDL_SCANCODE_8},
    {"9", 0x0A, SDL_SCANCODE_9},
    {"0", 0x0B, SDL_SCANCODE_0},
    {"minus", 0x0C, SDL_SCANCODE_MINUS},
    {"equals", 0x0D, SDL_SCANCODE_EQUALS},
    {"backspace", 0x0E, SDL_SCANCODE_BACKSPACE},
    {"tab", 0x0F, SDL_SCANCODE_TAB},
    {"q", 0x10, SDL_SCANCODE_Q},
    {"w", 0x11, SDL_SCANCODE_W},
    {"e", 0x12, SDL_SCANCODE_E},
    {"r", 0x13, SDL_SCANCODE_R},
    {"t", 0x14, SDL_SCANCODE_T},
    {"y", 0x15, SDL_SCANCODE_Y},
    {"u", 0x16, SDL_SCANCODE_U},
    {"i", 0x17, SDL_SCANCODE_I},
    {"o", 0x18, SDL_SCANCODE_O},
    {"p", 0x19, SDL_SCANCODE_P},
    {"leftbracket", 0x1A, SDL_SCANCODE_LEFTBRACKET},
    {"rightbracket", 0x1B, SDL_SCANCODE_RIGHTBRACKET},
    {"enter", 0x1C, SDL_SCANCODE_RETURN},
    {"lctrl", 0x1D, SDL_SCANCODE_LCTRL},
    {"a", 0x1E, SDL_SCANCODE_A},
    {"s", 0x1F, SDL_SCANCODE_S},
    {"d", 0x20, SDL_SCANCODE_D},
    {"f", 0x21, SDL_SCANCODE_F},
    {"g", 0x22, SDL_SCANCODE_G},
    {"h", 0x23, SDL_SCANCODE_H},
    {"j", 0x24, SDL_SCANCODE_J},
    {"k", 0x25, SDL_SCANCODE_K},
    {"l", 0x26, SDL_SCANCODE_L},
    {"semicolon", 0x27, SDL_SCANCODE_SEMICOLON},
    {"apostrophe", 0x28, SDL_SCANCODE_APOSTROPHE},
    {"grave", 0x29, SDL_SCANCODE_GRAVE},
    {"lshift", 0x2A, SDL_SCANCODE_LSHIFT},
    {"backslash", 0x2B, SDL_SCANCODE_BACKSLASH},
    {"z", 0x2C, SDL_SCANCODE_Z},
    {"x", 0x2D, SDL_SCANCODE_X},
    {"c", 0x2E, SDL_SCANCODE_C},
    {"v", 0x2F, SDL_SCANCODE_V},
    {"b", 0x30, SDL_SCANCODE_B},
    {"n", 0x31, SDL_SCANCODE_N},
    {"m", 0x32, SDL_SCANCODE_M},
    {"comma", 0x33, SDL_SCANCODE_COMMA},
    {"period", 0x34, SDL_SCANCODE_PERIOD},
    {"slash", 0x35, SDL_SCANCODE_SLASH},
    {"rshift", 0x36, SDL_SCANCODE_RSHIFT},
    {"kpmultiply", 0x37, SDL_SCANCODE_KP_MULTIPLY},
    {"lalt", 0x38, SDL_SCANCODE_LALT},
    {"space", 0x39, SDL_SCANCODE_SPACE},
    {"capslock", 0x3A, SDL_SCANCODE_CAPSLOCK},
    {"f1", 0x3B, SDL_SCANCODE_F1},
    {"f2", 0x3C, SDL_SCANCODE_F2},
    {"f3", 0x3D, SDL_SCANCODE_F3},
    {"f4", 0x3E, SDL_SCANCODE_F4},
    {"f5", 0x3F, SDL_SCANCODE_F5},
    {"f6", 0x40, SDL_SCANCODE_F6},
    {"f7", 0x41, SDL_SCANCODE_F7},
    {"f8", 0x42, SDL_SCANCODE_F8},
    {"f9", 0x43, SDL_SCANCODE_F9},
    {"f10", 0x44, SDL_SCANCODE_F10},
    {"numlock", 0x45, SDL_SCANCODE_NUMLOCKCLEAR},
    {"scrolllock", 0x46, SDL_SCANCODE_SCROLLLOCK},
    {"kp7", 0x47, SDL_SCANCODE_KP_7},
    {"kp8", 0x48, SDL_SCANCODE_KP_8},
    {"kp9", 0x49, SDL_SCANCODE_KP_9},
    {"kpminus", 0x4A, SDL_SCANCODE_KP_MINUS},
    {"kp4", 0x4B, SDL_SCANCODE_KP_4},
    {"kp5", 0x4C, SDL_SCANCODE_KP_5},
    {"kp6", 0x4D, SDL_SCANCODE_KP_6},
    {"kpplus", 0x4E, SDL_SCANCODE_KP_PLUS},
    {"kp1", 0x4F, SDL_SCANCODE_KP_1},
    {"kp2", 0x50, SDL_SCANCODE_KP_2},
    {"kp3", 0x51, SDL_SCANCODE_KP_3},
    {"kp0", 0x52, SDL_SCANCODE_KP_0},
    {"kpperiod", 0x53, SDL_SCANCODE_KP_PERIOD},
    {"f11", 0x57, SDL_SCANCODE_F11},
    {"f12", 0x58, SDL_SCANCODE_F12},
    // Extended keys.
    {"kpenter", 0x1C, SDL_SCANCODE_KP_ENTER},
    {"rctrl", 0x1D, SDL_SCANCODE_RCTRL},
    {"kpdivide", 0x35, SDL_SCANCODE_KP_DIVIDE},
    {"ralt", 0x38, SDL_SCANCODE_RALT},
    {"home", 0x47, SDL_SCANCODE_HOME},
    {"up", 0x48, SDL_SCANCODE_UP},
    {"pageup", 0x49, SDL_SCANCODE_PAGEUP},
    {"left", 0x4B, SDL_SCANCODE_LEFT},
    {"right", 0x4D, SDL_SCANCODE_RIGHT},
    {"end", 0x4F, SDL_SCANCODE_END},
    {"down", 0x50, SDL_SCANCODE_DOWN},
    {"pagedown", 0x51, SDL_SCANCODE_PAGEDOWN},
    {"insert", 0x52, SDL_SCANCODE_INSERT},
    {"delete", 0x53, SDL_SCANCODE_DELETE},
};

// Folds A-Z by hand, so the result does not depend on the locale; digits and other bytes pass
// unchanged.
constexpr char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// `b` must already be in lower case. Comparing the sizes first keeps b[i] in range and stops "kp"
// from matching "kp7".
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != b[i]) return false;
  }
  return true;
}

// Value initialisation leaves 0 for each SDL code without a row; SDL_SCANCODE_A, which has one,
// holds 0x1E.
constexpr std::array<std::uint8_t, SDL_NUM_SCANCODES> sdl_codes = [] {
  std::array<std::uint8_t, SDL_NUM_SCANCODES> codes{};
  for (const KeyInfo& k : keys) codes[static_cast<std::size_t>(k.sdl)] = k.make_code;
  return codes;
}();

}  // namespace

std::span<const KeyInfo> key_table() {
  return keys;
}

// "ESC" and "esc" both give 0x01; an empty or unknown name matches no row and gives 0.
std::uint8_t scan_code_for_name(std::string_view name) {
  for (const KeyInfo& k : keys) {
    if (same_name(name, k.name)) return k.make_code;
  }
  return 0;
}

// The bounds test keeps a scan code past the end of the array from being used as an index.
std::uint8_t scan_code_for_sdl(SDL_Scancode key) {
  const auto i = static_cast<std::size_t>(key);
  return i < sdl_codes.size() ? sdl_codes[i] : 0;
}

}  // namespace host
