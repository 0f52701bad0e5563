#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.hpp"

// Palette uploads and fades: a work palette is stepped toward a goal one unit
// per component and uploaded to the DAC after a retrace wait.
namespace display {

using platform::Pc;

// 256 entries of red, green, blue in DAC order, each 0..63.
using Palette = std::array<std::uint8_t, 768>;

enum class FadeRule {
  toward_target_up,    // add 1 until the target component
  toward_target_down,  // subtract 1 until the target component
  toward_white,        // add 1 until 63
  toward_black,        // subtract 1 until 0
};

void upload_palette(Pc& pc, const Palette& palette);
void upload_palette_by_entry(Pc& pc, const Palette& palette);
// `target` is read only by the two target rules; the others may pass nullptr.
void fade_step(Palette& work, FadeRule rule, const Palette* target, unsigned first_component);
void run_fade(Pc& pc, Palette& work, FadeRule rule, const Palette* target);
void fade_frame(Pc& pc, Palette& work, FadeRule rule, const Palette* target,
                unsigned first_component);

}  // namespace display
