/*
 * Runs a program with no waits or keys on a PC of its own and reads the refresh count and emulated
 * time at its end. CourseLengths keeps an entry per program in courses_: find adds it and launches
 * measure_course on another thread, and get moves the finished result out of the future. Those
 * threads share only stop_ with the object; courses_ has no lock, so start and get belong on one
 * thread.
 */
#include "session/course_length.hpp"

#include <memory>

namespace session {

namespace {

// No waits, no keys, and an end past the limit or when asked to stop.
class CourseLink : public platform::HostLink {
 public:
  struct GiveUp {};
  CourseLink(std::uint32_t limit, const std::atomic<bool>* stop) : limit_(limit), stop_(stop) {}
  void refresh(const platform::Frame& f) override {
    // Refresh limit_ itself still plays; the throw unwinds the program from inside its refresh.
    if (f.refresh > limit_ || (stop_ != nullptr && stop_->load(std::memory_order_relaxed))) {
      throw GiveUp{};
    }
  }

 private:
  std::uint32_t limit_;
  const std::atomic<bool>* stop_;
};

}  // namespace

CourseLength measure_course(platform::ProgramEntry entry, double speed, std::uint32_t limit,
                            const std::atomic<bool>* stop) {
  auto pc = std::make_unique<platform::Pc>(platform::BusCosts::scaled(speed));
  CourseLink link(limit, stop);
  pc->set_host(link);
  try {
    platform::run_program(*pc, entry);
  } catch (const CourseLink::GiveUp&) {
    return {};
  }
  return {pc->refresh_count(), pc->now_ns()};
}

CourseLengths::~CourseLengths() {
  // Set before any wait, or each wait could last until the program's end or its limit.
  stop_ = true;
  for (Course& c : courses_) {
    if (c.measuring.valid()) c.measuring.wait();
  }
}

CourseLengths::Course& CourseLengths::find(platform::ProgramEntry entry) {
  for (Course& c : courses_) {
    if (c.entry == entry) return c;
  }
  courses_.push_back({entry,
                      std::async(std::launch::async,
                                 [entry, speed = speed_, limit = limit_, this] {
                                   return measure_course(entry, speed, limit, &stop_);
                                 }),
                      {}});
  // The reference holds only until the next push_back, which may move the entries.
  return courses_.back();
}

void CourseLengths::start(platform::ProgramEntry entry) {
  find(entry);
}

std::optional<CourseLength> CourseLengths::get(platform::ProgramEntry entry,
                                               std::chrono::milliseconds patience) {
  Course& c = find(entry);
  if (c.measuring.valid()) {
    if (c.measuring.wait_for(patience) != std::future_status::ready) return std::nullopt;
    // Leaves the future invalid, so later calls go straight to the stored length.
    c.length = c.measuring.get();
  }
  return c.length;
}

}  // namespace session
