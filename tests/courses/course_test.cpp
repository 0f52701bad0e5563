// Every program's whole course, refresh by refresh, against the committed
// record in this folder: any change to what a program shows, when it shows it,
// or the traffic that makes it, fails here with the first refresh that differs.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/course/course.hpp"

namespace course {
// Names a course in test output instead of dumping its bytes.
void PrintTo(const Run& run, std::ostream* os) {
  *os << run.file << " at --speed " << run.speed;
}
}  // namespace course

namespace {

const std::string folder = std::string(DEMO_SOURCE_DIR) + "/tests/courses/";
const char* const remake =
    "; if the change is meant, remake the files with "
    "build/tools/course_digest --write tests/courses and say why";

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// The committed lines of a course file, without its comments.
std::vector<std::string> committed(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

// What differs between two course lines, column by column.
std::string difference(const std::string& want, const std::string& got) {
  std::vector<std::string> names = words(course::columns);
  std::vector<std::string> w = words(want), g = words(got);
  if (!w.empty() && w[0] == "exit") names.insert(names.begin(), {"", "exit status"});
  std::string out;
  for (std::size_t i = 0; i < std::max(w.size(), g.size()); ++i) {
    const std::string a = i < w.size() ? w[i] : "(none)";
    const std::string b = i < g.size() ? g[i] : "(none)";
    if (a == b) continue;
    const std::string name = i < names.size() && !names[i].empty() ? names[i] : "kind of line";
    out += "\n  " + name + ": expected " + a + ", got " + b;
  }
  return out;
}

class WholeCourse : public testing::TestWithParam<course::Run> {};

TEST_P(WholeCourse, EveryRefreshMatchesTheCommittedRecord) {
  const course::Run& run = GetParam();
  const std::string path = folder + run.file + ".course";
  const std::vector<std::string> want = committed(path);
  ASSERT_FALSE(want.empty()) << "no committed course in " << path;
  const std::vector<std::string> got = course::record(run);
  for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
    if (want[i] == got[i]) continue;
    const std::vector<std::string> w = words(want[i]);
    FAIL() << run.file << ": the first line that differs is line " << i + 1 << " (refresh "
           << (w.empty()                        ? "?"
               : w[0] == "exit" && w.size() > 2 ? w[2]
                                                : w[0])
           << (w.empty() || w[0] != "exit" ? "" : ", the display left at the end") << ")"
           << difference(want[i], got[i]) << "\n"
           << remake;
  }
  ASSERT_EQ(got.size(), want.size())
      << run.file << ": the course ran " << got.size() << " lines instead of " << want.size()
      << "; the first extra or missing line is "
      << (got.size() > want.size() ? got[want.size()] : want[got.size()]) << remake;
}

std::string test_name(const testing::TestParamInfo<course::Run>& param) {
  std::string name = param.param.file;
  for (char& c : name) c = c == '-' ? '_' : c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Programs, WholeCourse, testing::ValuesIn(course::refresh_courses()),
                         test_name);

// The same courses at other speeds, and the whole show, each as one digest:
// timing faults that only a slower or faster PC meets, and the hand-over from
// one program to the next.
class WholeCourseSummary : public testing::TestWithParam<course::Run> {};

TEST_P(WholeCourseSummary, MatchesItsCommittedDigest) {
  const course::Run& run = GetParam();
  const std::string speed = course::speed_text(run.speed);
  std::vector<std::string> want;
  for (const std::string& line : committed(folder + "summaries.txt")) {
    const std::vector<std::string> w = words(line);
    if (w.size() == 4 && w[0] == run.file && w[1] == speed) want = w;
  }
  ASSERT_FALSE(want.empty()) << "summaries.txt has no line for " << run.file << " at --speed "
                             << speed << remake;
  const std::vector<std::string> got = course::record(run);
  EXPECT_EQ(want[2] + " " + want[3], std::to_string(got.size()) + " " + course::digest_of(got))
      << run.file << " at --speed " << speed << " no longer runs the course it ran (lines and "
      << "digest); course_digest " << run.program << " " << speed << " prints it refresh by refresh"
      << remake;
}

std::string summary_name(const testing::TestParamInfo<course::Run>& param) {
  std::string name = test_name(param) + "_speed_" + std::to_string(param.param.speed);
  for (char& c : name) c = c == '.' ? '_' : c;
  return name.substr(0, name.find_last_not_of("0_") + 1);
}

INSTANTIATE_TEST_SUITE_P(Runs, WholeCourseSummary, testing::ValuesIn(course::summary_courses()),
                         summary_name);

// The inspector's view at the telling refreshes of each course and of the
// show, each as one digest: a change to how the view is drawn (a panel moved,
// a plane or row addressed wrongly, a mark lost) fails here with the course
// and the refresh whose view differs.
// The video stream a course makes, byte for byte: the conversion of every
// colour the course shows to Y'CbCr, and the stream's framing.
TEST(WholeCourseVideo, MatchesItsCommittedDigest) {
  for (const course::Run& run : course::video_courses()) {
    SCOPED_TRACE(run.file);
    const std::string speed = course::speed_text(run.speed);
    std::string want;
    for (const std::string& line : committed(folder + "video.txt")) {
      const std::vector<std::string> w = words(line);
      if (w.size() == 5 && w[0] == run.file && w[1] == speed) want = w[2] + " " + w[3] + " " + w[4];
    }
    ASSERT_FALSE(want.empty()) << "video.txt has no line for " << run.file << remake;
    EXPECT_EQ(course::video(run), want)
        << run.file << "'s --video stream (frames, bytes, digest) is not the one it was" << remake;
  }
}

class InspectorViews : public testing::TestWithParam<course::Run> {};

TEST_P(InspectorViews, MatchTheCommittedDigests) {
  const course::Run& run = GetParam();
  std::vector<std::string> want;
  for (const std::string& line : committed(folder + "inspector.txt")) {
    if (line.starts_with(run.file + " ")) want.push_back(line.substr(run.file.size() + 1));
  }
  ASSERT_FALSE(want.empty()) << "inspector.txt has no views of " << run.file << remake;
  const std::vector<std::string> got = course::inspect(run);
  for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
    if (want[i] == got[i]) continue;
    FAIL() << run.file << ": the view that differs first: expected \"" << want[i] << "\", got \""
           << got[i] << "\" (refresh, why it is kept, digest); course_digest --inspect " << run.file
           << " prints them all" << remake;
  }
  ASSERT_EQ(got.size(), want.size())
      << run.file << ": " << got.size() << " views kept instead of " << want.size()
      << "; the first extra or missing one is "
      << (got.size() > want.size() ? got[want.size()] : want[got.size()]) << remake;
}

INSTANTIATE_TEST_SUITE_P(Courses, InspectorViews, testing::ValuesIn(course::inspector_courses()),
                         test_name);

}  // namespace
