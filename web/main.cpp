// The show in a web page: the emulated PC and the eight programs, with the
// page (web/page.js) as their host in place of the window.
#include <emscripten.h>

#include <memory>

#include "platform/pc.hpp"
#include "programs/demo/catalog.hpp"
#include "web/web_host.hpp"

namespace {

web::WebHost& host() {
  static web::WebHost h;
  return h;
}

std::size_t program_count() {
  return programs::catalog().size();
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
  host().select({show != 0, static_cast<std::size_t>(program)});
}

// Next (+1) or previous (-1): the same kind of play, one program on or back.
EMSCRIPTEN_KEEPALIVE void web_step(int direction) {
  host().select(web::step(host().current(), direction, program_count()));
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

EMSCRIPTEN_KEEPALIVE void web_set_free_run(int on) {
  host().set_free_run(on != 0);
}

EMSCRIPTEN_KEEPALIVE void web_set_inspecting(int on) {
  host().set_inspecting(on != 0);
}

}  // extern "C"

int main() {
  web::WebHost& h = host();
  // One PC for the whole show, as natively; a fresh one for each selection.
  // The last one stays until the next selection, for the inspector to show.
  std::unique_ptr<platform::Pc> pc;
  for (;;) {
    const web::Selection s = h.wait_for_selection();
    const web::Range range = web::programs_of(s, program_count());
    h.release();
    pc = std::make_unique<platform::Pc>();
    pc->add_sink(h);
    pc->set_host(h);
    int status = 0;
    bool abandoned = false;
    for (std::size_t i = range.first; i < range.last && !abandoned; ++i) {
      h.begin(*pc, i, s.show, programs::catalog()[i].name, program_count());
      try {
        status = platform::run_program(*pc, programs::catalog()[i].entry);
      } catch (const web::SelectionChanged&) {
        abandoned = true;
      }
    }
    if (!abandoned) h.ended(s.show, s.show ? 0 : status);
  }
}
