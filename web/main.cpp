// The show in a web page: the emulated PC and the eight programs, with the
// page (web/page.js) as their host in place of the window.
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/pc.hpp"
#include "programs/demo/catalog.hpp"
#include "session/keys.hpp"
#include "session/layout.hpp"
#include "session/player.hpp"
#include "session/section_command.hpp"
#include "session/selection.hpp"
#include "session/sharp_scaler.hpp"
#include "web/course_lengths.hpp"
#include "web/web_host.hpp"

// clang-format off
EM_JS(void, page_now_playing, (int program, int show), { Module.page.nowPlaying(program, show !== 0); });
EM_JS(void, page_ended, (int show, int status), { Module.page.ended(show !== 0, status); });
// clang-format on

namespace {

web::WebHost& host() {
  static web::WebHost h;
  return h;
}

std::size_t program_count() {
  return programs::catalog().size();
}

// One PC for the whole show, as natively; a fresh player and PC for each
// selection. The last one stays until the next selection, for the inspector
// to show.
std::unique_ptr<session::Player> player;

// What the page picks to play, and what it asks of a selection that has not
// begun yet (the refresh its address names).
class Choice final : public session::PlayerListener {
 public:
  // A new selection: the course playing is abandoned at the next retrace.
  void select(session::Selection s) {
    pending_ = s;
    queued_.clear();  // what is asked after this is the new selection's
    if (player) player->command(session::Command::abandon());
  }
  // What plays now (or last played); before the first selection, the show.
  session::Selection current() const { return current_; }
  // To the program's refresh `r`, paused there or playing on from it. A
  // single program that has ended is played again for it, as a new
  // selection of the same.
  void seek(std::int64_t r, bool paused) {
    if (ended_) select(current_);
    command(session::Command::pause(paused));
    command(session::Command::seek(r));
  }
  // The course has ended by itself.
  void ended() { ended_ = true; }
  // To the player playing, or to the next one when a selection waits.
  void command(const session::Command& c) {
    if (pending_ || !player) {
      queued_.push_back(c);
    } else {
      player->command(c);
    }
  }
  // Waits (yielding) until the page picks something to play, and takes it.
  session::Selection wait() {
    while (!pending_) host().wait_idle();
    current_ = *pending_;
    first_ = current_.program;
    pending_.reset();
    return current_;
  }
  // The pace, kept from one selection to the next.
  void set_pace(double pace) {
    pace_ = pace;
    if (player) player->command(session::Command::set_pace(pace));
  }
  void started(const session::Playing& now) override {
    ended_ = false;
    player->command(session::Command::set_pace(pace_));
    current_.program = first_ + now.index;  // Next and Previous go on from what plays
    page_now_playing(static_cast<int>(current_.program), current_.show ? 1 : 0);
    const std::vector<session::Command> queued = std::move(queued_);
    queued_.clear();
    for (const session::Command& c : queued) player->command(c);
  }

 private:
  std::optional<session::Selection> pending_;
  session::Selection current_;
  std::size_t first_ = 0;  // the catalogue's index of the selection's first program
  std::vector<session::Command> queued_;
  bool ended_ = false;
  double pace_ = 1.0;
};

Choice& choice() {
  static Choice c;
  return c;
}

// Numbers handed to the page in one place it reads from the module's memory.
int answer[6];

// The courses' lengths, measured at build time.
class TableLengths final : public session::CourseLengthSource {
 public:
  std::optional<session::CourseLength> get(platform::ProgramEntry entry,
                                           std::chrono::milliseconds /*patience*/) override {
    const std::span<const std::uint32_t> lengths = web::catalog_course_refreshes();
    for (std::size_t i = 0; i < program_count() && i < lengths.size(); ++i) {
      if (programs::catalog()[i].entry == entry) return session::CourseLength{lengths[i], 0};
    }
    return std::nullopt;
  }
};

// The program's refresh on show (0 before its first).
std::uint32_t shown_in_program() {
  const std::uint32_t shown = host().shown().refresh;
  const std::uint32_t first = player ? player->playing().first_refresh : 0;
  return player && shown > first ? shown - first : 0;
}

}  // namespace

// The page's buttons and keys; each takes effect at the next retrace.
extern "C" {

EMSCRIPTEN_KEEPALIVE int web_program_count() {
  return static_cast<int>(program_count());
}

EMSCRIPTEN_KEEPALIVE const char* web_program_name(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= program_count()) return "";
  return programs::catalog()[static_cast<std::size_t>(index)].name;
}

