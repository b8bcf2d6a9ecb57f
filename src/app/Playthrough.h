#pragma once
// `zubiru playthrough`: a player that goes through the whole game headless, from the main menu to
// the level map and through every level of the build in order, each won with its shortest
// solution, the spare handles carried with the pointer and the first level's tutorial read to its
// end. It prints the game's state on the map before the first level, one JSON line per level and
// the state at the end.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/Solver.h"

namespace zb::app {

class Game;

/// Winning moves by level name ("Fase7" -> the moves).
using SolucoesPorFase = std::map<std::string, std::vector<Jogada>>;

/// Reads a solutions file: a JSON object of level name -> the moves as the check prints them
/// ("drop Trava1 left, swipe Trava1 -x"). Nullopt with `erro` naming the level or the move when
/// the file cannot be read or holds a move that is not one.
std::optional<SolucoesPorFase> LerArquivoSolucoes(const std::filesystem::path& arquivo, std::string& erro);

/// What one level of the playthrough came to.
struct FasePercorrida {
    int fase = 0;
    bool ganhou = false;
    /// The level was opened from its button on the level map (else by the end panel's next button).
    bool peloMapa = false;
    /// The level's countdown, seconds, and the seconds left when it ended.
    int tempo = 0;
    float tempoAtual = 0;
    int jogadas = 0;
    /// Game seconds since the start of the run when the level was asked for (its tap).
    double inicio = 0;
};

/// Plays the levels of `game`'s build from the main menu on. Every `aCadaMapa`-th level (and the
/// first) is opened from the level map, the others by the end panel's next-level button. Stops at
/// the first level that is not won. Writes the state on the level map before the first level, then
/// one JSON line per level, to `saida`.
std::vector<FasePercorrida> Percorrer(Game& game, const SolucoesPorFase& solucoes, int aCadaMapa, std::ostream& saida);

}  // namespace zb::app
