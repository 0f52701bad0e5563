#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/frame.hpp"

namespace testing_support {

// Keeps every frame's header and, for the refreshes a test asks for, the
// whole frame; always the program's last frame.
class RecordingSink : public platform::FrameSink {
 public:
  explicit RecordingSink(std::function<bool(std::uint32_t)> keep = nullptr)
      : keep_(std::move(keep)) {}

  // Everything of a frame but its pixels.
  struct Header {
    std::uint32_t refresh;
    std::uint64_t time_ns;
    std::uint16_t start;
    std::uint8_t offset;
    bool chain4;
    std::array<std::uint8_t, 768> dac;
    std::uint32_t dac_writes, mem_writes, port_writes;
  };

  void frame(const platform::Frame& f) override {
    headers.push_back({f.refresh, f.time_ns, f.start, f.offset, f.chain4, f.dac, f.dac_writes,
                       f.mem_writes, f.port_writes});
    if (keep_ && keep_(f.refresh)) kept.emplace(f.refresh, f);
  }
  void mode_set(std::uint64_t time_ns) override { mode_sets.push_back(time_ns); }
  void program_end(const platform::Frame& last_frame, int code) override {
    last = last_frame;
    exit_code = code;
    ended = true;
  }

  std::vector<Header> headers;
  std::map<std::uint32_t, platform::Frame> kept;
  std::vector<std::uint64_t> mode_sets;
  platform::Frame last;
  int exit_code = -1;
  bool ended = false;

 private:
  std::function<bool(std::uint32_t)> keep_;
};

}  // namespace testing_support
