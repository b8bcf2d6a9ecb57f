#include "platform/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <type_traits>

#include <stb_image_write.h>

#include "platform/core/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/DrawHelpers.h"
#include "platform/render/Gizmos.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/storage/DataFolder.h"
#include "platform/ui/Widgets.h"

namespace zb {

using namespace draw;

namespace {

/// Pixels of world sprites per world unit for a render texture shown without a set size.
constexpr float kRenderTexturePixelsPerUnit = 100;
constexpr int kMaxCaptureScale = 4;
constexpr Color kMagenta{1, 0, 1, 1};
constexpr int kCircleSegments = 40;
/// The working textures of an image effect grow and shrink in steps of this many pixels.
constexpr int kEffectStep = 64;

/// `a` less `b`, as up to four rectangles that do not overlap.
std::vector<PixelRect> Subtract(PixelRect a, PixelRect b) {
    PixelRect i = Intersect(a, b);
    if (i.Empty()) return {a};
    std::vector<PixelRect> out;
    if (i.y > a.y) out.push_back({a.x, a.y, a.w, i.y - a.y});                            // above
    if (i.y + i.h < a.y + a.h) out.push_back({a.x, i.y + i.h, a.w, a.y + a.h - i.y - i.h});  // below
    if (i.x > a.x) out.push_back({a.x, i.y, i.x - a.x, i.h});                            // left
    if (i.x + i.w < a.x + a.w) out.push_back({i.x + i.w, i.y, a.x + a.w - i.x - i.w, i.h});  // right
    return out;
}

/// Copies the pixels of `from` inside `part` into the top left of `to` (made width x height
/// pixels); the rest of `to` is clear.
void CopyRows(const RgbaImage& from, PixelRect part, RgbaImage& to, int width, int height) {
    to.width = width;
    to.height = height;
    to.rgba.resize(static_cast<size_t>(width) * height * 4);
    part = Intersect(part, {0, 0, from.width, from.height});
    int w = std::min(width, part.w), h = std::min(height, part.h);
    const size_t row = static_cast<size_t>(width) * 4, copied = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = &to.rgba[static_cast<size_t>(y) * row];
        std::memcpy(out, &from.rgba[(static_cast<size_t>(part.y + y) * from.width + part.x) * 4], copied);
        std::memset(out + copied, 0, row - copied);
    }
    std::memset(to.rgba.data() + static_cast<size_t>(h) * row, 0, static_cast<size_t>(height - h) * row);
}

/// The box of the pixels of `img` that are not wholly clear (empty when there are none).
PixelRect InkBounds(const RgbaImage& img) {
    int x0 = img.width, x1 = -1, y0 = -1, y1 = -1;
    for (int y = 0; y < img.height; ++y) {
        const std::uint8_t* row = &img.rgba[static_cast<size_t>(y) * img.width * 4];
        int first = -1, last = -1;
        for (int x = 0; x < img.width; ++x)
            if (row[x * 4 + 3]) {
                if (first < 0) first = x;
                last = x;
            }
        if (first < 0) continue;
        if (y0 < 0) y0 = y;
        y1 = y;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
    }
    if (y0 < 0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

Affine2 ViewOf(const Camera& camera, int width, int height) {
    float ppu = static_cast<float>(height) / (2 * camera.orthographicSize);
    Vec3 c = camera.transform().position();
    return {ppu, 0, 0, -ppu, width * 0.5f - c.x * ppu, height * 0.5f + c.y * ppu};
}

}  // namespace

struct Renderer::Scene {
    std::vector<SpriteRenderer*> sprites;  // by sorting order, equal orders in hierarchy order
    std::vector<SpriteMask*> masks;        // hierarchy order
    std::vector<Camera*> cameras;          // by depth
    std::vector<Canvas*> canvases;         // outermost canvases only, by sorting order
};

namespace {

/// Whether `o` or one of its ancestors is in `holders`.
bool AtOrBelow(const GameObject& o, const std::vector<const GameObject*>& holders) {
    for (const Transform* t = &o.transform(); t; t = t->parent())
        if (std::find(holders.begin(), holders.end(), &t->gameObject()) != holders.end()) return true;
    return false;
}

}  // namespace

void Renderer::ComponentActiveChanged(Component& c, bool active) {
    if (!active) {
        auto it = std::find_if(drawables_.begin(), drawables_.end(), [&c](const Drawable& d) { return d.component == &c; });
        if (it != drawables_.end()) drawables_.erase(it);  // the rest keep their order
        return;
    }
    Drawable::Kind kind;
    if (dynamic_cast<SpriteRenderer*>(&c)) kind = Drawable::Kind::kSprite;
    else if (dynamic_cast<SpriteMask*>(&c)) kind = Drawable::Kind::kMask;
    else if (dynamic_cast<Camera*>(&c)) kind = Drawable::Kind::kCamera;
    else if (dynamic_cast<Canvas*>(&c)) kind = Drawable::Kind::kCanvas;
    else return;
    const auto& all = c.gameObject().components();
    std::uint32_t slot = 0;
    while (slot < all.size() && all[slot].get() != &c) ++slot;
    drawables_.push_back({&c, kind, slot});
    drawablesOrdered_ = false;
}

Renderer::Scene Renderer::Gather() {
    if (!drawablesOrdered_ || orderedVersion_ != engine_.hierarchyVersion()) {
        std::sort(drawables_.begin(), drawables_.end(), [this](const Drawable& a, const Drawable& b) {
            std::uint32_t oa = engine_.HierarchyOrder(a.component->gameObject());
            std::uint32_t ob = engine_.HierarchyOrder(b.component->gameObject());
            return oa != ob ? oa < ob : a.slot < b.slot;
        });
        drawablesOrdered_ = true;
        orderedVersion_ = engine_.hierarchyVersion();
    }
    Scene s;
    std::vector<const GameObject*> withCanvas;  // the objects of the canvases taken
    for (const Drawable& d : drawables_) {
        Component* c = d.component;
        if (!c->enabled) continue;
        switch (d.kind) {
            case Drawable::Kind::kSprite: s.sprites.push_back(static_cast<SpriteRenderer*>(c)); break;
            case Drawable::Kind::kMask: s.masks.push_back(static_cast<SpriteMask*>(c)); break;
            case Drawable::Kind::kCamera: s.cameras.push_back(static_cast<Camera*>(c)); break;
            case Drawable::Kind::kCanvas:
                // A canvas inside another (or a second one on the same object) is drawn as part of it.
                if (AtOrBelow(c->gameObject(), withCanvas)) break;
                s.canvases.push_back(static_cast<Canvas*>(c));
                withCanvas.push_back(&c->gameObject());
                break;
        }
    }
    std::stable_sort(s.cameras.begin(), s.cameras.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    std::stable_sort(s.canvases.begin(), s.canvases.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    std::stable_sort(s.sprites.begin(), s.sprites.end(),
                     [](SpriteRenderer* a, SpriteRenderer* b) { return a->sortingOrder < b->sortingOrder; });
    return s;
}

Renderer::Renderer(Engine& engine, std::unique_ptr<RenderDevice> device)
    : engine_(engine), device_(std::move(device)), placed_(*device_) {
    sprites_.SetContentRoot(engine.config().contentRoot);
    engine_.ScreenToWorld = [](Vec2 screen) {
        Camera* c = Camera::main();
        return c && c->orthographicSize > 0 ? c->ScreenToWorld(screen) : screen;
    };
    // Objects made before the renderer are drawn too.
    for (Component* c : engine_.components())
        if (c && c->gameObject().activeInHierarchy()) ComponentActiveChanged(*c, true);
}

Renderer::~Renderer() {
    engine_.ScreenToWorld = nullptr;
    // Textures go before the device that made them.
    spriteTextures_.clear();
    placed_.Clear();
    texts_.Clear();
    renderTextures_.clear();
    white_.reset();
    effectTarget_.reset();
    effects_.clear();
    ClearQuickScreen();
}

// ---- resources ----------------------------------------------------------------------------

DeviceTexture& Renderer::White() {
    if (!white_) {
        whitePixels_ = RgbaImage{4, 4, std::vector<std::uint8_t>(4 * 4 * 4, 255)};
        std::string error;
        white_ = device_->CreateTexture(whitePixels_, error);
        if (!white_) Log::Error("drawing: " + error);
    }
    return *white_;
}

Renderer::SpriteTexture* Renderer::Sprite(const std::string& name) {
    if (auto it = spriteTextures_.find(name); it != spriteTextures_.end())
        return it->second.texture ? &it->second : nullptr;
    // The library logs a sprite that cannot be loaded and hands back its magenta placeholder.
    const SpriteImage& img = sprites_.Get(name);
    SpriteTexture entry;
    std::string error;
    entry.texture = device_->CreateTexture(img.image, error);
    if (!entry.texture) Log::Error("sprite " + name + ": " + error);
    else if (!device_->scalesTextures()) entry.pixels = img.image;  // resampled from, on a software screen
    entry.widthUnits = img.image.width / img.pixelsPerUnit;
    entry.heightUnits = img.image.height / img.pixelsPerUnit;
    entry.pivotX = img.pivotX;
    entry.pivotY = img.pivotY;
    // The texture (and, on a software screen, the copy above) holds the image from now on.
    if (entry.texture) sprites_.Forget(name);
    auto& slot = spriteTextures_[name] = std::move(entry);
    return slot.texture ? &slot : nullptr;
}

void Renderer::SetRenderTextureSize(const std::string& name, int width, int height) {
    renderTextureSizes_[name] = {std::max(1, width), std::max(1, height)};
    invalidated_ = true;
}

DeviceTexture* Renderer::RenderTextureFor(const std::string& name, bool create) {
    int w = engine_.config().screenWidth, h = engine_.config().screenHeight;
    if (auto s = renderTextureSizes_.find(name); s != renderTextureSizes_.end()) std::tie(w, h) = s->second;
    auto it = renderTextures_.find(name);
    if (it != renderTextures_.end() && (!create || (it->second.width == w && it->second.height == h)))
        return it->second.texture.get();
    if (!create) return nullptr;
    std::string error;
    RenderTexture rt{device_->CreateTarget(w, h, error), w, h};
    if (!rt.texture) {
        Log::Error("render texture " + name + ": " + error);
        return nullptr;
    }
    return (renderTextures_[name] = std::move(rt)).texture.get();
}

TextCache::Entry* Renderer::TextTexture(const std::string& key, const TextRequest& request) {
    return &texts_.Get(key, drawCount_, [&] {
        std::string error;
        TextCache::Entry entry{device_->RenderText(request, error), {}, drawCount_, {}};
        if (!entry.texture && std::find(reportedFonts_.begin(), reportedFonts_.end(), error) == reportedFonts_.end()) {
            // Once per reason: a missing font would otherwise fill the log every frame.
            Log::Error("text: " + error);
            reportedFonts_.push_back(error);
        }
        // With its pixels known, a text is drawn like a sprite: resampled and tinted once.
        if (entry.texture && !device_->scalesTextures() && !ReadBack(*entry.texture, entry.pixels)) entry.pixels = {};
        return entry;
    });
}

bool Renderer::ReadBack(DeviceTexture& texture, RgbaImage& out) {
    int w = texture.width(), h = texture.height();
    std::string error;
    auto scratch = device_->CreateTarget(w, h, error);
    if (!scratch) return false;
    device_->SetTarget(scratch.get());
    device_->Clear(Color::Clear());
    device_->DrawQuad(texture, {0, 0, w, h}, {static_cast<float>(w), 0, 0, static_cast<float>(h), 0, 0}, Color::White());
    bool ok = device_->ReadPixels(out, error);
    device_->SetTarget(target_);
    if (!ok || out.width != w || out.height != h) return false;
    // Blended over clear pixels the colours come back multiplied by their alpha.
    for (size_t i = 0; i < out.rgba.size(); i += 4) {
        unsigned a = out.rgba[i + 3];
        for (int k = 0; k < 3; ++k)
            out.rgba[i + k] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (out.rgba[i + k] * 255u + a / 2) / a));
    }
    return true;
}

void Renderer::Target(DeviceTexture* target) {
    target_ = target;
    device_->SetTarget(target);
}

DeviceTexture* Renderer::Intermediate(std::unique_ptr<DeviceTexture>& slot, int width, int height) {
    if (slot && slot->width() == width && slot->height() == height) return slot.get();
    std::string error;
    slot = device_->CreateTarget(width, height, error);
    if (!slot) Log::Error("image effect: " + error);
    return slot.get();
}

namespace {

// Draws `pixels` as a software screen draws a sprite: resampled once for the placement `m` (kept
// in `cache`) and copied with its corner on a whole pixel, as the resampled image expects. False
// when the placement is too large to resample or the cache cannot hold it.
bool DrawResampled(RenderDevice& device, ResampleCache& cache, const RgbaImage& pixels, const Affine2& m, Color tint,
                   std::uint64_t frame) {
    if (PlacedPixels({m.a, m.b, m.c, m.d}) > kMaxPlacedPixels) return false;
    ResampleCache::Entry* p = cache.Find(pixels, m, frame);
    if (!p) return false;
    float x = std::floor(m.tx + 0.5f) + static_cast<float>(p->offsetX);
    float y = std::floor(m.ty + 0.5f) + static_cast<float>(p->offsetY);
    float w = static_cast<float>(p->texture->width()), h = static_cast<float>(p->texture->height());
    DeviceTexture& shown = cache.Tinted(pixels, *p, tint, frame);
    device.DrawQuad(shown, {0, 0, shown.width(), shown.height()}, {w, 0, 0, h, x, y}, tint);
    return true;
}

}  // namespace

void Renderer::DrawPlaceholder(const Affine2& unitToTarget) { device_->DrawQuad(White(), {0, 0, 4, 4}, unitToTarget, kMagenta); }


void Renderer::DrawTexture(DeviceTexture& texture, const RgbaImage* pixels, const Affine2& m, Color tint) {
    if (tint.a <= 0) return;
    PixelRect src{0, 0, texture.width(), texture.height()};
    if (pixels && DrawResampled(*device_, placed_, *pixels, m, tint, drawCount_)) return;
    if (std::fabs(m.b) < kOwnSizeSlack && std::fabs(m.c) < kOwnSizeSlack &&
        std::fabs(m.a - static_cast<float>(src.w)) < kOwnSizeSlack &&
        std::fabs(m.d - static_cast<float>(src.h)) < kOwnSizeSlack) {
        // At its own size (a text, most often): on whole pixels it is a plain copy.
        Affine2 whole{static_cast<float>(src.w), 0, 0, static_cast<float>(src.h), std::floor(m.tx + 0.5f),
                      std::floor(m.ty + 0.5f)};
        device_->DrawQuad(texture, src, whole, tint);
        return;
    }
    device_->DrawQuad(texture, src, m, tint);
}

// ---- the frame ------------------------------------------------------------------------------

void Renderer::FollowOutputResolution() {
    if (!device_->scalesTextures()) return;
    const int w = device_->width(), h = device_->height();
    if (w <= 0 || h <= 0) return;
    float shown = std::min(static_cast<float>(device_->outputWidth()) / static_cast<float>(w),
                           static_cast<float>(device_->outputHeight()) / static_cast<float>(h));
    float scale = static_cast<float>(std::clamp(static_cast<int>(std::lround(shown * 4)), 1, 4)) / 4;
    if (scale == sprites_.resolution()) return;
    spriteTextures_.clear();
    placed_.Clear();
    if (quickPlaced_) quickPlaced_->Clear();
    quickSprites_.clear();
    sprites_.SetResolution(scale);
}

void Renderer::Draw() {
    if (!drawEveryFrame_) return;
    FollowOutputResolution();
    // Gizmos are gathered from every behaviour's own drawing hook: not digested, always drawn.
    Scene scene = Gather();
    std::uint64_t print = Fingerprint(scene);
    if (!invalidated_ && !gizmos_ && framesPresented_ > 0 && print == shownFingerprint_) {
        ++framesSkipped_;
        return;
    }
    ++drawCount_;
    DrawFrame(scene, nullptr, device_->width(), device_->height(), gizmos_);
    device_->Present();
    ++framesPresented_;
    shownFingerprint_ = print;
    invalidated_ = false;
}

namespace {

/// FNV-1a over the values a frame is drawn from, in the order they are drawn.
class Digest {
public:
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) h_ = (h_ ^ p[i]) * 1099511628211ull;
    }
    template <class T>
    Digest& operator<<(const T& v) requires std::is_arithmetic_v<T> || std::is_enum_v<T> {
        Bytes(&v, sizeof v);
        return *this;
    }
    Digest& operator<<(std::string_view s) {
        *this << s.size();
        Bytes(s.data(), s.size());
        return *this;
    }
    Digest& operator<<(const std::string& s) { return *this << std::string_view(s); }
    Digest& operator<<(Vec2 v) { return *this << v.x << v.y; }
    Digest& operator<<(Vec3 v) { return *this << v.x << v.y << v.z; }
    Digest& operator<<(Color c) { return *this << c.r << c.g << c.b << c.a; }
    Digest& operator<<(const Affine2& m) { return *this << m.a << m.b << m.c << m.d << m.tx << m.ty; }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 14695981039346656037ull;
};

/// What DrawUiNode reads from a UI object and its children.
void DigestUi(Digest& d, GameObject& o, bool root) {
    d << o.activeSelf();
    if (!o.activeSelf()) return;
    const Transform& t = o.transform();
    if (!root) d << t.localPosition << t.localEulerAngles.z << t.localScale;
    if (auto* b = root ? nullptr : Enabled<Button>(o)) d << b->hovered();  // the hover look's size
    if (auto* r = o.GetComponent<RectTransform>()) d << 1 << r->size << r->pivot;
    else d << 0;
    if (auto* img = Enabled<Image>(o)) {
        d << 1 << img->sprite << img->color << img->fillMethod << img->fillAmount;
        if (auto* b = Enabled<Button>(o)) d << 1 << b->interactable << b->pressed();
        else d << 0;
    } else {
        d << 0;
    }
    if (auto* text = Enabled<Text>(o))
        d << 1 << text->text() << text->fontSize << text->color << text->alignment << text->bold << text->outline;
    else d << 0;
    d << (Enabled<ScrollRect>(o) != nullptr);
    d << t.children().size();
    for (Transform* child : t.children()) DigestUi(d, child->gameObject(), false);
}

}  // namespace

