#pragma once
// A pipe piece's editing helper: in the level tools, `rodar` turns the piece by 90 degrees.
// During play it does nothing.
#include "platform/core/Engine.h"

class Canos : public zb::Component {
    ZB_COMPONENT(Canos)
public:
    /// Editor request: turn this pipe by 90 degrees.
    bool rodar = false;
    /// Editor-set: the pipe's body; kept for the editor, not read by the code.
    zb::Weak<zb::Transform> Tubulacao;
    /// The pipe's rotation (Euler degrees) after the last turn.
    zb::Vec3 rotacao{0, 0, 0};

    void Reflect(zb::Fields& f) override;
    void Update() override;
};
