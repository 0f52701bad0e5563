#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "host/headless.hpp"
#include "host/interrupt.hpp"
#include "host/window.hpp"
#include "platform/pc.hpp"

namespace {

// Sets the refresh number alone; the other fields keep their defaults.
platform::Frame frame_at(std::uint32_t refresh) {
  platform::Frame f;
  f.refresh = refresh;
  return f;
}

// A headless run's link behind a player, given a script, driven refresh by
// refresh as the PC would.
struct Scripted {
  explicit Scripted(std::vector<host::KeyEvent> keys) : link(std::move(keys)), player({}, link) {
    link.attach(player);
  }
  std::uint8_t latched() { return player.pc().in8(platform::port::keyboard_data); }

  host::HeadlessLink link;
  session::Player player;
};

TEST(HostHeadlessLink, DeliversEachKeyAtTheStartOfItsRefresh) {
  // a pressed at 3 and released at 6, Esc pressed at 5 and held.
  Scripted run({{3, 0x1E}, {5, 0x01}, {6, 0x9E}});
  const std::uint8_t want[] = {0, 0, 0x1E, 0x1E, 0x01, 0x9E, 0x9E};
  for (std::uint32_t r = 1; r <= 7; ++r) {
    run.player.refresh(frame_at(r));
    EXPECT_EQ(run.latched(), want[r - 1]) << "refresh " << r;
  }
}

TEST(HostHeadlessLink, EventsOfOneRefreshArriveInOrderAndTheLastOneStays) {
  Scripted run({{2, 0x1E}, {2, 0x30}});
  run.player.refresh(frame_at(1));
  EXPECT_EQ(run.latched(), 0);
  run.player.refresh(frame_at(2));
  EXPECT_EQ(run.latched(), 0x30);
}

TEST(HostInterrupt, CtrlCAbandonsTheRunAtTheNextRefresh) {
  Scripted run({});
  host::HeadlessLink& link = run.link;
  {
    const host::InterruptGuard guard;
    EXPECT_NO_THROW(link.refresh(frame_at(1)));
    std::raise(SIGINT);  // only raises the flag while the guard is alive
    EXPECT_THROW(link.refresh(frame_at(2)), host::RunAborted);
  }
  // A new run starts clean.
  const host::InterruptGuard guard;
  EXPECT_NO_THROW(link.refresh(frame_at(3)));
}

// The second argument is the display's rate, with 0 for unknown. It matters only for automatic:
// timer stays off the blank at 60, and vsync stays on it at 0.
TEST(HostWindow, AutoPresentsOnTheBlankWhenTheDisplayTellsItsRate) {
  using host::Present;
  EXPECT_TRUE(host::presents_on_blank(Present::automatic, 60));
  EXPECT_TRUE(host::presents_on_blank(Present::automatic, 144));
  EXPECT_FALSE(host::presents_on_blank(Present::automatic, 0));
  EXPECT_FALSE(host::presents_on_blank(Present::timer, 60));
  EXPECT_TRUE(host::presents_on_blank(Present::vsync, 0));
}

TEST(HostHeadlessLink, ShowStepsLeaveTheProgramAtTheirRefresh) {
  Scripted run(
      {{2, 0x1E}, {2, 0, host::ShowStep::next}, {2, 0x30}, {4, 0, host::ShowStep::previous}});
  run.player.refresh(frame_at(1));
  try {
    run.player.refresh(frame_at(2));
    ADD_FAILURE() << "no step at refresh 2";
  } catch (const session::MoveProgram& m) {
    EXPECT_EQ(m.move, session::Move::next);
  }
  // The key before the step arrived; the one after it waits for the next refresh.
  EXPECT_EQ(run.latched(), 0x1E);
  run.player.refresh(frame_at(3));
  EXPECT_EQ(run.latched(), 0x30);
  EXPECT_THROW(run.player.refresh(frame_at(4)), session::MoveProgram);
  EXPECT_NO_THROW(run.player.refresh(frame_at(5)));
}

}  // namespace
