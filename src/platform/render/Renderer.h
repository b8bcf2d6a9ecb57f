#pragma once
// The drawing system: every frame it draws the world through the cameras, then the UI canvases
// over it, then the gizmo overlay when switched on; it also finds the UI element under the
// pointer, so that presses reach UI before physics colliders.
//
// Order of a frame:
//   1. cameras with a target texture, by rising depth (so that "rt:NAME" sprites show this
//      frame's image), then the screen cameras by rising depth; the first screen camera clears
//      the screen with its background colour, later ones draw over it
//   2. within a camera: sprites by rising sorting order, equal orders in hierarchy order
//   3. a camera with an image effect draws into an image first; the effect writes the final one
//   4. canvases by rising sorting order; widgets in hierarchy order (children over parents)
//   5. the gizmo spheres
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/vector/SpriteLibrary.h"

namespace zb {

class Camera;
class Canvas;
class SpriteMask;
class SpriteRenderer;

class Renderer : public EngineSystem {
public:
    /// Draws the frames of `engine` on `device`, reading sprites and fonts from the engine's
    /// content folder. Sets `engine.ScreenToWorld` to the main camera's conversion.
    Renderer(Engine& engine, std::unique_ptr<RenderDevice> device);
    ~Renderer() override;

    /// Draws the frame on the screen and presents it.
    void Draw() override;
    /// The topmost UI element under `screen` (pixels of the screen): an image that takes presses
    /// (raycastTarget), a button or a scrolling area, on an active object of an active canvas.
    /// The press goes to the nearest button or scrolling area at or above the element, else to
    /// the element itself. nullptr when none.
    GameObject* HitTest(Vec2 screen) override;
    /// UI is asked before the physics colliders (priority 0).
    int HitPriority() const override { return kHitPriority; }
    static constexpr int kHitPriority = 100;
    void EndOfFrame() override;

    /// With `false`, frames are no longer drawn each frame (UI presses still find their
    /// elements, and RenderFrame and CaptureScreen still draw the current frame on demand): a
    /// headless run that only wants its last frame skips the cost of the others.
    void SetDrawEveryFrame(bool on) { drawEveryFrame_ = on; }
    bool drawEveryFrame() const { return drawEveryFrame_; }

    /// Switches the gizmo overlay on or off.
    void SetGizmos(bool on) { gizmos_ = on; }
    bool gizmos() const { return gizmos_; }

    /// Draws the current frame afresh into an image `scale` times the screen size (1 to 4).
    /// Returns nullopt and logs the reason on failure.
    std::optional<RgbaImage> RenderFrame(int scale = 1);
    /// Writes the current frame, `scale` times the screen size, to a PNG file (replaced
    /// atomically). Returns false and logs the reason on failure.
    bool CaptureScreen(const std::filesystem::path& png, int scale = 1);
    /// Reads the screen as the last Draw left it (software screens only; a window's screen
    /// can only be read through RenderFrame). Returns false when it cannot be read.
    bool ReadScreen(RgbaImage& out);

    /// The size of the render texture NAME that a camera draws into (default: the screen size).
    /// Takes effect the next time the texture is made (at once when it does not exist yet).
    void SetRenderTextureSize(const std::string& name, int width, int height);

    RenderDevice& device() { return *device_; }
    SpriteLibrary& sprites() { return sprites_; }
    /// The number of rendered texts kept for reuse.
    size_t cachedTextCount() const { return texts_.size(); }

private:
    struct SpriteTexture {
        std::unique_ptr<DeviceTexture> texture;
        float widthUnits = 1, heightUnits = 1;  // the sprite's own world size
        float pivotX = 0.5f, pivotY = 0.5f;
    };
    struct TextEntry {
        std::unique_ptr<DeviceTexture> texture;  // nullptr: could not be rendered
        std::uint64_t lastUsed = 0;
    };
    struct RenderTexture {
        std::unique_ptr<DeviceTexture> texture;
        int width = 0, height = 0;
    };
    struct Scene;  // what one walk of the hierarchy found

    void DrawFrame(DeviceTexture* target, int width, int height, bool withGizmos);
    void DrawCamera(Scene& scene, Camera& camera, DeviceTexture* target, int width, int height, bool clear);
    void DrawWorld(Scene& scene, Camera& camera, int width, int height, bool clear);
    void DrawCanvas(Canvas& canvas, int width, int height);
    void DrawUiNode(GameObject& object, const Affine2& refToTarget, const Affine2& local, float uiScale,
                    std::optional<PixelRect> clip, bool root);
    void DrawGizmos(int width, int height);
    GameObject* HitUiNode(GameObject& object, const Affine2& toScreen, Vec2 screen, bool root);
    SpriteTexture* Sprite(const std::string& name);
    DeviceTexture* RenderTextureFor(const std::string& name, bool create);
    DeviceTexture* TextTexture(const std::string& key, const TextRequest& request);
    DeviceTexture& White();
    DeviceTexture* Intermediate(std::unique_ptr<DeviceTexture>& slot, int width, int height, bool target);
    void DrawPlaceholder(const Affine2& unitToTarget);

    Engine& engine_;
    std::unique_ptr<RenderDevice> device_;
    SpriteLibrary sprites_;
    std::unordered_map<std::string, SpriteTexture> spriteTextures_;
    std::unordered_map<std::string, TextEntry> texts_;
    std::map<std::string, RenderTexture> renderTextures_;
    std::map<std::string, std::pair<int, int>> renderTextureSizes_;
    std::unique_ptr<DeviceTexture> white_;
    std::unique_ptr<DeviceTexture> effectTarget_;  // a camera with an image effect draws here
    std::unique_ptr<DeviceTexture> effectImage_;   // and its effect's result is shown from here
    std::vector<std::string> reportedFonts_;
    std::uint64_t drawCount_ = 0;
    bool gizmos_ = false;
    bool drawEveryFrame_ = true;
};

/// Writes an RGBA image to a PNG file, replacing it atomically. Returns false and logs on failure.
bool WritePng(const std::filesystem::path& png, const RgbaImage& image);

/// Captures the screen of the running engine (its Renderer) into a PNG file at `scale` times its
/// resolution. Returns false and logs when there is no renderer or the file cannot be written.
bool CaptureScreen(const std::filesystem::path& png, int scale = 1);

}  // namespace zb
