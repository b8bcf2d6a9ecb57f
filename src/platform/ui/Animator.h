#pragma once
// The animation player: plays named states made of key-framed tracks defined in content
// (content/animations/NAME.json). A track animates one property of the object or of a
// descendant: position, scale, rotation, colour or alpha (of its SpriteRenderer, Image or
// Text), or the active flag; a state either loops or holds its last frame; events call a method
// of a component on the animated object by name at a time of the state.
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/Component.h"
#include "platform/core/Reflect.h"

namespace zb {

class Animator : public Component {
    ZB_COMPONENT(Animator)
public:
    /// Name of the animation file in content/animations.
    std::string controller;
    /// The state played on start (empty: none).
    std::string defaultState;
    /// Playback speed multiplier.
    float speed = 1;

    void Reflect(Fields& f) override {
        f("controller", controller);
        f("defaultState", defaultState);
        f("speed", speed);
    }
    /// Plays `state` from its start; a headless run reports it as an "anim" event. An unknown
    /// state is logged and changes nothing.
    void Play(const std::string& state);
    const std::string& currentState() const { return current_; }
    /// Seconds of game time since the current state started.
    double stateTime() const { return stateTime_; }

    void Start() override;
    void Update() override;

private:
    void Apply(double t);
    std::string current_;
    double stateTime_ = 0;
    const nlohmann::json* stateJson_ = nullptr;
    double lastEventTime_ = -1;
};

}  // namespace zb
