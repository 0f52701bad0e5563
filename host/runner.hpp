#pragma once

#include <span>
#include <string_view>

#include "platform/pc.hpp"
#include "session/course.hpp"

namespace host {

// The whole life of a program's process: parses the options, opens the
// recorders and the window (or runs headless), runs `entry` on a fresh
// emulated PC and returns the exit status: the program's own, 2 for a usage
// error or a host failure (one line on standard error), 130 when the window
// was closed or Ctrl+C ended the run. `about` joins the help text: what the
// program itself lets a user do.
int run_main(int argc, char** argv, const char* program_name, platform::ProgramEntry entry,
             std::string_view about = {});

using ShowProgram = session::Program;

// The same for a show of several programs played one after another on one
// emulated PC, as one PC session would run them; `--only` and `--from` pick
// which, and so do names given as plain arguments. The status is 0 when every
// chosen program ran to its end.
int run_show(int argc, char** argv, const char* show_name, std::span<const ShowProgram> programs,
             std::string_view about = {});

}  // namespace host
