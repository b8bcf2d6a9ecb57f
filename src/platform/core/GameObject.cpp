#include "platform/core/GameObject.h"

#include "platform/core/Engine.h"
#include "platform/core/Events.h"

namespace zb {

Component::~Component() = default;

std::uint64_t Component::StartCoroutine(Co co) { return Engine::Current().StartCoroutine(*this, std::move(co)); }
void Component::StopCoroutine(std::uint64_t id) { Engine::Current().StopCoroutine(*this, id); }
void Component::StopAllCoroutines() { Engine::Current().StopAllCoroutines(*this); }

GameObject::GameObject(std::string name_) : name(std::move(name_)), transform_(*this) {}

GameObject::~GameObject() = default;

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    if (engine_ && inScene_) engine_->ObjectActiveChanged(*this);
    // Panels are what a player sees come and go: the event stream reports them.
    if (inScene_ && name.rfind("Painel", 0) == 0)
        Events::Emit({{"event", "panel"}, {"object", Engine::PathOf(*this)}, {"shown", active}});
}

Component* GameObject::Attach(std::unique_ptr<Component> component, bool runHooks) {
    Component* raw = component.get();
    raw->owner_ = this;
    components_.push_back(std::move(component));
    // Added while the game runs: on an active object it is switched on at once, and its
    // first-frame step comes before its next update.
    if (engine_ && inScene_) engine_->Attached(*raw, runHooks);
    return raw;
}

void GameObject::SendClick() {
    for (auto& c : components_)
        if (c->enabled) RunHook(*c, "click", [&c] { c->OnClick(); });
}

}  // namespace zb