std::uint64_t Renderer::Fingerprint(const Scene& scene) {
    Digest d;
    d << device_->width() << device_->height() << device_->outputWidth() << device_->outputHeight();
    d << scene.cameras.size();
    for (Camera* c : scene.cameras)
        d << c->transform().position() << c->orthographicSize << c->backgroundColor << c->depth << c->targetTexture
          << c->cullingMask << static_cast<bool>(c->imageEffect) << c->imageEffectReach << c->imageEffectGrid
          << c->imageEffectKey;
    d << scene.masks.size();
    for (SpriteMask* m : scene.masks) d << m->sprite << m->size << m->gameObject().layer << m->transform().LocalToWorld();
    d << scene.sprites.size();
    for (SpriteRenderer* s : scene.sprites)
        d << s->sprite << s->color << s->sortingOrder << s->flipX << s->flipY << s->maskInteraction << s->size
          << s->gameObject().layer << s->transform().LocalToWorld();
    d << scene.canvases.size();
    for (Canvas* c : scene.canvases) {
        d << c->sortingOrder;
        DigestUi(d, c->gameObject(), true);
    }
    return d.value();
}

void Renderer::EndOfFrame() {
    // The resampled images of the texts dropped go with them: a later text could reuse their
    // place in memory.
    if (auto dropped = texts_.Trim(drawCount_); !dropped.empty()) placed_.Forget(std::move(dropped));
    placed_.Trim(drawCount_);
    if (quickPlaced_) quickPlaced_->Trim(drawCount_);
}

