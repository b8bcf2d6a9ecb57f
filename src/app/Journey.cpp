// `zubiru monkey --journey`: a scripted player instead of random input, round after round until
// the process ends (or --rounds are played). Each round goes through the skin shop (opens a skin,
// buys it with coins or diamonds when the balance allows, wears it or takes it off), the coin
// exchange now and then, the level map (buys a battery when one is missing and the diamonds
// allow, opens the furthest open level) and the level itself, played from its shortest winning
// moves, then a retry or the next level, and back to the menu.
//
// It is what a crash test kills at random moments: before every spend it prints and flushes one
// JSON line, {"spend": "Moedas", "amount": 150} (or "Diamante", "Energia"), so whoever kills it
// knows which drops of a balance the player asked for; {"round": n} starts each round. Before
// every change of the save files the store makes (one operation, landing whole or not at all) it
// prints {"changes": {"Moedas": 150, "DadosSkins4": {...}, "Fase3": null, ...}}, the files' new
// values as `save show` prints them (null: deleted), so that the crash test can keep exact books.
//
// The winning moves come from a solutions file filled before the game starts (PrepararSolucoes);
// a level missing from it is played with a few random moves.
#include "app/Journey.h"

#include <fstream>
#include <iostream>
#include <map>
#include <random>

#include <nlohmann/json.hpp>

#include "app/Game.h"
#include "app/Solver.h"
#include "level/ControleDeJogo.h"
#include "level/ControleDeUI.h"
#include "menu/ControleMenu.h"
#include "menu/PainelSkin.h"
#include "platform/core/ContentJson.h"
#include "platform/core/Log.h"
#include "platform/storage/DataFolder.h"
#include "progress/ControleDeFases.h"
#include "progress/SalvarDados.h"

namespace zb::app {
namespace {

constexpr const char* kMenu = "Menu";
constexpr const char* kMapa = "MenuFases";
/// Game seconds from a level's end to its end panel (the 2.5 s check and the 1.5 s reveal),
/// with room to spare for the reward counts.
constexpr double kAtePainelFim = 6.0;
/// Levels the journey plays at most: beyond, it replays won ones.
constexpr int kUltimaFase = 8;
/// Moves tried on a level whose solution is not known.
constexpr int kJogadasAoAcaso = 6;
/// Frames a level may run before its countdown has surely ended it (two minutes).
constexpr int kMaxQuadrosFase = 60 * 120;

using Solucoes = std::map<std::string, std::vector<Jogada>>;

// Solutions are kept in a file of their own between runs: the journey is restarted often, and a
// search takes far longer than a start.
Solucoes LerSolucoes(const std::filesystem::path& arquivo) {
    Solucoes solucoes;
    if (arquivo.empty()) return solucoes;
    std::string porque;
    const nlohmann::json doc = ReadContentJson(arquivo, porque).value_or(nlohmann::json());
    if (!doc.is_object()) return solucoes;
    for (auto& [fase, lista] : doc.items()) {
        if (!lista.is_array()) continue;
        std::vector<Jogada> jogadas;
        for (auto& m : lista) {
            if (!m.is_object()) continue;
            Jogada j;
            j.tipo = m.value("drop", false) ? Jogada::Tipo::Soltar : Jogada::Tipo::Deslizar;
            j.trava = m.value("lock", 1);
            j.sinal = m.value("sign", 1);
            j.ladoDireito = m.value("right", false);
            jogadas.push_back(j);
        }
        solucoes[fase] = std::move(jogadas);
    }
    return solucoes;
}

bool GravarSolucoes(const std::filesystem::path& arquivo, const Solucoes& solucoes, std::string& erro) {
    nlohmann::json doc = nlohmann::json::object();
    for (auto& [fase, jogadas] : solucoes) {
        nlohmann::json lista = nlohmann::json::array();
        for (const Jogada& j : jogadas)
            lista.push_back({{"drop", j.tipo == Jogada::Tipo::Soltar}, {"lock", j.trava}, {"sign", j.sinal}, {"right", j.ladoDireito}});
        doc[fase] = lista;
    }
    const std::string texto = doc.dump();
    return WriteFileAtomic(arquivo, std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()), &erro);
}

void Anunciar(const nlohmann::json& linha) { std::cout << linha.dump() << std::endl; }
void Gasto(const char* saldo, int quantia) { Anunciar({{"spend", saldo}, {"amount", quantia}}); }

class Jornada {
public:
    Jornada(Game& game, const std::filesystem::path& solucoes, std::uint64_t seed)
        : engine_(game.engine()), solucoes_(LerSolucoes(solucoes)), random_(seed) {}

