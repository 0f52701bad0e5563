#include "host/export.hpp"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <optional>

#include <unistd.h>

#include "host/interrupt.hpp"
#include "host/options.hpp"
#include "media/whole_file.hpp"
#include "session/keys.hpp"

namespace host {

namespace {

std::optional<std::string_view> key_name(std::uint8_t code) {
  const std::uint8_t make = code & 0x7F;
  for (const session::Key& k : session::key_table()) {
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

std::string number_text(double value) {
  char digits[32];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, ec == std::errc{} ? end : digits);
}

std::string picture_name(std::uint32_t refresh) {
  char name[16];
  std::snprintf(name, sizeof name, "%06" PRIu32 ".png", refresh);
  return name;
}

}  // namespace

std::string key_script(std::span<const session::GivenKey> keys, std::string& error) {
  // Each refresh's last code: the one port 60h holds when the program reads it.
  std::vector<session::GivenKey> latched;
  for (const session::GivenKey& k : keys) {
    if (!latched.empty() && latched.back().refresh == k.refresh) {
      latched.back().code = k.code;
    } else {
      latched.push_back(k);
    }
  }
  std::vector<bool> paired(latched.size(), false);
  std::string script;
  for (std::size_t i = 0; i < latched.size(); ++i) {
    if (paired[i]) continue;
    const session::GivenKey& k = latched[i];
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
        if (latched[j].code == k.code) break;
        if (latched[j].code == session::break_code(k.code)) {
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

std::vector<std::string> export_arguments(const ExportJob& job) {
  std::vector<std::string> args{job.command};
  if (job.in_show) args.emplace_back(job.program.name);
  args.emplace_back("--headless");
  args.emplace_back(job.output == ExportJob::Output::video ? "--video" : "--record");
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
  if (job.speed != 1.0) {
    args.emplace_back("--speed");
    args.push_back(number_text(job.speed));
  }
  return args;
}

std::string export_command(const ExportJob& job) {
  std::string line;
  for (const std::string& arg : export_arguments(job)) {
    if (!line.empty()) line += ' ';
    line += shell_word(arg);
  }
  return line;
}

std::string export_path(const std::string& dir, const std::string& program, std::uint32_t first,
                        std::uint32_t last, ExportJob::Output output) {
  char name[96];
  std::snprintf(name, sizeof name, "%s-%06" PRIu32 "-%06" PRIu32, program.c_str(), first, last);
  std::string stem = name;
  if (!dir.empty()) stem = dir + (dir.back() == '/' ? "" : "/") + stem;
  if (output == ExportJob::Output::frames) return media::free_name(stem, {""});
  const std::string free = media::free_name(stem, {".mp4"});
  return free.empty() ? free : free + ".mp4";
}

Export::Export(ExportJob job) : job_(std::move(job)), command_(export_command(job_)) {
  thread_ = std::thread([this] { run(); });
}

Export::~Export() {
  stop_ = true;
  thread_.join();
}

int Export::per_mille() const {
  const std::uint32_t at = at_.load();
  if (at < job_.first) return 0;
  if (at >= job_.last) return 1000;
  return static_cast<int>(std::uint64_t{at - job_.first + 1} * 1000 /
                          (std::uint64_t{job_.last} - job_.first + 1));
}

std::string Export::failure() const {
  const std::lock_guard lock(mutex_);
  return failure_;
}

void Export::run() {
  std::string key_error;
  key_script(job_.keys, key_error);
  std::string failure = key_error;
  if (failure.empty()) {
    // Exactly what the command line would run: its own arguments, parsed.
    const std::vector<std::string> args = export_arguments(job_);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    Options options;
    std::string error;
    if (!parse_options(static_cast<int>(argv.size()), argv.data(), options, error, job_.in_show)) {
      failure = error;
    } else {
      bool stopped = false;
      RunHooks hooks;
      hooks.at_refresh = [this, &stopped](const platform::Frame& f) {
        at_ = f.refresh;
        if (!stop_) return;
        stopped = true;
        throw RunAborted{};
      };
      hooks.tell = [&failure](const std::string& line) {
        if (failure.empty()) failure = line;
      };
      const int status =
          run_course(options, job_.command.c_str(), {&job_.program, 1}, job_.in_show, hooks);
      // A program's own end is 1 (a show's 0); 2 is a failure, already told.
      if (status == 2 && failure.empty()) failure = "the export failed";
      // Stopped part way (the window closed, Ctrl+C): no part of a section is left.
      if (stopped || interrupted()) {
        take_back();
        failure = "the export was stopped";
      }
    }
  }
  {
    const std::lock_guard lock(mutex_);
    failure_ = failure;
  }
  done_ = true;
}

void Export::take_back() const {
  if (job_.output == ExportJob::Output::video) {
    ::unlink(job_.path.c_str());
    return;
  }
  for (std::uint32_t r = job_.first; r <= job_.last; ++r) {
    ::unlink((job_.path + "/" + picture_name(r)).c_str());
  }
  ::unlink((job_.path + "/final.png").c_str());
  ::rmdir(job_.path.c_str());  // only once empty: nothing of anyone else's goes
}

}  // namespace host