void Renderer::DrawFrame(Scene& scene, DeviceTexture* target, int width, int height, bool withGizmos) {
    // The image effects come first. Each reads its camera's picture back, and a read waits until
    // the device has drawn everything asked of it before: at the start of the frame that is the
    // effect's own sprites, not the whole scene under them. The pictures are the same.
    size_t used = 0;
    for (Camera* cam : scene.cameras) {
        if (!cam->imageEffect || cam->orthographicSize <= 0) continue;
        DeviceTexture* into = target;
        int w = width, h = height;
        if (!cam->targetTexture.empty()) {
            into = RenderTextureFor(cam->targetTexture, true);
            if (!into) continue;
            w = into->width();
            h = into->height();
        }
        if (used == effects_.size()) effects_.emplace_back();
        EffectResult& slot = effects_[used++];
        slot.camera = cam;
        ApplyEffect(scene, *cam, into, w, h, slot);
    }
    for (size_t i = used; i < effects_.size(); ++i) effects_[i].camera = nullptr;

    if (!target) {
        // The bars around a letterboxed screen continue the scene's own background.
        Camera* main = Camera::main();
        Camera* first = nullptr;
        for (Camera* cam : scene.cameras)
            if (cam->targetTexture.empty() && !first) first = cam;
        Camera* shown = main && main->targetTexture.empty() && main->enabled ? main : first;
        Target(nullptr);
        device_->FillBars(shown ? shown->backgroundColor : Color::Black());
    }
    for (Camera* cam : scene.cameras) {
        if (cam->targetTexture.empty()) continue;
        if (DeviceTexture* rt = RenderTextureFor(cam->targetTexture, true))
            DrawCamera(scene, *cam, rt, rt->width(), rt->height(), true);
    }
    bool cleared = false;
    for (Camera* cam : scene.cameras) {
        if (!cam->targetTexture.empty()) continue;
        DrawCamera(scene, *cam, target, width, height, !cleared);
        cleared = true;
    }
    Target(target);
    if (!cleared) device_->Clear(Color::Black());
    for (Canvas* canvas : scene.canvases) DrawCanvas(*canvas, width, height);
    device_->SetClip(std::nullopt);
    if (withGizmos) DrawGizmos(width, height);
}

