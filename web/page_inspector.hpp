#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "inspect/inspector.hpp"
#include "session/explain.hpp"
#include "session/player.hpp"

namespace web {

// The inspector's view in the page: an inspector the player keeps in step
// with its PC, drawn only with the view on, when the page presents and
// something new has come in since it last drew (a paused page draws once).
class PageInspector {
 public:
  // Follows `player`'s PC from now on.
  void follow(session::Player& player);
  void set_on(bool on);
  void set_layout(inspect::Inspector::Layout layout);
  // A frame, a seek, a course or a choice came in.
  void changed() { ++seen_; }
  // The inspector following the course (null before one plays).
  inspect::Inspector* inspector() { return inspector_.get(); }
  // Draws `shown`, the frame on show, for the page when it is due.
  void present(session::Player& player, const platform::Frame& shown);
  // The view as last handed to the page, in RGBA bytes of its size, of which
  // the rectangle x, y, w, h is brought up to date (none before a view).
  const std::uint8_t* rgba(int x, int y, int w, int h);

  // The pixel history: the pixel or memory byte at point (x, y) of the view
  // chosen and explained at `shown`, the frame on show (elsewhere: none), the
  // choice moved by (dx, dy), cleared; the choice now (null: none).
  void choose_at(session::Player& player, const platform::Frame& shown, int x, int y);
  void move_choice(session::Player& player, const platform::Frame& shown, int dx, int dy);
  void clear_choice();
  const session::PixelHistory* choice() const;

 private:
  void choose(session::Player& player, const platform::Frame& shown,
              const inspect::Inspector::Pick& pick);

  std::unique_ptr<inspect::Inspector> inspector_;
  std::uint64_t seen_ = 0;
  std::uint64_t drawn_ = 0;
  const inspect::Picture* view_ = nullptr;  // the inspector's, as last handed to the page
  std::vector<std::uint8_t> rgba_;
  bool on_ = false;
  inspect::Inspector::Layout layout_ = inspect::Inspector::Layout::large;
};

}  // namespace web
