#include "level/MetaballCameraEffect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr int kReducao = 4;  // the reduced image is a quarter of the width and the height

/// One blur pass along one axis: the mean of two linear taps at -o and +o (clamped at the edges).
/// Done along x, then along y, this is exactly the four-tap cone filter at (+-o, +-o).
struct Taps {
    int inteiro;
    float frac;
    explicit Taps(float o) : inteiro(static_cast<int>(std::floor(o))), frac(o - static_cast<float>(inteiro)) {}
};

void PassoHorizontal(const std::vector<float>& in, std::vector<float>& out, int w, int h, float o) {
    const Taps t(o);
    const int I = t.inteiro;
    const float f = t.frac, g = 1 - f;
    // Columns whose four taps all fall inside the row need no clamping.
    const int inicio = std::clamp(std::max(I + 1, -I), 0, w), fim = std::clamp(std::min(w - I - 1, w + I), inicio, w);
    for (int linha = 0; linha < h; ++linha) {
        const float* src = &in[static_cast<size_t>(linha) * static_cast<size_t>(w)];
        float* dst = &out[static_cast<size_t>(linha) * static_cast<size_t>(w)];
        auto at = [&](int k) { return src[std::clamp(k, 0, w - 1)]; };
        auto um = [&](int k) {
            // +o: between k + I and k + I + 1; -o: between k - I - 1 and k - I.
            float mais = at(k + I) * g + at(k + I + 1) * f;
            float menos = at(k - I) * g + at(k - I - 1) * f;
            dst[k] = 0.5f * (mais + menos);
        };
        for (int k = 0; k < inicio; ++k) um(k);
        for (int k = inicio; k < fim; ++k) {
            float mais = src[k + I] * g + src[k + I + 1] * f;
            float menos = src[k - I] * g + src[k - I - 1] * f;
            dst[k] = 0.5f * (mais + menos);
        }
        for (int k = fim; k < w; ++k) um(k);
    }
}

