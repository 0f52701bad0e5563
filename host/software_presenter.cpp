// The CPU's presenter: the sharp scaler draws the frame straight onto the
// window's surface, the picture scaler the inspector's picture, and the
// overlay is mixed in on top. Only what changed is handed to the display.
#include <SDL.h>

#include <algorithm>

#include "host/inspector_view.hpp"
#include "host/presenter.hpp"
#include "inspect/inspector.hpp"
#include "platform/dac.hpp"
#include "session/sharp_scaler.hpp"

namespace host {

namespace {

// Factors for the sharp scaler that make it nearest-neighbour.
constexpr int nearest_factor = 4096;

class SoftwarePresenter final : public Presenter {
 public:
  explicit SoftwarePresenter(SDL_Window* window) : window_(window) {}

  session::WindowSize drawable() override {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (s == nullptr) return {0, 0};
    return {s->w, s->h};
  }

  void frame_changed(const platform::Frame& /*f*/) override {}  // drawn from the frame itself
  void view_changed(const inspect::Picture& p) override {
    // Taken at the next show: the parts drawn anew since the last one.
    for (const inspect::Rect& r : p.changed) {
      const ViewRect part{r.x, r.y, r.width, r.height};
      if (std::find(view_parts_.begin(), view_parts_.end(), part) == view_parts_.end())
        view_parts_.push_back(part);
    }
  }

