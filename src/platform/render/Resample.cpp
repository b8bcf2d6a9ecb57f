#include "platform/render/Resample.h"

#include <algorithm>
#include <cmath>

namespace zb {

namespace {

/// A corner that lands within this much of a whole pixel counts as on it, so that float noise
/// in a placement adds no empty row or column.
constexpr float kSnap = 1e-3f;

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::int64_t Pixels() const { return static_cast<std::int64_t>(x1 - x0) * (y1 - y0); }
};

Box BoxOf(const LinearPart& l) {
    const float xs[4] = {0, l.a, l.c, l.a + l.c}, ys[4] = {0, l.b, l.d, l.b + l.d};
    float lx = *std::min_element(xs, xs + 4), hx = *std::max_element(xs, xs + 4);
    float ly = *std::min_element(ys, ys + 4), hy = *std::max_element(ys, ys + 4);
    if (!(hx - lx < 1e7f && hy - ly < 1e7f)) return {};  // not finite, or absurdly large
    return {static_cast<int>(std::floor(lx + kSnap)), static_cast<int>(std::floor(ly + kSnap)),
            static_cast<int>(std::ceil(hx - kSnap)), static_cast<int>(std::ceil(hy - kSnap))};
}

}  // namespace

std::int64_t PlacedPixels(const LinearPart& linear) {
    Box b = BoxOf(linear);
    return b.x1 > b.x0 && b.y1 > b.y0 ? b.Pixels() : 0;
}

bool Place(const RgbaImage& source, const LinearPart& l, PlacedImage& out) {
    out = {};
    const int sw = source.width, sh = source.height;
    if (sw <= 0 || sh <= 0 || source.rgba.size() != static_cast<size_t>(sw) * sh * 4) return false;
    float det = l.a * l.d - l.b * l.c;
    if (!(std::fabs(det) > 1e-6f)) return false;
    Box box = BoxOf(l);
    if (box.x1 <= box.x0 || box.y1 <= box.y0 || box.Pixels() > kMaxPlacedPixels) return false;

    // Target pixel centre (x, y), relative to the placed corner, back to the unit square:
    // u = ia * x + ic * y, v = ib * x + id * y; then to source pixels.
    const float ia = l.d / det, ib = -l.b / det, ic = -l.c / det, id = l.a / det;
    const int W = box.x1 - box.x0, H = box.y1 - box.y0;
    out.offsetX = box.x0;
    out.offsetY = box.y0;
    out.image.width = W;
    out.image.height = H;
    out.image.rgba.assign(static_cast<size_t>(W) * H * 4, 0);

    const std::uint8_t* s = source.rgba.data();
    const float fw = static_cast<float>(sw), fh = static_cast<float>(sh);
    const float maxX = fw - 1, maxY = fh - 1;
    for (int y = 0; y < H; ++y) {
        float py = static_cast<float>(box.y0 + y) + 0.5f;
        float px = static_cast<float>(box.x0) + 0.5f;
        float u = ia * px + ic * py, v = ib * px + id * py;
        std::uint8_t* o = &out.image.rgba[static_cast<size_t>(y) * W * 4];
        for (int x = 0; x < W; ++x, u += ia, v += ib, o += 4) {
            if (u < 0 || u > 1 || v < 0 || v > 1) continue;
            float sx = std::clamp(u * fw - 0.5f, 0.0f, maxX), sy = std::clamp(v * fh - 0.5f, 0.0f, maxY);
            int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
            int x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
            float tx = sx - static_cast<float>(x0), ty = sy - static_cast<float>(y0);
            const std::uint8_t* p00 = s + (static_cast<size_t>(y0) * sw + x0) * 4;
            const std::uint8_t* p10 = s + (static_cast<size_t>(y0) * sw + x1) * 4;
            const std::uint8_t* p01 = s + (static_cast<size_t>(y1) * sw + x0) * 4;
            const std::uint8_t* p11 = s + (static_cast<size_t>(y1) * sw + x1) * 4;
            // Weights times alpha: the colours are mixed premultiplied.
            float w00 = (1 - tx) * (1 - ty) * p00[3], w10 = tx * (1 - ty) * p10[3];
            float w01 = (1 - tx) * ty * p01[3], w11 = tx * ty * p11[3];
            float alpha = w00 + w10 + w01 + w11;  // 0 to 255
            if (alpha <= 0) continue;
            float inv = 1.0f / alpha;
            for (int k = 0; k < 3; ++k) {
                float c = (p00[k] * w00 + p10[k] * w10 + p01[k] * w01 + p11[k] * w11) * inv;
                o[k] = static_cast<std::uint8_t>(std::min(255.0f, c + 0.5f));
            }
            o[3] = static_cast<std::uint8_t>(std::min(255.0f, alpha + 0.5f));
        }
    }
    return true;
}

}  // namespace zb
