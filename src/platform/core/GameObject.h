#pragma once
// A scene object: a name, a tag, a layer, an active flag, a transform and its components.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Transform.h"

namespace zb {

class Engine;

class GameObject {
public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    std::string name;
    std::string tag = "Untagged";
    /// Physics and drawing layer, 0 to 31.
    int layer = 0;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    /// The object's own flag.
    bool activeSelf() const { return activeSelf_; }
    /// True when this object and all its ancestors are active.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    /// Switches the object on or off. Switching on runs the scene-start steps that have not run
    /// yet, then OnEnable; switching off runs OnDisable and ends the sequences of its components.
    void SetActive(bool active);

    /// True once removal was requested; the object stays in place until the end of the frame.
    bool destroyed() const { return destroyed_; }
    /// A number unique within the run, for references that must survive copies.
    std::uint64_t id() const { return id_; }
    /// The object's life, which Weak<GameObject> and Weak<Transform> watch: it ends when the
    /// engine frees the object.
    const Lifetime& lifetime() const { return life_; }

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    /// The first component of type T on this object or its descendants (depth first, in child
    /// order); inactive descendants are skipped unless `includeInactive`.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (Transform* child : transform_.children()) {
            GameObject& o = child->gameObject();
            if (!includeInactive && !o.activeSelf()) continue;
            if (auto* t = o.GetComponentInChildren<T>(includeInactive)) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    /// Adds a component; on an active object of a running scene its scene-start step runs now.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    /// Adds a component made elsewhere (the loader's factory).
    Component* Attach(std::unique_ptr<Component> component, bool runHooks = true);
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    /// Calls OnClick on every enabled component (a button click).
    void SendClick();

private:
    friend class Engine;
    friend class Transform;
    friend class SceneBuilder;
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (Transform* child : transform_.children()) {
            GameObject& o = child->gameObject();
            if (!includeInactive && !o.activeSelf()) continue;
            o.CollectInChildren<T>(out, includeInactive);
        }
    }

    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    Engine* engine_ = nullptr;
    std::uint64_t id_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;  // becomes true when the object enters a running scene
    bool destroyed_ = false;
    bool persistent_ = false;
    bool inScene_ = false;  // built and registered with the engine
    std::uint32_t hierarchyOrder_ = 0;  // see Engine::HierarchyOrder
    Lifetime life_;         // last, so that it ends first when the object is destroyed
};

inline Transform& Component::transform() const { return owner_->transform(); }

/// Logs a hook that failed (defined with the engine).
void ReportHookFailure(Component& c, const char* hook, const char* what);

template <class Fn>
void RunHook(Component& c, const char* hook, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        ReportHookFailure(c, hook, e.what());
    } catch (...) {
        ReportHookFailure(c, hook, "unknown failure");
    }
}

}  // namespace zb
