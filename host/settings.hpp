#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/options.hpp"

namespace host {

// What the window remembers between runs: written when the user changes one
// of them in the window, read at the start; options on the command line win.
struct WindowSettings {
  int scale = 3;
  bool fullscreen = false;
  Present present = Present::automatic;
  Scaling scaling = Scaling::sharp;

  bool operator==(const WindowSettings&) const = default;
};

// $XDG_CONFIG_HOME/vga-demo/settings.conf, or ~/.config/vga-demo/settings.conf
// when XDG_CONFIG_HOME is unset, empty or not absolute (the XDG rule); empty
// when neither gives a place.
std::string settings_path(const char* xdg_config_home, const char* home);

// `name = value` lines, '#' starts a comment; keys left out keep their
// defaults. On a fault returns false with the line and what is wrong. A
// setting it does not know is passed over and named in `skipped` (one line).
bool parse_settings(std::string_view text, WindowSettings& settings, std::string& error,
                    std::string* skipped = nullptr);
std::string format_settings(const WindowSettings& settings);

// The most a settings file may hold: a few lines, with room for comments.
inline constexpr std::size_t settings_file_limit = 4096;

// A missing file gives the defaults and no error; an unreadable or bad one
// (not a regular file, larger than `settings_file_limit`) the defaults and
// `error` saying why. A UTF-8 byte-order mark at its start is passed over.
// Unknown settings are passed over, the rest kept, and named in `skipped`.
WindowSettings load_settings(const std::string& path, std::string& error,
                             std::string* skipped = nullptr);
// Writes the whole file anew (a temporary file renamed over it, so a reader
// never sees half of one), making its folder if needed.
bool save_settings(const std::string& path, const WindowSettings& settings, std::string& error);

// The options with the settings filled in where the command line was silent.
void apply_settings(const WindowSettings& settings, Options& options);

}  // namespace host
