// Records the programs' whole courses for the course checks in tests/.
//
//   course_digest --write <folder>   writes <folder>/<course>.course for every course kept
//                                    refresh by refresh, and <folder>/summaries.txt with one
//                                    digest per course kept whole (other speeds, the show)
//                                    and <folder>/inspector.txt with the inspector's view
//                                    at the telling refreshes of each course
//   course_digest <program> [speed]  prints one program's course (or "demo": the show's)
//   course_digest --inspect <course> prints the inspector views of one course
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tools/course/course.hpp"

namespace {

// Binary mode keeps each "\n" a single byte on every platform. The stream is closed before it is
// tested because closing flushes the buffer: a disk that fills up may only show then. A failed
// open also leaves the stream failed, so one test covers opening, writing and closing.
bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "course_digest: cannot write '%s'\n", path.c_str());
  return static_cast<bool>(out);
}

// Returns the exit status: 0 when everything is written, 1 at the first file that fails, with the
// files before it left in place. The folder must exist already, since opening a stream creates no
// directories.
int write_all(const std::string& folder) {
  for (const course::Run& run : course::refresh_courses()) {
    std::string text = course::header(run);
    for (const std::string& line : course::record(run)) text += line + "\n";
    if (!write_file(folder + "/" + run.file + ".course", text)) return 1;
  }
  std::string text =
      "# One digest per whole course (course_digest's lines of a run, FNV-1a 64):\n"
      "# course speed lines digest. Made by build/tools/course_digest --write tests/courses.\n";
  for (const course::Run& run : course::summary_courses()) {
    // Recorded once and kept, so that the line count and the digest describe the same run.
    const auto lines = course::record(run);
    text += run.file + " " + course::speed_text(run.speed) + " " + std::to_string(lines.size()) +
            " " + course::digest_of(lines) + "\n";
  }
  if (!write_file(folder + "/summaries.txt", text)) return 1;
  text =
      "# The inspector's view at the telling refreshes of each course (see course::inspect):\n"
      "# course refresh reasons digest (FNV-1a 64 of the 1600 x 960 view's 0x00RRGGBB words).\n"
      "# Made by build/tools/course_digest --write tests/courses; remade only when a change\n"
      "# to what the inspector shows is meant (say which views changed and why).\n";
  for (const course::Run& run : course::inspector_courses()) {
    // inspect() gives refresh, reasons and digest; the course's name in front makes the four
    // columns the heading promises.
    for (const std::string& line : course::inspect(run)) text += run.file + " " + line + "\n";
  }
  if (!write_file(folder + "/inspector.txt", text)) return 1;
  text =
      "# The --video stream of a course, as the host writes it (see course::video):\n"
      "# course speed frames bytes digest (FNV-1a 64 of the YUV4MPEG2 bytes). Made by\n"
      "# build/tools/course_digest --write tests/courses; remade only when a change to\n"
      "# the video's bytes is meant (say why).\n";
  for (const course::Run& run : course::video_courses()) {
    // video() supplies the last three of the five columns: frames, bytes and digest.
    text += run.file + " " + course::speed_text(run.speed) + " " + course::video(run) + "\n";
  }
  return write_file(folder + "/video.txt", text) ? 0 : 1;
}

int print_views(const std::string& file) {
  for (const course::Run& run : course::inspector_courses()) {
    // Matched by the course's file name, not its program, as one program can have several courses.
    // The first match ends the search.
    if (run.file != file) continue;
    for (const std::string& line : course::inspect(run)) std::puts(line.c_str());
    return 0;
  }
  std::fprintf(stderr, "course_digest: no inspector course '%s'\n", file.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (argc == 3 && first == "--write") return write_all(argv[2]);
  if (argc == 3 && first == "--inspect") return print_views(argv[2]);
  if (argc == 2 || argc == 3) {
    // The argument serves as both file name and program. The key list is empty, so a course kept
    // with keys, such as `credits` ended by Esc, is recorded here without them.
    course::Run run{first, first, {}, 1.0};
    if (argc == 3) run.speed = std::atof(argv[2]);
    // fputs adds no newline and puts adds one per line, which gives the same layout as the text
    // write_all builds for a .course file.
    std::fputs(course::header(run).c_str(), stdout);
    for (const std::string& line : course::record(run)) std::puts(line.c_str());
    return 0;
  }
  std::fputs(
      "usage: course_digest --write <folder> | course_digest <program> [speed] |\n"
      "       course_digest --inspect <course>\n",
      stderr);
  // Status 2 marks a bad request, here and in print_views; 1 is left for a failed write.
  return 2;
}
