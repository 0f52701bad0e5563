/*
 * Translates key names and USB usages into the make codes that a PC keyboard sends. The one table,
 * keys, feeds both ways: names are searched in it row by row, while usages go through by_usb, an
 * array filled from it at compile time. Both lookups answer 0 for an unknown key, which works
 * because no row has make code 0.
 */
#include "session/keys.hpp"

#include <array>

namespace session {

namespace {

// Names are unique and in lower case, as same_name needs, and usages are unique, since a repeated
// one would overwrite the earlier row in by_usb. Make codes do repeat: an extended key shares its
// code with a key of the main block, as kpenter and enter share 0x1C, so a make code alone does
// not identify a row.
constexpr Key keys[] = {
    {"esc", 0x01, 0x29, "Escape"},
    {"1", 0x02, 0x1E, "Digit1"},
    {"2", 0x03, 0x1F, "Digit2"},
    {"3", 0x04, 0x20, "Digit3"},
    {"4", 0x05, 0x21, "Digit4"},
    {"5", 0x06, 0x22, "Digit5"},
    {"6", 0x07, 0x23, "Digit6"},
    {"7", 0x08, 0x24, "Digit7"},
    {"8", 0x09, 0x25, "Digit8"},
    {"9", 0x0A, 0x26, "Digit9"},
    {"0", 0x0B, 0x27, "Digit0"},
    {"minus", 0x0C, 0x2D, "Minus"},
    {"equals", 0x0D, 0x2E, "Equal"},
    {"backspace", 0x0E, 0x2A, "Backspace"},
    {"tab", 0x0F, 0x2B, "Tab"},
    {"q", 0x10, 0x14, "KeyQ"},
    {"w", 0x11, 0x1A, "KeyW"},
    {"e", 0x12, 0x08, "KeyE"},
    {"r", 0x13, 0x15, "KeyR"},
    {"t", 0x14, 0x17, "KeyT"},
    {"y", 0x15, 0x1C, "KeyY"},
    {"u", 0x16, 0x18, "KeyU"},
    {"i", 0x17, 0x0C, "KeyI"},
    {"o", 0x18, 0x12, "KeyO"},
    {"p", 0x19, 0x13, "KeyP"},
    {"leftbracket", 0x1A, 0x2F, "BracketLeft"},
    {"rightbracket", 0x1B, 0x30, "BracketRight"},
    {"enter", 0x1C, 0x28, "Enter"},
    {"lctrl", 0x1D, 0xE0, "ControlLeft"},
    {"a", 0x1E, 0x04, "KeyA"},
    {"s", 0x1F, 0x16, "KeyS"},
    {"d", 0x20, 0x07, "KeyD"},
    {"f", 0x21, 0x09, "KeyF"},
    {"g", 0x22, 0x0A, "KeyG"},
    {"h", 0x23, 0x0B, "KeyH"},
    {"j", 0x24, 0x0D, "KeyJ"},
    {"k", 0x25, 0x0E, "KeyK"},
    {"l", 0x26, 0x0F, "KeyL"},
    {"semicolon", 0x27, 0x33, "Semicolon"},
    {"apostrophe", 0x28, 0x34, "Quote"},
    {"grave", 0x29, 0x35, "Backquote"},
    {"lshift", 0x2A, 0xE1, "ShiftLeft"},
    {"backslash", 0x2B, 0x31, "Backslash"},
    {"z", 0x2C, 0x1D, "KeyZ"},
    {"x", 0x2D, 0x1B, "KeyX"},
    {"c", 0x2E, 0x06, "KeyC"},
    {"v", 0x2F, 0x19, "KeyV"},
    {"b", 0x30, 0x05, "KeyB"},
    {"n", 0x31, 0x11, "KeyN"},
    {"m", 0x32, 0x10, "KeyM"},
    {"comma", 0x33, 0x36, "Comma"},
    {"period", 0x34, 0x37, "Period"},
    {"slash", 0x35, 0x38, "Slash"},
    {"rshift", 0x36, 0xE5, "ShiftRight"},
    {"kpmultiply", 0x37, 0x55, "NumpadMultiply"},
    {"lalt", 0x38, 0xE2, "AltLeft"},
    {"space", 0x39, 0x2C, "Space"},
    {"capslock", 0x3A, 0x39, "CapsLock"},
    {"f1", 0x3B, 0x3A, "F1"},
    {"f2", 0x3C, 0x3B, "F2"},
    {"f3", 0x3D, 0x3C, "F3"},
    {"f4", 0x3E, 0x3D, "F4"},
    {"f5", 0x3F, 0x3E, "F5"},
    {"f6", 0x40, 0x3F, "F6"},
    {"f7", 0x41, 0x40, "F7"},
    {"f8", 0x42, 0x41, "F8"},
    {"f9", 0x43, 0x42, "F9"},
    {"f10", 0x44, 0x43, "F10"},
    {"numlock", 0x45, 0x53, "NumLock"},
    {"scrolllock", 0x46, 0x47, "ScrollLock"},
    {"kp7", 0x47, 0x5F, "Numpad7"},
    {"kp8", 0x48, 0x60, "Numpad8"},
    {"kp9", 0x49, 0x61, "Numpad9"},
    {"kpminus", 0x4A, 0x56, "NumpadSubtract"},
    {"kp4", 0x4B, 0x5C, "Numpad4"},
    {"kp5", 0x4C, 0x5D, "Numpad5"},
    {"kp6", 0x4D, 0x5E, "Numpad6"},
    {"kpplus", 0x4E, 0x57, "NumpadAdd"},
    {"kp1", 0x4F, 0x59, "Numpad1"},
    {"kp2", 0x50, 0x5A, "Numpad2"},
    {"kp3", 0x51, 0x5B, "Numpad3"},
    {"kp0", 0x52, 0x62, "Numpad0"},
    {"kpperiod", 0x53, 0x63, "NumpadDecimal"},
    {"f11", 0x57, 0x44, "F11"},
    {"f12", 0x58, 0x45, "F12"},
    // Extended keys.
    {"kpenter", 0x1C, 0x58, "NumpadEnter"},
    {"rctrl", 0x1D, 0xE4, "ControlRight"},
    {"kpdivide", 0x35, 0x54, "NumpadDivide"},
    {"ralt", 0x38, 0xE6, "AltRight"},
    {"home", 0x47, 0x4A, "Home"},
    {"up", 0x48, 0x52, "ArrowUp"},
    {"pageup", 0x49, 0x4B, "PageUp"},
    {"left", 0x4B, 0x50, "ArrowLeft"},
    {"right", 0x4D, 0x4F, "ArrowRight"},
    {"end", 0x4F, 0x4D, "End"},
    {"down", 0x50, 0x51, "ArrowDown"},
    {"pagedown", 0x51, 0x4E, "PageDown"},
    {"insert", 0x52, 0x49, "Insert"},
    {"delete", 0x53, 0x4C, "Delete"},
};

// Folds ASCII letters only, whatever the locale; other characters pass unchanged.
constexpr char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only a is folded, so b must already be in lower case: "ESC" matches "esc", but a table name
// "Esc" would match nothing.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != b[i]) return false;
  }
  return true;
}

constexpr std::array<std::uint8_t, usb_usages> by_usb = [] {
  std::array<std::uint8_t, usb_usages> codes{};
  // The up row sets codes[0x52] to 0x48, and kp8 sets codes[0x60] to the same value. Usages
  // without a row keep 0. A usage of 256 or more in the table would stop the build, since this
  // runs as a constant expression.
  for (const Key& k : keys) codes[k.usb] = k.make_code;
  return codes;
}();

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const Key> key_table() {
  return keys;
}

// "Up" gives 0x48, the E0h prefix being left out; an empty name matches no row and gives 0.
std::uint8_t scan_code_for_name(std::string_view name) {
  for (const Key& k : keys) {
    if (same_name(name, k.name)) return k.make_code;
  }
  return 0;
}

// The bound check lets a host pass usages past the table's end, which give 0 like unmapped ones.
std::uint8_t scan_code_for_usb(unsigned usage) {
  return usage < by_usb.size() ? by_usb[usage] : 0;
}

}  // namespace session
