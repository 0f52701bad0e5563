#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "host/options.hpp"
#include "platform/frame.hpp"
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

// What a run the process starts itself (the window's export) adds to one
// from the command line: it hears each refresh of a headless run (to tell its
// progress, or throw RunAborted to stop it), and its lines go to `tell`
// rather than to standard error, with no progress line.
struct RunHooks {
  std::function<void(const platform::Frame&)> at_refresh;
  std::function<void(const std::string& line)> tell;
};

// Plays `chosen` (a show's when `is_show`) as the parsed `options` ask, the
// recorders and the window or a headless run, and returns the status as
// run_main does.
int run_course(const Options& options, const char* program_name,
               std::span<const ShowProgram> chosen, bool is_show, const RunHooks& hooks = {});

}  // namespace host
