// Drawing the UI canvases: their images (whole or filled in part) and texts (plain or outlined).
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/render/DrawHelpers.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Widgets.h"

namespace zb {

using namespace draw;

namespace {

/// A button's image while held, and while not clickable.
constexpr Color kPressedTint{0.78f, 0.78f, 0.78f, 1};
constexpr Color kDisabledTint{0.78f, 0.78f, 0.78f, 0.5f};
constexpr float kHoverGrowth = 1.06f;  // size of a hovered button against its own
/// Outlined images kept per text (a fading text makes a new one each frame).
constexpr size_t kMaxOutlinedCopies = 2;

/// The triangles of an image filled to `f` (0 to 1, not whole) by `method`, with `corner`
/// making the vertex at a point of the rectangle `r`.
template <class Corner>
std::vector<DeviceVertex> FillTriangles(FillMethod method, float f, const UiRect& r, const Corner& corner) {
    std::vector<DeviceVertex> tri;
    if (method == FillMethod::Horizontal || method == FillMethod::Vertical) {
        float x1 = method == FillMethod::Horizontal ? r.x0 + f * r.w : r.x0 + r.w;
        float y1 = method == FillMethod::Vertical ? r.y0 + f * r.h : r.y0 + r.h;
        DeviceVertex a = corner(r.x0, y1), b = corner(x1, y1), c = corner(x1, r.y0), d = corner(r.x0, r.y0);
        tri = {a, b, c, a, c, d};
    } else {
        // Clockwise from the top, as a fan from the centre whose outer points run along
        // the rectangle's edges (corners included), like a pie cut out of the image.
        float cx = r.x0 + r.w / 2, cy = r.y0 + r.h / 2, hw = r.w / 2, hh = r.h / 2;
        float end = f * 2 * kPi;
        auto edge = [&](float angle) {
            float dx = std::sin(angle), dy = std::cos(angle);
            float t = std::min(std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : 1e30f,
                               std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : 1e30f);
            return corner(cx + dx * t, cy + dy * t);
        };
        float a1 = std::atan2(hw, hh);
        std::vector<float> angles{0};
        for (float a : {a1, kPi - a1, kPi + a1, 2 * kPi - a1})
            if (a < end) angles.push_back(a);
        angles.push_back(end);
        DeviceVertex centre = corner(cx, cy);
        for (size_t i = 0; i + 1 < angles.size(); ++i) {
            tri.push_back(centre);
            tri.push_back(edge(angles[i]));
            tri.push_back(edge(angles[i + 1]));
        }
    }
    return tri;
}

/// The letters `px` stamped at the eight `offsets` in the `outline` colour, then laid over in
/// `colour`, on an image `margin` pixels larger on every side.
std::unique_ptr<RgbaImage> ComposeOutlined(const RgbaImage& px, const std::array<int, 16>& offsets, int margin,
                                           Color outline, Color colour) {
    // Layers laid one over the other as the screen would blend them, in premultiplied form.
    const int W = px.width + 2 * margin, H = px.height + 2 * margin;
    std::vector<float> acc(static_cast<size_t>(W) * H * 4, 0.0f);
    auto lay = [&](int dx, int dy, Color c) {
        for (int y = 0; y < px.height; ++y)
            for (int x = 0; x < px.width; ++x) {
                const std::uint8_t* s = &px.rgba[(static_cast<size_t>(y) * px.width + x) * 4];
                if (s[3] == 0) continue;
                float a = s[3] / 255.0f * c.a;
                float* d = &acc[(static_cast<size_t>(y + margin + dy) * W + (x + margin + dx)) * 4];
                const float rgb[3] = {s[0] / 255.0f * c.r, s[1] / 255.0f * c.g, s[2] / 255.0f * c.b};
                for (int k = 0; k < 3; ++k) d[k] = rgb[k] * a + d[k] * (1 - a);
                d[3] = a + d[3] * (1 - a);
            }
    };
    auto clamp01 = [](Color c) {
        return Color{std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f),
                     std::clamp(c.a, 0.0f, 1.0f)};
    };
    for (size_t i = 0; i < 8; ++i) lay(offsets[2 * i], offsets[2 * i + 1], clamp01(outline));
    lay(0, 0, clamp01(colour));
    auto image = std::make_unique<RgbaImage>();
    image->width = W;
    image->height = H;
    image->rgba.resize(acc.size());
    for (size_t i = 0; i < acc.size(); i += 4) {
        float a = acc[i + 3];
        for (int k = 0; k < 3; ++k)
            image->rgba[i + k] = a > 0 ? static_cast<std::uint8_t>(std::clamp(acc[i + k] / a, 0.0f, 1.0f) * 255 + 0.5f) : 0;
        image->rgba[i + 3] = static_cast<std::uint8_t>(std::clamp(a, 0.0f, 1.0f) * 255 + 0.5f);
    }
    return image;
}

}  // namespace

