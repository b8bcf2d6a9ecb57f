#include "level/MetaballCameraEffect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ZB_REGISTER_COMPONENT(MetaballCameraEffect)

namespace {
constexpr int kReducao = 4;  // the reduced image is a quarter of the width and the height

/// One blur pass along one axis: the mean of two linear taps at -o and +o (clamped at the edges).
/// Done along x, then along y, this is exactly the four-tap cone filter at (+-o, +-o).
void Passo(const std::vector<float>& in, std::vector<float>& out, int w, int h, float o, bool horizontal) {
    int n = horizontal ? w : h;
    int passos = horizontal ? h : w;
    int inteiro = static_cast<int>(std::floor(o));
    float frac = o - static_cast<float>(inteiro);
    for (int linha = 0; linha < passos; ++linha) {
        const float* src = horizontal ? &in[static_cast<size_t>(linha) * static_cast<size_t>(w)] : &in[static_cast<size_t>(linha)];
        float* dst = horizontal ? &out[static_cast<size_t>(linha) * static_cast<size_t>(w)] : &out[static_cast<size_t>(linha)];
        std::ptrdiff_t passo = horizontal ? 1 : w;
        auto at = [&](int k) { return src[std::clamp(k, 0, n - 1) * passo]; };
        for (int k = 0; k < n; ++k) {
            // +o: between k + inteiro and k + inteiro + 1; -o: between k - inteiro - 1 and k - inteiro.
            float mais = at(k + inteiro) * (1 - frac) + at(k + inteiro + 1) * frac;
            float menos = at(k - inteiro) * (1 - frac) + at(k - inteiro - 1) * frac;
            dst[k * passo] = 0.5f * (mais + menos);
        }
    }
}

float Suave(float lo, float hi, float v) {
    if (v <= lo) return 0;
    if (v >= hi) return 1;
    float t = (v - lo) / (hi - lo);
    return t * t * (3 - 2 * t);
}
}  // namespace

void MetaballCameraEffect::Reflect(zb::Fields& f) {
    f("iterations", iterations);
    f("blurSpread", blurSpread);
    f("bgCamera", bgCamera);
    f("corte", corte);
    f("borda", borda);
    f("corGas", corGas);
}

MetaballCameraEffect::Ajustes MetaballCameraEffect::AjustesAtuais() const {
    return Ajustes{iterations, blurSpread, corte, borda, corGas};
}

void MetaballCameraEffect::OnEnable() {
    camera_ = gameObject().GetComponent<zb::Camera>();
    if (!camera_) return;
    camera_->imageEffect = [this](const zb::PixelView& src, zb::PixelView& dst) {
        if (!enabled) return;
        Aplicar(src, dst, AjustesAtuais(), buffers_);
    };
    AjustarCamera();
}

void MetaballCameraEffect::OnDisable() {
    if (!camera_) return;
    camera_->imageEffect = nullptr;
    camera_->imageEffectReach = -1;
    camera_->imageEffectGrid = 1;
}

// The settings may be changed while playing.
void MetaballCameraEffect::Update() { AjustarCamera(); }

void MetaballCameraEffect::AjustarCamera() {
    if (!camera_) return;
    camera_->imageEffectReach = Alcance(AjustesAtuais());
    camera_->imageEffectGrid = kReducao;  // the reduction reads whole blocks
}

int MetaballCameraEffect::Alcance(const Ajustes& aj) {
    // In texels of the reduced image: each pass reaches its offset's whole part plus one, the
    // reduction's block and the bilinear read at full size one more each, and the check of a
    // cell's corners another. One block of slack on top.
    int texels = 3;
    for (int i = 0; i < aj.iterations; ++i)
        texels += static_cast<int>(std::floor(std::fabs(0.5f + static_cast<float>(i) * aj.blurSpread))) + 1;
    return (texels + 1) * kReducao;
}

