#pragma once
// Removes its own scene object a fixed time after its first frame (sparks, gas bodies, effects).
#include "platform/core/Engine.h"

class DestroiGO : public zb::Component {
    ZB_COMPONENT(DestroiGO)
public:
    /// Editor-set: delay before the object is removed, seconds of game time.
    float Tempo = 0;

    void Reflect(zb::Fields& f) override { f("Tempo", Tempo); }
    void Start() override;
};
