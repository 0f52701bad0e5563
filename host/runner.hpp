#pragma once

#include "platform/pc.hpp"

namespace host {

// The whole life of a program's process: parses the options, opens the
// recorders and the window (or runs headless), runs `entry` on a fresh
// emulated PC and returns the exit status: the program's own, 2 for a usage
// error or a host failure (one line on standard error), 130 when the window
// was closed or Ctrl+C ended the run.
int run_main(int argc, char** argv, const char* program_name, platform::ProgramEntry entry);

}  // namespace host
