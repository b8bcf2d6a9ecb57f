#pragma once
// `zubiru levels generate`: writes new level descriptions from a seed and a target difficulty.
//
// A candidate is laid out from a few pieces the shipped levels are made of (a tank over its locks,
// a pipe from each lock to an enemy, to Zubiru or into a cracked pipe, junctions, double locks,
// upright bars on the pipes' bends, force zones), then looked at (nothing overlaps, nothing lies
// off the screen, every grip can be touched without touching a neighbour) and at last played by
// the solver. A candidate is kept only when it can be won, some move loses it, no lock wins
// whichever way it is moved, and its shortest solution is as long as asked. The same seed gives
// the same candidates, so the same levels.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/CommandLine.h"
#include "app/Solver.h"

namespace zb::app {

/// What a level may hold beyond handled locks on plain pipes.
enum class Mecanica {
    Longa,     ///< a lock that takes several pulls
    Serie,     ///< a second, upright lock on the bend of a pipe
    Vazamento, ///< a cracked pipe
    SemArco,   ///< a lock without a handle, and spare handles
    Dupla,     ///< one bar over two pipes
    Juncao,    ///< a junction splitting the gas
    Zona,      ///< a force zone turned round by an upright bar
    DoisHerois ///< two Zubirus
};

/// "long", "series", "leak", "bare", "double", "junction", "force", "heroes".
const char* NomeMecanica(Mecanica m);
std::optional<Mecanica> LerMecanica(const std::string& nome);

/// What to generate.
struct PedidoGerador {
    /// Target length of the shortest solution, in moves.
    int dificuldade = 4;
    /// A kept level's shortest solution lies within this many moves of the target.
    int tolerancia = 1;
    /// Mechanics a candidate may use.
    std::set<Mecanica> permitidas = {Mecanica::Longa, Mecanica::Serie, Mecanica::Vazamento, Mecanica::SemArco};
    /// Mechanics every candidate must show.
    std::set<Mecanica> exigidas;
    /// Seconds of countdown (40, or 30 for the short levels).
    int tempo = 40;
};

/// One piece of the look of a candidate that is wrong ("lock 2 overlaps pipe 3").
struct Defeito {
    std::string texto;
};

/// Lays out one candidate from `rng`; the description is in the format of content/levels, with
/// no comment. It has not been judged.
nlohmann::json GerarCandidato(std::mt19937_64& rng, const PedidoGerador& pedido);

/// What is wrong with how a description looks: overlapping pieces, pieces off the screen of the
/// default camera, grips of two locks closer than a fingertip allows. Empty when it looks right.
std::vector<Defeito> DefeitosDeAspecto(const nlohmann::json& descricao);

/// The verdict on one candidate.
struct Julgamento {
    bool mantida = false;
    /// Why it was refused ("overlap: ...", "not winnable", "no losing move", ...).
    std::string motivo;
    RelatorioFase relatorio;
    /// Share of the first moves that lose the level or change nothing.
    double primeirasPerdem = 0;
    int primeiras = 0;
    /// Seconds of countdown left when the shortest solution is played one move a second.
    double segundosSobrando = 0;
};

/// Judges `descricao` for `pedido`: its look, then the solver, then its first moves.
Julgamento Julgar(const std::filesystem::path& contentRoot, const nlohmann::json& descricao, const PedidoGerador& pedido,
                  const LimitesSolver& limites);

/// The mechanics a description shows.
std::set<Mecanica> MecanicasDe(const nlohmann::json& descricao);

/// A description as the level files are written: one key a line in the usual order, one entry of
/// a list a line, with `nota` and the shortest solution as comments when they are not empty.
std::string TextoDaFase(const nlohmann::json& descricao, const std::string& nota, const std::string& solucao);

/// Runs `levels generate`; `line.words` holds "generate".
int RunLevelGenerate(const CommandLine& line);

}  // namespace zb::app
