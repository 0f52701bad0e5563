#include "session/replay.hpp"

#include <algorithm>

#include "session/course.hpp"

namespace session {

Replay::Replay() = default;
Replay::~Replay() = default;

void Replay::attach(platform::Pc& pc, platform::HostLink& link) {
  pc_ = &pc;
  link_ = &link;
  pc.add_sink(*this);
  pc.set_host(*this);
}

void Replay::add_sink(platform::FrameSink& sink, bool sees_replays) {
  sinks_.push_back({&sink, sees_replays});
}

void Replay::key(std::uint8_t code) {
  given_.push_back({pc_->refresh_count(), code});
  pc_->deliver_scan_code(code);
}

void Replay::program_starts(CourseHost& host) {
  host_ = &host;
  if (start_) {
    *start_ = *pc_;
  } else {
    start_ = std::make_unique<platform::Pc>(*pc_);
  }
  given_.clear();
  replaying_ = false;
}

std::uint32_t Replay::reachable(std::uint32_t to) const {
  return std::max(to, start_->refresh_count());
}

void Replay::start_replay(std::uint32_t to) {
  // The copy still has this replay for its sink and host link.
  *pc_ = *start_;
  to_ = to;
  next_key_ = 0;
  // Keys given before the program's first refresh come before it again.
  const std::uint32_t first = pc_->refresh_count();
  while (next_key_ < given_.size() && given_[next_key_].refresh <= first) {
    pc_->deliver_scan_code(given_[next_key_++].code);
  }
  replaying_ = to > first;
  if (!replaying_) given_.resize(next_key_);
}

void Replay::frame(const platform::Frame& f) {
  for (const Sink& s : sinks_) {
    if (!replaying_ || s.sees_replays) s.sink->frame(f);
  }
}

bool Replay::wants_pixels(std::uint32_t refresh) const {
  // Of a replay only the target's picture, the one the host shows on arriving.
  if (replaying_) return refresh == to_;
  return std::any_of(sinks_.begin(), sinks_.end(),
                     [&](const Sink& s) { return s.sink->wants_pixels(refresh); });
}

void Replay::mode_set(std::uint64_t time_ns) {
  if (replaying_) return;
  for (const Sink& s : sinks_) s.sink->mode_set(time_ns);
}

void Replay::program_end(const platform::Frame& last, int exit_code) {
  // A program that ends before the refresh sought ends as it would have.
  replaying_ = false;
  for (const Sink& s : sinks_) s.sink->program_end(last, exit_code);
}

void Replay::refresh(const platform::Frame& f) {
  if (replaying_) {
    while (next_key_ < given_.size() && given_[next_key_].refresh <= f.refresh) {
      pc_->deliver_scan_code(given_[next_key_++].code);
    }
    if (f.refresh < to_) return;
    // Arrived: what was given after this refresh never happened.
    given_.resize(next_key_);
    replaying_ = false;
    host_->sought(f);
  }
  link_->refresh(f);
}

void Replay::seek_on(std::uint32_t to) {
  // No key was given after this refresh: none comes before the target.
  to_ = to;
  next_key_ = given_.size();
  replaying_ = true;
}

}  // namespace session
