// Loads the window part on demand (window_part.hpp). It is looked for only
// in fixed places beside the program itself, never on a search path or
// through the environment: what runs is what was installed with the program.
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <string>
#include <system_error>

#include "host/window_part.hpp"

namespace host {

namespace {

// The folder of the running program, with its trailing slash; empty if unknown.
std::string program_folder() {
  std::array<char, 4096> path{};
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return {};
  const std::string exe(path.data(), static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

// The part's entry, loaded once; nullptr with the reason in `error`.
OpenWindowPart load_part(std::string& error) {
  static OpenWindowPart entry = nullptr;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    const std::string folder = program_folder();
    // Beside the program (the installed programs, the build tree), or where
    // the installed show keeps its programs.
    std::string last;
    for (const char* place : {"", DEMO_WINDOW_PART_FROM_SHOW}) {
      const std::string path = folder + place + window_part_file;
      if (::access(path.c_str(), F_OK) != 0) continue;
      void* part = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (part == nullptr) {
        last = ::dlerror();
        break;
      }
      entry = reinterpret_cast<OpenWindowPart>(::dlsym(part, window_part_entry));
      if (entry == nullptr) last = path + " has no " + window_part_entry;
      break;  // kept loaded: the window's code runs until the process ends
    }
    if (entry == nullptr) {
      failure = "cannot open a window: " +
                (last.empty() ? std::string(window_part_file) + " is not installed beside " +
                                    (folder.empty() ? std::string("the program") : folder)
                              : last);
    }
  }
  if (entry == nullptr) error = failure;
  return entry;
}

}  // namespace

std::unique_ptr<WindowPart> open_window(const WindowPart::Settings& settings, std::string& error) {
  const OpenWindowPart entry = load_part(error);
  if (entry == nullptr) return nullptr;
  return std::unique_ptr<WindowPart>(entry(settings, error));
}

}  // namespace host
