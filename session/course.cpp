#include "session/course.hpp"

namespace session {

CourseEnd play(platform::Pc& pc, std::span<const Program> programs, bool show, CourseHost& host,
               Replay* replay) {
  int status = 0;
  for (std::size_t i = 0; i < programs.size();) {
    host.starting(i);
    if (replay != nullptr) replay->program_starts(host);
    // The one place where what unwinds a program's stack lands: a seek back
    // plays the same program again, a move goes to another, an abandon ends it all.
    for (bool over = false; !over;) {
      try {
        status = platform::run_program(pc, programs[i].entry);
        const CourseHost::AfterEnd after = host.after_end();
        if (after.seek && replay != nullptr) {
          // Held at its end, the program is played again up to the refresh asked for.
          const std::uint32_t to = replay->reachable(*after.seek);
          host.seeking(pc.refresh_count(), to);
          replay->start_replay(to);
          continue;
        }
        if (after.move == Move::previous) {
          i = i > 0 ? i - 1 : 0;
        } else if (after.move != Move::restart) {
          ++i;
        }
        over = true;
      } catch (const SeekTo& s) {
        if (replay == nullptr) throw;
        // The same program from its start, unseen up to the refresh sought.
        const std::uint32_t to = replay->reachable(s.to);
        host.seeking(pc.refresh_count(), to);
        replay->start_replay(to);
      } catch (const MoveProgram& m) {
        // As a PC would: the program is left where it is and the next one
        // starts from its beginning with its own mode set.
        host.leaving(m.move);
        pc.end_program(status_left);
        status = 0;
        if (m.move == Move::next) {
          ++i;
        } else if (m.move == Move::previous && i > 0) {
          --i;
        }
        over = true;
      } catch (const Abandon&) {
        return {0, true};
      }
    }
    if (!host.carry_on()) break;
  }
  // A show ends well when it was played through, whatever its programs said.
  return {show ? 0 : status, false};
}

}  // namespace session
