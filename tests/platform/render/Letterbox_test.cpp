// The bars beside a letterboxed screen continue the open scene's background: the window, made
// wider than 9:16, shows the main camera's background colour left and right of the screen, also
// when a sprite covers the whole screen so that the camera has nothing to clear.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <fstream>

#include "platform/render/Renderer.h"
#include "platform/sdl/SdlRenderDevice.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

struct Pixel {
    int r = -1, g = -1, b = -1;
};

/// The window's device, unchanged, except that each finished frame is read whole (bars
/// included) just before it is shown.
class ReadBeforePresent : public RenderDevice {
public:
    explicit ReadBeforePresent(std::unique_ptr<SdlRenderDevice> d) : d_(std::move(d)) {}
    int width() const override { return d_->width(); }
    int height() const override { return d_->height(); }
    int outputWidth() const override { return d_->outputWidth(); }
    int outputHeight() const override { return d_->outputHeight(); }
    std::unique_ptr<DeviceTexture> CreateTexture(const RgbaImage& i, std::string& e) override { return d_->CreateTexture(i, e); }
    bool UpdateTexture(DeviceTexture& t, const RgbaImage& i, std::string& e) override { return d_->UpdateTexture(t, i, e); }
    std::unique_ptr<DeviceTexture> CreateTarget(int w, int h, std::string& e) override { return d_->CreateTarget(w, h, e); }
    std::unique_ptr<DeviceTexture> RenderText(const TextRequest& r, std::string& e) override { return d_->RenderText(r, e); }
    void SetTarget(DeviceTexture* t) override { d_->SetTarget(t); }
    void Clear(Color c) override { d_->Clear(c); }
    void FillBars(Color c) override { d_->FillBars(c); }
    void SetClip(std::optional<PixelRect> c) override { d_->SetClip(c); }
    void DrawQuad(DeviceTexture& t, PixelRect s, const Affine2& m, Color c) override { d_->DrawQuad(t, s, m, c); }
    void DrawTriangles(DeviceTexture* t, std::span<const DeviceVertex> v) override { d_->DrawTriangles(t, v); }
    bool ReadPixels(RgbaImage& o, std::string& e) override { return d_->ReadPixels(o, e); }
    void Present() override {
        SDL_Renderer* r = d_->renderer();
        SDL_RenderSetLogicalSize(r, 0, 0);  // the whole drawable area, unscaled
        SDL_GetRendererOutputSize(r, &shown.width, &shown.height);
        shown.rgba.assign(static_cast<size_t>(shown.width) * shown.height * 4, 0);
        SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ABGR8888, shown.rgba.data(), shown.width * 4);
        SDL_RenderSetLogicalSize(r, d_->width(), d_->height());
        d_->Present();
    }
    Pixel At(int x, int y) const {
        if (x >= shown.width || y >= shown.height) return {};
        const std::uint8_t* p = &shown.rgba[(static_cast<size_t>(y) * shown.width + x) * 4];
        return {p[0], p[1], p[2]};
    }
    RgbaImage shown;

private:
    std::unique_ptr<SdlRenderDevice> d_;
};

TEST(Letterbox, TheBarsBesideTheScreenTakeTheMainCamerasBackgroundColour) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no off-screen video driver: " << SDL_GetError();
    test::TempDir dir;
    {
        fs::create_directories(dir.path() / "sprites");
        std::ofstream(dir.path() / "sprites" / "wall.json")
            << R"({"size": [20, 20], "pixelsPerUnit": 8, "shapes": [{"type": "rect", "size": [20, 20], "fill": "#ff0000"}]})";
    }
    test::Recorder rec;
    test::Headless game(dir.path());
    json camera = {{"name", "Main Camera"},
                   {"tag", "MainCamera"},
                   {"position", {0, 0, -10}},
                   {"components",
                    json::array({{{"type", "Camera"}, {"orthographicSize", 9.6}, {"backgroundColor", {0.2, 0.4, 0.6, 1}}}})}};
    // An opaque wall over the whole screen: the camera's own clear is left out under it.
    json wall = {{"name", "Wall"}, {"components", json::array({{{"type", "SpriteRenderer"}, {"sprite", "wall"}}})}};
    ASSERT_TRUE(game.Load({{"objects", json::array({camera, wall})}}));
    // Landscape: the 9:16 screen is 450 pixels wide in the middle, with bars left and right.
    SDL_Window* window = SDL_CreateWindow("Zubiru", 0, 0, 1000, 800, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    std::string error;
    auto sdl = SdlRenderDevice::CreateForWindow(window, 1080, 1920, error);
    ASSERT_NE(sdl, nullptr) << error;
    auto device = std::make_unique<ReadBeforePresent>(std::move(sdl));
    ReadBeforePresent& seen = *device;
    game.engine().AddSystem<Renderer>(game.engine(), std::move(device));
    game.Frames(2);
    ASSERT_EQ(seen.shown.width, 1000);
    Pixel bar = seen.At(40, 400), inside = seen.At(500, 400);
    EXPECT_NEAR(bar.r, 51, 2);
    EXPECT_NEAR(bar.g, 102, 2);
    EXPECT_NEAR(bar.b, 153, 2);
    EXPECT_NEAR(inside.r, 255, 2);
    EXPECT_NEAR(inside.g, 0, 2);
}

}  // namespace
