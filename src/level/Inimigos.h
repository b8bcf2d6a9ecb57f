#pragma once
// An enemy: gas of either kind touching it counts it as reached, once. When every enemy of the
// level is reached the level controller decides for a win.
//
// The enemy also carries its own look: its drawing lives on the child "Corpo", which breathes
// and blinks (so the animation never scales the enemy's trigger area), reels, knocked out, when
// the gas gets it, and laughs at the hero when he is sad about a loss.
#include "platform/core/Engine.h"
#include "platform/core/Registry.h"

namespace zb {
class Animator;
}

class Inimigos : public zb::Component {
    ZB_COMPONENT(Inimigos)
public:
    /// This enemy has already been counted as reached.
    bool acabou = false;

    /// The body's state while nothing happens, and once the gas got it.
    static constexpr const char* kParado = "InimigoParado";
    static constexpr const char* kAtingido = "InimigoAtingido";
    static constexpr const char* kRindo = "InimigoRindo";

    /// Gives each enemy of a level its own breathing pace.
    void Awake() override;
    /// Laughs, once the hero is sad, unless the gas got this enemy.
    void Update() override;
    /// Lowers QtdInimigos of the level controller at the first touch of a gas body or gas line.
    void OnTriggerEnter2D(zb::Collider2D& col) override;

private:
    zb::Animator* Corpo() const;
    void Atingido();
    bool rindo_ = false;
};
