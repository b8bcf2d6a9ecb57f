// The screen on a graphics card, shown in a window of half the screen's pixels: the renderer
// hands the card its images as they are (no resampled or tinted copies, no texts read back),
// rasterizes the sprites at the window's resolution and works the gas at it, and the picture is
// the one the software screen draws, up to softer edges.
#include <gtest/gtest.h>

#include "level/MetaballCameraEffect.h"
#include "platform/render/Renderer.h"
#include "platform/sdl/SdlRenderDevice.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;

namespace {

/// The software screen, presented as a card that scales textures itself and shows the screen in
/// a window of `outputWidth` x `outputHeight` pixels.
class CardLike : public RenderDevice {
public:
    CardLike(std::unique_ptr<RenderDevice> d, int outputWidth, int outputHeight)
        : d_(std::move(d)), ow_(outputWidth), oh_(outputHeight) {}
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
    bool ReadPixels(RgbaImage& o, std::string& e) override { return d_->ReadPixels(o, e); }
    void Present() override { d_->Present(); }
    std::int64_t uploadedPixels = 0;

private:
    std::unique_ptr<RenderDevice> d_;
    int ow_, oh_;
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

RgbaImage Draw(bool card, CardLike** seen, Renderer** drawn, test::Headless& game) {
    std::string error;
    auto software = SdlRenderDevice::CreateSoftware(1080, 1920, error);
    EXPECT_NE(software, nullptr) << error;
    std::unique_ptr<RenderDevice> device = std::move(software);
    if (card) {
        auto c = std::make_unique<CardLike>(std::move(device), 540, 960);
        *seen = c.get();
        device = std::move(c);
    }
    Renderer& r = game.engine().AddSystem<Renderer>(game.engine(), std::move(device));
    *drawn = &r;
    EXPECT_TRUE(game.Load(Scene())) << game.engine().lastLoadError();
    game.Frames(3);
    RgbaImage img;
    EXPECT_TRUE(r.ReadScreen(img));
    return img;
}

TEST(CardScreen, ShowsTheSoftwareScreensPictureWithNoResampledCopiesAndTheGasAtTheWindowsResolution) {
    test::Recorder rec;
    CardLike* card = nullptr;
    Renderer* software = nullptr;
    Renderer* onCard = nullptr;
    test::Headless a, b;
    RgbaImage expected = Draw(false, &card, &software, a);
    RgbaImage shown = Draw(true, &card, &onCard, b);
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
    auto at = [&](const RgbaImage& img, int x, int y) { return &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4]; };
    EXPECT_GT(at(shown, 540, 660)[1], 150);
    EXPECT_NEAR(at(shown, 540, 660)[1], at(expected, 540, 660)[1], 24);
}

}  // namespace
