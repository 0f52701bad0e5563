#include "host/settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media/whole_file.hpp"

namespace host {

namespace {

// Returns a view into the caller's text, empty if it was all blanks. Dropping '\r' lets lines that
// end in CR LF parse like the others.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Makes every missing folder of `dir` (mode 0700, as XDG asks for its own).
bool make_folders(const std::string& dir, std::string& error) {
  // Each prefix that ends before a slash is made in turn, parents first: "/a/b" gives "/a", then
  // "/a/b". Starting at 1 skips the leading slash, which would give an empty name.
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    if (i != dir.size() && dir[i] != '/') continue;
    const std::string part = dir.substr(0, i);
    // EEXIST counts as success, since the upper folders are usually there already.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot make the folder " + part + " (" + std::strerror(errno) + ")";
      return false;
    }
  }
  return true;
}

}  // namespace

std::string settings_path(const char* xdg_config_home, const char* home) {
  std::string base;
  if (xdg_config_home != nullptr && xdg_config_home[0] == '/') {
    base = xdg_config_home;
  } else if (home != nullptr && home[0] == '/') {
    base = std::string(home) + "/.config";
  } else {
    return {};
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/vga-demo/settings.conf";
}

namespace {

// A line of the file taken apart: the setting's name and value, trimmed, and
// where its comment starts (the line's length when it has none).
struct SettingLine {
  std::string_view name;
  std::string_view value;
  std::size_t comment = 0;
  bool blank = false;   // nothing but space or a comment
  bool has_eq = false;  // NAME = VALUE
};

SettingLine split_line(std::string_view line) {
  SettingLine l;
  l.comment = std::min(line.find('#'), line.size());
  const std::string_view body = trim(line.substr(0, l.comment));
  l.blank = body.empty();
  const std::size_t eq = body.find('=');
  l.has_eq = eq != std::string_view::npos;
  if (l.has_eq) {
    l.name = trim(body.substr(0, eq));
    l.value = trim(body.substr(eq + 1));
  }
  return l;
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

const char* setting_name(Setting which) {
  switch (which) {
    case Setting::scale:
      return "scale";
    case Setting::fullscreen:
      return "fullscreen";
    case Setting::present:
      return "present";
    case Setting::scaling:
      return "scaling";
  }
  return "";
}

std::string setting_value(const WindowSettings& s, Setting which) {
  switch (which) {
    case Setting::scale:
      return std::to_string(s.scale);
    case Setting::fullscreen:
      return s.fullscreen ? "yes" : "no";
    case Setting::present:
      return std::string(present_name(s.present));
    case Setting::scaling:
      return std::string(scaling_name(s.scaling));
  }
  return "";
}

// Sets one line's setting into `s`; false with what is wrong with it.
bool apply_line(const SettingLine& l, WindowSettings& s, std::string& wrong) {
  std::string shown(1, '\'');
  shown.append(l.value).append(1, '\'');
  if (l.name == "scale") {
    int scale = 0;
    const auto [p, ec] = std::from_chars(l.value.data(), l.value.data() + l.value.size(), scale);
    if (ec != std::errc{} || p != l.value.data() + l.value.size() || scale < 1 ||
        scale > max_scale) {
      wrong = "scale " + shown + " is not a whole number from 1 to 16";
      return false;
    }
    s.scale = scale;
  } else if (l.name == "fullscreen") {
    if (l.value != "yes" && l.value != "no") {
      wrong = "fullscreen " + shown + " is not yes or no";
      return false;
    }
    s.fullscreen = l.value == "yes";
  } else if (l.name == "present") {
    if (!parse_present(l.value, s.present)) {
      wrong = "present " + shown + " is not auto, timer or vsync";
      return false;
    }
  } else if (l.name == "scaling") {
    if (!parse_scaling(l.value, s.scaling)) {
      wrong = "scaling " + shown + " is not sharp, integer or nearest";
      return false;
    }
  } else {
    // Perhaps one a later version knows: the rest still counts.
    wrong = "unknown setting '" + std::string(l.name) + "'";
    return false;
  }
  return true;
}

// The file's text, read without blocking and never past the limit; false
// with why it cannot be a settings file. A missing file is an empty one.
bool read_settings_text(const std::string& path, std::string& text, std::string& why) {
  text.clear();
  // Never blocks (a FIFO in its place) and never reads more than a settings
  // file can hold (a link to /dev/zero, a huge sparse file).
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    why = std::string("cannot be read (") + std::strerror(errno) + ")";
    return false;
  }
  struct stat st {};
  const std::string too_large =
      "is larger than a settings file can be (" + std::to_string(settings_file_limit) + " bytes)";
  if (::fstat(fd, &st) != 0) {
    why = std::string("cannot be read (") + std::strerror(errno) + ")";
  } else if (S_ISDIR(st.st_mode)) {
    why = "is a folder, not a file";
  } else if (!S_ISREG(st.st_mode)) {
    why = "is not a regular file";
  } else if (st.st_size > static_cast<off_t>(settings_file_limit)) {
    why = too_large;
  } else {
    text.resize(settings_file_limit + 1);
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        why = std::string("cannot be read (") + std::strerror(errno) + ")";
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    // It grew while being read.
    if (why.empty() && got > settings_file_limit) why = too_large;
  }
  ::close(fd);
  return why.empty();
}

}  // namespace

WindowSettings parse_settings(std::string_view text, std::vector<std::string>* problems) {
  WindowSettings s;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    const SettingLine l = split_line(line);
    if (l.blank) continue;
    std::string wrong = "not NAME = VALUE";
    if (l.has_eq && apply_line(l, s, wrong)) continue;
    if (problems != nullptr) {
      problems->push_back("line " + std::to_string(number) + ": " + wrong + "; skipped");
    }
  }
  return s;
}

