#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pc.hpp"

namespace testing_support {

// One bus access as a PC reports it, with the emulated time it was made at.
struct BusAccess {
  platform::BusObserver::Access kind;
  std::uint16_t address;
  std::uint32_t value;
  std::uint64_t time_ns = 0;

  bool same_traffic(const BusAccess& o) const {
    return kind == o.kind && address == o.address && value == o.value;
  }
  std::string text() const {
    static const char* const names[] = {"out8",  "in8",       "store8",  "store16",
                                        "load8", "busy_loop", "mode_set"};
    char out[64];
    std::snprintf(out, sizeof out, "%s %04Xh %Xh", names[static_cast<int>(kind)], unsigned{address},
                  static_cast<unsigned>(value));
    return out;
  }
};

// Records every access of one PC while it lives.
class BusRecorder : public platform::BusObserver {
 public:
  explicit BusRecorder(platform::Pc& pc) : pc_(pc) { pc.set_observer(this); }
  ~BusRecorder() override { pc_.set_observer(nullptr); }
  BusRecorder(const BusRecorder&) = delete;
  BusRecorder& operator=(const BusRecorder&) = delete;

  void access(Access kind, std::uint16_t address, std::uint32_t value) override {
    accesses.push_back({kind, address, value, pc_.now_ns()});
  }

  std::vector<BusAccess> accesses;

 private:
  platform::Pc& pc_;
};

// The first place where `got` differs from `want` in kind, address or value,
// or "" when they are the same traffic.
inline std::string first_difference(const std::vector<BusAccess>& want,
                                    const std::vector<BusAccess>& got) {
  for (std::size_t i = 0; i < want.size() || i < got.size(); ++i) {
    const std::string w = i < want.size() ? want[i].text() : "nothing";
    const std::string g = i < got.size() ? got[i].text() : "nothing";
    if (i >= want.size() || i >= got.size() || !want[i].same_traffic(got[i])) {
      return "access " + std::to_string(i) + " of " + std::to_string(got.size()) + ": want " + w +
             ", got " + g + " (" + std::to_string(want.size()) + " wanted)";
    }
  }
  return "";
}

}  // namespace testing_support
