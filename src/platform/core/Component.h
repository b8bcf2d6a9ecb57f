#pragma once
// Components live on scene objects. A scene behaviour is a component whose hooks the engine calls:
//   Awake        scene-start step: when its scene starts (or when it is copied from a template), or
//                when its object is first switched on, before any first-frame step of the scene
//   Start        first-frame step: once, before its first Update
//   Update       per-frame step
//   OnEnable / OnDisable   the object became active / inactive in the hierarchy
//   OnDestroy    the object is being removed (end of frame, or the scene is left)
//   OnTrigger*   physics trigger contacts, with the other collider
//   OnPointer*   press / drag / release on the object's collider or UI element
//   OnClick      a button click on this object
//   OnDrawGizmos the gizmo overlay (only with --gizmos)
// Editor-set fields are declared once in Reflect(), which the loader, the copies and the tools use.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Coroutine.h"
#include "platform/core/Math.h"
#include "platform/core/Weak.h"

namespace zb {

class GameObject;
class Transform;
class Fields;
class Collider2D;
class Gizmos;

/// A pointer event: the position in screen pixels and in world units of the main camera.
struct PointerEvent {
    Vec2 screen;
    Vec2 world;
};

class Component {
public:
    virtual ~Component();
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    /// The registered type name (the "type" of the component in content files).
    virtual std::string_view TypeName() const = 0;
    /// Declares the editor-set fields and the methods that content may call by name.
    virtual void Reflect(Fields&) {}
    /// Checks the editor-set fields after they were read from content: returns a description of
    /// the first fault (the load then fails, naming the object), or an empty text when sound.
    virtual std::string Validate() const { return {}; }

    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter2D(Collider2D&) {}
    virtual void OnTriggerStay2D(Collider2D&) {}
    virtual void OnTriggerExit2D(Collider2D&) {}
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerDrag(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    virtual void OnClick() {}
    virtual void OnDrawGizmos(Gizmos&) {}

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    /// A switched-off component gets no per-frame step and no pointer events.
    bool enabled = true;

    /// Starts a timed sequence owned by this component: its first step runs now, inside this call,
    /// up to its first wait. Returns an id for StopCoroutine (0 when it could not start: the object
    /// is inactive, as the engine runs no sequence on an inactive object).
    std::uint64_t StartCoroutine(Co co);
    /// Ends a running sequence at once; no further step of it runs. Unknown ids are ignored.
    void StopCoroutine(std::uint64_t id);
    /// Ends every sequence owned by this component.
    void StopAllCoroutines();

    /// The component's life, which Weak<T> watches: it ends once the component's removal step
    /// has run.
    const Lifetime& lifetime() const { return life_; }

private:
    friend class GameObject;
    friend class Engine;
    GameObject* owner_ = nullptr;
    bool awoken_ = false;
    bool started_ = false;
    size_t registryIndex_ = 0;  // place in the engine's list of live components
    Lifetime life_;
};

/// Runs one hook of `c`. A failure that escapes a behaviour (a damaged save file, say) is
/// logged with the object's name and ends that step only; the frame goes on.
template <class Fn>
void RunHook(Component& c, const char* hook, Fn&& fn);

/// The single-instance rule of every controller, in one line: registers `self` in `instance`
/// unless a live instance exists, in which case the object of `self` is removed and false is
/// returned. With `persistent`, the registered object also survives scene loads.
template <class T>
bool ClaimInstance(Weak<T>& instance, T* self, bool persistent = false);

}  // namespace zb

/// Put inside the class body of every component: names its type for the registry.
#define ZB_COMPONENT(Type)                                          \
public:                                                             \
    static constexpr std::string_view kTypeName = #Type;            \
    std::string_view TypeName() const override { return kTypeName; } \
                                                                    \
private:
