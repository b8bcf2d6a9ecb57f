#pragma once
// The level solver: plays a level headless with real simulation and searches the player's moves
// breadth-first. A state is the sequence of moves so far; each state is reached by loading the
// level fresh and replaying its moves, letting the gas settle after each one.
//
// ResolverDescricao is the one call that judges a level description: its verdict, its shortest
// solution and how many there are, its difficulty measure and the fingerprint of its layout.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Math.h"
#include "platform/core/Weak.h"

class MoverTrail;
class TravaNew;

namespace zb {
class Engine;
}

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

/// Reads moves written as the check writes them, separated by commas ("drop Trava1 left, swipe
/// Trava1 -x"; "upper"/"lower" and "+y"/"-y" are the upright forms). An empty text is no move.
/// False with `erro` quoting the first piece that is not a move.
bool LerJogadas(const std::string& texto, std::vector<Jogada>& out, std::string& erro);

/// Bounds of one search.
struct LimitesSolver {
    /// States (move sequences) simulated before the level is called undecided.
    int maxEstados = 4000;
    /// Wall-clock seconds before the level is called undecided.
    double maxSegundos = 30;
    /// Longest move sequence tried; a level with no win within it is undecided.
    int maxJogadas = 14;
    /// Frames with no gas head moving and no lock stepping after which the gas has settled (the
    /// gas bodies a head sheds must also have faded: a force zone can carry them to a character).
    int quadrosQuietos = 30;
    /// The same for the search, which knows what moves and tries the next move sooner.
    int quadrosQuietosBusca = 1;
    /// Frames one settle may last at most (the level's countdown ends it sooner).
    int maxQuadrosAssentar = 60 * 60 * 3;
};

/// A headless engine with the game's physics settings, in which levels are loaded and played
/// over and over (the solver's and the level generator's). A physics.json that cannot be read is
/// logged and the defaults stay.
std::unique_ptr<Engine> MotorDeSimulacao(const std::filesystem::path& contentRoot);

/// Plays moves on the level that is open in an engine: the solver's own engine, or a running
/// game's. It finds the locks ("Trava" n, by their number) and the gas heads once the level is open.
class JogadorDeFase {
public:
    JogadorDeFase(Engine& engine, const LimitesSolver& limites) : engine_(engine), limites_(limites) {}

    /// Finds the locks and the gas heads of the open level; false with `erro` when the scene has
    /// no level controller.
    bool Coletar(const std::string& nome, std::string& erro);
    /// Runs frames until the gas has settled, or until the level has ended and been decided; at
    /// least `minimoQuadros` frames unless the level ends sooner.
    void Assentar(int minimoQuadros = 0);
    /// Plays one move: a swipe along the lock's axis, or a spare handle onto a slot. Returns false
    /// when the move cannot be played in this state (no such lock, no spare handle left).
    bool Aplicar(const Jogada& j);
    /// The moves the player has in the current state.
    std::vector<Jogada> Jogadas() const;
    /// Two states with the same signature play on the same.
    std::string Assinatura() const;
    /// Where each lock's carrier stands (by lock number, from 0).
    std::vector<Vec3> Carros() const;
    /// What a move can change for the gas: the counters, each lock's state and how many whole
    /// steps its carrier stands from where `origem` (from Carros()) had it, and the gas heads. A
    /// bar nudged against its stop has made no step.
    std::string Progresso(const std::vector<Vec3>& origem) const;
    bool Acabou() const;
    bool Ganhou() const;
    /// The level is lost or will be when it is decided: a hero reached, a leak, the time up.
    bool Perdida() const;
    /// A gas head or a lock is still on its way.
    bool AlgoSeMove() const;
    bool Vertical(int trava) const;
    /// The moves as text, separated by ", ".
    std::string Texto(const std::vector<Jogada>& jogadas) const;

    /// Frames stepped so far.
    std::int64_t quadros = 0;
    /// Runs after every frame this player steps.
    std::function<void()> aCadaQuadro;
    /// A spare handle is carried from the handle stock to the slot with the pointer, as a player
    /// does; otherwise it is placed the way the slot places it on a drop.
    bool soltarComPonteiro = false;
    /// Settling stops as soon as the level is sure to be lost, without waiting for its decision.
    bool pararAoPerder = false;

private:
    void Quadro();
    /// The way point a gas head is heading for; the number of way points once it has arrived.
    static int PontoAtual(const MoverTrail& m);
    /// Where a lock's carrier stands from its guide, in half steps.
    static long MeiosPassos(const TravaNew& t);
    void Ponteiro(Vec2 mundo, bool down, bool held, bool up);
    bool Soltar(TravaNew& t, bool ladoDireito);
    std::vector<Vec3> Posicoes() const;

    Engine& engine_;
    LimitesSolver limites_;
    std::vector<zb::Weak<TravaNew>> travas_;
    std::vector<zb::Weak<MoverTrail>> cabecas_;
    bool comZonas_ = false;  ///< the level has force zones
};

enum class Veredito { Vencivel, Invencivel, Indeciso, Erro };

/// How hard a level is, as `levels check` prints it. Filled for a winnable level.
struct MedidaDificuldade {
    /// Moves of the shortest solution.
    int jogadas = 0;
    /// Distinct move sequences of that length that win (moves that lead to the same state count
    /// as different sequences, a move that changes nothing does not).
    std::int64_t solucoes = 0;
    /// False when the search stopped at its bounds before it had tried every sequence of that
    /// length: `solucoes` is then only a lower bound.
    bool solucoesCompletas = true;
    /// The moves the player has at the start, and how many of them lose the level or change nothing.
    int primeiras = 0;
    int primeirasRuins = 0;
    /// States the search simulated.
    int estados = 0;
    /// Seconds of countdown left when the shortest solution is played at a human pace: each move
    /// one second after the previous one (the first one second after the level opens), and not
    /// while the gas still moves. -1 when that play does not win.
    double segundosSobrando = -1;

    /// Share of the first moves that lose or change nothing, 0 to 1.
    double PartePrimeirasRuins() const {
        return primeiras > 0 ? static_cast<double>(primeirasRuins) / primeiras : 0;
    }
};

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
    /// The difficulty measure (winnable levels).
    MedidaDificuldade medida;
    /// The fingerprint of the level's layout (ImpressaoDoLayout), also for a level that is not won.
    std::string impressao;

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
