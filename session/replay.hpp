#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pc.hpp"

namespace session {

class CourseHost;

// Thrown from a host link at a refresh: go to refresh `to` of the program now
// playing (0 is its start, before its first refresh). play() catches it and
// plays the program again from its start, unseen, up to `to`; the player
// throws it only to go back (a seek on needs no unwinding: seek_on).
struct SeekTo {
  std::uint32_t to;
};

// A key the viewer gave the program now playing: the scan code latched at a refresh.
struct GivenKey {
  std::uint32_t refresh;
  std::uint8_t code;

  bool operator==(const GivenKey&) const = default;
};

// Seeking by replay. The programs are deterministic, so any refresh of one is
// a replay from its start away: the PC as it was when the program started,
// the program played again unseen (no sinks, no composing, no pacing) with
// every key the viewer gave replayed at its refresh, up to the refresh sought;
// from there it plays on live, and the keys given after it are forgotten. A
// seek forward plays on unseen from where the program is: no key was given
// after it, so that is the same replay, only shorter.
//
// It stands between the PC and the host: attach() makes it the PC's one sink
// and its host link, and passes frames and refreshes on to the host's own
// sinks and link except while a replay runs. The host gives its keys through
// key(), so that a replay knows them.
class Replay final : public platform::FrameSink, public platform::HostLink {
 public:
  Replay();
  ~Replay() override;

  // Between `pc` and the host's `link`, before anything plays on the PC.
  void attach(platform::Pc& pc, platform::HostLink& link);
  // A sink of the host's. One that `sees_replays` gets every frame of a
  // replay too, without its picture (the inspector's timeline and marks
  // follow the PC); the others see none of them.
  void add_sink(platform::FrameSink& sink, bool sees_replays = false);
  // The viewer gives the PC's keyboard this scan code now.
  void key(std::uint8_t code);

  // The keys given to the program now playing, by refresh.
  const std::vector<GivenKey>& given() const { return given_; }
  bool replaying() const { return replaying_; }

  // For play(): the program on the PC starts now, from the PC as it is;
  // `host` hears of its seeks.
  void program_starts(CourseHost& host);
  // The refresh a seek to `to` goes to: in a show the PC's refreshes count
  // on from program to program, and a seek stays within the one playing.
  std::uint32_t reachable(std::uint32_t to) const;
  // For play(): the PC back at the program's start, and replaying up to `to`
  // (reachable).
  void start_replay(std::uint32_t to);

  // A seek on from the refresh the PC is at to `to`, past it: played on
  // unseen from here (the host link asks for it at a refresh).
  void seek_on(std::uint32_t to);

  // ---- the PC's side ----------------------------------------------------
  void frame(const platform::Frame& f) override;
  bool wants_pixels(std::uint32_t refresh) const override;
  void mode_set(std::uint64_t time_ns) override;
  void program_end(const platform::Frame& last, int exit_code) override;
  void refresh(const platform::Frame& f) override;

 private:
  struct Sink {
    platform::FrameSink* sink;
    bool sees_replays;
  };

  platform::Pc* pc_ = nullptr;
  platform::HostLink* link_ = nullptr;
  std::vector<Sink> sinks_;
  std::unique_ptr<platform::Pc> start_;  // the PC as the program now playing found it
  std::vector<GivenKey> given_;
  std::size_t next_key_ = 0;  // the next of given_ a replay delivers
  bool replaying_ = false;
  std::uint32_t to_ = 0;
  CourseHost* host_ = nullptr;
};

}  // namespace session
