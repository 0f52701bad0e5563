#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace host_test {

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "host-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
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
  std::filesystem::path path_;
};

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

}  // namespace host_test