/// Where DrawUiNode places one UI object, for the drawing of its image and its text.
struct Renderer::UiNodeFrame {
    UiRect r;           // the object's rectangle, in its own reference pixels
    Affine2 m;          // its reference pixels onto the target
    Affine2 unit;       // the unit square onto its rectangle on the target
    std::optional<PixelRect> clip;
    PixelRect visible;  // the part of the target that shows (within the clip)
    float uiScale = 1;  // target pixels per reference pixel
    bool root = false;  // the canvas itself

    /// Whether the unit square placed by `placed` shows at all.
    bool Shows(const Affine2& placed) const { return !Intersect(Bounds(placed), visible).Empty(); }
};

void Renderer::DrawCanvas(Canvas& canvas, int width, int height) {
    float scale = static_cast<float>(height) / kReferenceHeight;
    Affine2 refToTarget{scale, 0, 0, -scale, width * 0.5f, height * 0.5f};
    uiTarget_ = {0, 0, width, height};
    DrawUiNode(canvas.gameObject(), refToTarget, Affine2{}, scale, std::nullopt, true);
}

void Renderer::DrawUiNode(GameObject& o, const Affine2& refToTarget, const Affine2& parentLocal, float uiScale,
                          std::optional<PixelRect> clip, bool root) {
    if (!o.activeSelf()) return;
    // Children copied in during this frame take their places before they are first seen.
    if (auto* layout = Enabled<LayoutGroup>(o)) layout->Arrange();
    Affine2 local = root ? parentLocal : parentLocal * LocalOf(o.transform());
    UiRect r = RectOf(o, root);
    // The hover look: a button under a resting mouse grows about its centre, with its label.
    if (auto* b = root ? nullptr : Enabled<Button>(o); b && b->hovered()) {
        Vec2 c{r.x0 + r.w / 2, r.y0 + r.h / 2};
        local = local * Affine2{kHoverGrowth, 0, 0, kHoverGrowth, c.x * (1 - kHoverGrowth), c.y * (1 - kHoverGrowth)};
    }
    Affine2 m = refToTarget * local;
    Affine2 unit = m * UnitOnto(r.x0, r.y0, r.w, r.h);
    device_->SetClip(clip);
    // What lies wholly outside the screen or the clip (a list scrolled away) is not drawn.
    PixelRect visible = clip ? Intersect(*clip, uiTarget_) : uiTarget_;
    const UiNodeFrame frame{r, m, unit, clip, visible, uiScale, root};
    DrawUiImage(o, frame);
    DrawUiText(o, frame);

    std::optional<PixelRect> childClip = clip;
    if (Enabled<ScrollRect>(o)) {
        PixelRect area = Bounds(unit);
        childClip = clip ? Intersect(*clip, area) : area;
    }
    for (Transform* child : o.transform().children())
        DrawUiNode(child->gameObject(), refToTarget, local, uiScale, childClip, false);
}