    void Rodada(int n) {
        Anunciar({{"round", n}});
        Abrir(kMenu);
        // Chosen at random, not by round: the journey is restarted often and would otherwise
        // see only the first skins and rarely the exchange.
        Loja();
        if (Sorteio(0, 2) == 0) Troca();
        Abrir(kMapa);
        Mapa();
    }

private:
    SalvarDados& Dados() { return *SalvarDados::instance.get(); }
    int Sorteio(int de, int ate) { return std::uniform_int_distribution<int>(de, ate)(random_); }

    void Abrir(const std::string& cena) {
        if (engine_.activeScene().name != cena) {
            engine_.LoadScene(cena);
            engine_.RunFrames(1);
        }
        engine_.RunFrames(10);
    }

    void Loja() {
        ControleMenu* menu = ControleMenu::instance.get();
        if (!menu || menu->listaPainelSkin.empty()) return;
        const int qual = Sorteio(0, static_cast<int>(menu->listaPainelSkin.size()) - 1);
        PainelSkin* painel = menu->listaPainelSkin[static_cast<std::size_t>(qual)];
        const int id = painel->ID;
        const bool comprada = Dados().LoadDadosSkins(id).has_value();
        painel->gameObject().SendClick();  // a bought skin goes on or off, another opens its confirmation
        engine_.RunFrames(5);
        if (!comprada) {
            if (painel->valor >= 1 && Dados().LoadMoedas() >= painel->valor) {
                Gasto("Moedas", painel->valor);
                menu->BtnCompraMoeda->gameObject().SendClick();
            } else if (painel->valor < 1 && Dados().LoadDiamantes() >= painel->ValorDiamante) {
                Gasto("Diamante", painel->ValorDiamante);
                menu->BtnCompraDiamante->gameObject().SendClick();
            } else {
                menu->FecharPainel();
            }
            engine_.RunFrames(5);
        }
        if (Sorteio(0, 3) == 0) {
            menu->ResetarSkin();
            engine_.RunFrames(2);
        }
    }

    void Troca() {
        ControleMenu* menu = ControleMenu::instance.get();
        if (!menu || menu->listaVendaMoeda.empty()) return;
        const int pacote = Sorteio(1, static_cast<int>(menu->listaVendaMoeda.size()));
        const int preco = menu->listaVendaMoeda[static_cast<std::size_t>(pacote - 1)].Preco;
        menu->AbrirPainelCompraMoeda(pacote);
        engine_.RunFrames(3);
        if (Dados().LoadDiamantes() >= preco) Gasto("Diamante", preco);
        menu->ConfirmaCompraMoeda();
        engine_.RunFrames(3);
        menu->FecharPainelCompraMoeda();
    }

    void Mapa() {
        ControleDeFases* mapa = ControleDeFases::instance.get();
        if (!mapa) return;
        if (Dados().LoadDiamantes() >= ControleDeFases::kPrecoPilha && Dados().LoadQtdPilhas() < 5) {
            mapa->BtnAbrirCompra();
            engine_.RunFrames(3);
            Gasto("Diamante", ControleDeFases::kPrecoPilha);
            mapa->ComprarPilha();
            engine_.RunFrames(3);
        }
        int fase = 1;
        while (fase < kUltimaFase && Dados().LoadEstadoFase(fase + 1) >= 1) ++fase;
        if (Sorteio(0, 3) == 0) fase = Sorteio(1, fase);
        if (Dados().LoadQtdPilhas() < 1) return;  // no battery: the next start pays some back
        Gasto("Energia", 1);
        mapa->ClickFase("Fase" + std::to_string(fase));
        engine_.RunFrames(2);
        // A level whose scene cannot be built leaves the map open: the journey goes on with the
        // levels after it, opened directly.
        while (engine_.activeScene().name == kMapa && fase < kUltimaFase) {
            engine_.LoadScene("Fase" + std::to_string(++fase));
            engine_.RunFrames(2);
        }
        if (!Jogar()) return;
        ControleDeUI* ui = ControleDeUI::instance.get();
        if (!ui) return;
        if (Sorteio(0, 1) == 0 && Dados().LoadQtdPilhas() >= 1) {
            Gasto("Energia", 1);
            ui->RecarregarCena();
            engine_.RunFrames(2);
            if (!Jogar()) return;
            ui = ControleDeUI::instance.get();
        }
        if (ui && ControleDeJogo::instance && ControleDeJogo::instance->QtdInimigos() <= 0 &&
            Dados().LoadEstadoFase(fase + 1) >= 1 && engine_.SceneCount() > fase + 2) {
            ui->ProximaFase();  // free after a win
            engine_.RunFrames(2);
            if (!Jogar()) return;
            ui = ControleDeUI::instance.get();
        }
        if (ui) ui->VoltaMenu();
        engine_.RunFrames(2);
    }

    /// Plays the open level from its winning moves (or what the solver found) to its end panel.
    bool Jogar() {
        const std::string nome = engine_.activeScene().name;
        if (nome.rfind("Fase", 0) != 0 || !ControleDeJogo::instance) return false;
        static const std::vector<Jogada> kNenhuma;
        auto achada = solucoes_.find(nome);
        const std::vector<Jogada>& solucao = achada != solucoes_.end() ? achada->second : kNenhuma;
        JogadorDeFase jogador(engine_, LimitesSolver{});
        std::string erro;
        if (!jogador.Coletar(nome, erro)) return false;
        jogador.Assentar();
        for (const Jogada& j : solucao) {
            if (jogador.Acabou()) break;
            jogador.Aplicar(j);
            jogador.Assentar();
        }
        // Without a known solution, a few moves at random: a loss is a journey too.
        for (int k = 0; solucao.empty() && k < kJogadasAoAcaso && !jogador.Acabou(); ++k) {
            std::vector<Jogada> jogadas = jogador.Jogadas();
            if (jogadas.empty()) break;
            jogador.Aplicar(jogadas[static_cast<std::size_t>(Sorteio(0, static_cast<int>(jogadas.size()) - 1))]);
            jogador.Assentar();
        }
        // The countdown ends the level at the latest.
        for (int q = 0; q < kMaxQuadrosFase && !jogador.Acabou(); ++q) engine_.RunFrames(1);
        engine_.RunSeconds(kAtePainelFim);
        return engine_.activeScene().name == nome && ControleDeUI::instance;
    }

    Engine& engine_;
    Solucoes solucoes_;
    std::mt19937_64 random_;
};

}  // namespace

bool PrepararSolucoes(const std::filesystem::path& contentRoot, const std::filesystem::path& arquivo) {
    if (arquivo.empty()) return true;
    Solucoes solucoes = LerSolucoes(arquivo);
    bool mudou = false;
    for (int fase = 1; fase <= kUltimaFase; ++fase) {
        const std::string nome = "Fase" + std::to_string(fase);
        if (solucoes.contains(nome) || !std::filesystem::exists(contentRoot / "levels" / (nome + ".json"))) continue;
        RelatorioFase relatorio = ResolverFase(contentRoot, nome);
        // Only a proven win is kept: an undecided search is tried again on the next start.
        if (relatorio.veredito != Veredito::Vencivel) continue;
        solucoes[nome] = relatorio.solucao;
        mudou = true;
    }
    if (!mudou) return true;
    std::string erro;
    if (!GravarSolucoes(arquivo, solucoes, erro)) {
        std::cerr << "zubiru monkey: the solutions file cannot be written: " << erro << "\n";
        return false;
    }
    return true;
}

void AnunciarMudancas() {
    // Every change of the save files, before it is made: the crash test's books.
    SalvarDados::AoExecutar = [](const nlohmann::json& valores) { Anunciar({{"changes", valores}}); };
}

int RunJourney(Game& game, const std::filesystem::path& solucoes, std::uint64_t seed, long long rodadas) {
    AnunciarMudancas();
    Jornada jornada(game, solucoes, seed);
    for (long long n = 1; rodadas <= 0 || n <= rodadas; ++n) jornada.Rodada(static_cast<int>(n));
    return 0;
}

}  // namespace zb::app
