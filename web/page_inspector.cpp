#include "web/page_inspector.hpp"

#include <emscripten.h>

#include "session/colour.hpp"

// clang-format off
EM_JS(void, page_inspect, (const std::uint8_t* rgba, int width, int height), {
  Module.page.inspect(new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, rgba, width * height * 4), width, height));
});
// clang-format on

namespace web {

void PageInspector::follow(session::Player& player) {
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
  session::to_rgba(p.pixels, rgba_);
  page_inspect(rgba_.data(), p.width, p.height);
}

}  // namespace web