EMSCRIPTEN_KEEPALIVE void web_select(int show, int program) {
  if (program < 0 || static_cast<std::size_t>(program) >= program_count()) return;
  choice().select({show != 0, static_cast<std::size_t>(program)});
}

// Next (+1) or previous (-1): the same kind of play, one program on or back.
EMSCRIPTEN_KEEPALIVE void web_step(int direction) {
  choice().select(session::step(choice().current(), direction, program_count()));
}

EMSCRIPTEN_KEEPALIVE void web_key(int scan_code) {
  choice().command(session::Command::key(static_cast<std::uint8_t>(scan_code)));
}

EMSCRIPTEN_KEEPALIVE void web_set_paused(int paused) {
  choice().command(session::Command::pause(paused != 0));
}

EMSCRIPTEN_KEEPALIVE void web_pause_at(int refresh) {
  host().pause_at(refresh > 0 ? static_cast<std::uint32_t>(refresh) : 0);
}

// Paused: plays on to the next refresh and pauses there, with its frame shown.
EMSCRIPTEN_KEEPALIVE void web_step_refresh() {
  choice().command(session::Command::step());
}

// To the program's refresh `refresh` (0: its start), paused there or playing on.
EMSCRIPTEN_KEEPALIVE void web_seek(int refresh, int paused) {
  choice().seek(refresh, paused != 0);
}

// The program's refresh on show and its course's length (0: not known), as
// two ints at the address returned.
EMSCRIPTEN_KEEPALIVE const int* web_position() {
  answer[0] = static_cast<int>(shown_in_program());
  answer[1] = static_cast<int>(player ? player->course_length().refreshes : 0);
  return answer;
}

// The loop's marks at the refresh on show, as the window's F5 and F6 set
// them, and none (F4): the player loops between them and the export offers
// the section.
EMSCRIPTEN_KEEPALIVE void web_mark_start() {
  choice().command(session::Command::mark_start(shown_in_program()));
}

EMSCRIPTEN_KEEPALIVE void web_mark_end() {
  choice().command(session::Command::mark_end(shown_in_program()));
}

EMSCRIPTEN_KEEPALIVE void web_clear_marks() {
  choice().command(session::Command::clear_marks());
}

// The loop's start and end marks in the program's refreshes (-1: none), as
// two ints at the address returned.
// Apart from `answer`: the page reads them while it holds the position.
EMSCRIPTEN_KEEPALIVE const int* web_marks() {
  static int marks[2];
  const auto at = [](std::optional<std::uint32_t> m) { return m ? static_cast<int>(*m) : -1; };
  marks[0] = player ? at(player->mark_start()) : -1;
  marks[1] = player ? at(player->mark_end()) : -1;
  return marks;
}

// The pace the player plays at: 1 the PC's own, 0.25 slow motion.
EMSCRIPTEN_KEEPALIVE void web_set_pace(double pace) {
  choice().set_pace(pace);
}

EMSCRIPTEN_KEEPALIVE void web_set_free_run(int on) {
  host().set_free_run(on != 0);
}

EMSCRIPTEN_KEEPALIVE void web_set_inspecting(int on) {
  host().set_inspecting(on != 0);
}

// The inspector's pixel history, after choosing the pixel or memory byte at
// point (x, y) of the view (elsewhere: none), moving the choice by (dx, dy)
// or clearing it, as ints at the address returned: chosen, a pixel (else a
// byte), x, y, the program's refresh, the palette index, the writes to the
// byte, the plane and the offset.
static const int* choice_answer() {
  static int choice[9];
  const session::PixelHistory* h = host().choice();
  if (h == nullptr) {
    std::fill(std::begin(choice), std::end(choice), 0);
    return choice;
  }
  const int values[9] = {1,
                         h->pixel ? 1 : 0,
                         h->at.x,
                         h->at.y,
                         static_cast<int>(h->at.refresh),
                         h->index,
                         static_cast<int>(h->writes.size()),
                         static_cast<int>(h->plane),
                         h->offset};
  std::copy(std::begin(values), std::end(values), choice);
  return choice;
}

EMSCRIPTEN_KEEPALIVE const int* web_choose(int x, int y) {
  host().choose_at(x, y);
  return choice_answer();
}

EMSCRIPTEN_KEEPALIVE const int* web_move_choice(int dx, int dy) {
  host().move_choice(dx, dy);
  return choice_answer();
}

EMSCRIPTEN_KEEPALIVE const int* web_clear_choice() {
  host().clear_choice();
  return choice_answer();
}

EMSCRIPTEN_KEEPALIVE void web_set_inspector_layout(int compact) {
  host().set_inspector_layout(compact != 0 ? inspect::Inspector::Layout::compact
                                           : inspect::Inspector::Layout::large);
}

