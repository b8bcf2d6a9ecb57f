/*
 * Draws textures, text and triangles through one SDL_Renderer, which works either on an image in
 * memory or on a window. A factory builds the device, the Create and Render methods hand out
 * textures wrapped in SdlTexture, and the draw calls cast back to that type, so they accept only
 * textures made here. The target and the clip are renderer state that lasts from call to call, and
 * SetTarget drops the clip, so a clip has to be set after the target. Colour, alpha and blend mode
 * are state of each texture, so every draw sets them again.
 */
#include "platform/sdl/SdlRenderDevice.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include "platform/core/Math.h"

namespace zb {

namespace {

// Every texture is kept in the renderer's fastest format; images arrive as RGBA bytes.
constexpr Uint32 kTextureFormat = SDL_PIXELFORMAT_ARGB8888;
constexpr Uint32 kRgbaFormat = SDL_PIXELFORMAT_ABGR8888;  // bytes R, G, B, A on little and big endian alike

// Owns its SDL texture. SDL_DestroyRenderer frees the textures of its renderer too, so these
// objects must be gone before the device is. `opaque` changes only on an upload; render targets
// and texts keep false and are therefore blended.
class SdlTexture : public DeviceTexture {
public:
    SdlTexture(SDL_Texture* texture, int w, int h) : texture_(texture), w_(w), h_(h) {}
    ~SdlTexture() override { SDL_DestroyTexture(texture_); }
    int width() const override { return w_; }
    int height() const override { return h_; }
    SDL_Texture* get() const { return texture_; }
    /// Every pixel of the last upload is fully opaque: drawn untinted in alpha, it is a plain copy.
    bool opaque = false;

private:
    SDL_Texture* texture_;
    int w_, h_;
};

Uint8 Channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

SDL_Color ToSdl(Color c) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }

bool Near(float v, float scale) { return std::fabs(v) <= 1e-4f * std::max(1.0f, scale); }

}  // namespace

std::unique_ptr<SdlRenderDevice> SdlRenderDevice::CreateSoftware(int width, int height, std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "the screen size must be positive";
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it. From here on an early return
    // runs the destructor, which frees just the parts that were already made.
    std::unique_ptr<SdlRenderDevice> d(new SdlRenderDevice());
    d->surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, kTextureFormat);
    if (!d->surface_) {
        error = std::string("cannot make the screen image: ") + SDL_GetError();
        return nullptr;
    }
    d->renderer_ = SDL_CreateSoftwareRenderer(d->surface_);
    if (!d->renderer_) {
        error = std::string("cannot start the software renderer: ") + SDL_GetError();
        return nullptr;
    }
    d->width_ = width;
    d->height_ = height;
    SDL_SetRenderDrawBlendMode(d->renderer_, SDL_BLENDMODE_BLEND);
    return d;
}

std::unique_ptr<SdlRenderDevice> SdlRenderDevice::CreateForWindow(SDL_Window* window, int logicalWidth,
                                                                  int logicalHeight, std::string& error) {
    std::unique_ptr<SdlRenderDevice> d(new SdlRenderDevice());
    d->window_ = window;
    d->renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC |
                                                      SDL_RENDERER_TARGETTEXTURE);
    // The second try gives up acceleration and vsync but still asks for render textures, which
    // CreateTarget needs.
    if (!d->renderer_) d->renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!d->renderer_) {
        error = std::string("cannot start a renderer for the window: ") + SDL_GetError();
        return nullptr;  // the window is closed by the device's destructor
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(d->renderer_, &info);
    // The flags are read back from the renderer because the one obtained may lack what was asked
    // for, as after the fallback above.
    d->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    d->scales_ = info.name && std::string_view(info.name) != "software";
#ifdef __EMSCRIPTEN__
    // In a browser every read of the card's pixels is a round trip to the browser's drawing
    // process, which first finishes all it was asked to draw (measured at 8 to 14 ms a read).
    d->readsBackSlowly_ = d->scales_;
#endif
    d->width_ = logicalWidth;
    d->height_ = logicalHeight;
    // Letterboxing: the logical screen keeps its shape inside any window size, and mouse events
    // arrive in logical pixels.
    SDL_RenderSetLogicalSize(d->renderer_, logicalWidth, logicalHeight);
    SDL_SetRenderDrawBlendMode(d->renderer_, SDL_BLENDMODE_BLEND);
    return d;
}

// nullptr with `error` untouched means that this device reads its own pixels quickly enough and no
// separate screen is made; nullptr with `error` filled means that making one failed.
std::unique_ptr<RenderDevice> SdlRenderDevice::QuickReadScreen(int width, int height, std::string& error) {
    if (!readsBackSlowly_) return nullptr;
    return CreateSoftware(width, height, error);
}

