#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <vector>

#include "platform/pc.hpp"

namespace session {

// How long a course runs when left alone: its refreshes and emulated time.
struct CourseLength {
  std::uint32_t refreshes = 0;  // 0: not known (it ran past the limit, or was stopped)
  std::uint64_t ns = 0;

  bool operator==(const CourseLength&) const = default;
};

// A course that waits for a key is cut off here: half an hour of refreshes.
inline constexpr std::uint32_t course_limit = 70 * 60 * 30;

// Plays `entry` headless on a fresh PC of the same `speed`, with no keys, to
// its end. Past `limit` refreshes, or once `stop` (if given) is set, it gives
// up and returns zeros. Meant for a background thread: it touches nothing
// but its own PC.
CourseLength measure_course(platform::ProgramEntry entry, double speed,
                            std::uint32_t limit = course_limit,
                            const std::atomic<bool>* stop = nullptr);

// Where the player learns a course's length: measured natively
// (CourseLengths), from a table made at build time in the page.
class CourseLengthSource {
 public:
  virtual ~CourseLengthSource() = default;
  // Starts finding out `entry`'s length, if that takes time.
  virtual void start(platform::ProgramEntry /*entry*/) {}
  // The length of `entry`, waiting for it at most `patience`; nothing while
  // it is not known yet.
  virtual std::optional<CourseLength> get(platform::ProgramEntry entry,
                                          std::chrono::milliseconds patience) = 0;
};

// Where a course's length comes from natively, for the window's overlay and
// inspector, the progress line and --inspect, one a process. Each course is
// measured once, on a background thread, so that a program's length can be ready when it starts:
// measure the next one while one plays. The page, which has no threads, has its lengths from
// measure_course at build time instead.
class CourseLengths final : public CourseLengthSource {
 public:
  explicit CourseLengths(double speed, std::uint32_t limit = course_limit)
      : speed_(speed), limit_(limit) {}
  // Stops the measurements still running and waits for them.
  ~CourseLengths() override;
  CourseLengths(const CourseLengths&) = delete;
  CourseLengths& operator=(const CourseLengths&) = delete;

  // Starts measuring `entry` unless it is known or under way.
  void start(platform::ProgramEntry entry) override;
  // The length of `entry` (started if it was not), waiting for it at most
  // `patience`; nothing while it is still being measured.
  std::optional<CourseLength> get(platform::ProgramEntry entry,
                                  std::chrono::milliseconds patience) override;

 private:
  struct Course {
    platform::ProgramEntry entry;
    std::future<CourseLength> measuring;  // valid until the length is in
    CourseLength length;
  };
  Course& find(platform::ProgramEntry entry);

  double speed_;
  std::uint32_t limit_;
  std::atomic<bool> stop_{false};
  std::vector<Course> courses_;
};

}  // namespace session
