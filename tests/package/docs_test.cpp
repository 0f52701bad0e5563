// The help, the manual page and the two READMEs tell the same options and key
// names, and every place that states the version states the same one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <SDL_keyboard.h>

#include "host/key_bindings.hpp"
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
  for (const session::Key& k : host::key_table()) names.emplace(k.name);
  return names;
}

// One entry of a document's option list: how it names the option
// (`-h, --help`, `--record DIR`, `--`) and the entry's whole text.
struct DocEntry {
  std::string head;
  std::string text;
};

// The rows of a README's options table whose first cell names options.
std::vector<DocEntry> readme_options(const std::string& readme) {
  std::vector<DocEntry> entries;
  const std::size_t table = readme.find("| option | meaning |", readme.find("## Options\n"));
  EXPECT_NE(table, std::string::npos);
  std::stringstream rows(readme.substr(table));
  for (std::string row; std::getline(rows, row) && row.rfind('|', 0) == 0;) {
    if (row.rfind("| `-", 0) != 0) continue;
    entries.push_back({without(row.substr(2, row.find(" |", 2) - 2), "`"), row});
  }
  return entries;
}

// `.BI \-\-record " DIR"` as `--record DIR`: the macro's arguments joined as
// the font macros join them (.B with spaces, the alternating ones without).
std::string troff_tag(const std::string& line) {
  const std::size_t space = line.find(' ');
  const std::string joiner = line.substr(0, space) == ".B" ? " " : "";
  std::vector<std::string> arguments;
  bool quoted = false;
  bool in_argument = false;
  for (std::size_t i = space + 1; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      quoted = !quoted;
      if (quoted) arguments.emplace_back();
      in_argument = quoted;
    } else if (c == ' ' && !quoted) {
      in_argument = false;
    } else {
      if (!in_argument) arguments.emplace_back();
      in_argument = true;
      arguments.back() += c;
    }
  }
  std::string tag;
  for (const std::string& a : arguments) tag += (tag.empty() ? "" : joiner) + a;
  return replace_all(tag, "\\-", "-");
}

// The manual page's OPTIONS: one entry per .TP, named by its tag line.
std::vector<DocEntry> manual_options(const std::string& manual) {
  const std::size_t begin = manual.find(".SH OPTIONS\n");
  EXPECT_NE(begin, std::string::npos);
  const std::string section = manual.substr(begin, manual.find("\n.SH ", begin + 1) - begin);
  std::vector<DocEntry> entries;
  for (std::size_t at = section.find(".TP\n"); at != std::string::npos;) {
    const std::size_t next = section.find(".TP\n", at + 4);
    const std::string text =
        section.substr(at + 4, next == std::string::npos ? next : next - at - 4);
    entries.push_back({troff_tag(text.substr(0, text.find('\n'))), text});
    at = next;
  }
  return entries;
}

// Whether `number` stands in `text` as a number of its own (16 in "1 to 16",
// not in "160").
bool states_number(const std::string& text, const std::string& number) {
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t at = text.find(number); at != std::string::npos;
       at = text.find(number, at + 1)) {
    const std::size_t end = at + number.size();
    const bool starts = at == 0 || (!digit(text[at - 1]) && text[at - 1] != '.');
    const bool ends =
        end == text.size() ||
        !(digit(text[end]) || (text[end] == '.' && end + 1 < text.size() && digit(text[end + 1])));
    if (starts && ends) return true;
  }
  return false;
}

