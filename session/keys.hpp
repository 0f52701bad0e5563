#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace session {

// A key of the PC keyboard: its name in --keys scripts, its set-1 make code,
// and the key of the real keyboard that plays it, as a USB HID usage (what
// SDL's scan codes are) and as the browser's KeyboardEvent.code. For the
// extended keys (arrows, the cursor block, right Ctrl and Alt) the code is
// the byte after the E0h prefix: port 60h holds only the last byte, which is
// the one a program sees.
struct Key {
  std::string_view name;
  std::uint8_t make_code;
  std::uint16_t usb;  // HID usage page 7
  std::string_view dom;
};

// USB usages of the keyboard page are below this.
inline constexpr unsigned usb_usages = 256;

std::span<const Key> key_table();

// The make code of a named key (case does not matter); 0 if there is none.
std::uint8_t scan_code_for_name(std::string_view name);

// The make code of a real key by its USB usage; 0 for keys the PC keyboard lacks.
std::uint8_t scan_code_for_usb(unsigned usage);

// The set-1 break code that a key's release sends.
constexpr std::uint8_t break_code(std::uint8_t make_code) {
  return static_cast<std::uint8_t>(make_code | 0x80);
}

}  // namespace session
