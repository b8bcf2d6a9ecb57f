// The gas effect: separate gas bodies merge into one mass, clear areas stay clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "level/MetaballCameraEffect.h"
#include "platform/headless/HeadlessScreen.h"
#include "support/Headless.h"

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
    zb::PixelView View(float scale = 1) { return {w, h, px, scale}; }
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

TEST(MetaballCameraEffect, PassesAndSpreadThatWouldHoldEveryFrameAreRefusedAtLoad) {
    struct Caso {
        const char* nome;
        nlohmann::json campos;
        const char* esperado;  // nullptr: it loads
    } casos[] = {
        {"two billion passes a frame", {{"iterations", 2000000000}}, "iterations must be from 0 to 16"},
        {"passes below none", {{"iterations", -1}}, "iterations must be from 0 to 16"},
        {"a spread no int offset holds", {{"blurSpread", 1e30}}, "blurSpread must lie from -64 to 64"},
        {"the most passes", {{"iterations", 16}, {"blurSpread", -64}}, nullptr},
    };
    for (const Caso& c : casos) {
        zb::test::Headless game;
        nlohmann::json efeito = c.campos;
        efeito["type"] = "MetaballCameraEffect";
        nlohmann::json cena = {{"objects", {{{"name", "CameraGas"}, {"components", {{{"type", "Camera"}}, efeito}}}}}};
        bool carregou = game.Load(cena, "Gas");
        EXPECT_EQ(carregou, c.esperado == nullptr) << c.nome << ": " << game.engine().lastLoadError();
        if (c.esperado) {
            EXPECT_NE(game.engine().lastLoadError().find(c.esperado), std::string::npos) << c.nome << ": " << game.engine().lastLoadError();
        }
    }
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

TEST(MetaballCameraEffect, AnImageAtAQuarterHalfOrThreeQuartersOfTheScreenGivesTheSameGas) {
    // Two bodies with a gap between them, at full size and at a lower resolution: the gas the
    // two give agrees pixel for pixel of the smaller image, up to the rim's softness.
    const int W = 384, H = 256;
    Imagem cheia(W, H), saidaCheia(W, H);
    auto bolas = [](Imagem& img, float k) {
        img.Bola(150 * k, 128 * k, 30 * k);
        img.Bola(222 * k, 128 * k, 30 * k);
        img.Bola(300 * k, 60 * k, 4 * k);  // a speck that blurs away
    };
    bolas(cheia, 1);
    MetaballCameraEffect::Buffers buf;
    auto s = cheia.View();
    auto d = saidaCheia.View();
    MetaballCameraEffect::Aplicar(s, d, {}, buf);
    for (int quartos : {1, 2, 3}) {
        SCOPED_TRACE(quartos);
        const float k = quartos / 4.0f;
        Imagem menor(W * quartos / 4, H * quartos / 4), saida(W * quartos / 4, H * quartos / 4);
        bolas(menor, k);
        auto ms = menor.View(k);
        auto md = saida.View(k);
        MetaballCameraEffect::Aplicar(ms, md, {}, buf);
        // Each pixel of the smaller image lies within what the full-size gas holds around the
        // same place, a pixel of the smaller image either way (the rim may move by that much).
        int longe = 0, cobertos = 0;
        for (int y = 0; y < saida.h; ++y)
            for (int x = 0; x < saida.w; ++x) {
                int lo = 255, hi = 0;
                for (int fy = std::max(0, static_cast<int>((y - 1) / k)); fy < std::min(H, static_cast<int>((y + 2) / k)); ++fy)
                    for (int fx = std::max(0, static_cast<int>((x - 1) / k)); fx < std::min(W, static_cast<int>((x + 2) / k)); ++fx) {
                        lo = std::min<int>(lo, saidaCheia.Alfa(fx, fy));
                        hi = std::max<int>(hi, saidaCheia.Alfa(fx, fy));
                    }
                int a = saida.Alfa(x, y);
                if (a < lo - 20 || a > hi + 20) ++longe;
                if (a > 150) ++cobertos;
            }
        EXPECT_GT(saida.Alfa(static_cast<int>(186 * k), static_cast<int>(128 * k)), 100) << "the gap fills with gas";
        EXPECT_EQ(saida.Alfa(static_cast<int>(300 * k), static_cast<int>(60 * k)), 0) << "the speck is blurred away";
        EXPECT_GT(cobertos, saida.w * saida.h / 20);
        EXPECT_EQ(longe, 0);
    }
}

namespace {
/// A level-like pair of cameras on the headless screen: the main camera over a coloured
/// background and the gas camera with the effect, seeing only the gas bodies' layer.
class MetaballScreen : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        renderer = zb::CreateHeadlessScreen(game.engine(), error);
        ASSERT_NE(renderer, nullptr) << error;
    }
    void Load(const std::vector<zb::Vec2>& bodies, int iterations, float blurSpread) {
        using nlohmann::json;
        json objects = json::array();
        objects.push_back({{"name", "Main Camera"},
                           {"tag", "MainCamera"},
                           {"components",
                            {{{"type", "Camera"}, {"orthographicSize", 9.6}, {"backgroundColor", {0.2, 0.3, 0.5, 1}},
                              {"cullingMask", ~(1 << kLayer)}}}}});
        objects.push_back({{"name", "CameraGas"},
                           {"components",
                            {{{"type", "Camera"}, {"orthographicSize", 9.6}, {"depth", 1},
                              {"backgroundColor", {0, 0, 0, 0}}, {"cullingMask", 1 << kLayer}},
                             {{"type", "MetaballCameraEffect"}, {"iterations", iterations}, {"blurSpread", blurSpread}}}}});
        for (size_t i = 0; i < bodies.size(); ++i)
            objects.push_back({{"name", "Bola" + std::to_string(i)},
                               {"layer", kLayer},
                               {"position", {bodies[i].x, bodies[i].y, 0}},
                               {"components", {{{"type", "SpriteRenderer"}, {"sprite", "gas_bola"}}}}});
        ASSERT_TRUE(game.Load({{"objects", objects}})) << game.engine().lastLoadError();
        game.Frames(1);
    }
    static constexpr int kLayer = 9;
    zb::test::Headless game;
    zb::Renderer* renderer = nullptr;
};
}  // namespace

