#pragma once
// The level solver: plays a level headless with real simulation and searches the player's moves
// breadth-first. A state is the sequence of moves so far; each state is reached by loading the
// level fresh and replaying its moves, letting the gas settle after each one.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zb::app {

/// One player move.
struct Jogada {
    enum class Tipo { Deslizar, Soltar };
    Tipo tipo = Tipo::Deslizar;
    /// The lock's number n (object "Trava" + n).
    int trava = 1;
    /// Deslizar: +1 swipes toward +x (+y on a vertical lock), -1 toward -x (-y).
    int sinal = 1;
    /// Soltar: the spare handle goes on the right (upper) slot when true, the left (lower) one else.
    bool ladoDireito = false;
    /// "swipe Trava2 +x", "drop Trava1 left".
    std::string Texto(bool vertical) const;
};

/// Bounds of one search.
struct LimitesSolver {
    /// States (move sequences) simulated before the level is called undecided.
    int maxEstados = 4000;
    /// Wall-clock seconds before the level is called undecided.
    double maxSegundos = 30;
    /// Longest move sequence tried.
    int maxJogadas = 10;
    /// Frames with no gas head moving and no lock stepping after which the gas has settled.
    /// The gas head itself is what reaches a character; its gas bodies only trail it.
    int quadrosQuietos = 45;
    /// Frames one settle may last at most (the level's countdown ends it sooner).
    int maxQuadrosAssentar = 60 * 60 * 3;
};

enum class Veredito { Vencivel, Invencivel, Indeciso, Erro };

/// What the search found about one level.
struct RelatorioFase {
    std::string fase;
    Veredito veredito = Veredito::Erro;
    /// The shortest winning sequence (empty when the level wins with no move or is not won).
    std::vector<Jogada> solucao;
    /// The same as text, moves separated by ", ".
    std::string solucaoTexto;
    /// States simulated.
    int estados = 0;
    /// Frames simulated in all.
    std::int64_t quadros = 0;
    /// Wall-clock seconds of the search.
    double segundos = 0;
    /// The level is won without any move (a design fault).
    bool ganhaSemJogada = false;
    /// No explored sequence lost the level (a design fault when the level is winnable).
    bool nenhumaJogadaPerde = false;
    /// The reason of an Erro, or what stopped an undecided search.
    std::string erro;

    double QuadrosPorSegundo() const { return segundos > 0 ? static_cast<double>(quadros) / segundos : 0; }
};

/// Reads content/levels/NAME.json and solves it. A description with an error is an Erro naming
/// the level and the item.
RelatorioFase ResolverFase(const std::filesystem::path& contentRoot, const std::string& nome,
                           const LimitesSolver& limites = {});
/// Solves a level description given in memory (its "name", or `nome`, names the report).
RelatorioFase ResolverDescricao(const std::filesystem::path& contentRoot, const std::string& nome,
                                const nlohmann::json& descricao, const LimitesSolver& limites = {});

/// The outcome of one played sequence.
struct Partida {
    bool carregou = false;
    bool acabou = false;  ///< the level ended (won or lost)
    bool ganhou = false;
    bool perdeu = false;
    std::int64_t quadros = 0;
};
/// Loads content/levels/NAME.json and plays `jogadas` with the solver's settling before and after
/// each move (for tests, the benchmark and replaying a solution).
Partida Jogar(const std::filesystem::path& contentRoot, const std::string& nome, const std::vector<Jogada>& jogadas,
              const LimitesSolver& limites = {});

/// Texts of the report table.
const char* TextoVeredito(Veredito v);
/// The table of `relatorios`, one line per level.
std::string Tabela(const std::vector<RelatorioFase>& relatorios);

}  // namespace zb::app
