#include "session/course_length.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/host/test_program.hpp"

namespace {

using session::CourseLength;
using namespace std::chrono_literals;

TEST(SessionCourseLength, IsHowLongTheProgramRunsWhenLeftAlone) {
  CourseLength at_speed_1;
  for (const double speed : {1.0, 2.0}) {
    SCOPED_TRACE(speed);
    platform::Pc pc(platform::BusCosts::scaled(speed));
    platform::run_program(pc, &host_test::run);
    const CourseLength measured = session::measure_course(&host_test::run, speed);
    EXPECT_EQ(measured.refreshes, pc.refresh_count());
    EXPECT_EQ(measured.ns, pc.now_ns());
    EXPECT_GT(measured.refreshes, static_cast<std::uint32_t>(host_test::retraces_after_scroll));
    if (speed == 1.0) at_speed_1 = measured;
  }
  // A slower PC draws the pattern over more refreshes.
  EXPECT_GT(session::measure_course(&host_test::run, 2.0).refreshes, at_speed_1.refreshes);
}

TEST(SessionCourseLength, ACourseCutOffOrStoppedIsUnknown) {
  const std::uint32_t n = session::measure_course(&host_test::run, 1.0).refreshes;
  ASSERT_GT(n, 1u);
  EXPECT_EQ(session::measure_course(&host_test::run, 1.0, n).refreshes, n);  // just within
  EXPECT_EQ(session::measure_course(&host_test::run, 1.0, n - 1), CourseLength{});
  const std::atomic<bool> stop{true};
  EXPECT_EQ(session::measure_course(&host_test::run, 1.0, session::course_limit, &stop),
            CourseLength{});
}

TEST(SessionCourseLengths, MeasureInTheBackgroundAndStopWhenDropped) {
  session::CourseLengths lengths(1.0);
  const auto got = lengths.get(&host_test::run, 20s);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, session::measure_course(&host_test::run, 1.0));
  EXPECT_EQ(lengths.get(&host_test::run, 0ms), got);  // measured once, then known

  // A course that never ends (2 ms of real time a refresh): unknown while it
  // runs, and given up when the lengths go, not run on to the limit, which
  // would take minutes.
  const auto began = std::chrono::steady_clock::now();
  {
    session::CourseLengths endless(1.0);
    endless.start(&host_test::run_forever);
    EXPECT_FALSE(endless.get(&host_test::run_forever, 50ms).has_value());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
}

}  // namespace
