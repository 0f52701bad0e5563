// The show in a web page: the emulated PC and the eight programs, with the
// page (web/page.js) as their host in place of the window.
#include <emscripten.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "platform/pc.hpp"
#include "programs/demo/catalog.hpp"
#include "session/course.hpp"
#include "session/keys.hpp"
#include "session/layout.hpp"
#include "session/selection.hpp"
#include "web/web_host.hpp"

namespace {

web::WebHost& host() {
  static web::WebHost h;
  return h;
}

std::size_t program_count() {
  return programs::catalog().size();
}

// Numbers handed to the page in one place it reads from the module's memory.
int answer[6];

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
  host().select({show != 0, static_cast<std::size_t>(program)});
}

// Next (+1) or previous (-1): the same kind of play, one program on or back.
EMSCRIPTEN_KEEPALIVE void web_step(int direction) {
  host().select(session::step(host().current(), direction, program_count()));
}

EMSCRIPTEN_KEEPALIVE void web_key(int scan_code) {
  host().key(static_cast<std::uint8_t>(scan_code));
}

EMSCRIPTEN_KEEPALIVE void web_set_paused(int paused) {
  host().set_paused(paused != 0);
}

EMSCRIPTEN_KEEPALIVE void web_pause_at(int refresh) {
  host().pause_at(refresh > 0 ? static_cast<std::uint32_t>(refresh) : 0);
}

// Paused: plays on to the next refresh and pauses there, with its frame shown.
EMSCRIPTEN_KEEPALIVE void web_step_refresh() {
  host().step_refresh();
}

// To the program's refresh `refresh` (0: its start), paused there or playing on.
EMSCRIPTEN_KEEPALIVE void web_seek(int refresh, int paused) {
  host().seek(refresh > 0 ? static_cast<std::uint32_t>(refresh) : 0, paused != 0);
}

// The program's refresh on show and its course's length (0: not known), as
// two ints at the address returned.
EMSCRIPTEN_KEEPALIVE const int* web_position() {
  answer[0] = static_cast<int>(host().shown_in_program());
  answer[1] = static_cast<int>(host().course_refreshes());
  return answer;
}

EMSCRIPTEN_KEEPALIVE void web_set_free_run(int on) {
  host().set_free_run(on != 0);
}

EMSCRIPTEN_KEEPALIVE void web_set_inspecting(int on) {
  host().set_inspecting(on != 0);
}

EMSCRIPTEN_KEEPALIVE void web_set_inspector_layout(int compact) {
  host().set_inspector_layout(compact != 0 ? inspect::Inspector::Layout::compact
                                           : inspect::Inspector::Layout::large);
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

}  // extern "C"

int main() {
  web::WebHost& h = host();
  std::vector<session::Program> catalog;
  for (const programs::CatalogEntry& p : programs::catalog()) catalog.push_back({p.name, p.entry});
  // One PC for the whole show, as natively; a fresh one for each selection.
  // The last one stays until the next selection, for the inspector to show.
  std::unique_ptr<platform::Pc> pc;
  std::unique_ptr<session::Replay> replay;  // the PC's sink and link, as long as it
  for (;;) {
    const session::Selection s = h.wait_for_selection();
    const session::Range range = session::programs_of(s, program_count());
    h.release();
    pc = std::make_unique<platform::Pc>();
    // A seek replays the program unseen; the inspector follows the replay.
    replay = std::make_unique<session::Replay>();
    replay->add_sink(h, true);
    replay->attach(*pc, h);
    h.attach(*replay);
    struct Course : session::CourseHost {
      web::WebHost& host;
      platform::Pc& pc;
      session::Selection selection;
      std::size_t first;
      const std::vector<session::Program>& catalog;
      Course(web::WebHost& h, platform::Pc& p, session::Selection s, std::size_t f,
             const std::vector<session::Program>& c)
          : host(h), pc(p), selection(s), first(f), catalog(c) {}
      void starting(std::size_t index) override {
        const std::size_t program = first + index;
        host.begin(pc, program, selection.show, catalog[program].name, catalog.size());
      }
      void seeking(std::uint32_t from, std::uint32_t to) override { host.seeking(from, to); }
      void sought(const platform::Frame& at) override { host.sought(at); }
    } course(h, *pc, s, range.first, catalog);
    const std::span<const session::Program> programs(catalog.data() + range.first,
                                                     range.last - range.first);
    const session::CourseEnd end = session::play(*pc, programs, s.show, course, replay.get());
    if (!end.abandoned) h.ended(s.show, end.status);
  }
}