// The headless command that writes the section between the player's marks
// as a video, with the keys the visitor gave the program: the page writes no
// files, so it offers the command the window's export runs. Empty until both
// marks are set.
EMSCRIPTEN_KEEPALIVE const char* web_section_command() {
  static std::string command;
  command.clear();
  const std::optional<session::Marked> marked =
      player ? session::marked_section(*player) : std::nullopt;
  if (!marked || player->playing().program == nullptr) return command.c_str();
  const char* name = player->playing().program->name;
  command = session::section_command(
      session::section_of(*player, player->playing().show ? "vga-demo" : name, marked->first,
                          marked->last, session::Section::Output::video,
                          session::section_name(name, marked->first, marked->last) + ".mp4"));
  return command.c_str();
}

// The PC keyboard's keys, for the page's own table: KeyboardEvent.code and
// the make code of key `index` of web_key_count().
EMSCRIPTEN_KEEPALIVE int web_key_count() {
  return static_cast<int>(session::key_table().size());
}

EMSCRIPTEN_KEEPALIVE const char* web_key_code(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= session::key_table().size()) return "";
  // The table's names are literals: each ends in a NUL.
  return session::key_table()[static_cast<std::size_t>(index)].dom.data();
}

EMSCRIPTEN_KEEPALIVE int web_key_make_code(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= session::key_table().size()) return 0;
  return session::key_table()[static_cast<std::size_t>(index)].make_code;
}

// Where the picture goes in a stage of w x h device pixels, in whole
// multiples of 320 x 240 (`whole`) or filling the 4:3 area: x, y, width,
// height and the whole factors kx, ky, as six ints at the address returned.
EMSCRIPTEN_KEEPALIVE const int* web_layout(int w, int h, int whole) {
  const session::Layout l =
      session::layout_for(w, h, whole != 0 ? session::Fit::whole : session::Fit::fill);
  const int numbers[] = {l.x, l.y, l.width, l.height, l.kx, l.ky};
  std::copy(std::begin(numbers), std::end(numbers), answer);
  return answer;
}

// Where the inspector's picture of pw x ph goes in the stage: x, y, width,
// height, and whether it is a whole multiple (kept sharp).
EMSCRIPTEN_KEEPALIVE const int* web_view_layout(int w, int h, int pw, int ph) {
  const session::ViewRect r = session::fit_whole(w, h, pw, ph);
  const int numbers[] = {r.x, r.y, r.width, r.height, r.width >= pw && r.height >= ph ? 1 : 0, 0};
  std::copy(std::begin(numbers), std::end(numbers), answer);
  return answer;
}

// For a 2D canvas: the frame on show drawn at width x height from the frame
// blown up kx x ky (the numbers web_layout gives), as RGBA bytes at the
// address returned; and the inspector's view with its rectangle x, y, w, h
// brought up to date, as RGBA bytes of the view's size (none before a view).
EMSCRIPTEN_KEEPALIVE const std::uint8_t* web_picture(int width, int height, int kx, int ky) {
  return host().picture(width, height, kx, ky);
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* web_view_rgba(int x, int y, int w, int h) {
  return host().view_rgba(x, y, w, h);
}

// For WebGL: where each of `outputs` columns or rows samples `source` pixels
// blown up by `factor`, as the sharp scaler's taps (three 16-bit numbers each).
EMSCRIPTEN_KEEPALIVE const session::SharpScaler::Tap* web_taps(int outputs, int source,
                                                               int factor) {
  static std::vector<session::SharpScaler::Tap> taps;
  static_assert(sizeof(session::SharpScaler::Tap) == 6, "the page reads them as 16-bit triples");
  taps = session::SharpScaler::taps(outputs, source, factor);
  return taps.data();
}

}  // extern "C"

int main() {
  web::WebHost& h = host();
  std::vector<session::Program> catalog;
  for (const programs::CatalogEntry& p : programs::catalog()) catalog.push_back({p.name, p.entry});
  TableLengths lengths;
  for (;;) {
    const session::Selection s = choice().wait();
    const session::Range range = session::programs_of(s, program_count());
    player.reset();
    session::Player::Course course;
    course.programs = {catalog.data() + range.first, range.last - range.first};
    course.show = s.show;
    course.lengths = &lengths;
    player = std::make_unique<session::Player>(std::move(course), h);
    h.begin(*player);
    player->listen(choice());
    const session::CourseEnd end = player->play();
    if (!end.abandoned) {
      choice().ended();
      page_ended(s.show ? 1 : 0, end.status);
    }
  }
}