void Renderer::DrawCamera(Scene& scene, Camera& camera, DeviceTexture* target, int width, int height, bool clear) {
    if (camera.orthographicSize <= 0) return;
    Target(target);
    if (!camera.imageEffect) {
        DrawWorld(scene, camera, width, height, clear, {0, 0, width, height});
        return;
    }
    // Worked on at the start of the frame (DrawFrame); shown here, in the camera's turn.
    auto done = std::find_if(effects_.begin(), effects_.end(), [&camera](const EffectResult& e) { return e.camera == &camera; });
    if (done == effects_.end() || !done->shown || !done->image) return;
    device_->DrawQuad(*done->image, done->source, done->placement, Color::White());
}

void Renderer::ApplyEffect(Scene& scene, Camera& camera, const DeviceTexture* target, int width, int height,
                           EffectResult& out) {
    out.shown = false;
    // The part of the image that the effect works on: all of it, or, for an effect that spreads
    // what was drawn by a known reach over a clear background, the drawn sprites' box grown by
    // that reach, on the effect's grid (the rest of its image would stay clear).
    PixelRect area{0, 0, width, height};
    if (camera.imageEffectReach >= 0 && camera.backgroundColor.a <= 0) {
        PixelRect drawn = DrawnBounds(scene, camera, width, height);
        if (drawn.Empty()) return;
        int grid = std::max(1, camera.imageEffectGrid), reach = camera.imageEffectReach;
        int x0 = std::max(0, (drawn.x - reach) / grid * grid), y0 = std::max(0, (drawn.y - reach) / grid * grid);
        int x1 = std::min(width, drawn.x + drawn.w + reach), y1 = std::min(height, drawn.y + drawn.h + reach);
        area = {x0, y0, x1 - x0, y1 - y0};
    }
    // On a graphics card the effect works at the resolution that the window shows, in quarters
    // of the screen's (a 540 x 960 window shows half of it): the image drawn, read back, worked
    // on and uploaded shrinks with it, and the card scales the result up. A software screen, and
    // a capture or a render texture, get every pixel.
    int quarters = 4;
    if (!target && device_->scalesTextures() && camera.imageEffectGrid % 4 == 0 && width % 4 == 0 && height % 4 == 0) {
        float shown = std::min(static_cast<float>(device_->outputWidth()) / static_cast<float>(width),
                               static_cast<float>(device_->outputHeight()) / static_cast<float>(height));
        quarters = std::clamp(static_cast<int>(std::lround(shown * 4)), 1, 4);
    }
    const int workW = width / 4 * quarters, workH = height / 4 * quarters;
    auto down = [&](int v) { return v / 4 * quarters; };
    auto downUp = [&](int v) { return (v * quarters + 3) / 4; };
    PixelRect work = quarters == 4 ? area
                                   : Intersect({down(area.x), down(area.y), downUp(area.w), downUp(area.h)}, {0, 0, workW, workH});
    if (work.Empty()) return;
    const float up = 4.0f / static_cast<float>(quarters);  // screen pixels per pixel of the work image
    // Textures in steps of kEffectStep pixels, so that a moving area seldom makes new ones.
    auto stepped = [](int v) { return (v + kEffectStep - 1) / kEffectStep * kEffectStep; };
    int tw = work.w == workW ? workW : stepped(work.w), th = work.h == workH ? workH : stepped(work.h);
    std::string error;
    if (!DrawOnQuickScreen(scene, camera, workW, workH, work, tw, th)) {
        DeviceTexture* off = Intermediate(effectTarget_, tw, th);
        if (!off) return;
        Target(off);
        DrawWorld(scene, camera, workW, workH, true, work);
        if (!device_->ReadPixels(effectRead_, error)) {
            Log::Error("image effect: " + error);
            return;
        }
    }
    // The effect sees exactly the area; an effect that writes only part of it keeps the rest.
    CopyRows(effectRead_, {0, 0, work.w, work.h}, effectSource_, work.w, work.h);
    effectResult_ = effectSource_;
    PixelView src{work.w, work.h, effectSource_.rgba, quarters / 4.0f};
    PixelView dst{work.w, work.h, effectResult_.rgba, quarters / 4.0f};
    camera.imageEffect(src, dst);
    // Only what the effect did not leave clear is shown (clear pixels would change nothing).
    PixelRect ink = InkBounds(effectResult_);
    if (ink.Empty()) return;
    int iw = ink.w == workW ? workW : std::min(workW, stepped(ink.w));
    int ih = ink.h == workH ? workH : std::min(workH, stepped(ink.h));
    CopyRows(effectResult_, ink, effectShown_, iw, ih);
    if (out.image && out.image->width() == iw && out.image->height() == ih) {
        if (!device_->UpdateTexture(*out.image, effectShown_, error)) {
            Log::Error("image effect: " + error);
            return;
        }
    } else {
        out.image = device_->CreateTexture(effectShown_, error);  // made with the image, uploaded once
        if (!out.image) {
            Log::Error("image effect: " + error);
            return;
        }
    }
    out.source = {0, 0, ink.w, ink.h};
    out.placement = {static_cast<float>(ink.w) * up, 0, 0, static_cast<float>(ink.h) * up,
                     static_cast<float>(area.x) + static_cast<float>(work.x - down(area.x) + ink.x) * up,
                     static_cast<float>(area.y) + static_cast<float>(work.y - down(area.y) + ink.y) * up};
    out.shown = true;
}

