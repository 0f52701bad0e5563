// The --keys parser on any text, checked against what a script means: each
// event a known key's make code at its refresh, or the break code at a later
// one, or a show's step (next, previous), a seek, a pace or the loop's marks
// with no key, all in refresh order and, within one refresh, in script order.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/require.hpp"
#include "host/keys.hpp"
#include "host/options.hpp"
#include "session/pacing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<host::KeyEvent> before{{7, 0x01}};
  std::vector<host::KeyEvent> events = before;
  std::string error;
  if (!host::parse_key_script(text, events, error)) {
    require(!error.empty(), "a refusal says why");
    require(events == before, "a refusal changes nothing");
    return 0;
  }
  require(!events.empty(), "a script has events");
  // Each item gives a press, and a release when it has a range.
  std::size_t items = 1;
  for (const char c : text) items += c == ',' ? 1 : 0;
  std::size_t releases = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const host::KeyEvent& e = events[i];
    require(e.refresh >= 1, "refreshes count from 1");
    require(i == 0 || events[i - 1].refresh <= e.refresh, "events in refresh order");
    if (e.seek_to) {
      require(e.scan_code == 0 && e.step == host::ShowStep::none, "a seek is no key and no step");
      continue;
    }
    if (e.pace) {
      require(e.scan_code == 0 && e.step == host::ShowStep::none && !e.seek_to,
              "a pace is no key, no step and no seek");
      require(*e.pace >= session::min_pace && *e.pace <= session::max_pace,
              "a pace the player can take");
      continue;
    }
    if (e.loop) {
      require(e.scan_code == 0 && e.step == host::ShowStep::none && !e.seek_to && !e.pace,
              "a loop is no key, no step, no seek and no pace");
      require(e.loop->off ? e.loop->start == 0 && e.loop->end == 0 : e.loop->start < e.loop->end,
              "a loop from its start to a later end, or none");
      continue;
    }
    if (e.step != host::ShowStep::none) {
      require(e.scan_code == 0, "a show's step is no key");
      require(e.step == host::ShowStep::next || e.step == host::ShowStep::previous,
              "a step to the next or the previous program");
      continue;
    }
    const auto make = static_cast<std::uint8_t>(e.scan_code & 0x7F);
    require(make != 0, "a key's code");
    bool known = false;
    for (const session::Key& k : host::key_table()) known = known || k.make_code == make;
    require(known, "a key of the table");
    if ((e.scan_code & 0x80) != 0) ++releases;
  }
  require(events.size() == items + releases, "one press per item, one release per range");
  return 0;
}
