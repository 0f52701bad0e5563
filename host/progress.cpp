/*
 * Keeps one status line on a file descriptor up to date while programs play, rewriting it in
 * place. Each frame passes through a time throttle, then the line is built from the program's own
 * refresh and from how many of the wanted refreshes are behind. Course lengths are requested at
 * construction and polled with a zero wait, so percentage and time left appear only once every
 * program's length is known. A change of program has to be announced before its first frame,
 * because its refreshes are counted from the last one seen.
 */
#include "host/progress.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <unistd.h>

namespace host {

namespace {

// Often enough to look alive, seldom enough to cost nothing.
constexpr std::chrono::milliseconds update_every(200);

void put(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // A write may take only part of the text, so the loop goes on from what was accepted.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;  // a terminal that takes no more loses the line, not the run
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

ProgressLine::ProgressLine(int fd, std::string run_name,
                           std::vector<platform::ProgramEntry> programs,
                           session::CourseLengthSource& courses, FrameSet written)
    : fd_(fd),
      run_name_(std::move(run_name)),
      programs_(std::move(programs)),
      written_(std::move(written)),
      courses_(courses) {
  for (platform::ProgramEntry entry : programs_) courses_.start(entry);
}

void ProgressLine::now_playing(std::string program, std::size_t index) {
  program_ = std::move(program);
  index_ = index;
  // Frames are numbered across the whole show: if the last program ended at 500, frame 501 is
  // refresh 1 of this one.
  first_refresh_ = last_refresh_;
}

std::uint64_t ProgressLine::total_refreshes() {
  std::uint64_t total = 0;
  for (platform::ProgramEntry entry : programs_) {
    const auto length = courses_.get(entry, std::chrono::milliseconds(0));
    // One unknown length makes the sum meaningless; 0 tells `text` to leave out the percentage.
    if (!length || length->refreshes == 0) return 0;
    total += length->refreshes;
  }
  return written_up_to(written_, static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                     total, std::numeric_limits<std::uint32_t>::max())));
}

std::uint64_t ProgressLine::written_up_to(const FrameSet& written, std::uint32_t refresh) {
  if (written.ranges().empty()) return refresh;
  std::vector<FrameSet::Range> ranges = written.ranges();
  std::sort(ranges.begin(), ranges.end(),
            [](const FrameSet::Range& a, const FrameSet::Range& b) { return a.first < b.first; });
  std::uint64_t count = 0;
  std::uint64_t next = 1;  // the first refresh not yet counted
  for (const FrameSet::Range& r : ranges) {
    // Starting at `next` counts overlaps once: for 100-200 and 150-300 up to refresh 250, the
    // first gives 101, the second only 201-250, so 151.
    const std::uint64_t first = std::max<std::uint64_t>(r.first, next);
    const std::uint64_t last = std::min<std::uint64_t>(r.last, refresh);
    if (first > last) continue;
    count += last - first + 1;
    next = last + 1;
  }
  return count;
}

std::string ProgressLine::text(const std::string& program, std::size_t index, std::size_t count,
                               std::uint32_t refresh, std::uint32_t course, std::uint64_t done,
                               std::uint64_t total, double seconds) {
  // A show names the program; a program's own run is named before the line.
  std::string line;
  if (count > 1) {
    line = program + " (" + std::to_string(index + 1) + " of " + std::to_string(count) + "), ";
  }
  line += "refresh " + std::to_string(refresh);
  if (course != 0) line += " of " + std::to_string(course);
  if (total != 0 && done != 0) {
    // Capped so that a run past its expected length stays at 100% and the subtraction below cannot
    // wrap.
    const std::uint64_t shown = std::min(done, total);
    line += ", " + std::to_string(shown * 100 / total) + "%";
    // A second in, the pace is steady enough to tell.
    if (seconds >= 1) {
      // With 300 of 1200 done in 10 s, 900 remain at 1/30 s each: "0:30 left".
      const double left = seconds / static_cast<double>(shown) * static_cast<double>(total - shown);
      const auto whole = static_cast<unsigned long long>(std::llround(left));
      char clock[48];
      std::snprintf(clock, sizeof clock, ", %llu:%02llu left", whole / 60, whole % 60);
      line += clock;
    }
  }
  return line;
}

void ProgressLine::frame(const platform::Frame& f) {
  // Set before the throttle can return, since `now_playing` needs the last refresh even if it was
  // not drawn.
  last_refresh_ = f.refresh;
  const auto now = std::chrono::steady_clock::now();
  if (!started_) {
    started_ = true;
    began_ = now;
  } else if (now < next_) {
    return;
  }
  next_ = now + update_every;
  const std::uint32_t refresh = f.refresh - first_refresh_;
  std::uint32_t course = 0;
  if (index_ < programs_.size()) {
    const auto length = courses_.get(programs_[index_], std::chrono::milliseconds(0));
    if (length) course = length->refreshes;
  }
  const double seconds = std::chrono::duration<double>(now - began_).count();
  // Back to the line's start, the new text, and the rest of the old one cleared.
  put(fd_, "\r" + run_name_ + ": " +
               text(program_, index_, programs_.size(), refresh, course,
                    written_up_to(written_, f.refresh), total_refreshes(), seconds) +
               "\x1b[K");
  shown_ = true;
}

void ProgressLine::clear() {
  if (shown_) put(fd_, "\r\x1b[K");
  shown_ = false;
}

}  // namespace host
