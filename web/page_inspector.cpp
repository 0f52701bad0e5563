#include "web/page_inspector.hpp"

#include <emscripten.h>

#include <algorithm>

#include "session/colour.hpp"
#include "session/explain.hpp"

// clang-format off
// The view's words, and `count` rectangles of it (x, y, width, height) that
// changed since the page last took it.
EM_JS(void, page_inspect, (const std::uint32_t* words, int width, int height, const inspect::Rect* rects, int count), {
  Module.page.inspect(new Uint32Array(Module.HEAPU8.buffer, words, width * height), width, height,
                      new Int32Array(Module.HEAPU8.buffer, rects, 4 * count));
});
// clang-format on

namespace web {

void PageInspector::follow(session::Player& player) {
  view_ = nullptr;
  inspector_ = std::make_unique<inspect::Inspector>(player.pc().vga());
  player.follow(*inspector_);
  changed();
}

void PageInspector::set_on(bool on) {
  if (on && !on_) drawn_ = seen_ - 1;  // draw at the next present
  on_ = on;
}

void PageInspector::set_layout(inspect::Inspector::Layout layout) {
  if (layout != layout_) drawn_ = seen_ - 1;  // drawn again at the next present
  layout_ = layout;
}

void PageInspector::present(session::Player& player, const platform::Frame& shown) {
  if (!on_ || !inspector_ || drawn_ == seen_) return;
  player.course_length();  // the player tells the inspector the course's length once it is in
  drawn_ = seen_;
  // Here, not when it is chosen: the inspector may have been built again since.
  if (inspector_->layout() != layout_) inspector_->set_layout(layout_);
  // The frame on show, as the timeline and the status count it.
  const inspect::Picture& p = inspector_->draw(shown);
  view_ = &p;
  // The page has every view drawn before (or, at a new size, takes it whole).
  static_assert(sizeof(inspect::Rect) == 4 * sizeof(int), "the page reads four ints a rectangle");
  page_inspect(p.pixels.data(), p.width, p.height, p.changed.data(),
               static_cast<int>(p.changed.size()));
}

const std::uint8_t* PageInspector::rgba(int x, int y, int w, int h) {
  if (view_ == nullptr) return nullptr;
  const auto width = static_cast<std::size_t>(view_->width);
  rgba_.resize(4 * width * static_cast<std::size_t>(view_->height));
  x = std::clamp(x, 0, view_->width);
  y = std::clamp(y, 0, view_->height);
  w = std::clamp(w, 0, view_->width - x);
  h = std::clamp(h, 0, view_->height - y);
  for (int row = y; row < y + h; ++row) {
    const std::size_t at = static_cast<std::size_t>(row) * width + static_cast<std::size_t>(x);
    session::to_rgba(view_->pixels.data() + at, static_cast<std::size_t>(w), rgba_.data() + 4 * at);
  }
  return rgba_.data();
}

void PageInspector::choose_at(session::Player& player, const platform::Frame& shown, int x, int y) {
  if (inspector_) choose(player, shown, inspector_->pick(x, y));
}

void PageInspector::move_choice(session::Player& player, const platform::Frame& shown, int dx,
                                int dy) {
  const session::PixelHistory* now = choice();
  if (now == nullptr) return;
  const inspect::Inspector::Pick pick = session::moved_choice(*now, player.pc().vga(), dx, dy);
  if (pick.kind != inspect::Inspector::Pick::Kind::none) choose(player, shown, pick);
}

void PageInspector::choose(session::Player& player, const platform::Frame& shown,
                           const inspect::Inspector::Pick& pick) {
  if (!inspector_) return;
  session::PixelHistory history;
  std::string error;
  if (session::explain_choice(player, shown, pick, {}, history, error)) {
    inspector_->set_history(std::move(history));
  } else {
    inspector_->set_history(std::nullopt);
  }
  changed();
}

void PageInspector::clear_choice() {
  if (!inspector_ || !inspector_->history()) return;
  inspector_->set_history(std::nullopt);
  changed();
}

const session::PixelHistory* PageInspector::choice() const {
  return inspector_ && inspector_->history() ? &*inspector_->history() : nullptr;
}

}  // namespace web
