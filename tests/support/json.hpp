/*
 * Parses a whole text into a tree of values by recursive descent, and lets a test walk that tree
 * by key or index. One position moves forward through the text and one flag records failure; both
 * are shared by all the parsing steps. A step that fails clears the flag, which stops the loops
 * above it, and the half-built tree is dropped at the end.
 */
#pragma once

// A small JSON reader for tests that check what a program wrote: objects,
// arrays, numbers, strings (escapes kept as the two characters), true,
// false and null. A malformed text reads as null with `ok` false.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct Json {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool flag = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> fields;

  // A missing field or item reads as null.
  const Json& operator[](const std::string& key) const {
    // One shared null value outlives the call, so lookups can be chained through missing parts
    // without a check at each step.
    static const Json none;
    const auto it = fields.find(key);
    return it == fields.end() ? none : it->second;
  }
  const Json& operator[](std::size_t i) const {
    static const Json none;
    return i < items.size() ? items[i] : none;
  }
  // Drops the fraction, so 2.9 gives 2; a value that is not a number gives 0.
  long whole() const { return static_cast<long>(number); }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : s_(text) {}
  // The one value the text holds, with nothing but white space after it.
  Json read(bool& ok) {
    ok_ = true;
    Json v = value();
    space();
    ok = ok_ && at_ == s_.size();
    return ok ? v : Json{};
  }

 private:
  void space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\t')) ++at_;
  }
  bool take(char c) {
    space();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool word(std::string_view w) {
    if (s_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  std::string string() {
    std::string out;
    if (!take('"')) {
      ok_ = false;
      return out;
    }
    while (at_ < s_.size() && s_[at_] != '"') {
      // Copies the backslash first, so an escaped quote does not end the string: a\"b is kept as
      // four characters.
      if (s_[at_] == '\\' && at_ + 1 < s_.size()) out += s_[at_++];
      out += s_[at_++];
    }
    if (at_ >= s_.size()) ok_ = false;
    ++at_;
    return out;
  }
  Json value() {
    Json v;
    space();
    if (!ok_ || at_ >= s_.size()) {
      ok_ = false;
      return v;
    }
    const char c = s_[at_];
    if (c == '{') {
      ++at_;
      v.kind = Json::Kind::object;
      // The loop below demands a key first, so an empty object must leave here; a comma before the
      // closing brace fails for the same reason.
      if (take('}')) return v;
      do {
        std::string key = string();
        if (!take(':')) ok_ = false;
        if (!ok_) return v;
        // A repeated key keeps its last value.
        v.fields[key] = value();
      } while (ok_ && take(','));
      if (!take('}')) ok_ = false;
    } else if (c == '[') {
      ++at_;
      v.kind = Json::Kind::array;
      if (take(']')) return v;
      do {
        v.items.push_back(value());
      } while (ok_ && take(','));
      if (!take(']')) ok_ = false;
    } else if (c == '"') {
      v.kind = Json::Kind::string;
      v.text = string();
    } else if (word("true") || word("false")) {
      v.kind = Json::Kind::boolean;
      // The word just passed ends in "ue" for true and "se" for false.
      v.flag = s_[at_ - 1] == 'e' && s_[at_ - 2] == 'u';
    } else if (word("null")) {
    } else {
      std::size_t used = 0;
      try {
        // Parses a copy of at most 32 characters; used then says how far to advance.
        v.number = std::stod(std::string(s_.substr(at_, 32)), &used);
      } catch (...) {
        used = 0;
      }
      if (used == 0) ok_ = false;
      at_ += used;
      v.kind = Json::Kind::number;
    }
    return v;
  }

  // Only a view, so the caller's text must outlive the reader.
  std::string_view s_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace testing_support
