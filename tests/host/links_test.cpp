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
