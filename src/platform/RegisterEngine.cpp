/*
 * Adds the engine's component types to the registry, grouped by area, at most once per process.
 */
#include "platform/RegisterEngine.h"

#include "platform/audio/AudioSource.h"
#include "platform/core/Registry.h"
#include "platform/physics/AreaEffector2D.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/services/HouseVideo.h"
#include "platform/ui/Animator.h"
#include "platform/ui/RefusalCue.h"
#include "platform/ui/Widgets.h"

namespace zb {

void RegisterEngine() {
    // The flag lives as long as the process and is raised before the first Add, so a repeated call
    // returns without adding a type twice. It is a plain bool with no lock: two threads must not
    // make the first call together.
    static bool registered = false;
    if (registered) return;
    registered = true;
    // physics
    ComponentRegistry::Add<BoxCollider2D>();
    // A new engine component needs its own line in this list, plus its header above; the list is
    // written by hand and nothing here finds types by itself.
    ComponentRegistry::Add<CircleCollider2D>();
    ComponentRegistry::Add<PolygonCollider2D>();
    ComponentRegistry::Add<EdgeCollider2D>();
    ComponentRegistry::Add<Rigidbody2D>();
    ComponentRegistry::Add<AreaEffector2D>();
    // drawing
    ComponentRegistry::Add<Camera>();
    ComponentRegistry::Add<SpriteRenderer>();
    ComponentRegistry::Add<SpriteMask>();
    // user interface
    ComponentRegistry::Add<Canvas>();
    ComponentRegistry::Add<RectTransform>();
    ComponentRegistry::Add<Text>();
    ComponentRegistry::Add<Image>();
    ComponentRegistry::Add<Button>();
    ComponentRegistry::Add<LayoutGroup>();
    ComponentRegistry::Add<ScrollRect>();
    ComponentRegistry::Add<Animator>();
    ComponentRegistry::Add<RefusalCue>();
    // audio and services
    ComponentRegistry::Add<AudioSource>();
    ComponentRegistry::Add<HouseVideoPlayer>();
}

}  // namespace zb
