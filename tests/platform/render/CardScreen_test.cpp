// The screen on a graphics card, shown in a window of half the screen's pixels: the renderer
// hands the card its images as they are (no resampled or tinted copies, no texts read back),
// rasterizes the sprites at the window's resolution and works the gas at it, and the picture is
// the one the software screen draws, up to softer edges. A card that reads back slowly (a
// browser's) is not read while the gas flows: the gas picture is drawn on a software screen.
#include <gtest/gtest.h>

#include "level/MetaballCameraEffect.h"
#include "platform/render/Renderer.h"
#include "platform/sdl/SdlRenderDevice.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;

namespace {

/// The software screen, presented as a card that scales textures itself and shows the screen in
/// a window of `outputWidth` x `outputHeight` pixels; with `readsBackSlowly`, one that offers a
/// software screen for what is read back every frame, as a browser's does.
class CardLike : public RenderDevice {
public:
    CardLike(std::unique_ptr<RenderDevice> d, int outputWidth, int outputHeight, bool readsBackSlowly)
        : d_(std::move(d)), ow_(outputWidth), oh_(outputHeight), slow_(readsBackSlowly) {}
    int width() const override { return d_->width(); }
    int height() const override { return d_->height(); }
    int outputWidth() const override { return ow_; }
    int outputHeight() const override { return oh_; }
    bool scalesTextures() const override { return true; }
    std::unique_ptr<DeviceTexture> CreateTexture(const RgbaImage& i, std::string& e) override {
        uploadedPixels += static_cast<std::int64_t>(i.width) * i.height;
        return d_->CreateTexture(i, e);
    }
    bool UpdateTexture(DeviceTexture& t, const RgbaImage& i, std::string& e) override {
        uploadedPixels += static_cast<std::int64_t>(i.width) * i.height;
        return d_->UpdateTexture(t, i, e);
    }
    std::unique_ptr<DeviceTexture> CreateTarget(int w, int h, std::string& e) override { return d_->CreateTarget(w, h, e); }
    std::unique_ptr<DeviceTexture> RenderText(const TextRequest& r, std::string& e) override { return d_->RenderText(r, e); }
    void SetTarget(DeviceTexture* t) override { d_->SetTarget(t); }
    void Clear(Color c) override { d_->Clear(c); }
    void SetClip(std::optional<PixelRect> c) override { d_->SetClip(c); }
    void DrawQuad(DeviceTexture& t, PixelRect s, const Affine2& m, Color c) override { d_->DrawQuad(t, s, m, c); }
    void DrawTriangles(DeviceTexture* t, std::span<const DeviceVertex> v) override { d_->DrawTriangles(t, v); }
    bool ReadPixels(RgbaImage& o, std::string& e) override {
        ++reads;
        return d_->ReadPixels(o, e);
    }
    void Present() override { d_->Present(); }
    std::unique_ptr<RenderDevice> QuickReadScreen(int w, int h, std::string& e) override {
        if (!slow_) return nullptr;
        ++quickScreens;
        return SdlRenderDevice::CreateSoftware(w, h, e);
    }
    std::int64_t uploadedPixels = 0;
    int reads = 0;
    int quickScreens = 0;

private:
    std::unique_ptr<RenderDevice> d_;
    int ow_, oh_;
    bool slow_;
};

/// A level-like screen: a background, sprites turned, scaled and tinted, the gas bodies seen by
/// a camera with the gas effect, and a canvas with a panel and an outlined text.
json Scene() {
    constexpr int kGas = 9;
    json objects = json::array();
    objects.push_back({{"name", "Main Camera"},
                       {"tag", "MainCamera"},
                       {"position", {0, 0, -10}},
                       {"components",
                        {{{"type", "Camera"}, {"orthographicSize", 9.6}, {"backgroundColor", {0.2, 0.3, 0.5, 1}},
                          {"cullingMask", ~(1 << kGas)}}}}});
    objects.push_back({{"name", "CameraGas"},
                       {"components",
                        {{{"type", "Camera"}, {"orthographicSize", 9.6}, {"depth", 1}, {"backgroundColor", {0, 0, 0, 0}},
                          {"cullingMask", 1 << kGas}},
                         {{"type", "MetaballCameraEffect"}}}}});
    const char* sprites[] = {"zubiru_corpo", "inimigo", "ui_puxador", "ui_moeda"};
    for (int i = 0; i < 8; ++i)
        objects.push_back({{"name", "S" + std::to_string(i)},
                           {"position", {-4 + i * 1.1, -6 + i * 1.5, 0}},
                           {"rotation", i % 3 == 0 ? 25.0 : 0.0},
                           {"scale", {1 + 0.1 * i, 1 + 0.1 * i, 1}},
                           {"components",
                            {{{"type", "SpriteRenderer"}, {"sprite", sprites[i % 4]},
                              {"color", {1, i % 2 ? 0.7 : 1.0, 1, i % 4 == 3 ? 0.6 : 1.0}}}}}});
    for (int i = 0; i < 6; ++i)
        objects.push_back({{"name", "Bola" + std::to_string(i)},
                           {"layer", kGas},
                           {"position", {-1 + i * 0.35, 3, 0}},
                           {"components", {{{"type", "SpriteRenderer"}, {"sprite", "gas_bola"}}}}});
    json text = {{"name", "Txt"},
                 {"position", {0, 700, 0}},
                 {"components",
                  {{{"type", "RectTransform"}, {"size", {800, 160}}},
                   {{"type", "Text"}, {"text", "Very Good"}, {"fontSize", 90}, {"outline", {0, 0, 0, 1}}}}}};
    json panel = {{"name", "Painel"},
                  {"position", {0, -500, 0}},
                  {"components", {{{"type", "RectTransform"}, {"size", {600, 400}}}, {{"type", "Image"}, {"sprite", "ui_painel_fim"}}}}};
    objects.push_back({{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", {text, panel}}});
    return {{"objects", objects}};
}

/// How a screen is drawn: on the software screen, or on a card shown at `outputWidth` x
/// `outputHeight` (reading back slowly or not).
struct Screen {
    bool card = false;
    int outputWidth = 540, outputHeight = 960;
    bool readsBackSlowly = false;
};

/// What drawing three frames of Scene() came to.
struct Drawn {
    RgbaImage picture;
    RgbaImage gasSeen;  // the last picture the gas effect was given
    CardLike* card = nullptr;
    int cardReads = 0;  // reads of the card while the frames were drawn
    Renderer* renderer = nullptr;
};

Drawn Draw(const Screen& screen, test::Headless& game) {
    Drawn out;
    std::string error;
    auto software = SdlRenderDevice::CreateSoftware(1080, 1920, error);
    EXPECT_NE(software, nullptr) << error;
    std::unique_ptr<RenderDevice> device = std::move(software);
    if (screen.card) {
        auto c = std::make_unique<CardLike>(std::move(device), screen.outputWidth, screen.outputHeight, screen.readsBackSlowly);
        out.card = c.get();
        device = std::move(c);
    }
    Renderer& r = game.engine().AddSystem<Renderer>(game.engine(), std::move(device));
    out.renderer = &r;
    EXPECT_TRUE(game.Load(Scene())) << game.engine().lastLoadError();
    Camera* gas = game.engine().Find("CameraGas")->GetComponent<Camera>();
    auto effect = gas->imageEffect;
    EXPECT_TRUE(effect);
    gas->imageEffect = [&out, effect](const PixelView& src, PixelView& dst) {
        out.gasSeen = RgbaImage{src.width, src.height, {src.rgba.begin(), src.rgba.end()}};
        effect(src, dst);
    };
    game.Frames(3);
    if (out.card) out.cardReads = out.card->reads;
    EXPECT_TRUE(r.ReadScreen(out.picture));
    return out;
}

TEST(CardScreen, ShowsTheSoftwareScreensPictureWithNoResampledCopiesAndTheGasAtTheWindowsResolution) {
    for (bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "a card that reads back slowly" : "a card");
        test::Recorder rec;
        test::Headless a, b;
        Drawn onSoftware = Draw(Screen{}, a);
        Drawn onTheCard = Draw(Screen{true, 540, 960, slow}, b);
        const RgbaImage& expected = onSoftware.picture;
        const RgbaImage& shown = onTheCard.picture;
        Renderer* software = onSoftware.renderer;
        Renderer* onCard = onTheCard.renderer;
        CardLike* card = onTheCard.card;
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(rec.errors.empty()) << rec.errors.front();
        EXPECT_GT(software->cachedPlacedCount(), 0u) << "the software screen draws resampled copies";
        EXPECT_EQ(onCard->cachedPlacedCount(), 0u) << "the card scales the images itself";
        // The sprites were rasterized at half the pixels each way: the panel alone is 720 x 1280
        // pixels at full size, so everything uploaded stays under a quarter of that and the gas.
        EXPECT_LT(card->uploadedPixels, 2'000'000);

        ASSERT_EQ(shown.width, expected.width);
        ASSERT_EQ(shown.height, expected.height);
        int differ = 0;
        for (size_t i = 0; i < shown.rgba.size(); i += 4)
            for (int k = 0; k < 3; ++k)
                if (std::abs(shown.rgba[i + k] - expected.rgba[i + k]) > 48) {
                    ++differ;
                    break;
                }
        // Edges are softer at half the pixels; nothing else differs.
        EXPECT_LT(differ, 1080 * 1920 / 100);
        // The gas is drawn where the bodies are, over the background.
        auto at = [&](const RgbaImage& img, int x, int y) {
            return &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
        };
        EXPECT_GT(at(shown, 540, 660)[1], 150);
        EXPECT_NEAR(at(shown, 540, 660)[1], at(expected, 540, 660)[1], 24);
        // The gas effect is given the gas at the window's resolution, from the card or drawn apart.
        EXPECT_NEAR(onTheCard.gasSeen.width, onSoftware.gasSeen.width / 2, 1);
        EXPECT_EQ(card->quickScreens, slow ? 1 : 0);
        EXPECT_EQ(onTheCard.cardReads == 0, slow) << onTheCard.cardReads << " reads of the card";
    }
}

TEST(CardScreen, ACardThatReadsBackSlowlyIsNotReadForTheGasWhoseEffectSeesWhatTheSoftwareScreenDraws) {
    test::Recorder rec;
    test::Headless a, b, c;
    Drawn onSoftware = Draw(Screen{}, a);
    Drawn slow = Draw(Screen{true, 1080, 1920, true}, b);
    Drawn quick = Draw(Screen{true, 1080, 1920, false}, c);
    EXPECT_TRUE(rec.errors.empty()) << rec.errors.front();
    // A card that reads back quickly is read for the gas; one that does not is never read.
    EXPECT_GT(quick.cardReads, 0);
    EXPECT_EQ(slow.cardReads, 0);
    EXPECT_EQ(slow.card->quickScreens, 1) << "one software screen, kept from frame to frame";

    // At the screen's resolution the effect is given the very pixels the software screen draws.
    ASSERT_GT(onSoftware.gasSeen.width, 0);
    EXPECT_EQ(slow.gasSeen.width, onSoftware.gasSeen.width);
    EXPECT_EQ(slow.gasSeen.height, onSoftware.gasSeen.height);
    EXPECT_TRUE(slow.gasSeen.rgba == onSoftware.gasSeen.rgba);
    int dense = 0;
    for (size_t i = 3; i < slow.gasSeen.rgba.size(); i += 4) dense += slow.gasSeen.rgba[i] > 200;
    EXPECT_GT(dense, 100) << "the gas bodies are in the picture";
    // And the gas it makes is shown as it is.
    auto at = [](const RgbaImage& img, int x, int y) { return &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4]; };
    for (int k = 0; k < 3; ++k) EXPECT_EQ(at(slow.picture, 540, 660)[k], at(onSoftware.picture, 540, 660)[k]);
}

}  // namespace
