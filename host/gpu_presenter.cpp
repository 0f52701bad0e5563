// The GPU's presenter: the frame as a 320 x 200 texture, blown up by whole
// factors into a target texture and scaled smoothly from there; the
// inspector's picture and the overlay as textures of their own.
#include <SDL.h>

#include "host/presenter.hpp"
#include "inspect/inspector.hpp"
#include "session/colour.hpp"

namespace host {

namespace {

constexpr int width = platform::screen_width;
constexpr int height = platform::screen_height;

// Owns the renderer it is given and every texture made from it. frame_changed and view_changed
// fill textures; show_frame and show_view only draw what those hold, so the change must be handed
// over before the show.
class GpuPresenter final : public Presenter {
 public:
  explicit GpuPresenter(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~GpuPresenter() override {
    // Textures go before the renderer, since destroying the renderer frees its textures and would
    // leave these pointers dangling.
    for (SDL_Texture* t : {overlay_, view_, intermediate_, frame_}) {
      if (t != nullptr) SDL_DestroyTexture(t);
    }
    SDL_DestroyRenderer(renderer_);
  }
  GpuPresenter(const GpuPresenter&) = delete;
  GpuPresenter& operator=(const GpuPresenter&) = delete;

  bool start() {
    // Asked once; without render targets ensure_intermediate refuses and show_frame scales the
    // frame texture directly.
    targets_supported_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
    if (!create_frame_texture()) return false;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    return true;
  }

  session::WindowSize drawable() override {
    session::WindowSize s{0, 0};
    // The size in pixels, which on a high-density display can differ from the window's size in
    // screen units.
    SDL_GetRendererOutputSize(renderer_, &s.width, &s.height);
    return s;
  }

  void set_vsync(bool on) override { SDL_RenderSetVSync(renderer_, on ? 1 : 0); }

  void frame_changed(const platform::Frame& f) override {
    // The frame's pixels are palette indices, so a change of palette alone recolours the picture
    // and needs this whole conversion again.
    const std::array<std::uint32_t, 256> argb = session::argb_palette(f.dac);
    void* pixels = nullptr;
    int pitch = 0;
    // A locked texture's old contents are not readable, so the loops below write every pixel. If
    // the lock fails, the previous upload stays in place.
    if (SDL_LockTexture(frame_, nullptr, &pixels, &pitch) != 0) return;
    const std::uint8_t* src = f.pixels.data();
    for (int y = 0; y < height; ++y) {
      // The pitch is in bytes and may be more than width * 4, so each row's start is worked out
      // from it; the source rows follow each other without gaps.
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) +
                                                   static_cast<std::ptrdiff_t>(y) * pitch);
      for (int x = 0; x < width; ++x) row[x] = argb[*src++];
    }
    SDL_UnlockTexture(frame_);
  }

  void view_changed(const inspect::Picture& p) override {
    int w = 0;
    int h = 0;
    if (view_ != nullptr &&
        (SDL_QueryTexture(view_, nullptr, nullptr, &w, &h) != 0 || w != p.width || h != p.height)) {
      // The inspector changed layout.
      SDL_DestroyTexture(view_);
      view_ = nullptr;
    }
    if (view_ == nullptr) {
      // This format ignores the top byte, so the picture needs no alpha to be drawn opaque.
      view_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                p.width, p.height);
      if (view_ == nullptr) return;
      // A new texture holds nothing yet: all of the picture.
      SDL_UpdateTexture(view_, nullptr, p.pixels.data(), p.width * 4);
      return;
    }
    // Only the parts the inspector drew anew.
    for (const inspect::Rect& r : p.changed) {
      const SDL_Rect part{r.x, r.y, r.width, r.height};
      // The pointer is the rectangle's first pixel, but the pitch stays that of the whole picture:
      // in one 640 wide, a part at x 8, y 2 starts at pixel 2 * 640 + 8 = 1288.
      SDL_UpdateTexture(view_, &part,
                        p.pixels.data() + static_cast<std::ptrdiff_t>(r.y) * p.width + r.x,
                        p.width * 4);
    }
  }