bool Renderer::DrawOnQuickScreen(Scene& scene, Camera& camera, int workW, int workH, PixelRect work, int tw, int th) {
    std::string error;
    if (!quickScreen_ || quickScreen_->width() != workW || quickScreen_->height() != workH) {
        if (quickScreenRefused_ == std::pair{workW, workH}) return false;
        ClearQuickScreen();
        quickScreen_ = device_->QuickReadScreen(workW, workH, error);
        if (!quickScreen_) {
            quickScreenRefused_ = {workW, workH};
            if (!error.empty()) Log::Error("image effect: " + error);
            return false;
        }
        quickPlaced_ = std::make_unique<ResampleCache>(*quickScreen_);
    }
    RenderDevice& quick = *quickScreen_;
    if (!quickTarget_ || quickTarget_->width() != tw || quickTarget_->height() != th) {
        quickTarget_ = quick.CreateTarget(tw, th, error);
        if (!quickTarget_) {
            Log::Error("image effect: " + error);
            return false;
        }
    }
    // As the software screen draws a camera: each sprite resampled once for its placement and
    // copied on whole pixels.
    quick.SetTarget(quickTarget_.get());
    quick.Clear(camera.backgroundColor);
    Affine2 view = Affine2{1, 0, 0, 1, static_cast<float>(-work.x), static_cast<float>(-work.y)} *
                   ViewOf(camera, workW, workH);
    PixelRect full{0, 0, work.w, work.h};
    for (SpriteRenderer* s : scene.sprites) {
        if (!Sees(camera, *s)) continue;
        if (s->maskInteraction != MaskInteraction::None || std::string_view(s->sprite).starts_with("rt:")) return false;
        auto placed = PlaceSprite(*s, view, nullptr);
        if (!placed) continue;
        const Affine2& m = placed->unitToTarget;
        if (Intersect(Bounds(m), full).Empty()) continue;
        const RgbaImage* pixels = QuickPixels(s->sprite);
        if (!pixels || !DrawResampled(quick, *quickPlaced_, *pixels, m, s->color, drawCount_)) return false;
    }
    if (!quick.ReadPixels(effectRead_, error)) {
        Log::Error("image effect: " + error);
        return false;
    }
    return true;
}

