// The help, the manual page and the two READMEs tell the same options and key
// names, and every place that states the version states the same one.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/keys.hpp"
#include "host/options.hpp"
#include "programs/demo/catalog.hpp"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const fs::path source = DEMO_SOURCE_DIR;

std::string show_help() {
  std::vector<std::string> names;
  for (const programs::CatalogEntry& p : programs::catalog()) names.emplace_back(p.name);
  return host::usage_text("vga-demo", names);
}

// Text without any of `chars`.
std::string without(const std::string& text, const std::string& chars) {
  std::string out;
  for (const char c : text) {
    if (chars.find(c) == std::string::npos) out.push_back(c);
  }
  return out;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// "a-z, 0-9, f1-f12, esc, kp0-kp9" as the names it stands for.
std::set<std::string> expand_key_list(const std::string& list) {
  std::set<std::string> names;
  std::stringstream items(without(list, " \n."));
  for (std::string item; std::getline(items, item, ',');) {
    const std::size_t dash = item.find('-');
    if (item.empty()) continue;
    if (dash == std::string::npos) {
      names.insert(item);
      continue;
    }
    const std::string first = item.substr(0, dash);
    const std::string last = item.substr(dash + 1);
    const std::size_t digits = first.find_first_of("0123456789");
    if (digits == std::string::npos) {  // letters: a-z
      for (char c = first[0]; c <= last[0]; ++c) names.insert(std::string(1, c));
      continue;
    }
    const std::string prefix = first.substr(0, digits);  // f1-f12, kp0-kp9
    EXPECT_EQ(last.rfind(prefix, 0), 0u) << item;
    for (int n = std::stoi(first.substr(digits)); n <= std::stoi(last.substr(digits)); ++n) {
      names.insert(prefix + std::to_string(n));
    }
  }
  return names;
}

std::set<std::string> known_keys() {
  std::set<std::string> names;
  for (const host::KeyInfo& k : host::key_table()) names.emplace(k.name);
  return names;
}

TEST(Docs, ManualPageAndReadmesNameEveryOptionOfTheHelp) {
  const std::string help = show_help();
  // Every -x or --name that starts a word of the help.
  std::set<std::string> options;
  for (std::size_t i = 0; i + 1 < help.size(); ++i) {
    if (help[i] != '-' || (i > 0 && help[i - 1] != ' ' && help[i - 1] != ',')) continue;
    std::size_t end = i + 1;
    if (help[end] == '-') ++end;
    const std::size_t name = end;
    while (end < help.size() && std::islower(static_cast<unsigned char>(help[end]))) ++end;
    if (end > name) options.insert(help.substr(i, end - i));
    i = end;
  }
  ASSERT_TRUE(options.count("--headless") && options.count("-h") && options.count("--from"));
  const std::string manual = read_text(source / "docs/vga-demo.6");
  const std::string readme = read_text(source / "README.md");
  const std::string players = read_text(source / "docs/README.md");
  for (const std::string& o : options) {
    const std::string in_troff = replace_all(o, "-", "\\-");
    EXPECT_NE(manual.find(in_troff), std::string::npos) << o << " is not in the manual page";
    EXPECT_NE(readme.find("`" + o), std::string::npos) << o << " is not in README.md";
    EXPECT_NE(players.find("`" + o), std::string::npos) << o << " is not in docs/README.md";
  }
  // `--` alone ends the options; each document says so.
  EXPECT_NE(manual.find(".B \\-\\-\nEnd of options"), std::string::npos);
  EXPECT_NE(readme.find("| `--` |"), std::string::npos);
  EXPECT_NE(players.find("| `--` |"), std::string::npos);
}

TEST(Docs, HelpAndManualPageListEveryKeyName) {
  const std::string help = show_help();
  const std::string lead = "Key names for --keys, in any case: ";
  const std::size_t begin = help.find(lead);
  ASSERT_NE(begin, std::string::npos);
  const std::size_t end = help.find(".\n", begin);
  EXPECT_EQ(expand_key_list(help.substr(begin + lead.size(), end - begin - lead.size())),
            known_keys());

  // In the manual page: one `.BR name ,` line per name or range, `\-` in ranges.
  std::stringstream manual(read_text(source / "docs/vga-demo.6"));
  std::string list;
  bool in_list = false;
  for (std::string line; std::getline(manual, line);) {
    if (line == "in any case:") in_list = true;
    if (in_list && line.rfind(".SH", 0) == 0) break;
    if (in_list && line.rfind(".BR ", 0) == 0) {
      list += without(replace_all(line.substr(4), " \\- ", "-"), " ");
    }
  }
  EXPECT_EQ(expand_key_list(list), known_keys());
}

TEST(Docs, EveryPlaceStatesTheSameVersionAndAParsableDate) {
  const std::string version = DEMO_VERSION;
  const std::string manual = read_text(source / "docs/vga-demo.6");
  const std::string th = ".TH VGA-DEMO 6 ";
  ASSERT_EQ(manual.rfind(th, 0), 0u) << "the manual page's first line is its .TH line";
  // An ISO date, which man and lintian both read.
  const std::string date = manual.substr(th.size(), 10);
  for (std::size_t i = 0; i < date.size(); ++i) {
    EXPECT_TRUE(i == 4 || i == 7 ? date[i] == '-'
                                 : std::isdigit(static_cast<unsigned char>(date[i])))
        << date;
  }
  EXPECT_EQ(manual.substr(th.size() + 10, 12 + version.size()), " \"vga-demo " + version + "\"")
      << "docs/vga-demo.6 states the version";
  const std::string changelog = read_text(source / "debian/changelog");
  EXPECT_EQ(changelog.rfind("vga-demo (" + version + ") ", 0), 0u)
      << "debian/changelog's latest entry";
}

}  // namespace
