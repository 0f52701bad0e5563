// The --frames parser on any text, against a plain reading of the format:
// items separated by commas, each a refresh N or a range N-M with 1 <= N <= M,
// numbers in decimal digits (leading zeros allowed) that fit 32 bits.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/require.hpp"
#include "host/options.hpp"

namespace {

std::optional<std::uint32_t> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > 0xFFFFFFFFu) return std::nullopt;  // leading zeros are digits like any
  }
  if (v == 0) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// The ranges the text means, or nothing if it means none.
std::optional<std::vector<host::FrameSet::Range>> reference(std::string_view text) {
  std::vector<host::FrameSet::Range> ranges;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t comma = text.find(',', begin);
    const std::string_view item = text.substr(
        begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin);
    const std::size_t dash = item.find('-');
    const auto first = number(item.substr(0, dash));
    const auto last = dash == std::string_view::npos ? first : number(item.substr(dash + 1));
    if (!first || !last || *last < *first) return std::nullopt;
    ranges.push_back({*first, *last});
    if (comma == std::string_view::npos) return ranges;
    begin = comma + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  host::FrameSet set;
  set.add({9, 9});
  std::string error;
  const bool ok = host::parse_frame_list(text, set, error);
  const auto want = reference(text);
  require(ok == want.has_value(), "accepts what the format allows, and only that");
  if (!ok) {
    require(!error.empty(), "a refusal says why");
    require(set.ranges().size() == 1 && set.contains(9) && !set.contains(8), "unchanged");
    return 0;
  }
  require(set.ranges().size() == want->size(), "one range per item");
  for (std::size_t i = 0; i < want->size(); ++i) {
    const auto& r = set.ranges()[i];
    require(r.first == (*want)[i].first && r.last == (*want)[i].last, "the ranges written");
    for (const std::uint32_t probe : {r.first, r.last}) require(set.contains(probe), "holds ends");
    if (r.first > 1)
      require(
          set.contains(r.first - 1) ==
              [&] {
                for (const auto& o : *want) {
                  if (r.first - 1 >= o.first && r.first - 1 <= o.last) return true;
                }
                return false;
              }(),
          "holds nothing else");
  }
  return 0;
}