const RgbaImage* Renderer::QuickPixels(const std::string& name) {
    auto it = quickSprites_.find(name);
    if (it == quickSprites_.end()) {
        it = quickSprites_.emplace(name, sprites_.Get(name).image).first;
        sprites_.Forget(name);  // kept here
    }
    return it->second.rgba.empty() ? nullptr : &it->second;
}

void Renderer::ClearQuickScreen() {
    // Its textures go before it.
    quickPlaced_.reset();
    quickTarget_.reset();
    quickSprites_.clear();
    quickScreen_.reset();
}

std::optional<Renderer::SpritePlacement> Renderer::PlaceSprite(SpriteRenderer& s, const Affine2& view,
                                                               const DeviceTexture* drawingInto) {
    SpritePlacement out;
    float w = s.size.x, h = s.size.y, px = 0.5f, py = 0.5f;
    if (std::string_view(s.sprite).starts_with("rt:")) {
        out.texture = RenderTextureFor(s.sprite.substr(3), false);
        if (!out.texture || out.texture == drawingInto) return std::nullopt;  // not drawn yet, or drawing itself
        if (w == 0 && h == 0) {
            w = out.texture->width() / kRenderTexturePixelsPerUnit;
            h = out.texture->height() / kRenderTexturePixelsPerUnit;
        }
    } else {
        SpriteTexture* st = Sprite(s.sprite);
        if (!st) return std::nullopt;
        out.texture = st->texture.get();
        out.pixels = st->pixels.rgba.empty() ? nullptr : &st->pixels;
        px = st->pivotX;
        py = st->pivotY;
        if (w == 0 && h == 0) {
            w = st->widthUnits;
            h = st->heightUnits;
        }
    }
    Affine2 unit = UnitOnto(-px * w, -py * h, w, h);
    if (s.flipX) unit = unit * Affine2{-1, 0, 0, 1, 1, 0};
    if (s.flipY) unit = unit * Affine2{1, 0, 0, -1, 0, 1};
    out.unitToTarget = view * s.transform().LocalToWorld() * unit;
    return out;
}

bool Renderer::Sees(const Camera& camera, const SpriteRenderer& s) {
    return !s.sprite.empty() && s.color.a > 0 && (camera.cullingMask & (1 << s.gameObject().layer));
}

bool Renderer::CoveredByFirstSprite(Scene& scene, Camera& camera, const Affine2& view, PixelRect full,
                                    const DeviceTexture* drawingInto) {
    for (SpriteRenderer* s : scene.sprites) {
        if (!Sees(camera, *s)) continue;
        auto placed = PlaceSprite(*s, view, drawingInto);
        if (!placed) continue;
        const Affine2& m = placed->unitToTarget;
        if (Intersect(Bounds(m), full).Empty()) continue;  // not drawn: look at the next one
        if (!placed->pixels || s->color.a < 1 || s->maskInteraction != MaskInteraction::None ||
            PlacedPixels({m.a, m.b, m.c, m.d}) > kMaxPlacedPixels)
            return false;
        ResampleCache::Entry* p = placed_.Find(*placed->pixels, m, drawCount_);
        if (!p || !p->opaque) return false;
        int x = static_cast<int>(std::floor(m.tx + 0.5f)) + p->offsetX, y = static_cast<int>(std::floor(m.ty + 0.5f)) + p->offsetY;
        return x <= full.x && y <= full.y && x + p->image.width >= full.x + full.w && y + p->image.height >= full.y + full.h;
    }
    return false;
}