void Renderer::DrawUiImage(GameObject& o, const UiNodeFrame& frame) {
    auto* img = Enabled<Image>(o);
    if (!(img && img->color.a > 0)) return;
    const UiRect& r = frame.r;
    const Affine2& m = frame.m;
    const Affine2& unit = frame.unit;
    auto shows = [&](const Affine2& placed) { return frame.Shows(placed); };
    Color tint = img->color;
    if (auto* b = Enabled<Button>(o)) {
        if (!b->interactable) tint = tint * kDisabledTint;
        else if (b->pressed()) tint = tint * kPressedTint;
    }
    DeviceTexture* tex = &White();
    const RgbaImage* pixels = device_->scalesTextures() ? nullptr : &whitePixels_;
    if (!img->sprite.empty())
        if (SpriteTexture* st = Sprite(img->sprite)) {
            tex = st->texture.get();
            pixels = st->pixels.rgba.empty() ? nullptr : &st->pixels;
        }
    float f = std::clamp(img->fillAmount, 0.0f, 1.0f);
    auto corner = [&](float x, float y) {
        return DeviceVertex{m.Apply({x, y}), tint, {(x - r.x0) / r.w, 1 - (y - r.y0) / r.h}};
    };
    if (img->fillMethod == FillMethod::None || f >= 1) {
        if (shows(unit)) DrawTexture(*tex, pixels, unit, tint);
    } else if (f > 0 && r.w > 0 && r.h > 0 && shows(unit)) {
        device_->DrawTriangles(tex, FillTriangles(img->fillMethod, f, r, corner));
    }
}

