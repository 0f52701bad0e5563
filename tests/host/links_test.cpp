#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "host/headless.hpp"
#include "host/interrupt.hpp"
#include "host/window.hpp"
#include "platform/pc.hpp"

namespace {

platform::Frame frame_at(std::uint32_t refresh) {
  platform::Frame f;
  f.refresh = refresh;
  return f;
}

TEST(HostHeadlessLink, DeliversEachKeyAtTheStartOfItsRefresh) {
  auto pc = std::make_unique<platform::Pc>();
  // a pressed at 3 and released at 6, Esc pressed at 5 and held.
  host::HeadlessLink link(*pc, {{3, 0x1E}, {5, 0x01}, {6, 0x9E}});
  const std::uint8_t want[] = {0, 0, 0x1E, 0x1E, 0x01, 0x9E, 0x9E};
  for (std::uint32_t r = 1; r <= 7; ++r) {
    link.refresh(frame_at(r));
    EXPECT_EQ(pc->in8(platform::port::keyboard_data), want[r - 1]) << "refresh " << r;
  }
}

TEST(HostHeadlessLink, EventsOfOneRefreshArriveInOrderAndTheLastOneStays) {
  auto pc = std::make_unique<platform::Pc>();
  host::HeadlessLink link(*pc, {{2, 0x1E}, {2, 0x30}});
  link.refresh(frame_at(1));
  EXPECT_EQ(pc->in8(platform::port::keyboard_data), 0);
  link.refresh(frame_at(2));
  EXPECT_EQ(pc->in8(platform::port::keyboard_data), 0x30);
}

TEST(HostInterrupt, CtrlCAbandonsTheRunAtTheNextRefresh) {
  auto pc = std::make_unique<platform::Pc>();
  host::HeadlessLink link(*pc, {});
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

TEST(HostWindowLayout, FourThreePictureCentredWithIntegerPrescale) {
  struct Case {
    int w, h;
    host::WindowLayout want;
  };
  const Case cases[] = {
      {960, 720, {0, 0, 960, 720, 3, 4}},        // the default window: 3 x 4 up, then down to 720
      {320, 240, {0, 0, 320, 240, 1, 2}},        // --scale 1
      {1920, 1080, {240, 0, 1440, 1080, 5, 6}},  // wide: bars left and right
      {1000, 2000, {0, 625, 1000, 750, 4, 4}},   // tall: bars above and below
      {640, 400, {53, 0, 533, 400, 2, 2}},
      {1280, 960, {0, 0, 1280, 960, 4, 5}},
      {1, 1, {0, 0, 1, 1, 1, 1}},
      {0, 500, {0, 0, 0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const host::WindowLayout l = host::layout_for(c.w, c.h);
    EXPECT_EQ(l, c.want) << l.x << " " << l.y << " " << l.width << " " << l.height << " " << l.kx
                         << " " << l.ky;
  }
}

TEST(HostWindowLayout, EachWayOfScaling) {
  using host::Scaling;
  struct Case {
    int w, h;
    Scaling scaling;
    host::WindowLayout want;
  };
  const Case cases[] = {
      // integer: the largest whole multiple of 320 x 240, black around it.
      {1920, 1080, Scaling::integer, {320, 60, 1280, 960, 4, 5}},
      {1000, 700, Scaling::integer, {180, 110, 640, 480, 2, 3}},
      {960, 720, Scaling::integer, {0, 0, 960, 720, 3, 4}},
      {3840, 2160, Scaling::integer, {480, 0, 2880, 2160, 9, 11}},
      // Smaller than one whole multiple: the 4:3 area as sharp has it.
      {300, 200, Scaling::integer, host::layout_for(300, 200)},
      // sharp and nearest fill the 4:3 area.
      {1920, 1080, Scaling::sharp, {240, 0, 1440, 1080, 5, 6}},
      {1920, 1080, Scaling::nearest, {240, 0, 1440, 1080, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(host::layout_for(c.w, c.h, c.scaling), c.want);
  }
}

TEST(HostWindow, ScaleShrinksToTheDesktop) {
  EXPECT_EQ(host::fitting_scale(5, 1920, 1080), 4);  // 1600 x 1200 is too tall
  EXPECT_EQ(host::fitting_scale(5, 1920, 1200), 5);
  EXPECT_EQ(host::fitting_scale(3, 1920, 1080), 3);
  EXPECT_EQ(host::fitting_scale(16, 1280, 1024), 4);
  EXPECT_EQ(host::fitting_scale(2, 300, 200), 1);  // never below one
}

TEST(HostWindow, AutoPresentsOnTheBlankWhenTheDisplayTellsItsRate) {
  using host::Present;
  EXPECT_TRUE(host::presents_on_blank(Present::automatic, 60));
  EXPECT_TRUE(host::presents_on_blank(Present::automatic, 144));
  EXPECT_FALSE(host::presents_on_blank(Present::automatic, 0));
  EXPECT_FALSE(host::presents_on_blank(Present::timer, 60));
  EXPECT_TRUE(host::presents_on_blank(Present::vsync, 0));
}

TEST(HostHeadlessLink, ShowStepsLeaveTheProgramAtTheirRefresh) {
  auto pc = std::make_unique<platform::Pc>();
  host::HeadlessLink link(
      *pc, {{2, 0x1E}, {2, 0, host::ShowStep::next}, {2, 0x30}, {4, 0, host::ShowStep::previous}});
  link.refresh(frame_at(1));
  try {
    link.refresh(frame_at(2));
    ADD_FAILURE() << "no step at refresh 2";
  } catch (const host::StepProgram& s) {
    EXPECT_EQ(s.step, host::ShowStep::next);
  }
  // The key before the step arrived; the one after it waits for the next refresh.
  EXPECT_EQ(pc->in8(platform::port::keyboard_data), 0x1E);
  link.refresh(frame_at(3));
  EXPECT_EQ(pc->in8(platform::port::keyboard_data), 0x30);
  EXPECT_THROW(link.refresh(frame_at(4)), host::StepProgram);
  EXPECT_NO_THROW(link.refresh(frame_at(5)));
}

TEST(HostWindowLayout, PrescaleIsTheSmallestCoveringTheDestination) {
  for (int w = 200; w <= 4000; w += 37) {
    for (int h = 150; h <= 3000; h += 41) {
      const host::WindowLayout l = host::layout_for(w, h);
      ASSERT_LE(l.x + l.width, w);
      ASSERT_LE(l.y + l.height, h);
      ASSERT_TRUE(l.width == w || l.height == h) << w << "x" << h;  // as large as fits
      ASSERT_LE(std::abs(l.width * 3 - l.height * 4), 4) << w << "x" << h;
      ASSERT_GE(320 * l.kx, l.width);
      ASSERT_LT(320 * (l.kx - 1), l.width);
      ASSERT_GE(200 * l.ky, l.height);
      ASSERT_LT(200 * (l.ky - 1), l.height);
    }
  }
}

}  // namespace
