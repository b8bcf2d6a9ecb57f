#pragma once
// The hero of a level: gas of either kind touching it counts it as reached, once.
//
// The hero also carries his own look. The hero object holds the animated body as its first
// child (the body's children are the worn skins, so nothing else may live there); the face that
// blinks, beams on a win and droops on a loss is the child "Rosto", drawn just over the body,
// with the arms ("Bracos...") just behind it.
// Its moods follow the state that the body plays, with the same movement, so the two read as one.
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Registry.h"

class Hero : public zb::Component {
    ZB_COMPONENT(Hero)
public:
    /// This hero has already been counted as reached.
    bool acabou = false;

    /// The state the body plays while nothing happens.
    static constexpr const char* kParado = "ZubiruParado";
    /// The face's moods: idle (with its blink), beaming, sad.
    static constexpr const char* kRostoParado = "Parado";
    static constexpr const char* kRostoFeliz = "Feliz";
    static constexpr const char* kRostoTriste = "Triste";

    /// Keeps the face on the body's mood and drawn just over the body.
    void Update() override;
    /// Lowers QtdHerois of the level controller at the first touch of a gas body or gas line.
    void OnTriggerEnter2D(zb::Collider2D& col) override;

    /// The face's state for the state the body plays (the idle face for any other).
    static const char* RostoPara(const std::string& estadoCorpo);

private:
    std::string humor_;  // the body state the face last followed
};
