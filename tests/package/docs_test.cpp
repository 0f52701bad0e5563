// The help, the manual page and the two READMEs tell the same options and key
// names, and every place that states the version states the same one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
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

// "a-z, 0-9, f1-f12, esc, kp0-kp9" as the names it stands for.
std::set<std::string> expand_key_list(const std::string& list) {
  std::set<std::string> names;
  std::stringstream items(list);
  for (std::string item; std::getline(items, item, ',');) {
    item = std::regex_replace(item, std::regex("[\\s.]"), "");
    std::smatch m;
    if (std::regex_match(item, m, std::regex("([a-z]*)([a-z0-9]+)-\\1([a-z0-9]+)"))) {
      const std::string prefix = m[1];
      const std::string first = m[2];
      const std::string last = m[3];
      if (first.size() == 1 && last.size() == 1 && std::isalpha(first[0])) {
        for (char c = first[0]; c <= last[0]; ++c) names.insert(prefix + c);
      } else {
        for (int i = std::stoi(first); i <= std::stoi(last); ++i) {
          names.insert(prefix + std::to_string(i));
        }
      }
    } else if (!item.empty()) {
      names.insert(item);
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
  std::set<std::string> options;
  const std::regex option("(^|[\\s,])(--?[a-z]+)");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
       it != std::sregex_iterator(); ++it) {
    options.insert((*it)[2]);
  }
  ASSERT_TRUE(options.count("--headless") && options.count("-h") && options.count("--from"));
  const std::string manual = read_text(source / "docs/vga-demo.6");
  const std::string readme = read_text(source / "README.md");
  const std::string players = read_text(source / "docs/README.md");
  for (const std::string& o : options) {
    const std::string in_troff = std::regex_replace(o, std::regex("-"), "\\-");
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
      const std::string item = std::regex_replace(line.substr(4), std::regex(" \\\\- "), "-");
      list += std::regex_replace(item, std::regex(" "), "");
    }
  }
  EXPECT_EQ(expand_key_list(list), known_keys());
}

TEST(Docs, EveryPlaceStatesTheSameVersionAndAParsableDate) {
  const std::string version = DEMO_VERSION;
  const std::string manual = read_text(source / "docs/vga-demo.6");
  std::smatch th;
  ASSERT_TRUE(std::regex_search(manual, th,
                                std::regex("^\\.TH VGA-DEMO 6 (\\d{4}-\\d{2}-\\d{2}) "
                                           "\"vga-demo ([0-9.]+)\"")))
      << "the manual page's .TH line";
  EXPECT_EQ(th[2], version) << "docs/vga-demo.6";
  const std::string changelog = read_text(source / "debian/changelog");
  EXPECT_EQ(changelog.rfind("vga-demo (" + version + ") ", 0), 0u)
      << "debian/changelog's latest entry";
}

}  // namespace
