// The show's course: which program plays, moves through it, abandoning it, its end.
#include "session/course.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "session/selection.hpp"
#include "tests/host/test_program.hpp"

namespace {

using session::Move;

// Makes the moves asked for, each at a refresh of a given start of a program,
// and writes down what the course did.
class Recorder : public session::CourseHost, public platform::HostLink, public platform::FrameSink {
 public:
  // One scripted event. The refresh is counted from the start of that program, not from the start
  // of the PC.
  struct At {
    std::size_t start;  // the nth program started (from 0)
    std::uint32_t refresh;
    bool abandon;
    Move move;
  };
  explicit Recorder(std::vector<At> moves) : moves_(std::move(moves)) {}

  // Notes the last refresh seen as the base for this program's moves, since one PC runs the whole
  // course and its refresh number is not assumed to begin again.
  void starting(std::size_t index) override {
    log += "start " + std::to_string(index) + "; ";
    ++starts_;
    first_refresh_ = refresh_;
  }
  void leaving(Move move) override {
    log += std::string("leave ") +
           (move == Move::next       ? "next"
            : move == Move::previous ? "previous"
                                     : "restart") +
           "; ";
  }
  // Counts starts, not distinct programs, so a program started again uses up the allowance too.
  // With stop_after at 2 it refuses once the second start has been made.
  bool carry_on() override { return starts_ < stop_after; }

  // Throwing from here is how a move gets out of the running program: the exception unwinds it and
  // session::play acts on what was thrown.
  void refresh(const platform::Frame& f) override {
    refresh_ = f.refresh;
    for (const At& m : moves_) {
      // starts_ has already been raised by starting(), hence the + 1. A move {1, 2, ...} fires
      // when starts_ is 2 and the refresh is two past the base, and cannot fire again in a later
      // start.
      if (m.start + 1 == starts_ && f.refresh == first_refresh_ + m.refresh) {
        if (m.abandon) throw session::Abandon{};
        throw session::MoveProgram{m.move};
      }
    }
  }
  void frame(const platform::Frame&) override {}
  void program_end(const platform::Frame&, int exit_code) override {
    log += "end " + std::to_string(exit_code) + "; ";
  }

  std::string log;
  // Far above the five starts that the longest case makes, so by default the recorder never ends
  // the course.
  std::size_t stop_after = 100;

 private:
  std::vector<At> moves_;
  std::size_t starts_ = 0;
  std::uint32_t refresh_ = 0;
  std::uint32_t first_refresh_ = 0;
};

// All three run the same program, which ends with 1, so only the index in the log tells them
// apart.
const session::Program three[] = {
    {"a", &host_test::run}, {"b", &host_test::run}, {"c", &host_test::run}};

TEST(SessionCourse, MovesThroughTheCourse) {
  struct Case {
    const char* what;
    bool show;
    std::vector<Recorder::At> moves;
    std::size_t stop_after;
    // The exact calls in order; a program that is left logs its leave before its end, with exit
    // code 130.
    std::string log;
    int status;
  };
  // Start numbers in the moves count every start. In the second case, start 0 is program 0 and
  // start 1 is program 1; going back makes program 0 run again as start 2, which has no move and
  // plays through.
  const Case cases[] = {
      {"played through: a show ends well, its programs end as they do",
       true,
       {},
       100,
       "start 0; end 1; start 1; end 1; start 2; end 1; ",
       0},
      {"next and previous: a program left ends as one ended from outside",
       true,
       {{0, 2, false, Move::next}, {1, 1, false, Move::previous}},
       100,
       "start 0; leave next; end 130; start 1; leave previous; end 130; start 0; end 1; start 1; "
       "end 1; start 2; end 1; ",
       0},
      {"previous on the first starts it again, as restart does",
       true,
       {{0, 1, false, Move::previous}, {1, 2, false, Move::restart}},
       100,
       "start 0; leave previous; end 130; start 0; leave restart; end 130; start 0; end 1; "
       "start 1; end 1; start 2; end 1; ",
       0},
      {"next past the last ends the course",
       true,
       {{2, 1, false, Move::next}},
       100,
       "start 0; end 1; start 1; end 1; start 2; leave next; end 130; ",
       0},
      {"a host that stops the course after a program",
       true,
       {},
       2,
       "start 0; end 1; start 1; end 1; ",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto pc = std::make_unique<platform::Pc>();
    Recorder r(c.moves);
    r.stop_after = c.stop_after;
    // The same recorder is sink, host link and course host, so one log holds the calls of all
    // three in the order they came.
    pc->add_sink(r);
    pc->set_host(r);
    const session::CourseEnd end = session::play(*pc, three, c.show, r);
    EXPECT_EQ(r.log, c.log);
    EXPECT_EQ(end.status, c.status);
    EXPECT_FALSE(end.abandoned);
  }
}

TEST(SessionCourse, OneProgramAloneEndsWithItsOwnStatusAndAbandonLeavesItUnended) {
  {
    auto pc = std::make_unique<platform::Pc>();
    Recorder r({});
    pc->add_sink(r);
    pc->set_host(r);
    // The program's own 1 comes through because show is false; the same ending within a show gives
    // 0 above.
    EXPECT_EQ(session::play(*pc, std::span(three, 1), false, r).status, 1);
  }
  {
    auto pc = std::make_unique<platform::Pc>();
    // Next from the only program in the span runs past its end, which finishes the course with 0
    // rather than the 130 of a program that was left.
    Recorder r({{0, 3, false, Move::next}});
    pc->add_sink(r);
    pc->set_host(r);
    EXPECT_EQ(session::play(*pc, std::span(three, 1), false, r).status, 0);
  }
  auto pc = std::make_unique<platform::Pc>();
  // The abandon flag is tested first, so the move given beside it is never used.
  Recorder r({{1, 2, true, Move::next}});
  pc->add_sink(r);
  pc->set_host(r);
  const session::CourseEnd end = session::play(*pc, three, true, r);
  EXPECT_TRUE(end.abandoned);
  // Neither a leave nor an end follows the second start, and the third program is never started.
  EXPECT_EQ(r.log, "start 0; end 1; start 1; ");
}

TEST(SessionSelection, NextAndPreviousKeepTheKindOfPlayAndWrapRound) {
  struct Case {
    session::Selection from;
    int step;
    session::Selection to;
  };
  // With 8 programs, 7 steps on to 0 and 0 steps back to 7, and the show flag comes through
  // unchanged.
  const Case cases[] = {
      {{true, 0}, 1, {true, 1}},   {{true, 7}, 1, {true, 0}},    {{true, 0}, -1, {true, 7}},
      {{false, 3}, 1, {false, 4}}, {{false, 3}, -1, {false, 2}}, {{false, 0}, -1, {false, 7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(session::step(c.from, c.step, 8), c.to) << c.from.show << " " << c.from.program;
  }
}

TEST(SessionSelection, TheShowPlaysOnToTheEndAndAProgramAlone) {
  // The range is half open: from 2 the show plays 2 to 7, and program 7 alone is 7 up to but not
  // including 8.
  const session::Range show = session::programs_of({true, 2}, 8);
  EXPECT_EQ(show.first, 2u);
  EXPECT_EQ(show.last, 8u);
  const session::Range one = session::programs_of({false, 7}, 8);
  EXPECT_EQ(one.first, 7u);
  EXPECT_EQ(one.last, 8u);
  // An index equal to the count must give an empty range, not one that reaches past the last
  // program.
  const session::Range none = session::programs_of({false, 8}, 8);
  EXPECT_EQ(none.first, none.last);
}

}  // namespace