std::string with_setting(std::string_view text, const WindowSettings& settings, Setting which) {
  const std::string name = setting_name(which);
  const std::string line = name + " = " + setting_value(settings, which);
  if (text.empty()) {
    return "# The vga-demo window, as last set in it; options on the command line win.\n" + line +
           "\n";
  }
  // The last line of that name, the one that counts.
  std::size_t at = std::string_view::npos;
  std::size_t length = 0;
  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    std::string_view body = text.substr(begin, end - begin);
    if (begin == 0 && body.substr(0, byte_order_mark.size()) == byte_order_mark) {
      body.remove_prefix(byte_order_mark.size());
    }
    if (const SettingLine l = split_line(body); l.has_eq && l.name == name) {
      at = end - body.size();
      length = body.size();
    }
    begin = end + 1;
  }
  std::string out(text);
  if (at == std::string_view::npos) {
    if (out.back() != '\n') out += '\n';
    return out + line + "\n";
  }
  const std::string_view old = text.substr(at, length);
  const SettingLine l = split_line(old);
  std::string changed = line;
  if (l.comment < old.size()) {
    changed.append(" ").append(old.substr(l.comment));
  } else if (old.ends_with('\r')) {
    changed += '\r';  // a line ended as Windows ends them keeps its ending
  }
  return out.replace(at, length, changed);
}

WindowSettings load_settings(const std::string& path, std::string& error,
                             std::vector<std::string>* problems) {
  if (path.empty()) return {};
  std::string text;
  std::string why;
  if (!read_settings_text(path, text, why)) {
    error = path + " " + why;
    return {};
  }
  // A byte-order mark, as some editors write one, is no setting.
  std::string_view body = text;
  if (body.substr(0, byte_order_mark.size()) == byte_order_mark) {
    body.remove_prefix(byte_order_mark.size());
  }
  std::vector<std::string> found;
  const WindowSettings s = parse_settings(body, &found);
  if (problems != nullptr) {
    // A file that is no settings file at all (a picture) would fill the terminal.
    for (std::size_t i = 0; i < found.size() && i < settings_problems_told; ++i) {
      problems->push_back(path + " " + found[i]);
    }
    if (found.size() > settings_problems_told) {
      problems->push_back(path + ": " + std::to_string(found.size() - settings_problems_told) +
                          " more lines skipped");
    }
  }
  return s;
}

bool save_setting(const std::string& path, const WindowSettings& settings, Setting which,
                  std::string& error) {
  if (path.empty()) {
    error = "no folder for settings (neither XDG_CONFIG_HOME nor HOME is set)";
    return false;
  }
  const std::string dir = path.substr(0, path.rfind('/'));
  if (!make_folders(dir, error)) return false;
  // Checked first, as the record folders are, for the message to name the folder.
  if (const int e = media::probe_folder(dir); e != 0) {
    error = "cannot write in " + dir + " (" + std::strerror(e) + ")";
    return false;
  }
  // The user's lines are kept: a file that cannot be read is not replaced.
  std::string text;
  std::string why;
  if (!read_settings_text(path, text, why)) {
    error = path + " " + why + ", so it is left as it is";
    return false;
  }
  const std::string changed = with_setting(text, settings, which);
  if (changed.size() > settings_file_limit) {
    error = path + " would be larger than a settings file can be (" +
            std::to_string(settings_file_limit) + " bytes)";
    return false;
  }
  if (!media::write_file_whole(path, changed, &why)) {
    error = "cannot write " + path + " (" + why + ")";
    return false;
  }
  return true;
}

// Must run after the command line is parsed, as it relies on what was given there. Fullscreen has
// two opposite options instead of a "given" flag: if either is set, the saved value is ignored.
void apply_settings(const WindowSettings& s, Options& o) {
  if (!o.scale_given) o.scale = s.scale;
  if (!o.fullscreen && !o.windowed) o.fullscreen = s.fullscreen;
  if (!o.present_given) o.present = s.present;
  if (!o.scaling_given) o.scaling = s.scaling;
}

}  // namespace host
