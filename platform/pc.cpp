#include "platform/pc.hpp"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// What the BIOS mode set puts on the bus: about 60 indexed registers (index
// and data), the Miscellaneous Output register, the 768 DAC components, and
// the clear of the 64 KiB window as 16-bit stores.
constexpr std::uint64_t mode_set_port_writes = 2 * 60 + 1 + 1 + 768;
constexpr std::uint64_t mode_set_memory_writes = 32768;

}  // namespace

BusCosts BusCosts::scaled(double speed) {
  const BusCosts base;
  const auto scale = [speed](std::uint64_t ns) {
    return std::max<std::uint64_t>(
        1, static_cast<std::uint64_t>(std::llround(static_cast<double>(ns) * speed)));
  };
  return {scale(base.port_write_ns), scale(base.port_read_ns), scale(base.memory_write_ns),
          scale(base.memory_read_ns), scale(base.busy_iteration_ns)};
}

Pc::Pc(BusCosts costs)
    : costs_(costs),
      next_retrace_ns_(raster::retrace_start_ns(0)),
      left_ns_(static_cast<std::int64_t>(next_retrace_ns_)) {}

void Pc::set_video_mode(std::uint8_t mode) {
  observe(BusObserver::Access::mode_set, 0, mode);
  if (mode != 0x13) return;
  vga_.set_mode_13h();
  for (FrameSink* s : sinks_) s->mode_set(now_ns());
  ++counts_.mode_sets;
  advance(mode_set_ns(), Kind::bios);
}

std::uint8_t Pc::poll_retrace_until(bool set) {
  const std::uint64_t cost = costs_.port_read_ns;
  for (;;) {
    const std::uint64_t now = now_ns();
    if (((raster::input_status(now) & raster::status_vertical_retrace) != 0) == set) break;
    // Every poll that starts before the change reads the bit as it is; a
    // retrace start can only fall inside the last of them.
    const std::uint64_t polls = (raster::retrace_bit_changes_at(now) - now + cost - 1) / cost;
    advance(polls * cost, Kind::port_read);
    status_left_floor_ = std::numeric_limits<std::int64_t>::max();  // work the status out afresh
  }
  return in8(port::input_status_1);
}

void Pc::notify(BusObserver::Access kind, std::uint16_t address, std::uint32_t value) {
  observer_->access(kind, address, value);
}

void Pc::terminate(int code) {
  throw ProgramExit{code};
}

void Pc::begin_retraces(Kind kind) {
  while (left_ns_ <= 0) begin_retrace(kind);
}

// The time split at a retrace. An access takes effect at once and then costs
// its time: the clock is moved on by the whole cost, and only then is it seen
// to have passed a retrace. So the access a retrace falls inside is already in
// the frame (in its picture and in its traffic counts), but part of its time,
// `after`, lies past the retrace and belongs to the next frame. A frame's time
// by kind is count x cost + carried_ns_[kind], the counts being those since
// the previous frame; the split takes `after` off this frame's kind and hands
// it to the next frame as carried time, which that frame's zero count for the
// access leaves it short of:
//   this frame:  count x cost - after  = the time up to the retrace
//   next frame:  0 x cost + after      = the time past it (+ its own accesses)
// An access longer than a frame (a mode set, a long busy loop) meets several
// retraces here in turn: each takes its part after that retrace, so a frame
// wholly inside the access gets after(k) - after(k+1), exactly one frame's
// time. Port reads are worked out as the rest (the polls are the bus's hottest
// loop and are not counted), so with every other kind exact, the kinds add up
// to exactly the time from one retrace to the next, which the inspector's
// timeline shows. Left unsplit, an access would count in full before the
// retrace it runs past, and the rest, the port reads, could come out negative.
void Pc::begin_retrace(Kind kind) {
  const std::uint64_t at = next_retrace_ns_;
  // The part of the access in progress that lies past the retrace.
  const std::int64_t after = -left_ns_;
  carried_ns_[static_cast<std::size_t>(kind)] -= after;
  ++refresh_;
  next_retrace_ns_ = raster::retrace_start_ns(refresh_);
  left_ns_ += static_cast<std::int64_t>(next_retrace_ns_ - at);
  status_left_floor_ = std::numeric_limits<std::int64_t>::max();  // work the status out afresh
  bool pixels = false;
  for (const FrameSink* s : sinks_) pixels = pixels || s->wants_pixels(refresh_);
  compose_frame(at, pixels);                            // the CRTC latches the start address here
  carried_ns_[static_cast<std::size_t>(kind)] = after;  // compose_frame cleared the rest
  for (FrameSink* s : sinks_) s->frame(frame_);
  if (host_ != nullptr) host_->refresh(frame_);
  vga_.clear_marks();
}

void Pc::end_program(int exit_code) {
  // As the display settles after the program: the next retrace takes up the
  // start address and the colours the program left.
  compose_frame(now_ns(), true);
  for (FrameSink* s : sinks_) s->program_end(frame_, exit_code);
  vga_.clear_marks();
}

std::uint64_t Pc::mode_set_ns() const {
  return mode_set_port_writes * costs_.port_write_ns +
         mode_set_memory_writes * costs_.memory_write_ns;
}

void Pc::compose_frame(std::uint64_t time_ns, bool pixels) {
  if (pixels) {
    vga_.compose(frame_, vga_.start_address());
  } else {
    vga_.describe(frame_, vga_.start_address());
  }
  frame_.refresh = refresh_;
  frame_.time_ns = time_ns;
  frame_.dac_writes = static_cast<std::uint32_t>(counts_.dac_writes);
  frame_.mem_writes = static_cast<std::uint32_t>(counts_.mem_writes);
  frame_.port_writes = static_cast<std::uint32_t>(counts_.port_writes);
  const auto spent = [this](std::uint64_t count, std::uint64_t cost, Kind kind) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(count * cost) +
                                      carried_ns_[static_cast<std::size_t>(kind)]);
  };
  TimeSpent& t = frame_.spent;
  t.stores_ns = spent(counts_.mem_writes, costs_.memory_write_ns, Kind::store);
  t.loads_ns = spent(counts_.mem_reads, costs_.memory_read_ns, Kind::load);
  t.port_writes_ns = spent(counts_.port_writes, costs_.port_write_ns, Kind::port_write);
  t.busy_ns = spent(counts_.busy_iterations, costs_.busy_iteration_ns, Kind::busy);
  t.bios_ns = spent(counts_.mode_sets, mode_set_ns(), Kind::bios);
  // Port reads are the rest of the time: the retrace waits' polls are the
  // bus's hottest loop, and a count there would cost every run.
  t.port_reads_ns = 0;
  t.port_reads_ns = time_ns - frame_start_ns_ - t.total();
  frame_start_ns_ = time_ns;
  counts_ = {};
  carried_ns_ = {};
}

int run_program(Pc& pc, ProgramEntry entry) {
  int code = 0;
  try {
    entry(pc);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  pc.end_program(code);
  return code;
}

}  // namespace platform
