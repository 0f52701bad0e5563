#pragma once

#include <cstdint>
#include <optional>

namespace session {

// Pacing: emulated time against the host's wall clock. The host reads its
// own clock (steady_clock in the window, performance.now() in the page) and
// hands the times in, in nanoseconds from any origin it likes; nothing here
// reads a clock or waits.

// Beyond this the host has fallen behind (a stall, a dragged window, a
// hidden tab): the clock starts afresh instead of rushing through the
// missed refreshes.
inline constexpr std::int64_t late_limit_ns = 250'000'000;

// The paces a viewer may choose: from an eighth of the PC's own (slow
// motion, each frame shown eight times as long) to 64 times it.
inline constexpr double min_pace = 1.0 / 8;
inline constexpr double max_pace = 64.0;

// Ties emulated time to wall time: a frame is due once the wall clock has
// reached its emulated time, counted from the anchor, at a whole multiple of
// the emulated PC's own speed (1 plays it as it is; fast-forward runs faster).
class Pacer {
 public:
  // The PC's emulated time `emulated_ns` is `now_ns` of the wall clock: 0
  // for a fresh PC, the time reached so far when the show's next program
  // starts on the same PC, or the frame at which the pace takes up again.
  void start(std::int64_t now_ns, std::uint64_t emulated_ns = 0) {
    wall_ns_ = now_ns;
    emulated_ns_ = static_cast<std::int64_t>(emulated_ns);
  }

  // From the frame at `emulated_ns`, shown at `now_ns`, emulated time runs
  // `multiple` times as fast as the wall clock: above 1 fast-forward, below
  // it slow motion (each frame shown longer); not above 0, the PC's own pace.
  void set_rate(double multiple, std::int64_t now_ns, std::uint64_t emulated_ns) {
    rate_ = multiple > 0 ? multiple : 1.0;
    start(now_ns, emulated_ns);
  }
  double rate() const { return rate_; }

  // When the frame at `emulated_ns` is due. A frame more than the late limit
  // overdue at `now_ns` moves the clock so that it is due just now.
  std::int64_t due_at(std::uint64_t emulated_ns, std::int64_t now_ns) {
    if (behind(emulated_ns, now_ns)) start(now_ns, emulated_ns);
    return wall_at(emulated_ns);
  }
  bool due(std::uint64_t emulated_ns, std::int64_t now_ns) {
    return due_at(emulated_ns, now_ns) <= now_ns;
  }

  // Whether the frame at `emulated_ns` is more than the late limit overdue
  // at wall time `wall_ns`.
  bool behind(std::uint64_t emulated_ns, std::int64_t wall_ns) const {
    return wall_ns - wall_at(emulated_ns) > late_limit_ns;
  }

  // The emulated time that wall time `wall_ns` stands for.
  std::int64_t emulated_at(std::int64_t wall_ns) const {
    return emulated_ns_ +
           static_cast<std::int64_t>(static_cast<double>(wall_ns - wall_ns_) * rate_);
  }

  // Emulated time stood still for `ns` of wall time (a pause): every deadline moves on.
  void hold(std::int64_t ns) { wall_ns_ += ns; }
  // A pause from wall time `now_ns`, and its end: every deadline moves on by
  // it, and resume() says by how much.
  void pause(std::int64_t now_ns) { paused_at_ns_ = now_ns; }
  std::int64_t resume(std::int64_t now_ns) {
    const std::int64_t held = now_ns - paused_at_ns_;
    hold(held);
    return held;
  }

 private:
  std::int64_t wall_at(std::uint64_t emulated_ns) const {
    return wall_ns_ +
           static_cast<std::int64_t>(
               static_cast<double>(static_cast<std::int64_t>(emulated_ns) - emulated_ns_) / rate_);
  }

  std::int64_t wall_ns_ = 0;      // the anchor: this wall time
  std::int64_t emulated_ns_ = 0;  // is this emulated time
  double rate_ = 1.0;
  std::int64_t paused_at_ns_ = 0;
};

// The display's blanks as the host sees them when it presents on them: a
// period (the display's rate, or a fallback where it tells none) and the
// last blank, estimated from the wake-ups after each present.
class BlankCadence {
 public:
  void set_period(std::int64_t period_ns) { period_ns_ = period_ns; }
  std::int64_t period() const { return period_ns_; }
  // Counts the blanks from this one.
  void start(std::int64_t blank_ns) { last_ns_ = blank_ns; }
  void hold(std::int64_t ns) { last_ns_ += ns; }
  std::int64_t next() const { return last_ns_ + period_ns_; }

  // A present meant for the blank `expected` returned at `now`. When it did
  // not wait for a blank (no vsync there), the wall time to sleep until so
  // that the display's cadence is kept by the clock; otherwise nothing.
  std::optional<std::int64_t> settle(std::int64_t expected, std::int64_t now) {
    if (now < expected - period_ns_ / 8) {
      last_ns_ = expected;
      return expected;
    }
    if (now > expected + 2 * period_ns_) {
      last_ns_ = now;  // missed blanks (a stall): start from this one
    } else {
      // A real blank, seen a little late or early: follow it, smoothing the
      // wake-up's jitter so the choice of frame sees a steady clock.
      last_ns_ = expected + (now - expected) / 8;
    }
    return std::nullopt;
  }

 private:
  std::int64_t period_ns_ = 1'000'000'000 / 60;
  std::int64_t last_ns_ = 0;
};

}  // namespace session
