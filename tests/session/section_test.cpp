// The section a player's program gives a command: counted in the program,
// in the show too, between the player's marks, with the keys given up to its end.
#include "session/section_command.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "tests/host/test_program.hpp"

namespace {

// Plays a show of the test program twice, giving keys in the second at its
// own refreshes, and takes the section it asks for there.
class SecondProgramHost final : public session::PlayerHost {
 public:
  void refresh(const platform::Frame& /*f*/) override {
    if (player->playing().index != 1) return;
    const std::uint32_t r = player->refresh_in_program();
    if (r == 1) {
      // The marks in either order; a section only once both are set.
      player->command(session::Command::mark_start(4));
      unmarked_until_both = !session::marked_section(*player);
    }
    if (r == 2) player->command(session::Command::key(0x1E));
    if (r == 3) player->command(session::Command::key(0x9E));
    if (r == 5) player->command(session::Command::key(0x01));  // after the section
    if (r == 6) {
      player->command(session::Command::mark_end(2));
      const auto marked = session::marked_section(*player);
      ASSERT_TRUE(marked);
      section = session::section_of(*player, "vga-demo", marked->first, marked->last,
                                    session::Section::Output::frames, "dir");
      // A mark at the program's start is its first refresh, as --frames counts.
      player->command(session::Command::mark_start(0));
      from_the_start = session::marked_section(*player)->first;
    }
  }
  void wait_paused() override {}

  session::Player* player = nullptr;
  std::optional<session::Section> section;
  bool unmarked_until_both = false;
  std::uint32_t from_the_start = 0;
};

TEST(SessionSection, CountsInTheProgramWithTheKeysGivenUpToItsEnd) {
  const session::Program programs[] = {{"first", &host_test::run}, {"second", &host_test::run}};
  SecondProgramHost host;
  session::Player::Course course;
  course.programs = programs;
  course.show = true;
  course.speed = 1.5;
  session::Player player(course, host);
  host.player = &player;
  player.play();
  ASSERT_TRUE(host.section);
  EXPECT_TRUE(host.unmarked_until_both);
  EXPECT_EQ(host.from_the_start, 1u);
  const session::Section& s = *host.section;
  // The second program started refreshes into the show: its keys count from its own start.
  EXPECT_GT(player.playing().first_refresh, 0u);
  EXPECT_EQ(s.program, "second");
  EXPECT_TRUE(s.in_show);
  EXPECT_EQ(s.speed, 1.5);
  EXPECT_EQ(s.first, 2u);
  EXPECT_EQ(s.last, 4u);
  EXPECT_EQ(s.keys, (std::vector<session::GivenKey>{{2, 0x1E}, {3, 0x9E}}));
  EXPECT_EQ(session::section_command(s),
            "vga-demo second --headless --record dir --frames 2-4 --keys a@2-3 --speed 1.5");
  EXPECT_EQ(session::section_name("second", 2, 4), "second-000002-000004");
}

}  // namespace
