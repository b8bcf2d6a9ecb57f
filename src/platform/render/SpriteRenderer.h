#pragma once
// A sprite drawn in the world at its object's transform. Switching the component off hides it.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Reflect.h"

namespace zb {

/// How a sprite meets sprite masks.
enum class MaskInteraction { None = 0, VisibleInsideMask = 1, VisibleOutsideMask = 2 };

class SpriteRenderer : public Component {
    ZB_COMPONENT(SpriteRenderer)
public:
    /// Name of a sprite description in content/sprites (empty: nothing is drawn).
    std::string sprite;
    /// Tint multiplied with the sprite; alpha fades it.
    Color color = Color::White();
    /// Higher orders draw over lower ones; equal orders draw in hierarchy order.
    int sortingOrder = 0;
    bool flipX = false;
    bool flipY = false;
    MaskInteraction maskInteraction = MaskInteraction::None;
    /// World size to draw at; (0, 0) keeps the sprite's own size.
    Vec2 size{0, 0};

    void Reflect(Fields& f) override {
        f("sprite", sprite);
        f("color", color);
        f("sortingOrder", sortingOrder);
        f("flipX", flipX);
        f("flipY", flipY);
        f("maskInteraction", maskInteraction);
        f("size", size);
    }
};

/// An area that clips the sprites that interact with masks: those marked VisibleInsideMask show
/// only inside it, VisibleOutsideMask only outside. The area is the mask sprite's rectangle at
/// the mask object's transform (or `size` when set).
class SpriteMask : public Component {
    ZB_COMPONENT(SpriteMask)
public:
    std::string sprite;
    Vec2 size{0, 0};
    void Reflect(Fields& f) override {
        f("sprite", sprite);
        f("size", size);
    }
};

}  // namespace zb
