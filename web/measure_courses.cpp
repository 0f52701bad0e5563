// Writes the page's table of course lengths at build time (under Node.js):
// every program of the catalogue played headless to its end at the page's
// speed, as session::measure_course plays it. The page then knows a course's
// length as the program starts, instead of playing the course a second
// time, unseen, on the page's own thread (which stalled the picture and
// doubled the CPU of a first visit).
//   measure_courses OUT.cpp
#include <fstream>
#include <iostream>
#include <string>

#include "programs/demo/catalog.hpp"
#include "session/course_length.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: measure_courses OUT.cpp\n";
    return 2;
  }
  std::string text =
      "// Made by measure_courses at build time: each catalogue program's course\n"
      "// in refreshes, in the catalogue's order.\n"
      "#include \"web/course_lengths.hpp\"\n\n"
      "namespace web {\n\n"
      "namespace {\n"
      "constexpr std::uint32_t refreshes[] = {\n";
  for (const programs::CatalogEntry& p : programs::catalog()) {
    const session::CourseLength length = session::measure_course(p.entry, 1.0);
    text += "    " + std::to_string(length.refreshes) + ",  // " + p.name + "\n";
  }
  text +=
      "};\n"
      "}  // namespace\n\n"
      "std::span<const std::uint32_t> catalog_course_refreshes() {\n"
      "  return refreshes;\n"
      "}\n\n"
      "}  // namespace web\n";
  std::ofstream out(argv[1], std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "measure_courses: " << argv[1] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
