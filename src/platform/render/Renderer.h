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
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/Resample.h"
#include "platform/render/ResampleCache.h"
#include "platform/render/TextCache.h"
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

    /// Draws the frame on the screen and presents it, unless nothing that is drawn has changed
    /// since the last frame presented (no transform, sprite, text, image, fill, camera or
    /// effect setting, no object switched on or off, no change of the window's output size and
    /// no Invalidate): then the screen keeps its picture and the frame counts as skipped.
    void Draw() override;
    /// Marks the next frame as one that must be drawn and presented whatever else has changed
    /// (the window calls it on every window event: a resize, an expose, a change of focus).
    void Invalidate() { invalidated_ = true; }
    /// Whether the next frame must be drawn because of Invalidate.
    bool invalidated() const { return invalidated_; }
    /// The frames drawn and presented on the screen since the renderer was made.
    std::uint64_t framesPresented() const { return framesPresented_; }
    /// The frames that were not drawn because nothing drawn had changed since the last one.
    std::uint64_t framesSkipped() const { return framesSkipped_; }
    /// The topmost UI element under `screen` (pixels of the screen): an image that takes presses
    /// (raycastTarget), a button or a scrolling area, on an active object of an active canvas.
    /// The press goes to the nearest button or scrolling area at or above the element, else to
    /// the element itself. nullptr when none.
    GameObject* HitTest(Vec2 screen) override;
    /// UI is asked before the physics colliders (priority 0).
    int HitPriority() const override { return kHitPriority; }
    static constexpr int kHitPriority = 100;
    void EndOfFrame() override;
    /// Keeps the list of what is drawn: cameras, sprites, sprite masks and canvases register
    /// while their objects are active in the hierarchy (their `enabled` flag is read each frame).
    void ComponentActiveChanged(Component& c, bool active) override;

    /// With `false`, frames are no longer drawn each frame (UI presses still find their
    /// elements, and RenderFrame and CaptureScreen still draw the current frame on demand): a
    /// headless run that only wants its last frame skips the cost of the others.
    void SetDrawEveryFrame(bool on) { drawEveryFrame_ = on; }
    bool drawEveryFrame() const { return drawEveryFrame_; }

    /// Switches the gizmo overlay on or off.
    void SetGizmos(bool on) {
        gizmos_ = on;
        invalidated_ = true;
    }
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
    /// The number of sprite images kept resampled for the size and turn they are drawn at.
    size_t cachedPlacedCount() const { return placed_.size(); }

