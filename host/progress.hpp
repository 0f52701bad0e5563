#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host/options.hpp"
#include "platform/frame.hpp"
#include "session/course_length.hpp"

namespace host {

// A line on a terminal, rewritten as a headless run writes its files: the
// program, its refresh of its course, and once the courses are measured the
// run's per cent and the time left, of the refreshes it writes out.
class ProgressLine : public platform::FrameSink {
 public:
  // `fd` is the terminal; `programs` the run's programs in the order they
  // play, their lengths from `courses` (the process's one measurement).
  // `written` are the refreshes whose pictures or frames the run writes (its
  // --frames), which take nearly all of its time; empty, every refresh counts.
  ProgressLine(int fd, std::string run_name, std::vector<platform::ProgramEntry> programs,
               session::CourseLengthSource& courses, FrameSet written = {});
  // Takes the line off the terminal.
  ~ProgressLine() override { clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool wants_pixels(std::uint32_t /*refresh*/) const override { return false; }
  void frame(const platform::Frame& f) override;
  // The program at `index` starts.
  void now_playing(std::string program, std::size_t index);
  // Takes the line off the terminal, so that what follows starts on a clean one.
  void clear();

  // The line's text, for a refresh of the course, the run's refreshes done of
  // `total` (0: not known) and the seconds that took.
  static std::string text(const std::string& program, std::size_t index, std::size_t count,
                          std::uint32_t refresh, std::uint32_t course, std::uint64_t done,
                          std::uint64_t total, double seconds);
  // How many of the run's refreshes 1 to `refresh` are among `written` (all
  // of them when it is empty), each counted once however the ranges overlap.
  static std::uint64_t written_up_to(const FrameSet& written, std::uint32_t refresh);

 private:
  std::uint64_t total_refreshes();

  int fd_;
  std::string run_name_;
  std::vector<platform::ProgramEntry> programs_;
  FrameSet written_;
  session::CourseLengthSource& courses_;
  std::string program_;
  std::size_t index_ = 0;
  std::uint32_t first_refresh_ = 0;  // the run's refresh before the program's first
  std::uint32_t last_refresh_ = 0;
  bool started_ = false;
  bool shown_ = false;
  std::chrono::steady_clock::time_point began_;
  std::chrono::steady_clock::time_point next_;
};

}  // namespace host