TEST_F(MetaballScreen, GasDrawnFromThePartAroundTheBodiesMatchesGasDrawnFromTheWholeImage) {
    // Bodies in the middle, against the left edge and in the bottom right corner (the screen is
    // 5.4 x 9.6 units from its centre), with the default blur, a wide one and a single pass.
    struct Case {
        int iterations;
        float blurSpread;
    } cases[] = {{3, 0.6f}, {4, 1.0f}, {1, 0.0f}};
    const std::vector<zb::Vec2> bodies = {{0, 0}, {0.45f, 0.1f}, {-5.3f, 2}, {-5.0f, 2.3f}, {5.25f, -9.45f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iterations);
        Load(bodies, c.iterations, c.blurSpread);
        auto* cam = game.engine().Find("CameraGas")->GetComponent<zb::Camera>();
        ASSERT_GT(cam->imageEffectReach, 0);
        auto part = renderer->RenderFrame();
        cam->imageEffectReach = -1;  // until the next frame's step sets it again
        auto whole = renderer->RenderFrame();
        ASSERT_TRUE(part && whole);
        EXPECT_TRUE(part->rgba == whole->rgba);
        // The gas shows where the bodies are, in the gas colour over the background.
        auto at = [&](int x, int y) { return &whole->rgba[(static_cast<size_t>(y) * whole->width + x) * 4]; };
        EXPECT_GT(at(540 + 22, 960)[1], 150) << "between the two middle bodies";
        EXPECT_GT(at(8, 960 - 215)[1], 150) << "at the left edge";
        EXPECT_GT(at(1075, 1915)[1], 120) << "in the corner";
        EXPECT_LT(at(300, 300)[1], 100) << "far from the gas: the background";
    }
}
