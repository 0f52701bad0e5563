#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc.hpp"

// A program's whole course as text: one line per refresh with what the display
// showed (a digest of the composed pixels and of the DAC, the latched start,
// Offset, chain-4, the emulated time) and the traffic since the previous line,
// then one line for the display the program leaves and its exit status. The
// committed courses in tests/courses/ are these lines; a test compares a fresh
// run against them line by line.
namespace course {

// A key the keyboard controller latches at the start of a refresh.
struct Key {
  std::uint32_t refresh;
  std::uint8_t scan_code;
};

// One course to record: a program of the catalogue, its keys and its speed.
struct Run {
  std::string file;     // name of the course file, without ".course"
  std::string program;  // catalogue name, or "demo" for the whole show
  std::vector<Key> keys;
  double speed = 1.0;
};

// The courses kept refresh by refresh: every program at the standard speed,
// and `credits` ended early by Esc.
std::vector<Run> refresh_courses();
// The courses kept as one digest each: every program and the whole show at
// the other speeds a user may choose, and the show at the standard speed.
std::vector<Run> summary_courses();

// The column names of a course line, in order.
extern const char* const columns;

// Runs the course on a fresh emulated PC and returns its lines.
std::vector<std::string> record(const Run& run);

// 64-bit FNV-1a over the lines (each with its newline): a whole course in one word.
std::string digest_of(const std::vector<std::string>& lines);

// A speed as the course files write it: 0.5, 1, 2.
std::string speed_text(double speed);

// The header comment of a course file.
std::string header(const Run& run);

// The inspector's view, drawn at the telling refreshes of a course: each
// program's first refresh, the first that shows another page, the first pan,
// the first DAC write and the first register change after it, the first with
// the timeline full and run on, and the display the program leaves. One line
// each: "<refresh> <reasons> <digest of the view>" (the reasons joined by "+");
// in a show the refresh counts from the start of the show. Each program is
// told its course's length beforehand, as the window and --inspect tell it,
// except in a course with keys, which shows the view before it is known.
std::vector<std::string> inspect(const Run& run);

// The courses whose inspector views are kept: every refresh course and the show.
std::vector<Run> inspector_courses();

// The course's --video stream (YUV4MPEG2, as host::VideoRecorder writes it)
// in one line: "<frames> <bytes> <FNV-1a 64 of the bytes>". The conversion
// to Y'CbCr is held by it byte for byte.
std::string video(const Run& run);

// The courses whose video is kept: one rich in colours and their changes.
std::vector<Run> video_courses();

}  // namespace course