PixelRect Renderer::DrawnBounds(Scene& scene, Camera& camera, int width, int height) {
    Affine2 view = ViewOf(camera, width, height);
    PixelRect full{0, 0, width, height};
    const DeviceTexture* drawingInto =
        camera.targetTexture.empty() ? nullptr : RenderTextureFor(camera.targetTexture, false);
    int x0 = width, y0 = height, x1 = 0, y1 = 0;
    for (SpriteRenderer* s : scene.sprites) {
        if (!Sees(camera, *s)) continue;
        auto placed = PlaceSprite(*s, view, drawingInto);
        if (!placed) continue;
        PixelRect box = Intersect(Bounds(placed->unitToTarget), full);
        if (box.Empty()) continue;
        // A pixel of slack for the whole-pixel placement of resampled sprites.
        x0 = std::min(x0, box.x - 1);
        y0 = std::min(y0, box.y - 1);
        x1 = std::max(x1, box.x + box.w + 1);
        y1 = std::max(y1, box.y + box.h + 1);
    }
    if (x1 <= x0 || y1 <= y0) return {};
    return Intersect({x0, y0, x1 - x0, y1 - y0}, full);
}

void Renderer::DrawWorld(Scene& scene, Camera& camera, int width, int height, bool clear, PixelRect area) {
    // The target holds `area` of the camera's image of width x height pixels.
    Affine2 view = Affine2{1, 0, 0, 1, static_cast<float>(-area.x), static_cast<float>(-area.y)} *
                   ViewOf(camera, width, height);
    PixelRect full{0, 0, area.w, area.h};
    const DeviceTexture* drawingInto =
        camera.targetTexture.empty() ? nullptr : RenderTextureFor(camera.targetTexture, false);
    if (clear && !CoveredByFirstSprite(scene, camera, view, full, drawingInto)) device_->Clear(camera.backgroundColor);

    // Mask areas as non-overlapping rectangles, so that nothing is drawn twice where two masks
    // overlap; turned masks clip by the box around them.
    std::vector<PixelRect> maskRects;
    for (SpriteMask* m : scene.masks) {
        if (!(camera.cullingMask & (1 << m->gameObject().layer))) continue;
        float w = m->size.x, h = m->size.y, px = 0.5f, py = 0.5f;
        if (!m->sprite.empty()) {
            if (SpriteTexture* st = Sprite(m->sprite)) {
                px = st->pivotX;
                py = st->pivotY;
                if (w == 0 && h == 0) {
                    w = st->widthUnits;
                    h = st->heightUnits;
                }
            }
        }
        if (w <= 0 || h <= 0) continue;
        Affine2 unit = view * m->transform().LocalToWorld() * UnitOnto(-px * w, -py * h, w, h);
        maskRects.push_back(Intersect(Bounds(unit), full));
    }
    std::vector<PixelRect> inside, outside{full};
    for (size_t i = 0; i < maskRects.size(); ++i) {
        std::vector<PixelRect> pieces{maskRects[i]};
        for (size_t j = 0; j < i; ++j) {
            std::vector<PixelRect> next;
            for (auto& p : pieces)
                for (auto& q : Subtract(p, maskRects[j])) next.push_back(q);
            pieces = std::move(next);
        }
        inside.insert(inside.end(), pieces.begin(), pieces.end());
        std::vector<PixelRect> next;
        for (auto& p : outside)
            for (auto& q : Subtract(p, maskRects[i])) next.push_back(q);
        outside = std::move(next);
    }

    for (SpriteRenderer* s : scene.sprites) {
        if (!Sees(camera, *s)) continue;
        auto placed = PlaceSprite(*s, view, drawingInto);
        if (!placed) continue;
        const Affine2& m = placed->unitToTarget;
        PixelRect box = Intersect(Bounds(m), full);
        if (box.Empty()) continue;
        if (s->maskInteraction == MaskInteraction::None) {
            device_->SetClip(std::nullopt);
            DrawTexture(*placed->texture, placed->pixels, m, s->color);
            continue;
        }
        const auto& regions = s->maskInteraction == MaskInteraction::VisibleInsideMask ? inside : outside;
        for (const PixelRect& r : regions) {
            PixelRect clip = Intersect(r, box);
            if (clip.Empty()) continue;
            device_->SetClip(clip);
            DrawTexture(*placed->texture, placed->pixels, m, s->color);
        }
    }
    device_->SetClip(std::nullopt);
}

// ---- UI presses -----------------------------------------------------------------------------

GameObject* Renderer::HitTest(Vec2 screen) {
    Scene scene = Gather();
    float w = static_cast<float>(engine_.config().screenWidth), h = static_cast<float>(engine_.config().screenHeight);
    float scale = h / kReferenceHeight;
    Affine2 refToScreen{scale, 0, 0, -scale, w * 0.5f, h * 0.5f};
    for (auto it = scene.canvases.rbegin(); it != scene.canvases.rend(); ++it) {
        GameObject* hit = HitUiNode((*it)->gameObject(), refToScreen, screen, true);
        if (!hit) continue;
        // The press goes to the control that holds the element (a button's label or icon).
        for (Transform* t = &hit->transform(); t; t = t->parent()) {
            GameObject& g = t->gameObject();
            if (Enabled<Button>(g) || Enabled<ScrollRect>(g)) return &g;
        }
        return hit;
    }
    return nullptr;
}