  void show_frame(const platform::Frame& /*f*/, const session::Layout& l, Scaling scaling,
                  const Overlay& overlay) override {
    SDL_Texture* source = frame_;
    // Factors of 3 and 4 make a 960 x 800 intermediate. If there can be none, `source` stays the
    // frame, with its nearest scaling.
    if (scaling != Scaling::nearest && ensure_intermediate(l.kx, l.ky)) {
      // Whole pixels first, so every row keeps its height; then the smooth fit.
      SDL_SetRenderTarget(renderer_, intermediate_);
      SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
      // Back to the window before anything else is drawn, or the clear and the copy below would
      // land in the intermediate texture.
      SDL_SetRenderTarget(renderer_, nullptr);
      source = intermediate_;
    }
    const SDL_Rect dst{l.x, l.y, l.width, l.height};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // Clears the borders around `dst` too, which the copy does not reach.
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, source, nullptr, &dst);
    draw_overlay(overlay);
    SDL_RenderPresent(renderer_);
  }

  void show_view(const inspect::Picture* p, const session::ViewRect& r,
                 const Overlay& overlay) override {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // With no picture, or no texture for it, the window is black but for the overlay.
    if (p != nullptr && view_ != nullptr) {
      // Whole multiples pixel for pixel; smooth only where it has to shrink.
      SDL_SetTextureScaleMode(view_,
                              r.width >= p->width ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
      const SDL_Rect dst{r.x, r.y, r.width, r.height};
      SDL_RenderCopy(renderer_, view_, nullptr, &dst);
    }
    draw_overlay(overlay);
    SDL_RenderPresent(renderer_);
  }

  void relaid() override {}  // every draw covers the whole window

  // Drops every texture and rebuilds only the frame's, refilled from `shown`. The intermediate and
  // the overlay are made again when next drawn; the view waits for the next view_changed, and
  // until then show_view leaves its place black.
  void device_reset(const platform::Frame& shown) override {
    for (SDL_Texture** t : {&overlay_, &view_, &intermediate_, &frame_}) {
      if (*t != nullptr) SDL_DestroyTexture(*t);
      *t = nullptr;
    }
    overlay_width_ = overlay_height_ = 0;
    if (create_frame_texture()) frame_changed(shown);
  }

 private:
  bool create_frame_texture() {
    frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               width, height);
    if (frame_ == nullptr) return false;
    // Nearest keeps the pixels hard-edged when they are blown up by whole factors; the smoothing
    // belongs to the intermediate texture.
    SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
    return true;
  }

  bool ensure_intermediate(int kx, int ky) {
    if (!targets_supported_) return false;
    // The texture's size depends on the factors alone, so resizing the window without changing
    // them reuses it.
    if (intermediate_ != nullptr && kx == intermediate_kx_ && ky == intermediate_ky_) return true;
    if (intermediate_ != nullptr) SDL_DestroyTexture(intermediate_);
    intermediate_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                      width * kx, height * ky);
    // Kept even when the creation failed: the null texture, not the factors, makes the next call
    // try again.
    intermediate_kx_ = kx;
    intermediate_ky_ = ky;
    if (intermediate_ == nullptr) return false;  // too large: scale the frame directly
    SDL_SetTextureScaleMode(intermediate_, SDL_ScaleModeLinear);
    return true;
  }

  void draw_overlay(const Overlay& o) {
    if (o.empty()) return;
    // The texture only grows: after an overlay of 200 x 20, one of 100 x 40 makes it 200 x 40, and
    // smaller ones then use its top left corner. This saves a new texture for each change of text.
    if (overlay_ == nullptr || o.width > overlay_width_ || o.height > overlay_height_) {
      if (overlay_ != nullptr) SDL_DestroyTexture(overlay_);
      overlay_width_ = std::max(o.width, overlay_width_);
      overlay_height_ = std::max(o.height, overlay_height_);
      overlay_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   overlay_width_, overlay_height_);
      if (overlay_ == nullptr) return;
      SDL_SetTextureBlendMode(overlay_, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(overlay_, SDL_ScaleModeNearest);
    }
    const SDL_Rect part{0, 0, o.width, o.height};
    SDL_UpdateTexture(overlay_, &part, o.argb.data(), o.width * 4);
    const SDL_Rect dst{o.x, o.y, o.width, o.height};
    // Copies just the part updated now, at its own size, so leftovers of a larger overlay beyond
    // it never show.
    SDL_RenderCopy(renderer_, overlay_, &part, &dst);
  }

  SDL_Renderer* renderer_;
  SDL_Texture* frame_ = nullptr;
  SDL_Texture* intermediate_ = nullptr;  // 320kx x 200ky, scaled smoothly to the window
  int intermediate_kx_ = 0;
  int intermediate_ky_ = 0;
  bool targets_supported_ = false;
  SDL_Texture* view_ = nullptr;
  SDL_Texture* overlay_ = nullptr;
  // The size of the texture, not of the overlay last drawn.
  int overlay_width_ = 0;
  int overlay_height_ = 0;
};

}  // namespace

std::unique_ptr<Presenter> gpu_presenter(SDL_Window* /*window*/, SDL_Renderer* renderer) {
  auto p = std::make_unique<GpuPresenter>(renderer);
  // On failure `p` destroys the renderer as it goes, so after a null result the caller must not
  // use it or destroy it again.
  if (!p->start()) return nullptr;
  return p;
}

}  // namespace host