void Renderer::DrawUiText(GameObject& o, const UiNodeFrame& frame) {
    auto* text = Enabled<Text>(o);
    if (!(text && !text->text().empty() && text->color.a > 0)) return;
    const UiRect& r = frame.r;
    const Affine2& m = frame.m;
    const Affine2& unit = frame.unit;
    const std::optional<PixelRect>& clip = frame.clip;
    const PixelRect& visible = frame.visible;
    const float uiScale = frame.uiScale;
    const bool root = frame.root;
    auto shows = [&](const Affine2& placed) { return frame.Shows(placed); };
    bool hasRect = root || o.GetComponent<RectTransform>() != nullptr;
    int pixelSize = std::max(1, static_cast<int>(std::lround(text->fontSize * uiScale)));
    TextRequest req;
    req.utf8 = text->text();
    req.fontFile = engine_.config().contentRoot / "fonts" / (text->bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
    req.pixelSize = pixelSize;
    req.wrapWidth = hasRect ? std::max(1, static_cast<int>(std::lround(r.w * uiScale))) : 0;
    req.align = static_cast<int>(text->alignment);
    std::string key = text->text() + '\x1f' + std::to_string(pixelSize) + '\x1f' + (text->bold ? "b" : "r") +
                      '\x1f' + std::to_string(req.wrapWidth) + '\x1f' + std::to_string(req.align);
    TextCache::Entry* entry = visible.Empty() ? nullptr : TextTexture(key, req);
    DeviceTexture* tex = entry ? entry->texture.get() : nullptr;
    const RgbaImage* pixels = entry && !entry->pixels.rgba.empty() ? &entry->pixels : nullptr;
    device_->SetClip(clip);  // a new text was rendered and read back with no clip
    if (visible.Empty()) {
    } else if (!tex) {
        DrawPlaceholder(unit);  // the font is missing: show where the text should be
    } else {
        float bw = tex->width() / uiScale, bh = tex->height() / uiScale;
        float cx = r.x0 + r.w / 2, cy = r.y0 + r.h / 2;
        float x = text->alignment == TextAlign::Left    ? r.x0
                  : text->alignment == TextAlign::Right ? r.x0 + r.w - bw
                                                        : cx - bw / 2;
        if (!hasRect) x = cx - bw / 2;
        float y = cy - bh / 2;
        bool outlined = text->outline.a > 0;
        float off = outlined ? std::max(1.0f, std::round(pixelSize / 16.0f)) / uiScale : 0;
        if (shows(m * UnitOnto(x - off, y - off, bw + 2 * off, bh + 2 * off))) {
            Affine2 letters = m * UnitOnto(x, y, bw, bh);
            if (outlined) {
                // The letters themselves, in the outline colour, stamped around the text: the
                // font library's own outlines shift against centred and right-aligned lines.
                Color oc = text->outline;
                oc.a *= text->color.a;
                std::array<Affine2, 8> stamps;
                for (int i = 0; i < 8; ++i) {
                    float a = i * kPi / 4;
                    stamps[static_cast<size_t>(i)] = m * UnitOnto(x + std::cos(a) * off, y + std::sin(a) * off, bw, bh);
                }
                if (!DrawOutlined(*entry, letters, stamps, oc, text->color)) {
                    for (const Affine2& st : stamps) DrawTexture(*tex, pixels, st, oc);
                    DrawTexture(*tex, pixels, letters, text->color);
                }
            } else {
                DrawTexture(*tex, pixels, letters, text->color);
            }
        }
    }
}

bool Renderer::DrawOutlined(TextCache::Entry& text, const Affine2& letters, const std::array<Affine2, 8>& stamps,
                            Color outline, Color colour) {
    const RgbaImage& px = text.pixels;
    if (px.rgba.empty()) return false;
    auto ownSize = [&](const Affine2& t) {
        return std::fabs(t.b) < kOwnSizeSlack && std::fabs(t.c) < kOwnSizeSlack &&
               std::fabs(t.a - static_cast<float>(px.width)) < kOwnSizeSlack &&
               std::fabs(t.d - static_cast<float>(px.height)) < kOwnSizeSlack;
    };
    if (!ownSize(letters)) return false;
    auto whole = [](float v) { return static_cast<int>(std::floor(v + 0.5f)); };
    const int lx = whole(letters.tx), ly = whole(letters.ty);
    std::array<int, 16> offsets{};
    int margin = 0;
    for (size_t i = 0; i < 8; ++i) {
        if (!ownSize(stamps[i])) return false;
        offsets[2 * i] = whole(stamps[i].tx) - lx;
        offsets[2 * i + 1] = whole(stamps[i].ty) - ly;
        margin = std::max({margin, std::abs(offsets[2 * i]), std::abs(offsets[2 * i + 1])});
    }
    auto pack = [](Color c) {
        auto ch = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        return ch(c.r) << 24 | ch(c.g) << 16 | ch(c.b) << 8 | ch(c.a);
    };
    const std::uint32_t po = pack(outline), pc = pack(colour);
    auto it = std::find_if(text.outlined.begin(), text.outlined.end(), [&](const TextCache::OutlinedText& t) {
        return t.outline == po && t.colour == pc && t.offsets == offsets;
    });
    if (it == text.outlined.end()) {
        if (text.outlined.size() >= kMaxOutlinedCopies) {
            auto oldest = std::min_element(
                text.outlined.begin(), text.outlined.end(),
                [](const TextCache::OutlinedText& a, const TextCache::OutlinedText& b) { return a.lastUsed < b.lastUsed; });
            placed_.Forget({oldest->image.get()});
            text.outlined.erase(oldest);
        }
        auto image = ComposeOutlined(px, offsets, margin, outline, colour);
        text.outlined.push_back({po, pc, offsets, std::move(image), margin, 0});
        it = std::prev(text.outlined.end());
    }
    it->lastUsed = drawCount_;
    const RgbaImage& img = *it->image;
    Affine2 placed{static_cast<float>(img.width), 0, 0, static_cast<float>(img.height),
                   letters.tx - static_cast<float>(it->margin), letters.ty - static_cast<float>(it->margin)};
    ResampleCache::Entry* p = placed_.Find(img, placed, drawCount_);
    if (!p) return false;
    float x = std::floor(placed.tx + 0.5f) + static_cast<float>(p->offsetX);
    float y = std::floor(placed.ty + 0.5f) + static_cast<float>(p->offsetY);
    device_->DrawQuad(*p->texture, {0, 0, p->texture->width(), p->texture->height()},
                      {static_cast<float>(p->texture->width()), 0, 0, static_cast<float>(p->texture->height()), x, y},
                      Color::White());
    return true;
}

}  // namespace zb
