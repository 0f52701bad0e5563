/*
 * Turns the text of a settings file into a WindowSettings and back, and merges the result into the
 * command line's options. On reading, load_settings opens and bounds the file, then hands its text
 * to parse_settings; a file with any fault counts for nothing and yields the defaults. On saving,
 * save_settings makes the folder first and then writes what format_settings returns. Errors travel
 * as text through `error`, each function putting the place in front of the reason. apply_settings
 * comes last, once both the options and the settings are known.
 */
#include "host/settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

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

bool parse_settings(std::string_view text, WindowSettings& settings, std::string& error,
                    std::string* skipped) {
  // Filled from the defaults and copied out only at the end, so a fault leaves the caller's
  // `settings` untouched. A name given twice keeps its last value.
  WindowSettings s;
  std::string unknown;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline; then end + 1 is one past the text, and removing more than
    // is there would be undefined.
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    const std::string where = "line " + std::to_string(number) + ": ";
    // Comments are cut before '=' is looked for, so a value cannot contain '#'.
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    line = trim(line);
    if (line.empty()) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      error = where + "not NAME = VALUE";
      return false;
    }
    const std::string_view name = trim(line.substr(0, eq));
    const std::string_view value = trim(line.substr(eq + 1));
    std::string shown(1, '\'');
    shown.append(value).append(1, '\'');
    if (name == "scale") {
      int scale = 0;
      const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), scale);
      // from_chars stops at the first character it cannot use, so the end is checked too: "3x"
      // parses as 3 but leaves the x, and is refused. An empty value fails through `ec`.
      if (ec != std::errc{} || p != value.data() + value.size() || scale < 1 || scale > max_scale) {
        error = where + "scale " + shown + " is not a whole number from 1 to 16";
        return false;
      }
      s.scale = scale;
    } else if (name == "fullscreen") {
      if (value == "yes") {
        s.fullscreen = true;
      } else if (value == "no") {
        s.fullscreen = false;
      } else {
        error = where + "fullscreen " + shown + " is not yes or no";
        return false;
      }
    } else if (name == "present") {
      if (!parse_present(value, s.present)) {
        error = where + "present " + shown + " is not auto, timer or vsync";
        return false;
      }
    } else if (name == "scaling") {
      if (!parse_scaling(value, s.scaling)) {
        error = where + "scaling " + shown + " is not sharp, integer or nearest";
        return false;
      }
    } else {
      // Perhaps one a later version knows: the rest still counts.
      if (!unknown.empty()) unknown += "; ";
      unknown += where + "unknown setting '" + std::string(name) + "' skipped";
    }
  }
  settings = s;
  if (skipped != nullptr) *skipped = unknown;
  return true;
}

// The names and the yes/no written here must stay those parse_settings compares against, or a
// saved file would not load again.
std::string format_settings(const WindowSettings& s) {
  return "# The vga-demo window, as last set in it; options on the command line win.\n"
         "scale = " +
         std::to_string(s.scale) + "\nfullscreen = " + (s.fullscreen ? "yes" : "no") +
         "\npresent = " + std::string(present_name(s.present)) +
         "\nscaling = " + std::string(scaling_name(s.scaling)) + "\n";
}

WindowSettings load_settings(const std::string& path, std::string& error, std::string* skipped) {
  WindowSettings s;
  if (path.empty()) return s;
  // Never blocks (a FIFO in its place) and never reads more than a settings
  // file can hold (a link to /dev/zero, a huge sparse file).
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // A file that does not exist is the normal first run, so it is not reported.
    if (errno != ENOENT) error = "cannot read " + path + " (" + std::strerror(errno) + ")";
    return s;
  }
  struct stat st {};
  std::string text;
  std::string why;
  // Asks about the open descriptor, not the path, so the checks hold for the very file read below
  // even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    why = std::string("cannot be read (") + std::strerror(errno) + ")";
  } else if (S_ISDIR(st.st_mode)) {
    why = "is a folder, not a file";
  } else if (!S_ISREG(st.st_mode)) {
    why = "is not a regular file";
  } else if (st.st_size > static_cast<off_t>(settings_file_limit)) {
    why =
        "is larger than a settings file can be (" + std::to_string(settings_file_limit) + " bytes)";
  } else {
    // One byte over the limit makes growth visible: 4096 bytes read are accepted, 4097 mean the
    // file is too large.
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
    // Cuts the unread zero bytes, which would otherwise be parsed as text.
    text.resize(got);
    // It grew while being read.
    if (why.empty() && got > settings_file_limit) {
      why = "is larger than a settings file can be (" + std::to_string(settings_file_limit) +
            " bytes)";
    }
  }
  ::close(fd);
  // A byte-order mark, as some editors write one, is no setting.
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  std::string_view body = text;
  if (body.substr(0, bom.size()) == bom) body.remove_prefix(bom.size());
  std::string unknown;
  // An earlier failure in `why` short-circuits the parse, so its reason is the one reported.
  if (!why.empty() || !parse_settings(body, s, why, &unknown)) {
    error = path + " " + why;
    return WindowSettings{};
  }
  if (skipped != nullptr && !unknown.empty()) *skipped = path + " " + unknown;
  return s;
}

bool save_settings(const std::string& path, const WindowSettings& settings, std::string& error) {
  if (path.empty()) {
    error = "no folder for settings (neither XDG_CONFIG_HOME nor HOME is set)";
    return false;
  }
  // Needs a path with a slash in it, as settings_path builds.
  const std::string dir = path.substr(0, path.rfind('/'));
  if (!make_folders(dir, error)) return false;
  // Checked first, as the record folders are, for the message to name the folder.
  if (const int e = media::probe_folder(dir); e != 0) {
    error = "cannot write in " + dir + " (" + std::strerror(e) + ")";
    return false;
  }
  std::string why;
  if (!media::write_file_whole(path, format_settings(settings), &why)) {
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
