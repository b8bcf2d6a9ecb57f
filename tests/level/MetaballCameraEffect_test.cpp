// The gas effect: separate gas bodies merge into one mass, clear areas stay clear.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "level/MetaballCameraEffect.h"

namespace {
struct Imagem {
    int w, h;
    std::vector<std::uint8_t> px;
    Imagem(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_ * 4, 0) {}
    void Bola(float cx, float cy, float raio) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (std::hypot(x - cx, y - cy) < raio) px[(static_cast<size_t>(y) * w + x) * 4 + 3] = 255;
    }
    std::uint8_t Alfa(int x, int y) const { return px[(static_cast<size_t>(y) * w + x) * 4 + 3]; }
    zb::PixelView View() { return {w, h, px}; }
};
}  // namespace

TEST(MetaballCameraEffect, TwoNearBodiesMergeAndFarPixelsStayClear) {
    Imagem src(200, 120), dst(200, 120);
    src.Bola(80, 60, 14);
    src.Bola(112, 60, 14);  // a gap of 4 pixels between the two bodies
    MetaballCameraEffect::Buffers buf;
    auto s = src.View();
    auto d = dst.View();
    MetaballCameraEffect::Aplicar(s, d, {}, buf);
    EXPECT_EQ(src.Alfa(96, 60), 0);
    EXPECT_GT(dst.Alfa(96, 60), 100) << "the gap between the bodies fills with gas";
    EXPECT_GT(dst.Alfa(80, 60), 150);
    EXPECT_EQ(dst.Alfa(10, 10), 0);
    EXPECT_EQ(dst.Alfa(190, 110), 0);
    // The mass takes the gas colour.
    EXPECT_GT(dst.px[(60u * 200 + 80) * 4 + 1], dst.px[(60u * 200 + 80) * 4 + 0]);
}

TEST(MetaballCameraEffect, LonelySpeckIsBlurredAwayAndATinyImageIsCopied) {
    Imagem src(160, 160), dst(160, 160);
    src.Bola(80, 80, 1.5f);
    MetaballCameraEffect::Buffers buf;
    auto s = src.View();
    auto d = dst.View();
    MetaballCameraEffect::Aplicar(s, d, {}, buf);
    EXPECT_EQ(dst.Alfa(80, 80), 0) << "a speck below the cut-out leaves no gas";

    Imagem pequeno(3, 3), saida(3, 3);
    pequeno.px[3] = 77;
    auto ps = pequeno.View();
    auto pd = saida.View();
    MetaballCameraEffect::Aplicar(ps, pd, {}, buf);
    EXPECT_EQ(saida.px, pequeno.px);
}