  void show_frame(const platform::Frame& f, const session::Layout& l, Scaling scaling,
                  const Overlay& overlay) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) return;
    const Placed now{Placed::frame, l.x, l.y, l.width, l.height, surface->w, surface->h, scaling};
    const bool relaid = !(now == placed_);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    if (relaid) {
      // A new size: the bars around the picture once, and the scaler's taps.
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      // Nearest-neighbour is the sharp scaler with factors so large that no
      // sample falls between two pixels.
      const bool nearest = scaling == Scaling::nearest;
      scaler_.set_layout(l.width, l.height, nearest ? nearest_factor : l.kx,
                         nearest ? nearest_factor : l.ky);
      placed_ = now;
    }
    std::array<std::uint32_t, 256> colours;
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const std::uint32_t rgb = platform::dac_rgb(f.dac, static_cast<std::uint8_t>(i));
      colours[i] = SDL_MapRGB(surface->format, static_cast<Uint8>(rgb >> 16),
                              static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb));
    }
    scaler_.draw(f.pixels.data(), colours, first_pixel(surface, l.x, l.y), surface->pitch);
    finish(surface, relaid, {{l.x, l.y, l.width, l.height}}, overlay);
  }

  void show_view(const inspect::Picture* p, const session::ViewRect& r,
                 const Overlay& overlay) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (p == nullptr || surface == nullptr || surface->format->BytesPerPixel != 4) return;
    const Placed now{Placed::view, r.x,        r.y, r.width,  r.height,
                     surface->w,   surface->h, {},  p->width, p->height};
    const bool relaid = !(now == placed_);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    // What the surface's view lacks, in its own pixels: all of it once laid
    // out afresh; else the picture's new parts, and where the overlay was
    // and is (it is mixed in over the picture).
    std::vector<ViewRect> parts;
    if (relaid) {
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      placed_ = now;
      parts.push_back({0, 0, r.width, r.height});
    } else {
      for (const ViewRect& changed : view_parts_) {
        parts.push_back(PictureScaler::reach(changed, p->width, p->height, r.width, r.height));
      }
      for (const ViewRect& o :
           {overlay_at_, ViewRect{overlay.x, overlay.y, overlay.width, overlay.height}}) {
        const int x0 = std::max(o.x, r.x), x1 = std::min(o.x + o.width, r.x + r.width);
        const int y0 = std::max(o.y, r.y), y1 = std::min(o.y + o.height, r.y + r.height);
        if (x0 < x1 && y0 < y1) parts.push_back({x0 - r.x, y0 - r.y, x1 - x0, y1 - y0});
      }
    }
    view_parts_.clear();
    overlay_at_ = {overlay.x, overlay.y, overlay.empty() ? 0 : overlay.width,
                   overlay.empty() ? 0 : overlay.height};
    std::uint8_t* first = first_pixel(surface, r.x, r.y);
    const SDL_PixelFormat* f = surface->format;
    if (!is_xrgb(f)) {
      converted_.resize(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height));
    }
    for (const ViewRect& part : parts) {
      if (is_xrgb(f)) {
        picture_scaler_.draw(p->pixels.data(), p->width, p->height, first, surface->pitch, r.width,
                             r.height, part);
        continue;
      }
      // Another layout of the surface's pixels: scaled as ours, then mapped.
      picture_scaler_.draw(p->pixels.data(), p->width, p->height,
                           reinterpret_cast<std::uint8_t*>(converted_.data()), r.width * 4, r.width,
                           r.height, part);
      for (int y = part.y; y < part.y + part.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(first + static_cast<std::ptrdiff_t>(y) *
                                                                 surface->pitch);
        const std::uint32_t* from = converted_.data() + static_cast<std::ptrdiff_t>(y) * r.width;
        for (int x = part.x; x < part.x + part.width; ++x) row[x] = map(f, from[x]);
      }
    }
    for (ViewRect& part : parts) {
      part.x += r.x;
      part.y += r.y;
    }
    finish(surface, relaid, parts, overlay);
  }

  void relaid() override { placed_ = {}; }

 private:
  // What the surface was last laid out for: a change draws the bars afresh.
  struct Placed {
    enum Kind { none, frame, view } kind = none;
    int x = 0, y = 0, width = 0, height = 0;
    int surface_width = 0, surface_height = 0;
    Scaling scaling = Scaling::sharp;
    int picture_width = 0, picture_height = 0;  // the inspector's
    bool operator==(const Placed&) const = default;
  };

  static bool is_xrgb(const SDL_PixelFormat* f) {
    return f->Rmask == 0xFF0000u && f->Gmask == 0xFF00u && f->Bmask == 0xFFu;
  }
  static std::uint32_t map(const SDL_PixelFormat* f, std::uint32_t rgb) {
    return SDL_MapRGB(f, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                      static_cast<Uint8>(rgb));
  }
  static std::uint8_t* first_pixel(SDL_Surface* s, int x, int y) {
    return static_cast<std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch +
           static_cast<std::ptrdiff_t>(x) * 4;
  }

  // The overlay mixed in, the surface unlocked and what changed (`shown`)
  // handed to the display.
  void finish(SDL_Surface* surface, bool relaid, const std::vector<ViewRect>& shown,
              const Overlay& o) {
    const SDL_PixelFormat* f = surface->format;
    const bool xrgb = is_xrgb(f);
    for (int y = 0; y < o.height; ++y) {
      if (o.y + y >= surface->h) break;
      auto* row = reinterpret_cast<std::uint32_t*>(first_pixel(surface, o.x, o.y + y));
      for (int x = 0; x < o.width && o.x + x < surface->w; ++x) {
        const std::uint32_t p = o.at(x, y);
        const std::uint32_t weight = (p >> 24) + (p >> 31);  // 0..256
        if (weight == 0) continue;
        const std::uint32_t colour = xrgb ? (p & 0xFFFFFFu) : map(f, p);
        row[x] = weight >= 256 ? colour : session::mix(row[x], colour, weight);
      }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (relaid) {
      SDL_UpdateWindowSurface(window_);
    } else if (!shown.empty()) {
      std::vector<SDL_Rect> rects;
      for (const ViewRect& v : shown) rects.push_back({v.x, v.y, v.width, v.height});
      SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }
  }

  SDL_Window* window_;
  Placed placed_;
  session::SharpScaler scaler_;
  PictureScaler picture_scaler_;
  std::vector<ViewRect> view_parts_;  // of the inspector's picture, drawn since it was last shown
  ViewRect overlay_at_{0, 0, 0, 0};   // over the view when it was last shown
  std::vector<std::uint32_t> converted_;  // on a surface of another pixel layout
};

}  // namespace

std::unique_ptr<Presenter> software_presenter(SDL_Window* window) {
  // The system's own framebuffer (shared memory on X11): SDL would otherwise
  // put the surface on a renderer again. Where there is none, SDL's will do.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_GetWindowSurface(window) == nullptr) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
    if (SDL_GetWindowSurface(window) == nullptr) return nullptr;
  }
  return std::make_unique<SoftwarePresenter>(window);
}

}  // namespace host
