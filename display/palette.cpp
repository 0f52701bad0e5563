#include "display/palette.hpp"

#include "display/vga_display.hpp"

namespace display {

namespace {

using namespace platform::port;

constexpr int fade_run_steps = 63;

// The goal of component c under a rule, and whether the rule adds or subtracts.
std::uint8_t goal(FadeRule rule, const Palette* target, unsigned c) {
  switch (rule) {
    case FadeRule::toward_target_up:
    case FadeRule::toward_target_down:
      return (*target)[c];
    case FadeRule::toward_white:
      return 63;
    case FadeRule::toward_black:
      return 0;
  }
  return 0;
}

bool adds(FadeRule rule) {
  return rule == FadeRule::toward_target_up || rule == FadeRule::toward_white;
}

}  // namespace

void upload_palette(Pc& pc, const Palette& palette) {
  pc.enter("upload_palette");
  wait_retrace_start(pc);
  pc.out8(dac_write_index, 0);
  for (const std::uint8_t component : palette) pc.out8(dac_data, component);
}

void upload_palette_by_entry(Pc& pc, const Palette& palette) {
  pc.enter("upload_palette_by_entry");
  wait_retrace_start(pc);
  wait_retrace_start(pc);
  for (unsigned i = 0; i < 256; ++i) {
    pc.out8(dac_write_index, static_cast<std::uint8_t>(i));
    pc.out8(dac_data, palette[3 * i]);
    pc.out8(dac_data, palette[3 * i + 1]);
    pc.out8(dac_data, palette[3 * i + 2]);
  }
}

void fade_step(Palette& work, FadeRule rule, const Palette* target, unsigned first_component) {
  // Only equality is tested: the rule's direction is fixed, so a component on
  // the wrong side of its goal would run on (8-bit wrap), as the callers never let it.
  const int delta = adds(rule) ? 1 : -1;
  for (unsigned c = first_component; c < work.size(); ++c) {
    if (work[c] != goal(rule, target, c)) work[c] = static_cast<std::uint8_t>(work[c] + delta);
  }
}

void run_fade(Pc& pc, Palette& work, FadeRule rule, const Palette* target) {
  for (int step = 0; step < fade_run_steps; ++step) {
    fade_step(work, rule, target, 0);
    upload_palette_by_entry(pc, work);
  }
}

void fade_frame(Pc& pc, Palette& work, FadeRule rule, const Palette* target,
                unsigned first_component) {
  fade_step(work, rule, target, first_component);
  upload_palette(pc, work);
}

}  // namespace display
