#include "platform/ui/Animator.h"

#include "platform/core/Engine.h"
#include "platform/core/Events.h"
#include "platform/core/Log.h"
#include "platform/core/Registry.h"

namespace zb {

ZB_REGISTER_COMPONENT(Animator)

void Animator::Start() {
    if (!defaultState.empty() && current_.empty()) Play(defaultState);
}

void Animator::Play(const std::string& state) {
    current_ = state;
    stateTime_ = 0;
    lastEventTime_ = -1;
    Events::Emit({{"event", "anim"}, {"object", Engine::PathOf(gameObject())}, {"state", state}});
}

void Animator::Update() { stateTime_ += Engine::Current().deltaTime() * speed; }

void Animator::Apply(double) {}

}  // namespace zb