void PassoVertical(const std::vector<float>& in, std::vector<float>& out, int w, int h, float o) {
    const Taps t(o);
    const int I = t.inteiro;
    const float f = t.frac, g = 1 - f;
    // Row by row, four whole rows at a time: the same sums as column by column, read in order.
    auto linha = [&](int k) { return &in[static_cast<size_t>(std::clamp(k, 0, h - 1)) * static_cast<size_t>(w)]; };
    for (int k = 0; k < h; ++k) {
        const float *a = linha(k + I), *b = linha(k + I + 1), *c = linha(k - I), *d = linha(k - I - 1);
        float* dst = &out[static_cast<size_t>(k) * static_cast<size_t>(w)];
        for (int x = 0; x < w; ++x) {
            float mais = a[x] * g + b[x] * f;
            float menos = c[x] * g + d[x] * f;
            dst[x] = 0.5f * (mais + menos);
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

std::string MetaballCameraEffect::Validate() const {
    if (iterations < 0 || iterations > kMaxIteracoes) return "iterations must be from 0 to " + std::to_string(kMaxIteracoes);
    if (!(std::fabs(blurSpread) <= kMaxBlurSpread))
        return "blurSpread must lie from -" + std::to_string(static_cast<int>(kMaxBlurSpread)) + " to " +
               std::to_string(static_cast<int>(kMaxBlurSpread));
    return {};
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
    camera_->imageEffectKey = 0;
}

// The settings may be changed while playing.
void MetaballCameraEffect::Update() { AjustarCamera(); }

void MetaballCameraEffect::AjustarCamera() {
    if (!camera_) return;
    camera_->imageEffectReach = Alcance(AjustesAtuais());
    camera_->imageEffectGrid = kReducao;  // the reduction reads whole blocks
    // A change of any setting changes the picture: the key tells the renderer so.
    const Ajustes aj = AjustesAtuais();
    const float valores[] = {static_cast<float>(aj.iterations), aj.blurSpread, aj.corte, aj.borda,
                             aj.corGas.r, aj.corGas.g, aj.corGas.b, aj.corGas.a};
    std::uint64_t chave = 14695981039346656037ull;
    for (float v : valores) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        chave = (chave ^ bits) * 1099511628211ull;
    }
    camera_->imageEffectKey = chave;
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
    // An image at a lower resolution than the screen is reduced less, to the same reduced grid.
    const int reducao =
        std::clamp(static_cast<int>(std::lround(static_cast<float>(kReducao) * source.scale)), 1, kReducao);
    if (W < reducao || H < reducao || destination.width != W || destination.height != H) {
        if (destination.rgba.size() == source.rgba.size())
            std::memcpy(destination.rgba.data(), source.rgba.data(), source.rgba.size());
        return;
    }
    const int w = W / reducao, h = H / reducao;
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    buf.a.resize(n);
    buf.b.resize(n);

    // 1. Reduction: four taps at (+-1, +-1) texels around the centre of each 4 x 4 block (of a
    //    smaller block, the taps at a quarter and three quarters of it).
    const std::uint8_t* s = source.rgba.data();
    const size_t linha = static_cast<size_t>(W) * 4;
    const int t1 = reducao / 4, t3 = 3 * reducao / 4;
    for (int j = 0; j < h; ++j) {
        const std::uint8_t* l1 = s + static_cast<size_t>(j * reducao + t1) * linha;
        const std::uint8_t* l3 = s + static_cast<size_t>(j * reducao + t3) * linha;
        float* out = &buf.a[static_cast<size_t>(j) * static_cast<size_t>(w)];
        for (int i = 0; i < w; ++i) {
            size_t x1 = static_cast<size_t>(i * reducao + t1) * 4 + 3, x3 = x1 + static_cast<size_t>(t3 - t1) * 4;
            out[i] = (l1[x1] + l1[x3] + l3[x1] + l3[x3]) * (1.0f / (4 * 255.0f));
        }
    }

    // 2. Blur passes, each one wider than the last.
    for (int i = 0; i < aj.iterations; ++i) {
        float o = 0.5f + static_cast<float>(i) * aj.blurSpread;
        PassoHorizontal(buf.a, buf.b, w, h, o);
        PassoVertical(buf.b, buf.a, w, h, o);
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
    buf.linha.resize(static_cast<size_t>(w));
    buf.peso.resize(static_cast<size_t>(W));
    for (int x = 0; x < W; ++x) {
        float fx = (static_cast<float>(x) + 0.5f) / reducao - 0.5f;
        int i0 = std::clamp(static_cast<int>(std::floor(fx)), 0, w - 1);
        buf.coluna[static_cast<size_t>(x)] = i0;
        buf.peso[static_cast<size_t>(x)] = std::clamp(fx - static_cast<float>(i0), 0.0f, 1.0f);
    }
    // The first screen column of each reduced column (they rise from left to right).
    buf.inicioCelula.assign(static_cast<size_t>(w) + 1, W);
    for (int x = W - 1; x >= 0; --x) buf.inicioCelula[static_cast<size_t>(buf.coluna[static_cast<size_t>(x)])] = x;
    for (int i = w - 1; i >= 0; --i)
        buf.inicioCelula[static_cast<size_t>(i)] =
            std::min(buf.inicioCelula[static_cast<size_t>(i)], buf.inicioCelula[static_cast<size_t>(i) + 1]);
    std::vector<std::uint8_t>& linhaVazia = buf.linhaVazia;
    linhaVazia.assign(static_cast<size_t>(h), 1);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w && linhaVazia[static_cast<size_t>(j)]; ++i)
            if (!vazio[static_cast<size_t>(j * w + i)]) linhaVazia[static_cast<size_t>(j)] = 0;
    for (int y = 0; y < H; ++y) {
        float fy = (static_cast<float>(y) + 0.5f) / reducao - 0.5f;
        int j0 = std::clamp(static_cast<int>(std::floor(fy)), 0, h - 1);
        if (linhaVazia[static_cast<size_t>(j0)]) continue;
        int j1 = std::min(j0 + 1, h - 1);
        float ty = std::clamp(fy - static_cast<float>(j0), 0.0f, 1.0f);
        const float* a0 = &buf.a[static_cast<size_t>(j0) * static_cast<size_t>(w)];
        const float* a1 = &buf.a[static_cast<size_t>(j1) * static_cast<size_t>(w)];
        const std::uint8_t* v0 = &vazio[static_cast<size_t>(j0) * static_cast<size_t>(w)];
        std::uint8_t* out = d + static_cast<size_t>(y) * linha;
        // The row's cover at each reduced column, mixed between the two reduced rows once.
        float* lin = buf.linha.data();
        for (int i = 0; i < w; ++i) lin[i] = a0[i] * (1 - ty) + a1[i] * ty;
        // Cell by cell: the screen columns of a clear cell are skipped together.
        for (int i0 = 0; i0 < w; ++i0) {
            if (v0[i0]) continue;
            int i1 = std::min(i0 + 1, w - 1);
            for (int x = buf.inicioCelula[static_cast<size_t>(i0)]; x < buf.inicioCelula[static_cast<size_t>(i0) + 1]; ++x) {
                float tx = buf.peso[static_cast<size_t>(x)];
                float c = lin[i0] * (1 - tx) + lin[i1] * tx;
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
}
