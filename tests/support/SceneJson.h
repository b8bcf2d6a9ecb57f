#pragma once
// Scene descriptions built in tests: plain objects, and the persistent root that the game's
// controllers find in every scene (the current scene's state, the save store and the sounds).
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Math.h"

namespace zb::test {

/// An object description with its components and children; `active` false starts it switched
/// off. A single component or child may come as that one object instead of a list of one, and
/// null stands for none.
nlohmann::json Obj(const std::string& name, nlohmann::json components = nlohmann::json::array(),
                   nlohmann::json children = nlohmann::json::array(), bool active = true);

/// What the persistent root of a test scene holds beyond its three controllers.
struct PersistentesDeTeste {
    /// The background colours of CenaAtual (none: its defaults).
    std::vector<Color> coresFundo;
    /// A music source "Persistentes/Musica" for ControleDeAudio.
    bool musica = true;
};

/// The root "Persistentes": CenaAtual, SalvarDados and ControleDeAudio, with one sound source per
/// game sound (named after it), the button source "FX" and, unless left out, the music source.
nlohmann::json Persistentes(const PersistentesDeTeste& opcoes = {});

}  // namespace zb::test
