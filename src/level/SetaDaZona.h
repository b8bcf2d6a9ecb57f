#pragma once
// One chevron of a force zone: it points the way the zone blows now, turning round when a lock's
// bar has reversed the zone and showing fainter at half strength, and drifts slowly that way.
#include "platform/core/Engine.h"

class SetaDaZona : public zb::Component {
    ZB_COMPONENT(SetaDaZona)
public:
    /// Distance of the drift, world units, and its period, seconds.
    static constexpr float kDeriva = 0.14f;
    static constexpr float kPeriodo = 1.2f;
    /// Opacity at full and at half strength.
    static constexpr float kOpacoCheia = 1.0f;
    static constexpr float kOpacoMeia = 0.55f;

    void Start() override;
    void Update() override;

private:
    zb::Vec3 base_{};
};
