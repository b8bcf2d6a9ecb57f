/*
 * Finds the main camera and converts between screen pixels and world units, taking the scale from
 * the configured screen height and orthographicSize.
 */
#include "platform/render/Camera.h"

#include "platform/core/Engine.h"

namespace zb {

Camera* Camera::main() {
    if (!Engine::Exists()) return nullptr;
    GameObject* o = Engine::Current().FindWithTag("MainCamera");
    return o ? o->GetComponent<Camera>() : nullptr;
}

float Camera::HalfWidth() const {
    const auto& c = Engine::Current().config();
    return orthographicSize * static_cast<float>(c.screenWidth) / static_cast<float>(c.screenHeight);
}

Vec2 Camera::ScreenToWorld(Vec2 screen) const {
    const auto& c = Engine::Current().config();
    float unitsPerPixel = 2 * orthographicSize / static_cast<float>(c.screenHeight);
    Vec3 centre = transform().position();
    // Screen y grows downwards and world y upwards, hence the minus: with size 5 and height 1920,
    // screen y 0 gives centre.y + 5.
    return {centre.x + (screen.x - c.screenWidth * 0.5f) * unitsPerPixel,
            centre.y - (screen.y - c.screenHeight * 0.5f) * unitsPerPixel};
}

Vec2 Camera::WorldToScreen(Vec2 world) const {
    const auto& c = Engine::Current().config();
    // The inverse of the scale in ScreenToWorld, so orthographicSize must not be zero here; both
    // axes share it.
    float pixelsPerUnit = static_cast<float>(c.screenHeight) / (2 * orthographicSize);
    Vec3 centre = transform().position();
    return {c.screenWidth * 0.5f + (world.x - centre.x) * pixelsPerUnit,
            c.screenHeight * 0.5f - (world.y - centre.y) * pixelsPerUnit};
}

}  // namespace zb
