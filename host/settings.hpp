#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// One of the settings, as the window changes it.
enum class Setting : std::uint8_t { scale, fullscreen, present, scaling };

// `name = value` lines, '#' starts a comment; keys left out keep their
// defaults, and a later line of a name wins. A line that cannot count (not
// NAME = VALUE, a bad value, a setting it does not know) is passed over, the
// others kept, and told in `problems`, one entry per line ("line 2: ...").
WindowSettings parse_settings(std::string_view text, std::vector<std::string>* problems = nullptr);

// The file's text with `which` set to its value in `settings`: the last line
// naming it gets the new value (its comment kept), or a line is added at the
// end; every other line (comments, the ones passed over) stays as it was.
std::string with_setting(std::string_view text, const WindowSettings& settings, Setting which);

// The most a settings file may hold: a few lines, with room for comments.
inline constexpr std::size_t settings_file_limit = 4096;
// The most lines a settings file's problems are told in; past it, one more says how many were not.
inline constexpr std::size_t settings_problems_told = 5;

// A missing file gives the defaults and no error; an unreadable or bad one
// (not a regular file, larger than `settings_file_limit`) the defaults and
// `error` saying why. A UTF-8 byte-order mark at its start is passed over.
// Lines passed over are named in `problems`, each entry a line of its own
// beginning with the path.
WindowSettings load_settings(const std::string& path, std::string& error,
                             std::vector<std::string>* problems = nullptr);
// Sets `which` in the file as `settings` has it and keeps the rest of the
// file (with_setting), written whole (a reader never sees half of one),
// making its folder if needed. A file that cannot be read is left alone.
bool save_setting(const std::string& path, const WindowSettings& settings, Setting which,
                  std::string& error);

// The options with the settings filled in where the command line was silent.
void apply_settings(const WindowSettings& settings, Options& options);

}  // namespace host
