#pragma once
// Placement helpers shared by the renderer's files: boxes on the target, the UI's reference
// frame and its rectangles.
#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Math.h"
#include "platform/render/RenderDevice.h"
#include "platform/ui/Widgets.h"

namespace zb::draw {

/// The UI is laid out on a reference screen of this size, scaled to the target's height.
inline constexpr float kReferenceWidth = 1080;
inline constexpr float kReferenceHeight = 1920;
/// A texture drawn within this much of its own size, in pixels, is drawn at its own size.
inline constexpr float kOwnSizeSlack = 0.02f;

inline Color operator*(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

inline PixelRect Intersect(PixelRect a, PixelRect b) {
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

/// The whole-pixel box around the unit square placed by `m`.
inline PixelRect Bounds(const Affine2& m) {
    Vec2 p[4] = {m.Apply({0, 0}), m.Apply({1, 0}), m.Apply({1, 1}), m.Apply({0, 1})};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (Vec2 q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    int ix0 = static_cast<int>(std::floor(x0)), iy0 = static_cast<int>(std::floor(y0));
    return {ix0, iy0, static_cast<int>(std::ceil(x1)) - ix0, static_cast<int>(std::ceil(y1)) - iy0};
}

/// A rectangle in local units with its bottom left corner at (x, y): the unit square (top left
/// at 0, 0, v down) onto it.
inline Affine2 UnitOnto(float x, float y, float w, float h) { return {w, 0, 0, -h, x, y + h}; }

inline Affine2 LocalOf(const Transform& t) {
    return Affine2::TRS(t.localPosition.xy(), t.localEulerAngles.z, {t.localScale.x, t.localScale.y});
}

/// The rectangle of a UI object in its own reference pixels.
struct UiRect {
    float x0, y0, w, h;  // bottom left corner and size
};

inline UiRect RectOf(const GameObject& o, bool root) {
    if (root) return {-kReferenceWidth / 2, -kReferenceHeight / 2, kReferenceWidth, kReferenceHeight};
    auto* r = o.GetComponent<RectTransform>();
    Vec2 size = r ? r->size : Vec2{100, 100};
    Vec2 pivot = r ? r->pivot : Vec2{0.5f, 0.5f};
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

inline bool Inside(const Affine2& localToScreen, const UiRect& r, Vec2 screen) {
    float det = localToScreen.a * localToScreen.d - localToScreen.b * localToScreen.c;
    if (det == 0.0f) return false;  // scaled to nothing
    Vec2 p = localToScreen.Inverse().Apply(screen);
    return p.x >= r.x0 && p.x <= r.x0 + r.w && p.y >= r.y0 && p.y <= r.y0 + r.h;
}

template <class T>
T* Enabled(const GameObject& o) {
    T* c = o.GetComponent<T>();
    return c && c->enabled ? c : nullptr;
}

}  // namespace zb::draw