void MetaballCameraEffect::Aplicar(const zb::PixelView& source, zb::PixelView& destination, const Ajustes& aj,
                                   Buffers& buf) {
    const int W = source.width, H = source.height;
    if (W < kReducao || H < kReducao || destination.width != W || destination.height != H) {
        if (destination.rgba.size() == source.rgba.size())
            std::memcpy(destination.rgba.data(), source.rgba.data(), source.rgba.size());
        return;
    }
    const int w = W / kReducao, h = H / kReducao;
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    buf.a.resize(n);
    buf.b.resize(n);

    // 1. Reduction: four taps at (+-1, +-1) texels around the centre of each 4 x 4 block.
    const std::uint8_t* s = source.rgba.data();
    const size_t linha = static_cast<size_t>(W) * 4;
    for (int j = 0; j < h; ++j) {
        const std::uint8_t* l1 = s + static_cast<size_t>(j * kReducao + 1) * linha;
        const std::uint8_t* l3 = s + static_cast<size_t>(j * kReducao + 3) * linha;
        float* out = &buf.a[static_cast<size_t>(j) * static_cast<size_t>(w)];
        for (int i = 0; i < w; ++i) {
            size_t x1 = static_cast<size_t>(i * kReducao + 1) * 4 + 3, x3 = x1 + 8;
            out[i] = (l1[x1] + l1[x3] + l3[x1] + l3[x3]) * (1.0f / (4 * 255.0f));
        }
    }

    // 2. Blur passes, each one wider than the last.
    for (int i = 0; i < aj.iterations; ++i) {
        float o = 0.5f + static_cast<float>(i) * aj.blurSpread;
        Passo(buf.a, buf.b, w, h, o, true);
        Passo(buf.b, buf.a, w, h, o, false);
    }

    // 3. Cut-out at full size: bilinear cover, a soft rim around the threshold, clear elsewhere.
    std::uint8_t* d = destination.rgba.data();
    std::memset(d, 0, destination.rgba.size());
    const float lo = aj.corte - aj.borda * 0.5f, hi = aj.corte + aj.borda * 0.5f;
    const std::uint8_t r = static_cast<std::uint8_t>(std::clamp(aj.corGas.r, 0.0f, 1.0f) * 255);
    const std::uint8_t g = static_cast<std::uint8_t>(std::clamp(aj.corGas.g, 0.0f, 1.0f) * 255);
    const std::uint8_t b = static_cast<std::uint8_t>(std::clamp(aj.corGas.b, 0.0f, 1.0f) * 255);
    const float opacidade = std::clamp(aj.corGas.a, 0.0f, 1.0f) * 255.0f;
    // Cells of the reduced image whose four corners all lie under the rim stay clear.
    std::vector<std::uint8_t>& vazio = buf.vazio;
    vazio.assign(n, 0);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            int i1 = std::min(i + 1, w - 1), j1 = std::min(j + 1, h - 1);
            float m = std::max({buf.a[static_cast<size_t>(j * w + i)], buf.a[static_cast<size_t>(j * w + i1)],
                                buf.a[static_cast<size_t>(j1 * w + i)], buf.a[static_cast<size_t>(j1 * w + i1)]});
            vazio[static_cast<size_t>(j * w + i)] = m <= lo;
        }
    // Horizontal sampling of the reduced image, the same for every row.
    buf.coluna.resize(static_cast<size_t>(W));
    buf.peso.resize(static_cast<size_t>(W));
    for (int x = 0; x < W; ++x) {
        float fx = (static_cast<float>(x) + 0.5f) / kReducao - 0.5f;
        int i0 = std::clamp(static_cast<int>(std::floor(fx)), 0, w - 1);
        buf.coluna[static_cast<size_t>(x)] = i0;
        buf.peso[static_cast<size_t>(x)] = std::clamp(fx - static_cast<float>(i0), 0.0f, 1.0f);
    }
    std::vector<std::uint8_t> linhaVazia(static_cast<size_t>(h), 1);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w && linhaVazia[static_cast<size_t>(j)]; ++i)
            if (!vazio[static_cast<size_t>(j * w + i)]) linhaVazia[static_cast<size_t>(j)] = 0;
    for (int y = 0; y < H; ++y) {
        float fy = (static_cast<float>(y) + 0.5f) / kReducao - 0.5f;
        int j0 = std::clamp(static_cast<int>(std::floor(fy)), 0, h - 1);
        if (linhaVazia[static_cast<size_t>(j0)]) continue;
        int j1 = std::min(j0 + 1, h - 1);
        float ty = std::clamp(fy - static_cast<float>(j0), 0.0f, 1.0f);
        const float* a0 = &buf.a[static_cast<size_t>(j0) * static_cast<size_t>(w)];
        const float* a1 = &buf.a[static_cast<size_t>(j1) * static_cast<size_t>(w)];
        const std::uint8_t* v0 = &vazio[static_cast<size_t>(j0) * static_cast<size_t>(w)];
        std::uint8_t* out = d + static_cast<size_t>(y) * linha;
        for (int x = 0; x < W; ++x) {
            int i0 = buf.coluna[static_cast<size_t>(x)];
            if (v0[i0]) {
                // The whole cell is clear: skip to its last pixel.
                while (x + 1 < W && buf.coluna[static_cast<size_t>(x + 1)] == i0) ++x;
                continue;
            }
            int i1 = std::min(i0 + 1, w - 1);
            float tx = buf.peso[static_cast<size_t>(x)];
            float c = (a0[i0] * (1 - tx) + a0[i1] * tx) * (1 - ty) + (a1[i0] * (1 - tx) + a1[i1] * tx) * ty;
            float k = Suave(lo, hi, c);
            if (k <= 0) continue;
            // A little lighter where the gas is dense, so the mass reads round.
            float brilho = std::min(1.0f, 0.85f + 0.3f * c);
            out[x * 4 + 0] = static_cast<std::uint8_t>(std::min(255.0f, r * brilho));
            out[x * 4 + 1] = static_cast<std::uint8_t>(std::min(255.0f, g * brilho));
            out[x * 4 + 2] = static_cast<std::uint8_t>(std::min(255.0f, b * brilho));
            out[x * 4 + 3] = static_cast<std::uint8_t>(k * opacidade);
        }
    }
}