// The real size in pixels, which differs from width() when the window is not at the logical size.
// The software screen has no window and keeps the starting values.
int SdlRenderDevice::outputWidth() const {
    int w = width_, h = height_;
    if (window_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    return w;
}

int SdlRenderDevice::outputHeight() const {
    int w = width_, h = height_;
    if (window_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    return h;
}

// The order matters: fonts are closed while the font library still runs, and the renderer goes
// before the surface or window it draws on. Fonts that failed to open are stored as nullptr and
// skipped.
SdlRenderDevice::~SdlRenderDevice() {
    for (auto& [key, font] : fonts_)
        if (font) TTF_CloseFont(font);
    if (ttfStarted_) TTF_Quit();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (window_) SDL_DestroyWindow(window_);
}

std::unique_ptr<DeviceTexture> SdlRenderDevice::CreateTexture(const RgbaImage& image, std::string& error) {
    // Four bytes a pixel, so a 2 x 3 image must bring exactly 24. The cast comes first so that the
    // whole product is worked out in size_t and not in int.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        error = "the image has no pixels or a wrong size";
        return nullptr;
    }
    SDL_Texture* t = SDL_CreateTexture(renderer_, kTextureFormat, SDL_TEXTUREACCESS_STATIC, image.width, image.height);
    if (!t) {
        error = std::string("cannot make a texture: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    auto texture = std::make_unique<SdlTexture>(t, image.width, image.height);
    // If the upload fails, `texture` goes out of scope here and frees the SDL texture.
    if (!UpdateTexture(*texture, image, error)) return nullptr;
    return texture;
}

// Replaces all pixels of a texture of the same size; a different size is refused. The bytes are
// reordered into converted_ first, because SDL_UpdateTexture expects them in the texture's own
// format.
bool SdlRenderDevice::UpdateTexture(DeviceTexture& texture, const RgbaImage& image, std::string& error) {
    auto& t = static_cast<SdlTexture&>(texture);
    if (image.width != t.width() || image.height != t.height() ||
        image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        error = "the image does not match the texture size";
        return false;
    }
    converted_.resize(image.rgba.size());
    int pitch = image.width * 4;
    if (SDL_ConvertPixels(image.width, image.height, kRgbaFormat, image.rgba.data(), pitch, kTextureFormat,
                          converted_.data(), pitch) != 0 ||
        SDL_UpdateTexture(t.get(), nullptr, converted_.data(), pitch) != 0) {
        error = std::string("cannot upload a texture: ") + SDL_GetError();
        return false;
    }
    // Most images give themselves away at their first clear pixel; a backdrop is read once.
    t.opaque = true;
    // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4.
    for (size_t i = 3; i < image.rgba.size(); i += 4)
        if (image.rgba[i] != 255) {
            t.opaque = false;
            break;
        }
    return true;
}

std::unique_ptr<DeviceTexture> SdlRenderDevice::CreateTarget(int width, int height, std::string& error) {
    SDL_Texture* t = SDL_CreateTexture(renderer_, kTextureFormat, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!t) {
        error = std::string("cannot make a render texture: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return std::make_unique<SdlTexture>(t, width, height);
}

// The cache owns the returned font, so callers must not close it. A file that failed to open is
// not tried again, whereas a failed start of the library is not cached and the next call tries
// anew.
_TTF_Font* SdlRenderDevice::Font(const std::filesystem::path& file, int size, std::string& error) {
    auto key = std::make_tuple(file.string(), size);
    if (auto it = fonts_.find(key); it != fonts_.end()) {
        if (!it->second) error = "font " + file.string() + " could not be opened";
        return it->second;
    }
    if (!ttfStarted_) {
        if (TTF_Init() != 0) {
            error = std::string("cannot start the font library: ") + TTF_GetError();
            return nullptr;
        }
        ttfStarted_ = true;
    }
    TTF_Font* font = TTF_OpenFont(file.string().c_str(), size);
    if (!font) error = "font " + file.string() + ": " + TTF_GetError();
    fonts_[key] = font;
    return font;
}

std::unique_ptr<DeviceTexture> SdlRenderDevice::RenderText(const TextRequest& request, std::string& error) {
    if (request.utf8.empty()) {
        error = "empty text";
        return nullptr;
    }
    // The clamp also limits the cache key: sizes of 0 and below all share the font of size 1.
    TTF_Font* font = Font(request.fontFile, std::clamp(request.pixelSize, 1, 1000), error);
    if (!font) return nullptr;
    std::string text(request.utf8);
    // The font object is shared by every text of this file and size, so the alignment left by the
    // previous text has to be overwritten. Values other than 0 and 2 are centred.
    TTF_SetFontWrappedAlign(font, request.align == 0   ? TTF_WRAPPED_ALIGN_LEFT
                                  : request.align == 2 ? TTF_WRAPPED_ALIGN_RIGHT
                                                       : TTF_WRAPPED_ALIGN_CENTER);
    // The glyphs are rendered white so that the tint given to DrawQuad becomes the text's colour.
    SDL_Color white{255, 255, 255, 255};
    bool multiline = request.wrapWidth > 0 || text.find('\n') != std::string::npos;
    // The plain call draws a single line. In the wrapped one a width of 0 breaks only at newlines,
    // which is why a negative width is raised to 0.
    SDL_Surface* s = multiline ? TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white, std::max(0, request.wrapWidth))
                               : TTF_RenderUTF8_Blended(font, text.c_str(), white);
    if (!s) {
        error = std::string("cannot render a text: ") + TTF_GetError();
        return nullptr;
    }
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    // The size is copied out before the surface is freed, as the texture wrapper needs it
    // afterwards.
    int w = s->w, h = s->h;
    SDL_FreeSurface(s);
    if (!t) {
        error = std::string("cannot make a text texture: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return std::make_unique<SdlTexture>(t, w, h);
}

// nullptr selects the device's own screen.
void SdlRenderDevice::SetTarget(DeviceTexture* target) {
    SDL_SetRenderTarget(renderer_, target ? static_cast<SdlTexture*>(target)->get() : nullptr);
    SDL_RenderSetClipRect(renderer_, nullptr);
}

// Replaces every pixel of the current target, alpha included, without blending. The clip is lifted
// meanwhile and put back only if one was enabled, since restoring the rectangle alone would not
// tell "none" apart.
void SdlRenderDevice::Clear(Color color) {
    SDL_Color c = ToSdl(color);
    SDL_Rect clip;
    SDL_RenderGetClipRect(renderer_, &clip);
    bool clipped = SDL_RenderIsClipEnabled(renderer_);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderClear(renderer_);
    if (clipped) SDL_RenderSetClipRect(renderer_, &clip);
}

// This wipes the picture area of the window as well as the bars, so it has to come before the
// picture is drawn there. A render texture in use is set aside and selected again afterwards. The
// software screen has no bars.
void SdlRenderDevice::FillBars(Color color) {
    if (!window_) return;
    // With a logical size, clearing the window's own screen clears all of it, bars included.
    SDL_Texture* target = SDL_GetRenderTarget(renderer_);
    if (target) SDL_SetRenderTarget(renderer_, nullptr);
    SDL_Color c = ToSdl(color);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, 255);
    SDL_RenderClear(renderer_);
    if (target) SDL_SetRenderTarget(renderer_, target);
}

void SdlRenderDevice::SetClip(std::optional<PixelRect> clip) {
    if (!clip) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    // SDL takes an empty rectangle for "no clip", so an empty clip becomes one pixel off-screen.
    SDL_Rect r{clip->x, clip->y, clip->w, clip->h};
    if (clip->Empty()) r = {-10, -10, 1, 1};
    SDL_RenderSetClipRect(renderer_, &r);
}

// `m` places the unit square on the target: (a, b) is the picture's top edge, (c, d) its left edge
// and (tx, ty) the corner where they meet. The simplest SDL call that can show that shape is
// chosen: a plain copy, a turned copy, or triangles.
void SdlRenderDevice::DrawQuad(DeviceTexture& texture, PixelRect source, const Affine2& m, Color tint) {
    auto& t = static_cast<SdlTexture&>(texture);
    SDL_Color c = ToSdl(tint);
    if (c.a == 0 || source.Empty()) return;
    SDL_SetTextureColorMod(t.get(), c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t.get(), c.a);
    // An opaque image drawn at full alpha covers what is under it: copied, not blended.
    SDL_SetTextureBlendMode(t.get(), t.opaque && c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_Rect src{source.x, source.y, source.w, source.h};
    float scale = std::fabs(m.a) + std::fabs(m.b) + std::fabs(m.c) + std::fabs(m.d);
    if (Near(m.b, scale) && Near(m.c, scale)) {
        // Axis-aligned, maybe mirrored: the common case, and the fastest path of every renderer.
        SDL_FRect dst{m.tx + std::min(0.0f, m.a), m.ty + std::min(0.0f, m.d), std::fabs(m.a), std::fabs(m.d)};
        int flip = (m.a < 0 ? SDL_FLIP_HORIZONTAL : 0) | (m.d < 0 ? SDL_FLIP_VERTICAL : 0);
        if (flip == 0)
            SDL_RenderCopyF(renderer_, t.get(), &src, &dst);
        else
            SDL_RenderCopyExF(renderer_, t.get(), &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
        return;
    }
    float w = std::hypot(m.a, m.b), h = std::hypot(m.c, m.d);
    // The dot product of the two edges is zero when they are at right angles. It is a product of
    // two lengths, so the tolerance is scaled by the square.
    if (Near(m.a * m.c + m.b * m.d, scale * scale)) {
        // Turned (and maybe mirrored) without shear: SDL turns clockwise on screen about the centre.
        float det = m.a * m.d - m.b * m.c;
        // SDL flips the picture before turning it, so for a mirrored one the angle is measured
        // along the reversed top edge. For a = 0, b = 20, c = -10, d = 0 the determinant is 200,
        // so nothing is mirrored and the angle is 90 degrees; the 20 x 10 rectangle is centred on
        // (tx - 5, ty + 10).
        bool mirrored = det < 0;
        double angle = std::atan2(mirrored ? -m.b : m.b, mirrored ? -m.a : m.a) * 180.0 / kPiDouble;
        float cx = m.tx + (m.a + m.c) * 0.5f, cy = m.ty + (m.b + m.d) * 0.5f;
        SDL_FRect dst{cx - w * 0.5f, cy - h * 0.5f, w, h};
        SDL_RenderCopyExF(renderer_, t.get(), &src, &dst, angle, nullptr, mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
        return;
    }
    // Sheared: two textured triangles.
    float u0 = static_cast<float>(source.x) / t.width(), v0 = static_cast<float>(source.y) / t.height();
    // Texture coordinates are fractions of the whole texture: a source 32 wide at x = 32 in a
    // texture 128 wide spans 0.25 to 0.5.
    float u1 = static_cast<float>(source.x + source.w) / t.width(), v1 = static_cast<float>(source.y + source.h) / t.height();
    DeviceVertex q[4] = {{m.Apply({0, 0}), tint, {u0, v0}},
                         {m.Apply({1, 0}), tint, {u1, v0}},
                         {m.Apply({1, 1}), tint, {u1, v1}},
                         {m.Apply({0, 1}), tint, {u0, v1}}};
    // Both triangles share the diagonal from q[0] to q[2], so together they cover the quad without
    // a gap.
    DeviceVertex tri[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
    DrawTriangles(&texture, tri);
}

// Each three vertices make one triangle of their own. Without a texture the vertex colours alone
// are drawn.
void SdlRenderDevice::DrawTriangles(DeviceTexture* texture, std::span<const DeviceVertex> vertices) {
    if (vertices.size() < 3) return;
    std::vector<SDL_Vertex> v;
    v.reserve(vertices.size());
    // SDL refuses the whole batch for a coordinate a rounding step outside 0..1.
    for (const DeviceVertex& d : vertices)
        v.push_back({{d.position.x, d.position.y}, ToSdl(d.color),
                     {std::clamp(d.uv.x, 0.0f, 1.0f), std::clamp(d.uv.y, 0.0f, 1.0f)}});
    SDL_Texture* t = nullptr;
    if (texture) {
        t = static_cast<SdlTexture*>(texture)->get();
        // The vertex colours carry the tint here, their alpha too.
        SDL_SetTextureColorMod(t, 255, 255, 255);
        SDL_SetTextureAlphaMod(t, 255);
        // DrawQuad may have left this texture in copy mode, in which the alpha of the vertices
        // would have no effect.
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    }
    // Whole triangles only: 8 vertices draw 6 and leave out the last 2.
    int count = static_cast<int>(v.size() / 3 * 3);
    SDL_RenderGeometry(renderer_, t, v.data(), count, nullptr, 0);
}

// Reads the current target, be it a render texture or the software screen, as tightly packed RGBA
// rows, the layout that UpdateTexture takes. Refusing a window's screen leaves `out` alone, but
// after a failed read it already has the new size.
bool SdlRenderDevice::ReadPixels(RgbaImage& out, std::string& error) {
    int w = 0, h = 0;
    if (SDL_Texture* target = SDL_GetRenderTarget(renderer_)) {
        SDL_QueryTexture(target, nullptr, nullptr, &w, &h);
    } else if (surface_) {
        w = surface_->w;
        h = surface_->h;
    } else {
        error = "the window's screen is read through a render texture";
        return false;
    }
    out.width = w;
    out.height = h;
    out.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    if (SDL_RenderReadPixels(renderer_, nullptr, kRgbaFormat, out.rgba.data(), w * 4) != 0) {
        error = std::string("cannot read the pixels: ") + SDL_GetError();
        return false;
    }
    return true;
}

// SDL does not promise to keep the drawn picture after this call, so the next frame has to be
// drawn in full.
void SdlRenderDevice::Present() { SDL_RenderPresent(renderer_); }

}  // namespace zb
