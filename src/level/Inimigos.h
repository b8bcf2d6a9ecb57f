#pragma once
// An enemy: gas of either kind touching it counts it as reached, once. When every enemy of the
// level is reached the level controller decides for a win.
//
// The enemy also carries its own look: its drawing lives on the child "Corpo", which breathes
// and blinks (so the animation never scales the enemy's trigger area), reels, knocked out, when
// the gas gets it, and laughs at the hero when he is sad about a loss. A gas head flowing close
// by makes it panic: the part "Assustado" of the body shows over its idle face.
#include <vector>

#include "platform/core/Engine.h"

namespace zb {
class Animator;
}
class MoverTrail;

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
    /// Finds the level's gas heads.
    void Start() override;
    /// Panics while gas flows close by; laughs, once the hero is sad, unless the gas got it.
    void Update() override;
    /// Lowers QtdInimigos of the level controller at the first touch of a gas body or gas line.
    void OnTriggerEnter2D(zb::Collider2D& col) override;

private:
    zb::Animator* Corpo() const;
    void Atingido();
    void Assustar(bool medo);
    bool rindo_ = false;
    std::vector<zb::Weak<MoverTrail>> cabecas_;
};
