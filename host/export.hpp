#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/runner.hpp"
#include "session/replay.hpp"

namespace host {

// A section of a program, marked in the window, to be written as a headless
// run writes it: the program alone on a fresh PC at the window's --speed,
// with the keys the viewer gave it, through --record's or --video's
// recorders. Its refreshes count in the program, as the marks do; so do a
// headless run's of that program alone (in a show: `vga-demo PROGRAM`).
struct ExportJob {
  enum class Output : std::uint8_t { video, frames };

  std::string command;   // the headless command's first word: the program's, or the show's
  ShowProgram program;   // the program the section is of
  bool in_show = false;  // the command is the show's (`vga-demo PROGRAM ...`)
  double speed = 1.0;
  std::vector<session::GivenKey> keys;  // the viewer's, by the program's refreshes
  std::uint32_t first = 1;              // the section, inclusive
  std::uint32_t last = 1;
  Output output = Output::video;
  std::string path;  // the video file, or the frames' folder
};

// The --keys script that gives a program these keys: only the last scan code
// latched at a refresh reaches port 60h, so each refresh's last one, a
// press and its release as KEY@P-R, a press not yet released as KEY@P, a
// release alone as a tap within its refresh (KEY@R-R). Empty with `error`
// set for a code no key name has.
std::string key_script(std::span<const session::GivenKey> keys, std::string& error);

// The headless command's arguments, its first word included; what the
// export itself runs.
std::vector<std::string> export_arguments(const ExportJob& job);
// The same as one line for a POSIX shell, each argument quoted where it needs it.
std::string export_command(const ExportJob& job);

// Where a section of `program` goes in `dir` (empty: the current folder)
// without replacing anything: <program>-FFFFFF-LLLLLL.mp4 or that folder,
// or -2, -3 ... where the name is taken. Empty when no name is free.
std::string export_path(const std::string& dir, const std::string& program, std::uint32_t first,
                        std::uint32_t last, ExportJob::Output output);

// An export under way, on a thread of its own: the window shows its
// progress, and destroying it (the window closed) stops it and takes back
// what it wrote, so that no part of a section is left.
class Export {
 public:
  explicit Export(ExportJob job);
  ~Export();
  Export(const Export&) = delete;
  Export& operator=(const Export&) = delete;

  const ExportJob& job() const { return job_; }
  // The headless command that makes the same files.
  const std::string& command() const { return command_; }
  // How much of the section is written, 0 to 1000.
  int per_mille() const;
  bool done() const { return done_.load(); }
  // Once done: empty when the files are whole, else the failure's line.
  std::string failure() const;

 private:
  void run();
  // A stopped export's files go: only the names it made.
  void take_back() const;

  ExportJob job_;
  std::string command_;
  std::atomic<std::uint32_t> at_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  mutable std::mutex mutex_;
  std::string failure_;
  std::thread thread_;
};

}  // namespace host