std::string number_text(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// The manual page and both READMEs list the options of the table, in its
// order, and state each number's range as the parser keeps it.
TEST(Docs, ManualPageAndReadmesListTheOptionsOfTheTable) {
  std::vector<std::string> heads;
  for (const host::OptionRule& rule : host::option_table())
    heads.push_back(host::option_head(rule));
  ASSERT_EQ(heads.front(), "--headless");
  ASSERT_EQ(heads.back(), "--");
  const std::vector<std::pair<std::string, std::vector<DocEntry>>> documents = {
      {"docs/vga-demo.6", manual_options(read_text(source / "docs/vga-demo.6"))},
      {"README.md", readme_options(read_text(source / "README.md"))},
      {"docs/README.md", readme_options(read_text(source / "docs/README.md"))},
  };
  for (const auto& [name, entries] : documents) {
    SCOPED_TRACE(name);
    std::vector<std::string> listed;
    for (const DocEntry& e : entries) listed.push_back(e.head);
    EXPECT_EQ(listed, heads);
    if (listed != heads) continue;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const host::OptionRule& rule = host::option_table()[i];
      if (rule.max <= rule.min) continue;
      for (const double end : {rule.min, rule.max}) {
        EXPECT_TRUE(states_number(entries[i].text, number_text(end)))
            << rule.name << " does not state " << number_text(end) << ": " << entries[i].text;
      }
    }
  }
  // The help, too, states each range the parser keeps.
  for (const host::OptionRule& rule : host::option_table()) {
    if (rule.max <= rule.min) continue;
    for (const double end : {rule.min, rule.max}) {
      EXPECT_TRUE(states_number(std::string(rule.help), number_text(end))) << rule.name;
    }
  }
  // README.md is for every program: it marks what only the show has.
  const std::vector<DocEntry> readme = std::get<1>(documents[1]);
  for (std::size_t i = 0; i < readme.size() && i < heads.size(); ++i) {
    EXPECT_EQ(host::option_table()[i].show_only,
              readme[i].text.find("`vga-demo` only") != std::string::npos)
        << readme[i].head;
  }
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

// How the documents name a key the window binds (with the modifier it needs).
std::string documented_key_name(const host::KeyBinding& b) {
  const bool alt = b.needs == KMOD_ALT;
  const bool ctrl = b.needs == KMOD_CTRL;
  switch (b.key) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return alt ? "Alt+Enter" : "";
    case SDL_SCANCODE_EQUALS:
    case SDL_SCANCODE_KP_PLUS:
      return ctrl ? "Ctrl+Plus" : "";
    case SDL_SCANCODE_MINUS:
    case SDL_SCANCODE_KP_MINUS:
      return ctrl ? "Ctrl+Minus" : "";
    case SDL_SCANCODE_PERIOD:
      return ".";
    case SDL_SCANCODE_COMMA:
      return ",";
    case SDL_SCANCODE_PAGEDOWN:
      return "Page Down";
    case SDL_SCANCODE_PAGEUP:
      return "Page Up";
    case SDL_SCANCODE_ESCAPE:
      return "Esc";
    default:
      // Home, Left, Tab, Pause, F1 ... as SDL names them.
      return b.needs == KMOD_NONE ? SDL_GetScancodeName(b.key) : "";
  }
}

// The keys one entry of a key list names: "Alt+Enter, F11", ". (full stop)",
// "Tab (held)", "Esc (in `credits`)".
std::vector<std::string> keys_of_entry(std::string head) {
  if (const std::size_t paren = head.find(" ("); paren != std::string::npos) head.resize(paren);
  if (head == "," || head == ".") return {head};
  std::vector<std::string> keys;
  for (std::size_t at = 0; at <= head.size();) {
    const std::size_t comma = std::min(head.find(", ", at), head.size());
    keys.push_back(head.substr(at, comma - at));
    at = comma + 2;
  }
  return keys;
}

// The first cells of the "| key | what it does |" table in a README's Keys section.
std::vector<std::string> readme_keys(const std::string& readme) {
  const std::size_t table = readme.find("| key | what it does |", readme.find("## Keys\n"));
  EXPECT_NE(table, std::string::npos);
  std::vector<std::string> keys;
  std::stringstream rows(readme.substr(table));
  std::string row;
  std::getline(rows, row);  // the header
  std::getline(rows, row);  // |---|---|
  for (; std::getline(rows, row) && row.rfind('|', 0) == 0;) {
    for (const std::string& k : keys_of_entry(without(row.substr(2, row.find(" |", 2) - 2), "`")))
      keys.push_back(k);
  }
  return keys;
}

// The tags of the manual page's KEYS entries.
std::vector<std::string> manual_keys(const std::string& manual) {
  const std::size_t begin = manual.find(".SH KEYS\n");
  EXPECT_NE(begin, std::string::npos);
  const std::string section = manual.substr(begin, manual.find("\n.SH ", begin + 1) - begin);
  std::vector<std::string> keys;
  for (std::size_t at = section.find(".TP\n"); at != std::string::npos;
       at = section.find(".TP\n", at + 4)) {
    const std::string tag = section.substr(at + 4, section.find('\n', at + 4) - at - 4);
    for (const std::string& k : keys_of_entry(troff_tag(tag))) keys.push_back(k);
  }
  return keys;
}