GameObject* Renderer::HitUiNode(GameObject& o, const Affine2& parent, Vec2 screen, bool root) {
    if (!o.activeSelf()) return nullptr;
    Affine2 m = root ? parent : parent * LocalOf(o.transform());
    UiRect r = RectOf(o, root);
    bool inside = Inside(m, r, screen);
    ScrollRect* scroll = Enabled<ScrollRect>(o);
    if (!scroll || inside) {  // what a scrolling area clips away cannot be pressed
        const auto& children = o.transform().children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (GameObject* hit = HitUiNode((*it)->gameObject(), m, screen, false)) return hit;
    }
    auto* img = Enabled<Image>(o);
    bool target = (img && img->raycastTarget) || Enabled<Button>(o) || scroll;
    return target && inside ? &o : nullptr;
}

// ---- gizmos -------------------------------------------------------------------------------

void Renderer::DrawGizmos(int width, int height) {
    Camera* cam = Camera::main();
    if (!cam || cam->orthographicSize <= 0) return;
    Gizmos g;
    const auto& comps = engine_.components();
    for (size_t i = 0; i < comps.size(); ++i) {
        Component* c = comps[i];
        if (c && c->enabled && c->gameObject().activeInHierarchy()) c->OnDrawGizmos(g);
    }
    Affine2 view = ViewOf(*cam, width, height);
    float ppu = view.a;
    float ring = 2.0f * static_cast<float>(height) / kReferenceHeight;  // outline width, pixels
    std::vector<DeviceVertex> tri;
    for (const auto& s : g.spheres) {
        Vec2 c = view.Apply(s.centre.xy());
        float rad = s.radius * ppu;
        for (int i = 0; i < kCircleSegments; ++i) {
            float a0 = 2 * kPi * i / kCircleSegments, a1 = 2 * kPi * (i + 1) / kCircleSegments;
            Vec2 d0{std::cos(a0), std::sin(a0)}, d1{std::cos(a1), std::sin(a1)};
            if (!s.wire) {
                tri.push_back({c, s.color, {}});
                tri.push_back({c + d0 * rad, s.color, {}});
                tri.push_back({c + d1 * rad, s.color, {}});
            } else {
                float in = std::max(0.0f, rad - ring);
                DeviceVertex o0{c + d0 * rad, s.color, {}}, o1{c + d1 * rad, s.color, {}};
                DeviceVertex i0{c + d0 * in, s.color, {}}, i1{c + d1 * in, s.color, {}};
                tri.insert(tri.end(), {o0, o1, i1, o0, i1, i0});
            }
        }
    }
    device_->DrawTriangles(nullptr, tri);
}

// ---- capture --------------------------------------------------------------------------------

std::optional<RgbaImage> Renderer::RenderFrame(int scale) {
    if (scale < 1 || scale > kMaxCaptureScale) {
        Log::Error("screen capture: the scale must be 1 to " + std::to_string(kMaxCaptureScale) + ", not " +
                   std::to_string(scale));
        return std::nullopt;
    }
    int w = device_->width() * scale, h = device_->height() * scale;
    std::string error;
    auto target = device_->CreateTarget(w, h, error);
    if (!target) {
        Log::Error("screen capture: " + error);
        return std::nullopt;
    }
    ++drawCount_;
    Scene scene = Gather();
    DrawFrame(scene, target.get(), w, h, gizmos_);
    RgbaImage out;
    bool ok = device_->ReadPixels(out, error);
    Target(nullptr);
    if (!ok) {
        Log::Error("screen capture: " + error);
        return std::nullopt;
    }
    return out;
}

bool Renderer::CaptureScreen(const std::filesystem::path& png, int scale) {
    auto image = RenderFrame(scale);
    return image && WritePng(png, *image);
}

bool Renderer::ReadScreen(RgbaImage& out) {
    Target(nullptr);
    std::string error;
    return device_->ReadPixels(out, error);
}

bool WritePng(const std::filesystem::path& png, const RgbaImage& image) {
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        Log::Error("screen capture: no image to write to " + png.string());
        return false;
    }
    // Encoded in memory, then written like a save file: a new temporary file of its own that no
    // link planted in the folder can redirect, renamed over the old capture.
    std::vector<std::uint8_t> bytes;
    auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* first = static_cast<const std::uint8_t*>(data);
        out->insert(out->end(), first, first + size);
    };
    if (!stbi_write_png_to_func(append, &bytes, image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
        Log::Error("screen capture: cannot encode " + png.string());
        return false;
    }
    std::string error;
    if (!WriteFileAtomic(png, bytes, &error, MissingFolders::kFail)) {
        Log::Error("screen capture: cannot write " + png.string() + ": " + error);
        return false;
    }
    return true;
}

bool CaptureScreen(const std::filesystem::path& png, int scale) {
    Renderer* r = Engine::Exists() ? Engine::Current().GetSystem<Renderer>() : nullptr;
    if (!r) {
        Log::Error("screen capture: nothing is drawn in this run");
        return false;
    }
    return r->CaptureScreen(png, scale);
}

}  // namespace zb
