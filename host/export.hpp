#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "host/runner.hpp"
#include "session/section_command.hpp"

namespace host {

// A section the window exports: the command that makes its files, and the
// program's entry to run them with.
struct ExportJob {
  session::Section section;
  platform::ProgramEntry entry = nullptr;
};

// Where a section of `program` goes in `dir` (empty: the current folder)
// without replacing anything: <program>-FFFFFF-LLLLLL.mp4 or that folder,
// or -2, -3 ... where the name is taken. Empty when no name is free.
std::string export_path(const std::string& dir, const std::string& program, std::uint32_t first,
                        std::uint32_t last, session::Section::Output output);

// An export under way, on a thread of its own: the section's headless
// command's own arguments, parsed and run through the runner's course (the
// recorders --record and --video use). The window shows its progress;
// destroying it (the window closed) stops it and takes back what it wrote,
// so that no part of a section is left.
class Export {
 public:
  explicit Export(ExportJob job);
  ~Export();
  Export(const Export&) = delete;
  Export& operator=(const Export&) = delete;

  const session::Section& section() const { return job_.section; }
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
