#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace host_test {

// A fresh folder under the build tree, removed with everything in it at the
// end of the test. Its name starts with the test process's id: a folder left
// by a test that was killed (a CTest timeout) goes at the next test's start,
// once no process of that id is left.
class TempDir {
 public:
  TempDir() {
    const std::filesystem::path root = std::filesystem::path(DEMO_BINARY_DIR) / "test-scratch";
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    clear_stale(root);
    std::string pattern = (root / (std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed in " << root;
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  static void clear_stale(const std::filesystem::path& root) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
      const std::string name = entry.path().filename().string();
      const long pid = std::strtol(name.c_str(), nullptr, 10);
      if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
        std::filesystem::remove_all(entry.path(), ec);
      }
    }
  }

  std::filesystem::path path_;
};

// Waits until `done()` holds (a child is under way); false after 20 s.
template <typename Done>
bool wait_until(Done done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

// Waits until `path` exists; false after 20 s.
inline bool wait_for(const std::string& path) {
  return wait_until([&] { return std::filesystem::exists(path); });
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) {
      lines.push_back(text.substr(begin));  // an unfinished line
      break;
    }
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

// One JSON Lines object of the trace: its keys in order with their raw values.
// Fails the test unless the line is exactly `{"k": v, "k": v}`; a string value
// keeps its quotes.
inline std::vector<std::pair<std::string, std::string>> parse_trace_line(const std::string& line) {
  std::vector<std::pair<std::string, std::string>> fields;
  std::size_t i = 0;
  const auto expect = [&](const char* s) {
    const std::size_t n = std::char_traits<char>::length(s);
    if (line.compare(i, n, s) != 0) {
      ADD_FAILURE() << "expected '" << s << "' at " << i << " in " << line;
      return false;
    }
    i += n;
    return true;
  };
  if (!expect("{")) return {};
  for (;;) {
    if (!expect("\"")) return {};
    const std::size_t close = line.find('"', i);
    if (close == std::string::npos) return {};
    std::string key = line.substr(i, close - i);
    i = close + 1;
    if (!expect(": ")) return {};
    std::size_t end = i;
    if (line[i] == '"') {  // a string, kept with its quotes and escapes
      for (end = i + 1; end < line.size() && line[end] != '"'; ++end) {
        if (line[end] == '\\') ++end;
      }
      if (end >= line.size()) {
        ADD_FAILURE() << "an unfinished string in " << line;
        return {};
      }
      ++end;
    } else {
      end = line.find_first_of(",}", i);
      if (end == std::string::npos) return {};
    }
    std::string value = line.substr(i, end - i);
    const bool number =
        !value.empty() && value.find_first_not_of("-0123456789") == std::string::npos;
    if (!number && value != "true" && value != "false" && value.front() != '"') {
      ADD_FAILURE() << "value '" << value << "' is neither a number, a boolean nor a string in "
                    << line;
      return {};
    }
    fields.emplace_back(std::move(key), std::move(value));
    i = end;
    if (line[i] == '}') {
      if (i + 1 != line.size()) ADD_FAILURE() << "text after the object in " << line;
      return fields;
    }
    if (!expect(", ")) return {};
  }
}

inline std::vector<std::string> keys_of(const std::vector<std::pair<std::string, std::string>>& f) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : f) keys.push_back(k);
  return keys;
}

// This process's environment for a child: without the variables `unset`
// names or `set` gives again, then the NAME=value entries of `set`.
inline std::vector<std::string> child_environment(const std::vector<std::string>& set,
                                                  const std::vector<std::string>& unset = {}) {
  const auto named = [](const std::string& entry, const std::string& name) {
    return entry.compare(0, name.size() + 1, name + "=") == 0;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool keep = true;
    for (const std::string& name : unset) keep = keep && !named(entry, name);
    for (const std::string& s : set) keep = keep && !named(entry, s.substr(0, s.find('=')));
    if (keep) env.push_back(entry);
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

// Each string's characters, then a null: an argv or envp for exec.
inline std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace host_test
