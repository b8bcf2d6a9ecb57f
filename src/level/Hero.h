#pragma once
// The hero of a level: gas of either kind touching it counts it as reached, once.
//
// The hero also carries his own look. The hero object holds the animated body as its first
// child (the body's children are the worn skins, so nothing else may live there); the face that
// blinks, beams on a win and droops on a loss is the child "Rosto", drawn just over the body,
// with the arms ("Bracos...") just behind it. While he waits, a gas head flowing close by (or the
// gas already on him) frightens him: the face part "Assustado" shows over the idle face.
// Its moods follow the state that the body plays, with the same movement, so the two read as one.
#include <string>
#include <vector>

#include "platform/core/Engine.h"

class MoverTrail;

class Hero : public zb::Component {
    ZB_COMPONENT(Hero)
public:
    /// This hero has already been counted as reached.
    bool acabou = false;

    /// The state the body plays while nothing happens, and the level's victory pose and sadness.
    static constexpr const char* kParado = "ZubiruParado";
    static constexpr const char* kComemoracao = "ZubiruComemoraçao";
    static constexpr const char* kTriste = "ZubiruTriste";
    /// The face's moods: idle (with its blink), beaming, sad.
    static constexpr const char* kRostoParado = "Parado";
    static constexpr const char* kRostoFeliz = "Feliz";
    static constexpr const char* kRostoTriste = "Triste";

    /// A gas head flowing closer than this frightens a character, world units.
    static constexpr float kDistanciaMedo = 2.2f;

    /// Finds the level's gas heads.
    void Start() override;
    /// Keeps the face on the body's mood and drawn just over the body, frightened or not.
    void Update() override;
    /// Lowers QtdHerois of the level controller at the first touch of a gas body or gas line.
    void OnTriggerEnter2D(zb::Collider2D& col) override;

    /// The face's state for the state the body plays (the idle face for any other).
    static const char* RostoPara(const std::string& estadoCorpo);

    /// Every gas head of the scene, the switched-off ones too.
    static std::vector<zb::Weak<MoverTrail>> CabecasDeGas();
    /// True when one of `cabecas` is switched on, not held and still on its way, within `raio`
    /// world units of `onde`.
    static bool GasChegando(const std::vector<zb::Weak<MoverTrail>>& cabecas, zb::Vec3 onde, float raio);

private:
    std::string humor_;  // the body state the face last followed
    std::vector<zb::Weak<MoverTrail>> cabecas_;
};
