// Seeking by replay: after a seek from refresh N to refresh R, every frame,
// mode set and the program's end are those of a plain run from refresh R + 1
// on, for every program, R before and after N, with the keys given before R
// replayed and those after it forgotten.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "programs/demo/catalog.hpp"
#include "session/course.hpp"
#include "session/replay.hpp"

namespace programs {
// gtest names a case by its program, not by the entry's bytes.
void PrintTo(const CatalogEntry& program, std::ostream* os) {
  *os << program.name;
}
}  // namespace programs

namespace {

// 64-bit FNV-1a over a frame's picture, colours and every other field.
struct Digest {
  std::uint64_t h = 1469598103934665603ull;
  void add(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  template <typename T>
  void add(const T& v) {
    add(&v, sizeof v);
  }
};

std::string describe(const platform::Frame& f) {
  Digest d;
  d.add(f.pixels.data(), f.pixels.size());
  d.add(f.dac.data(), f.dac.size());
  for (const std::uint64_t v :
       {std::uint64_t{f.refresh}, f.time_ns, std::uint64_t{f.start}, std::uint64_t{f.offset},
        std::uint64_t{f.chain4}, std::uint64_t{f.dac_writes}, std::uint64_t{f.mem_writes},
        std::uint64_t{f.port_writes}, f.spent.stores_ns, f.spent.loads_ns, f.spent.port_writes_ns,
        f.spent.port_reads_ns, f.spent.busy_ns, f.spent.bios_ns}) {
    d.add(v);
  }
  return std::to_string(f.refresh) + ":" + std::to_string(d.h);
}

struct Key {
  std::uint32_t refresh;
  std::uint8_t code;
};
struct Seek {
  std::uint32_t at = 0;  // 0: none
  std::uint32_t to = 0;
};

// Plays a program with keys by refresh and at most one seek, and writes down
// every frame, mode set and end the host's sinks see, and where the seek was.
class Played : public platform::FrameSink, public platform::HostLink, public session::CourseHost {
 public:
  Played(platform::ProgramEntry entry, std::vector<Key> keys, Seek seek = {})
      : Played(std::vector<session::Program>{{"p", entry}}, std::move(keys), seek) {}
  // A show of them, when more than one.
  Played(const std::vector<session::Program>& programs, std::vector<Key> keys, Seek seek = {})
      : keys_(std::move(keys)), seek_(seek) {
    auto pc = std::make_unique<platform::Pc>();
    replay_.add_sink(*this);
    replay_.attach(*pc, *this);
    session::play(*pc, programs, programs.size() > 1, *this, &replay_);
  }

  void frame(const platform::Frame& f) override { events.push_back("frame " + describe(f)); }
  void mode_set(std::uint64_t t) override { events.push_back("mode " + std::to_string(t)); }
  void program_end(const platform::Frame& last, int code) override {
    events.push_back("end " + std::to_string(code) + " " + describe(last));
  }
  void refresh(const platform::Frame& f) override {
    while (next_key_ < keys_.size() && keys_[next_key_].refresh <= f.refresh) {
      replay_.key(keys_[next_key_++].code);
    }
    if (seek_.at != 0 && f.refresh == seek_.at) {
      seek_.at = 0;
      throw session::SeekTo{seek_.to};
    }
  }
  void starting(std::size_t) override {}
  void seeking(std::uint32_t from, std::uint32_t to) override {
    sought_from = from;
    sought_to = to;
    seek_event = events.size();
    given_before = replay_.given().size();
  }
  void sought(const platform::Frame& at) override {
    arrived = describe(at);
    given_after = replay_.given().size();
  }

  // What the sinks saw after the seek.
  std::vector<std::string> after_seek() const {
    return {events.begin() + static_cast<std::ptrdiff_t>(seek_event), events.end()};
  }
  // What they saw of a plain run after frame `r`.
  std::vector<std::string> after_frame(std::uint32_t r) const {
    if (r == 0) return events;
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i].starts_with("frame " + std::to_string(r) + ":")) {
        return {events.begin() + static_cast<std::ptrdiff_t>(i) + 1, events.end()};
      }
    }
    ADD_FAILURE() << "no frame " << r;
    return {};
  }
  std::uint32_t last_refresh() const {
    std::uint32_t last = 0;
    for (const std::string& e : events) {
      if (e.starts_with("frame ")) last = static_cast<std::uint32_t>(std::stoul(e.substr(6)));
    }
    return last;
  }
  std::string frame_of(std::uint32_t r) const {
    for (const std::string& e : events) {
      if (e.starts_with("frame " + std::to_string(r) + ":")) return e.substr(6);
    }
    return {};
  }

  std::vector<std::string> events;
  std::size_t seek_event = 0;
  std::uint32_t sought_from = 0, sought_to = 0;
  std::size_t given_before = 0, given_after = 0;
  std::string arrived;

 private:
  session::Replay replay_;
  std::vector<Key> keys_;
  std::size_t next_key_ = 0;
  Seek seek_;
};

