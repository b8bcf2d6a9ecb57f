#pragma once
// The settings along the way: every block of levels is played in a place of its own (the boiler
// room, a sewer, a factory floor, a laboratory, a rooftop at night). A setting changes what the
// level draws behind the play (the wall, its light, the floor) and the material of its pipes; the
// locks, the gas and the characters are the same everywhere. It also gives the stretch of the
// level map where its levels lie and the name shown where it begins.
//
// The settings are content (content/cenarios.json), listed in level order; a level's setting
// follows from its number alone, so the level descriptions do not name one.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zb::level {

/// One setting.
struct Cenario {
    /// Name in the content file ("Esgoto").
    std::string nome;
    /// The first level played here; the setting lasts until the next one begins.
    int primeiraFase = 1;
    /// Translation key of the name shown on the level map where the setting begins; empty: no name.
    std::string chave;
    /// Sprites: the level's background, a stretch of pipe, the fitting where pipes meet.
    std::string fundo = "fase_fundo";
    std::string cano = "cano";
    std::string junta = "cano_junta";
    /// Sprite of the setting's stretch of the level map (its ground, road and decorations);
    /// empty: the map draws no stretch for it.
    std::string mapa;
};

/// The boiler room, which is every level's setting when the content lists none.
Cenario CenarioPadrao();

/// Reads content/cenarios.json under `contentRoot`.
///
/// \returns the settings in level order: the list with the boiler room alone when the file does
///          not exist; std::nullopt with `error` naming the file and the entry when it cannot be
///          read, is not a list of settings, names a sprite or key that is not a plain content
///          name, or its first levels do not start at 1 and rise.
std::optional<std::vector<Cenario>> LoadCenarios(const std::filesystem::path& contentRoot, std::string& error);

/// The setting of level `fase`: the last one that begins at or before it (the first one for a
/// number below 1, such as a level built without a number).
const Cenario& CenarioDaFase(std::span<const Cenario> cenarios, int fase);

/// The level number in a scene name "Fase<n>", or 0 for any other name.
int NumeroDaFase(std::string_view nomeCena);

}  // namespace zb::level