// Every key the window binds is told, once, in the manual page and both
// READMEs, and nothing else is told as one of its keys but "any other key"
// (Esc is the window's only with the inspector's cursor out).
TEST(Docs, ManualPageAndReadmesTellEveryKeyOfTheWindow) {
  std::set<std::string> bound;
  for (const host::KeyBinding& b : host::key_bindings()) {
    const std::string name = documented_key_name(b);
    EXPECT_NE(name, "") << "no documented name for " << SDL_GetScancodeName(b.key);
    bound.insert(name);
  }
  const std::set<std::string> not_the_windows = {"any other key"};
  for (const auto& [name, keys] :
       {std::pair{"docs/vga-demo.6", manual_keys(read_text(source / "docs/vga-demo.6"))},
        {"README.md", readme_keys(read_text(source / "README.md"))},
        {"docs/README.md", readme_keys(read_text(source / "docs/README.md"))}}) {
    SCOPED_TRACE(name);
    std::set<std::string> told;
    for (const std::string& k : keys) {
      EXPECT_TRUE(told.insert(k).second) << k << " is told twice";
    }
    for (const std::string& k : not_the_windows) told.erase(k);
    EXPECT_EQ(told, bound);
  }
}

// Each README's --keys row names every kind of event the show's help does
// (next@N, seek=R@N, ...).
TEST(Docs, ReadmesTellEveryKindOfKeysEvent) {
  std::set<std::string> kinds;
  for (const host::OptionRule& rule : host::option_table()) {
    if (rule.name != "--keys") continue;
    std::stringstream words(replace_all(std::string(rule.show_help), ";", " "));
    for (std::string w; words >> w;) {
      if (w.find("@N") != std::string::npos) kinds.insert(w);
    }
  }
  ASSERT_FALSE(kinds.empty());
  for (const char* name : {"README.md", "docs/README.md"}) {
    SCOPED_TRACE(name);
    const std::string text = read_text(source / name);
    const std::size_t at = text.find("| `--keys SCRIPT` |");
    ASSERT_NE(at, std::string::npos);
    const std::string row = text.substr(at, text.find('\n', at) - at);
    for (const std::string& kind : kinds) {
      EXPECT_NE(row.find("`" + kind + "`"), std::string::npos) << kind << " in " << row;
    }
  }
}

// What a reader can copy works where they are: the manual page's recipes use
// commands on the path or by full path, the players' README names no make
// target (a package has no Makefile), the --speed range is the option's own,
// and a recipe that needs ffmpeg says how to get it.
TEST(Docs, RecipesRunWhereTheReaderIs) {
  const std::string manual = read_text(source / "docs/vga-demo.6");
  std::stringstream lines(manual);
  bool in_example = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == ".nf") in_example = true;
    if (line == ".fi") in_example = false;
    if (!in_example || line.empty() || line[0] == '.' || line[0] == ' ') continue;
    const bool runnable = line.rfind("vga\\-demo", 0) == 0 || line.rfind("/usr/", 0) == 0 ||
                          line.rfind("ffmpeg ", 0) == 0;
    const bool trace = line[0] == '{';  // the trace's lines, shown as they are
    EXPECT_TRUE(runnable || trace) << "not on the path once installed: " << line;
  }
  const std::string readme = read_text(source / "README.md");
  const std::string players = read_text(source / "docs/README.md");
  EXPECT_EQ(players.find("`make "), std::string::npos) << "docs/README.md names a make target";
  char low[32];
  char high[32];
  std::snprintf(low, sizeof low, "from %g", host::min_speed);
  std::snprintf(high, sizeof high, "to %g", host::max_speed);
  for (const auto& [name, text] : {std::pair{"README.md", &readme}, {"docs/README.md", &players}}) {
    SCOPED_TRACE(name);
    const std::size_t speed = text->find("| `--speed F` |");
    ASSERT_NE(speed, std::string::npos);
    const std::string row = text->substr(speed, text->find('\n', speed) - speed);
    EXPECT_NE(row.find(low), std::string::npos) << row;
    EXPECT_NE(row.find(high), std::string::npos) << row;
    if (text->find("ffmpeg -") != std::string::npos) {
      EXPECT_NE(text->find("install ffmpeg"), std::string::npos) << "how to get ffmpeg";
    }
  }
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