class SeekEveryProgram : public testing::TestWithParam<programs::CatalogEntry> {};

TEST_P(SeekEveryProgram, GoesOnAsThePlainRunFromTheRefreshAfterTheOneSought) {
  const platform::ProgramEntry entry = GetParam().entry;
  const Played plain(entry, {});
  const std::uint32_t length = plain.last_refresh();
  ASSERT_GT(length, 30u);
  const struct {
    const char* what;
    Seek seek;
  } cases[] = {
      {"back", {2 * length / 3, length / 3}},     {"forward", {length / 3, 2 * length / 3}},
      {"one back", {length / 2, length / 2 - 1}}, {"to where it is", {length / 2, length / 2}},
      {"to the start", {length / 2, 0}},          {"to the last refresh", {10, length}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Played seeking(entry, {}, c.seek);
    EXPECT_EQ(seeking.sought_from, c.seek.at);
    EXPECT_EQ(seeking.sought_to, c.seek.to);
    // Before the seek, the plain run's up to N.
    EXPECT_EQ(std::vector(seeking.events.begin(),
                          seeking.events.begin() + static_cast<std::ptrdiff_t>(seeking.seek_event)),
              std::vector(plain.events.begin(),
                          plain.events.end() -
                              static_cast<std::ptrdiff_t>(plain.after_frame(c.seek.at).size())));
    EXPECT_EQ(seeking.after_seek(), plain.after_frame(c.seek.to));
    // The frame arrived at has its picture, for the host to show.
    EXPECT_EQ(seeking.arrived, c.seek.to == 0 ? "" : plain.frame_of(c.seek.to));
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, SeekEveryProgram,
                         testing::ValuesIn(programs::catalog().begin(), programs::catalog().end()),
                         [](const auto& program) { return std::string(program.param.name); });

const programs::CatalogEntry& named(const std::string& name) {
  for (const programs::CatalogEntry& p : programs::catalog()) {
    if (p.name == name) return p;
  }
  std::abort();
}

// In a show the PC's refreshes count on from one program to the next; a seek
// replays the program playing from the PC as that program found it, and goes
// no further back than its start.
TEST(SeekShow, StaysWithinTheProgramPlaying) {
  const std::vector<session::Program> show = {{"rotozoom", named("rotozoom").entry},
                                              {"polygons", named("polygons").entry}};
  const Played plain(show, {});
  const std::uint32_t second = 232;  // rotozoom's last refresh
  std::vector<std::string> polygons = plain.after_frame(second);
  ASSERT_EQ(polygons.front().substr(0, 4), "end ");
  polygons.erase(polygons.begin());
  ASSERT_EQ(polygons.front().substr(0, 5), "mode ");
  const Played back(show, {}, {second + 300, second + 100});
  EXPECT_EQ(back.after_seek(), plain.after_frame(second + 100));
  const Played too_far(show, {}, {second + 300, 50});
  EXPECT_EQ(too_far.sought_to, second);
  EXPECT_EQ(too_far.after_seek(), polygons);
}

// Esc held from refresh 500 ends the credits early, at a pace of their own.
TEST(SeekKeys, KeysGivenBeforeTheRefreshSoughtAreReplayedAndLaterOnesForgotten) {
  constexpr std::uint8_t esc = 0x01;
  const Played held(named("credits").entry, {{500, esc}});
  const Played untouched(named("credits").entry, {});
  ASSERT_LT(held.last_refresh(), untouched.last_refresh());
  ASSERT_GT(held.last_refresh(), 620u);

  // Sought back to after the press: Esc is still held there.
  const Played after_press(named("credits").entry, {{500, esc}}, {620, 550});
  EXPECT_EQ(after_press.after_seek(), held.after_frame(550));
  EXPECT_EQ(after_press.given_after, 1u);
  // To the very refresh it was given at: it is given there again.
  const Played at_press(named("credits").entry, {{500, esc}}, {620, 500});
  EXPECT_EQ(at_press.after_seek(), held.after_frame(500));
  // Back before it: never pressed.
  const Played before_press(named("credits").entry, {{500, esc}}, {620, 450});
  EXPECT_EQ(before_press.given_before, 1u);
  EXPECT_EQ(before_press.given_after, 0u);
  EXPECT_EQ(before_press.after_seek(), untouched.after_frame(450));
  // A release before the refresh sought is replayed too.
  const Played released(named("credits").entry, {{300, esc}, {301, 0x81}});
  const Played after_release(named("credits").entry, {{300, esc}, {301, 0x81}}, {700, 400});
  EXPECT_EQ(after_release.after_seek(), released.after_frame(400));
}

}  // namespace
