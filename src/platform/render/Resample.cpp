#include "platform/render/Resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

/// Cuts the clear rows and columns off the image's edges (a text's wrapped block, a sprite's
/// margin): they would only be copied to change nothing. A wholly clear image keeps one pixel.
void Trim(PlacedImage& p) {
    RgbaImage& img = p.image;
    const int W = img.width, H = img.height;
    auto alpha = [&](int x, int y) { return img.rgba[(static_cast<size_t>(y) * W + x) * 4 + 3]; };
    int x0 = W, x1 = -1, y0 = H, y1 = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (alpha(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = y;
            }
    if (x1 < 0) x0 = x1 = y0 = y1 = 0;
    if (x0 == 0 && y0 == 0 && x1 == W - 1 && y1 == H - 1) return;
    int w = x1 - x0 + 1, h = y1 - y0 + 1;
    std::vector<std::uint8_t> cut(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        std::copy_n(&img.rgba[(static_cast<size_t>(y0 + y) * W + x0) * 4], static_cast<size_t>(w) * 4,
                    &cut[static_cast<size_t>(y) * w * 4]);
    img.rgba = std::move(cut);
    img.width = w;
    img.height = h;
    p.offsetX += x0;
    p.offsetY += y0;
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
    // A source position within a rounding step of a pixel centre is that centre, so that an
    // image placed at its own size comes out unchanged.
    auto snap = [](float v) {
        float r = std::round(v);
        return std::fabs(v - r) < 1e-3f ? r : v;
    };
    // Where one unit coordinate falls between two source pixels.
    struct Tap {
        int i0 = 0, i1 = 0;
        float t = 0;
        bool inside = false;
    };
    auto tap = [&](float u, float n, int count) {
        Tap k;
        k.inside = u >= 0 && u <= 1;
        float p = std::clamp(snap(u * n - 0.5f), 0.0f, n - 1);
        k.i0 = static_cast<int>(p);
        k.i1 = std::min(k.i0 + 1, count - 1);
        k.t = p - static_cast<float>(k.i0);
        return k;
    };
    // The bilinear mix of four source pixels, premultiplied (clear pixels leave no dark fringe).
    auto mix = [&](const Tap& kx, const Tap& ky, std::uint8_t* o) {
        const std::uint8_t* r0 = s + static_cast<size_t>(ky.i0) * sw * 4;
        const std::uint8_t* r1 = s + static_cast<size_t>(ky.i1) * sw * 4;
        const std::uint8_t *p00 = r0 + kx.i0 * 4, *p10 = r0 + kx.i1 * 4, *p01 = r1 + kx.i0 * 4, *p11 = r1 + kx.i1 * 4;
        float w00 = (1 - kx.t) * (1 - ky.t), w10 = kx.t * (1 - ky.t), w01 = (1 - kx.t) * ky.t, w11 = kx.t * ky.t;
        if ((p00[3] & p10[3] & p01[3] & p11[3]) == 255) {  // opaque: a plain mix
            for (int k = 0; k < 3; ++k)
                o[k] = static_cast<std::uint8_t>(p00[k] * w00 + p10[k] * w10 + p01[k] * w01 + p11[k] * w11 + 0.5f);
            o[3] = 255;
            return;
        }
        w00 *= p00[3];
        w10 *= p10[3];
        w01 *= p01[3];
        w11 *= p11[3];
        float alpha = w00 + w10 + w01 + w11;  // 0 to 255
        if (alpha <= 0) return;
        float inv = 1.0f / alpha;
        for (int k = 0; k < 3; ++k) {
            float c = (p00[k] * w00 + p10[k] * w10 + p01[k] * w01 + p11[k] * w11) * inv;
            o[k] = static_cast<std::uint8_t>(std::min(255.0f, c + 0.5f));
        }
        o[3] = static_cast<std::uint8_t>(std::min(255.0f, alpha + 0.5f));
    };
    auto centre = [](int first, int i) { return static_cast<float>(first + i) + 0.5f; };
    if (ib == 0 && ic == 0) {
        // Not turned: u follows the column alone and v the row alone.
        std::vector<Tap> cols(static_cast<size_t>(W));
        for (int x = 0; x < W; ++x) cols[static_cast<size_t>(x)] = tap(ia * centre(box.x0, x), fw, sw);
        for (int y = 0; y < H; ++y) {
            Tap ky = tap(id * centre(box.y0, y), fh, sh);
            if (!ky.inside) continue;
            std::uint8_t* o = &out.image.rgba[static_cast<size_t>(y) * W * 4];
            for (int x = 0; x < W; ++x, o += 4)
                if (cols[static_cast<size_t>(x)].inside) mix(cols[static_cast<size_t>(x)], ky, o);
        }
        Trim(out);
        return true;
    }
    for (int y = 0; y < H; ++y) {
        float py = centre(box.y0, y);
        std::uint8_t* o = &out.image.rgba[static_cast<size_t>(y) * W * 4];
        for (int x = 0; x < W; ++x, o += 4) {
            float px = centre(box.x0, x);
            Tap kx = tap(ia * px + ic * py, fw, sw), ky = tap(ib * px + id * py, fh, sh);
            if (kx.inside && ky.inside) mix(kx, ky, o);
        }
    }
    Trim(out);
    return true;
}

}  // namespace zb
