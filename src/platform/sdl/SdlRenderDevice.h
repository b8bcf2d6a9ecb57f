#pragma once
// The drawing device on SDL_Renderer and SDL2_ttf, for both screens: a window's accelerated (or
// any available) renderer, and the software renderer on a plain image for headless runs.
#include <map>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>
#include <tuple>

#include "platform/render/RenderDevice.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Window;
struct _TTF_Font;

namespace zb {

class SdlRenderDevice : public RenderDevice {
public:
    /// A software renderer drawing into an image of `width` x `height` pixels. Needs no video
    /// driver. Returns nullptr and fills `error` on failure.
    static std::unique_ptr<SdlRenderDevice> CreateSoftware(int width, int height, std::string& error);
    /// A renderer for `window`, which the device then owns and closes. `logicalWidth` x
    /// `logicalHeight` is the screen the game draws on; the window shows it letterboxed.
    /// Prefers an accelerated renderer with vsync and falls back to any renderer.
    static std::unique_ptr<SdlRenderDevice> CreateForWindow(SDL_Window* window, int logicalWidth, int logicalHeight,
                                                            std::string& error);
    ~SdlRenderDevice() override;

    int width() const override { return width_; }
    int height() const override { return height_; }
    int outputWidth() const override;
    int outputHeight() const override;
    bool scalesTextures() const override { return scales_; }
    std::unique_ptr<RenderDevice> QuickReadScreen(int width, int height, std::string& error) override;
    std::unique_ptr<DeviceTexture> CreateTexture(const RgbaImage& image, std::string& error) override;
    bool UpdateTexture(DeviceTexture& texture, const RgbaImage& image, std::string& error) override;
    std::unique_ptr<DeviceTexture> CreateTarget(int width, int height, std::string& error) override;
    std::unique_ptr<DeviceTexture> RenderText(const TextRequest& request, std::string& error) override;
    void SetTarget(DeviceTexture* target) override;
    void Clear(Color color) override;
    void FillBars(Color color) override;
    void SetClip(std::optional<PixelRect> clip) override;
    void DrawQuad(DeviceTexture& texture, PixelRect source, const Affine2& unitToTarget, Color tint) override;
    void DrawTriangles(DeviceTexture* texture, std::span<const DeviceVertex> vertices) override;
    bool ReadPixels(RgbaImage& out, std::string& error) override;
    void Present() override;

    SDL_Renderer* renderer() const { return renderer_; }
    SDL_Window* window() const { return window_; }
    /// True when the renderer waits for the display's refresh on Present.
    bool vsync() const { return vsync_; }

private:
    SdlRenderDevice() = default;
    _TTF_Font* Font(const std::filesystem::path& file, int size, std::string& error);

    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // the headless screen
    SDL_Renderer* renderer_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool vsync_ = false;
    bool scales_ = false;  // a renderer other than SDL's software one
    bool readsBackSlowly_ = false;  // see QuickReadScreen
    bool ttfStarted_ = false;
    std::vector<std::uint8_t> converted_;  // an upload's pixels in the texture format, kept between uploads
    // Fonts by file and size; a file that failed to open is remembered as nullptr.
    std::map<std::tuple<std::string, int>, _TTF_Font*> fonts_;
};

}  // namespace zb
