#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "platform/pc.hpp"
#include "session/replay.hpp"

namespace session {

// A program of a course: the name it goes by and where it starts.
struct Program {
  const char* name;
  platform::ProgramEntry entry;
};

// A move through the course that a viewer asks for at a refresh.
enum class Move {
  next,      // leave this program for the next one (past the last: the course ends)
  previous,  // for the one before (the first starts again)
  restart,   // this program again from its start, on a fresh mode set
};

// Thrown from a host link at a refresh to make a move; play() ends the
// program now playing where it is and starts the one moved to.
struct MoveProgram {
  Move move;
};

// Thrown from a host link to give up the whole course on the spot (the page
// picked something else to play): the program is not ended, its PC is left
// as it was.
struct Abandon {};

// The status a program left by a move ends with, as a run ended from outside.
inline constexpr int status_left = 130;

// What play() tells its host as the course goes.
class CourseHost {
 public:
  virtual ~CourseHost() = default;
  // programs[index] starts now, on the PC where the one before stopped.
  virtual void starting(std::size_t index) = 0;
  // The program playing is being left by `move`, before its end is recorded.
  virtual void leaving(Move /*move*/) {}
  // The program playing is sought from refresh `from` to refresh `to`
  // (SeekTo), before its replay.
  virtual void seeking(std::uint32_t /*from*/, std::uint32_t /*to*/) {}
  // The replay arrived at the refresh sought: `at` is its frame, with its
  // picture, which no sink has seen; the host link has it next.
  virtual void sought(const platform::Frame& /*at*/) {}
  // The program playing has ended by itself, its end recorded. A host that
  // holds it there (a viewer paused or stepping) may ask for one of its
  // refreshes again (`seek`, the PC's, replayed from its start) or a move;
  // asked for nothing, the course goes on.
  struct AfterEnd {
    std::optional<std::uint32_t> seek;
    std::optional<Move> move;
  };
  virtual AfterEnd after_end() { return {}; }
  // After each program's end: false ends the course there (a recorder failed).
  virtual bool carry_on() { return true; }
};

struct CourseEnd {
  // The show's: 0 when it was played (or moved) through to its end; a
  // single program's: its own status, or 0 when it was left by a move.
  int status = 0;
  bool abandoned = false;
};

// Plays `programs` one after another on one PC, as one PC session would run
// them: each program's own mode set resets the display. `show` is whether
// they are a show (its status is 0 at the end) or one program alone.
// With a `replay` attached to the PC, a host link may throw SeekTo to go to
// another refresh of the program playing. Whatever else a host link throws
// (the window closed, a host failure) passes through, with the program not
// ended: the host ends it.
CourseEnd play(platform::Pc& pc, std::span<const Program> programs, bool show, CourseHost& host,
               Replay* replay = nullptr);

}  // namespace session
