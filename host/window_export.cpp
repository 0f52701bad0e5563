// The export of the marked section from the window: written in the
// background (host/export.hpp) while the program plays on, its progress and
// its end told on screen, with the headless command that makes the same files.
#include <SDL.h>

#include <cstdio>

#include "host/export.hpp"
#include "host/window.hpp"

namespace host {

namespace {

// Long enough to read, or copy from the terminal, the command it names.
constexpr auto export_message_time = std::chrono::seconds(10);

}  // namespace

void Window::export_section() {
  if (export_) {
    flash("exporting " + export_->section().path +
          " already: " + std::to_string(export_->per_mille() / 10) + "%");
    return;
  }
  const std::optional<session::Marked> marked = session::marked_section(*player_);
  if (!marked) {
    flash("nothing to export: mark a start and an end first");
    return;
  }
  const auto [first, last] = *marked;
  const session::Playing& now = player_->playing();
  const std::string path = export_path(settings_.screenshot_dir, now.program->name, first, last,
                                       session::Section::Output::video);
  if (path.empty()) {
    flash("cannot export: every name for " + session::section_name(now.program->name, first, last) +
          " is taken");
    return;
  }
  export_ = std::make_unique<Export>(ExportJob{
      session::section_of(*player_, command_, first, last, session::Section::Output::video, path),
      now.program->entry});
  export_percent_ = -1;
  follow_export();
}

void Window::follow_export() {
  if (!export_) return;
  if (!export_->done()) {
    const int percent = export_->per_mille() / 10;
    if (percent != export_percent_) {
      export_percent_ = percent;
      flash("exporting " + export_->section().path + ": " + std::to_string(percent) + "%");
    }
    return;
  }
  const std::string failure = export_->failure();
  const std::string path = export_->section().path;
  const std::string command = export_->command();
  export_.reset();
  if (!failure.empty()) {
    std::fprintf(stderr, "%s: cannot export %s (%s)\n", command_.c_str(), path.c_str(),
                 failure.c_str());
    osd_.flash("cannot export " + path + ": " + failure, Clock::now(), export_message_time);
  } else {
    std::fprintf(stderr, "%s: exported %s; the same from a shell: %s\n", command_.c_str(),
                 path.c_str(), command.c_str());
    osd_.flash("exported " + path + "; the same from a shell: " + command, Clock::now(),
               export_message_time);
  }
  redraw_ = true;
}

}  // namespace host
