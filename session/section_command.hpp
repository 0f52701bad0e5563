#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "session/player.hpp"
#include "session/replay.hpp"

namespace session {

// A marked section of a program as a headless run writes it: the program
// alone on a fresh PC at the --speed it plays at, with the keys the viewer
// gave it, into a video or a folder of frames. Its refreshes count in the
// program, as the marks do; so do those of a headless run of that program
// alone (in a show: `vga-demo PROGRAM`). The window's export runs this
// command's arguments; the page, which writes no files, offers the command.
struct Section {
  enum class Output : std::uint8_t { video, frames };

  std::string command;   // the command's first word: the program's, or the show's
  std::string program;   // the program the section is of
  bool in_show = false;  // the command is the show's (`vga-demo PROGRAM ...`)
  double speed = 1.0;
  std::vector<GivenKey> keys;  // the viewer's, by the program's refreshes
  std::uint32_t first = 1;     // the section, inclusive
  std::uint32_t last = 1;
  Output output = Output::video;
  std::string path;  // the video file, or the frames' folder
};

// The --keys script that gives a program these keys: only the last scan code
// latched at a refresh reaches port 60h, so each refresh's last one, a
// press and its release as KEY@P-R, a press not yet released as KEY@P, a
// release alone as a tap within its refresh (KEY@R-R). Empty with `error`
// set for a code no key name has.
std::string key_script(std::span<const GivenKey> keys, std::string& error);

// The headless command's arguments, its first word included.
std::vector<std::string> section_arguments(const Section& section);
// The same as one line for a POSIX shell, each argument quoted where it needs it.
std::string section_command(const Section& section);

// The refreshes between the player's two marks, inclusive (--frames counts
// from 1: a mark at the program's start is its first refresh); nothing
// until both are set.
struct Marked {
  std::uint32_t first;
  std::uint32_t last;
};
std::optional<Marked> marked_section(const Player& player);

// The section first..last of the program `player` plays, for a command whose
// first word is `command` (the program's, or the show's): its speed, and the
// keys the viewer gave the program up to the section's end, counted in the
// program (after the section it plays as left alone).
Section section_of(const Player& player, std::string command, std::uint32_t first,
                   std::uint32_t last, Section::Output output, std::string path);

// The name a section's files take: <program>-FFFFFF-LLLLLL (.mp4 for a video).
std::string section_name(const std::string& program, std::uint32_t first, std::uint32_t last);

}  // namespace session
