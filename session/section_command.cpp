/*
 * Turns a stretch of the program a player is playing into the headless command that writes it out
 * again. section_of copies the player's state into a Section, with key times recounted from the
 * program's start. section_arguments makes the argument list from that, calling key_script for the
 * keys, and section_command quotes the same list into one shell line. Nothing here changes the
 * player.
 */
#include "session/section_command.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "session/keys.hpp"

namespace session {

namespace {

std::optional<std::string_view> key_name(std::uint8_t code) {
  // A release code is the press code with the top bit set, so masking it finds one name for both:
  // 9Eh looks up 1Eh.
  const std::uint8_t make = code & 0x7F;
  for (const Key& k : key_table()) {
    if (k.make_code == make) return k.name;
  }
  return std::nullopt;
}

bool is_release(std::uint8_t code) {
  return (code & 0x80) != 0;
}

// An argument as a POSIX shell reads it back: as it is where every character
// is plain, else in single quotes (a quote inside as '\'').
std::string shell_word(const std::string& word) {
  // An empty word counts as not plain: it comes out as '' and so stays an argument of its own.
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-./:=@,+%").find(c) != std::string_view::npos;
  });
  if (plain) return word;
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// The shortest decimals that read back as `value` (0.5, not 0.50000000000000000;
// 1000, not 1e+03): --speed's range needs no exponent.
std::string number_text(double value) {
  char digits[64];
  // For 0.5, no decimals reads back as another number and one decimal as 0.5 exactly, so the loop
  // stops there. If nothing matches, the text with 20 decimals stands.
  for (int decimals = 0; decimals <= 20; ++decimals) {
    std::snprintf(digits, sizeof digits, "%.*f", decimals, value);
    if (std::strtod(digits, nullptr) == value) break;
  }
  return digits;
}

}  // namespace

std::string key_script(std::span<const GivenKey> keys, std::string& error) {
  // Each refresh's last code: the one port 60h holds when the program reads it.
  std::vector<GivenKey> latched;
  // Only neighbours are merged, so the keys must come in refresh order.
  for (const GivenKey& k : keys) {
    if (!latched.empty() && latched.back().refresh == k.refresh) {
      latched.back().code = k.code;
    } else {
      latched.push_back(k);
    }
  }
  // Marks the releases already written into their press's item, so that the loop below doesn't
  // write them again as taps.
  std::vector<bool> paired(latched.size(), false);
  std::string script;
  for (std::size_t i = 0; i < latched.size(); ++i) {
    if (paired[i]) continue;
    const GivenKey& k = latched[i];
    const std::optional<std::string_view> name = key_name(k.code);
    if (!name) {
      char code[8];
      std::snprintf(code, sizeof code, "%02Xh", unsigned{k.code});
      error = std::string("scan code ") + code + " has no key name for --keys";
      return {};
    }
    std::string item(*name);
    item.append("@").append(std::to_string(k.refresh));
    if (is_release(k.code)) {
      item.append("-").append(std::to_string(k.refresh));  // a tap within the refresh
    } else {
      // Its release, unless the key is pressed again first.
      for (std::size_t j = i + 1; j < latched.size(); ++j) {
        // Presses at 10 and 12 with a release at 20 give KEY@10,KEY@12-20: the release goes to the
        // later press.
        if (latched[j].code == k.code) break;
        if (latched[j].code == break_code(k.code)) {
          paired[j] = true;
          item.append("-").append(std::to_string(latched[j].refresh));
          break;
        }
      }
    }
    if (!script.empty()) script += ",";
    script += item;
  }
  return script;
}

std::vector<std::string> section_arguments(const Section& job) {
  std::vector<std::string> args{job.command};
  if (job.in_show) args.push_back(job.program);
  args.emplace_back("--headless");
  args.emplace_back(job.output == Section::Output::video ? "--video" : "--record");
  // A name that starts like an option is a file in the current folder.
  args.push_back(job.path.starts_with("-") ? "./" + job.path : job.path);
  args.emplace_back("--frames");
  args.push_back(job.first == job.last
                     ? std::to_string(job.first)
                     : std::to_string(job.first) + "-" + std::to_string(job.last));
  std::string error;
  const std::string script = key_script(job.keys, error);
  if (!script.empty()) {
    args.emplace_back("--keys");
    args.push_back(script);
  }
  // The default speed is left out.
  if (job.speed != 1.0) {
    args.emplace_back("--speed");
    args.push_back(number_text(job.speed));
  }
  return args;
}

std::string section_command(const Section& job) {
  std::string line;
  for (const std::string& arg : section_arguments(job)) {
    if (!line.empty()) line += ' ';
    line += shell_word(arg);
  }
  return line;
}

std::optional<Marked> marked_section(const Player& player) {
  const std::optional<std::uint32_t> start = player.mark_start();
  const std::optional<std::uint32_t> end = player.mark_end();
  if (!start || !end) return std::nullopt;
  // The marks may be set in either order: 40 and 0 give 1 to 40.
  return Marked{std::max<std::uint32_t>(1, std::min(*start, *end)),
                std::max<std::uint32_t>(1, std::max(*start, *end))};
}

Section section_of(const Player& player, std::string command, std::uint32_t first,
                   std::uint32_t last, Section::Output output, std::string path) {
  const Playing& now = player.playing();
  Section s;
  s.command = std::move(command);
  s.program = now.program != nullptr ? now.program->name : "";
  s.in_show = now.show;
  s.speed = player.speed();
  for (const GivenKey& k : player.given()) {
    // With first_refresh 300, a key at 450 lands on 150. One given at 300 or before lands on 0, as
    // the unsigned subtraction would otherwise wrap.
    const std::uint32_t r = k.refresh > now.first_refresh ? k.refresh - now.first_refresh : 0;
    // A release past the section's end is dropped too, which leaves its press written as KEY@P.
    if (r <= last) s.keys.push_back({r, k.code});
  }
  s.first = first;
  s.last = last;
  s.output = output;
  s.path = std::move(path);
  return s;
}

std::string section_name(const std::string& program, std::uint32_t first, std::uint32_t last) {
  char range[32];
  // Zeros pad to six digits, so names sort by refresh up to 999999; longer numbers are written
  // whole and still fit the buffer.
  std::snprintf(range, sizeof range, "-%06" PRIu32 "-%06" PRIu32, first, last);
  return program + range;
}

}  // namespace session