private:
    struct SpriteTexture {
        std::unique_ptr<DeviceTexture> texture;
        RgbaImage pixels;                       // what the texture holds, for resampling
        float widthUnits = 1, heightUnits = 1;  // the sprite's own world size
        float pivotX = 0.5f, pivotY = 0.5f;
    };
    struct RenderTexture {
        std::unique_ptr<DeviceTexture> texture;
        int width = 0, height = 0;
    };
    struct Scene;  // what a frame draws, in drawing order
    /// A component that frames are drawn from, registered while its object is active.
    struct Drawable {
        enum class Kind : std::uint8_t { kSprite, kMask, kCamera, kCanvas };
        Component* component;
        Kind kind;
        std::uint32_t slot;  // its place among its object's components
    };
    /// The enabled drawables of this frame: in hierarchy order, then sorted for drawing.
    Scene Gather();

    void DrawFrame(Scene& scene, DeviceTexture* target, int width, int height, bool withGizmos);
    /// On a graphics card, rasterizes the sprites at the resolution that the window shows (in
    /// quarters of the screen's), again after a resize that changes it.
    void FollowOutputResolution();
    /// A digest of everything that a frame draws from: two frames with the same digest draw the
    /// same picture.
    std::uint64_t Fingerprint(const Scene& scene);
    void DrawCamera(Scene& scene, Camera& camera, DeviceTexture* target, int width, int height, bool clear);
    /// What the image effect of a camera made of its picture in this frame, shown where the
    /// camera draws.
    struct EffectResult {
        const Camera* camera = nullptr;        // nullptr: a slot that this frame did not use
        std::unique_ptr<DeviceTexture> image;  // kept between frames, made again for a new size
        PixelRect source;                      // the part of `image` that is shown
        Affine2 placement;                     // the unit square of `source` -> target pixels
        bool shown = false;                    // false: the effect left the picture clear
    };
    /// Draws what `camera` sees into the effect's working texture, reads it back, runs the
    /// camera's image effect on it and uploads the result into `out`. `target` is where the
    /// result is shown later (nullptr: the screen), width x height pixels.
    void ApplyEffect(Scene& scene, Camera& camera, const DeviceTexture* target, int width, int height, EffectResult& out);
    /// Draws what `camera` sees, the part `work` of its image of workW x workH pixels, on the
    /// device's quick-read screen (RenderDevice::QuickReadScreen) into a target of tw x th pixels,
    /// and reads it into effectRead_. False when the device offers no such screen, or when the
    /// camera sees what only the device can draw (a render texture, a masked sprite).
    bool DrawOnQuickScreen(Scene& scene, Camera& camera, int workW, int workH, PixelRect work, int tw, int th);
    /// The pixels of sprite `name` for the quick-read screen (nullptr when it has none).
    const RgbaImage* QuickPixels(const std::string& name);
    void ClearQuickScreen();
    /// Draws what `camera` sees: the part `area` of its image of width x height pixels, into a
    /// target whose top left pixel is the area's.
    void DrawWorld(Scene& scene, Camera& camera, int width, int height, bool clear, PixelRect area);
    /// The box of the camera's image that its sprites cover (empty when they cover nothing).
    PixelRect DrawnBounds(Scene& scene, Camera& camera, int width, int height);
    struct SpritePlacement {
        DeviceTexture* texture = nullptr;
        const RgbaImage* pixels = nullptr;  // the texture's pixels, when known
        Affine2 unitToTarget;
    };
    /// Where and with what a sprite is drawn through `view`; nullopt when it has nothing to show.
    std::optional<SpritePlacement> PlaceSprite(SpriteRenderer& sprite, const Affine2& view, const DeviceTexture* drawingInto);
    static bool Sees(const Camera& camera, const SpriteRenderer& sprite);
    /// Whether the first sprite that the camera draws is opaque and covers all of `full`, so
    /// that clearing the target first would change nothing.
    bool CoveredByFirstSprite(Scene& scene, Camera& camera, const Affine2& view, PixelRect full,
                              const DeviceTexture* drawingInto);
    void DrawCanvas(Canvas& canvas, int width, int height);
    void DrawUiNode(GameObject& object, const Affine2& refToTarget, const Affine2& local, float uiScale,
                    std::optional<PixelRect> clip, bool root);
    struct UiNodeFrame;  // where DrawUiNode places one UI object
    /// The image of a UI object: whole, or filled in part by its fill method.
    void DrawUiImage(GameObject& object, const UiNodeFrame& frame);
    /// The text of a UI object, with its outline.
    void DrawUiText(GameObject& object, const UiNodeFrame& frame);
    void DrawGizmos(int width, int height);
    GameObject* HitUiNode(GameObject& object, const Affine2& toScreen, Vec2 screen, bool root);
    SpriteTexture* Sprite(const std::string& name);
    DeviceTexture* RenderTextureFor(const std::string& name, bool create);
    TextCache::Entry* TextTexture(const std::string& key, const TextRequest& request);
    /// Reads the pixels of `texture` back (straight alpha). Leaves the current target as it was.
    bool ReadBack(DeviceTexture& texture, RgbaImage& out);
    /// Draws into `target` from now on (nullptr: the screen), remembering it.
    void Target(DeviceTexture* target);
    /// Draws an outlined text as one image when its stamps are whole-pixel copies of its own
    /// size; returns false when it must be stamped instead.
    bool DrawOutlined(TextCache::Entry& text, const Affine2& letters, const std::array<Affine2, 8>& stamps, Color outline,
                      Color colour);
    DeviceTexture& White();
    /// Draws `texture` (whose pixels are `pixels`, when known) placed by `unitToTarget` under the
    /// current clip: through a copy resampled for the placement when the pixels are known, else
    /// by the device, on whole pixels when the texture is shown at its own size.
    void DrawTexture(DeviceTexture& texture, const RgbaImage* pixels, const Affine2& unitToTarget, Color tint);
    /// The render target in `slot` when it is width x height, else a new one put there.
    DeviceTexture* Intermediate(std::unique_ptr<DeviceTexture>& slot, int width, int height);
    void DrawPlaceholder(const Affine2& unitToTarget);

    Engine& engine_;
    std::unique_ptr<RenderDevice> device_;
    std::vector<Drawable> drawables_;  // in hierarchy order while drawablesOrdered_
    bool drawablesOrdered_ = true;
    std::uint64_t orderedVersion_ = 0;  // the engine's hierarchy version they were ordered at
    SpriteLibrary sprites_;
    std::unordered_map<std::string, SpriteTexture> spriteTextures_;
    TextCache texts_;
    std::map<std::string, RenderTexture> renderTextures_;
    std::map<std::string, std::pair<int, int>> renderTextureSizes_;
    ResampleCache placed_;  // of sprites and texts, on a software screen
    std::unique_ptr<DeviceTexture> white_;
    RgbaImage whitePixels_;
    std::unique_ptr<DeviceTexture> effectTarget_;  // a camera with an image effect draws here
    std::vector<EffectResult> effects_;            // and its effect's result is shown from here
    // Where a device reads back slowly, an effect's picture is drawn on a software screen instead.
    std::unique_ptr<RenderDevice> quickScreen_;
    std::pair<int, int> quickScreenRefused_{0, 0};             // the size the device offered none for
    std::unique_ptr<ResampleCache> quickPlaced_;               // the sprites resampled for it
    std::unordered_map<std::string, RgbaImage> quickSprites_;  // their pixels, by name
    std::unique_ptr<DeviceTexture> quickTarget_;
    RgbaImage effectRead_, effectSource_, effectResult_, effectShown_;  // kept to spare allocations
    std::vector<std::string> reportedFonts_;
    std::uint64_t drawCount_ = 0;
    std::uint64_t framesPresented_ = 0;
    std::uint64_t framesSkipped_ = 0;
    std::uint64_t shownFingerprint_ = 0;  // of the frame on the screen
    bool invalidated_ = true;  // the first frame is always drawn
    PixelRect uiTarget_;  // the target of the canvas being drawn
    DeviceTexture* target_ = nullptr;  // what is being drawn into (nullptr: the screen)
    bool gizmos_ = false;
    bool drawEveryFrame_ = true;
};

/// Writes an RGBA image to a PNG file, replacing it atomically. Returns false and logs on failure.
bool WritePng(const std::filesystem::path& png, const RgbaImage& image);

/// Captures the screen of the running engine (its Renderer) into a PNG file at `scale` times its
/// resolution. Returns false and logs when there is no renderer or the file cannot be written.
bool CaptureScreen(const std::filesystem::path& png, int scale = 1);

}  // namespace zb
