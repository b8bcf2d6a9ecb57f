#include "app/Playthrough.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/Commands.h"
#include "app/Game.h"
#include "app/LevelCheck.h"
#include "level/ControleDeJogo.h"
#include "platform/core/ContentJson.h"
#include "platform/core/Log.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Widgets.h"
#include "shared/StateReport.h"

namespace zb::app {
namespace {

constexpr const char* kMapa = "MenuFases";
constexpr const char* kBtnJogar = "Canvas/BtnJogar";
constexpr const char* kBotoesDoMapa = "Canvas/Mapa/Fases";
constexpr const char* kBotoesFim = "CanvasLevel/RefPainelFimDeJogo/PainelFimDeJogo/Botoes/";
constexpr const char* kPainelTutorial = "Tutorial/PainelMsgTuto";
constexpr const char* kBtnTutorial = "Tutorial/PainelMsgTuto/BtnTuto";
/// Frames a screen is looked at before the next tap.
constexpr int kQuadrosOlhar = 10;
/// Frames a tutorial message stays open before it is closed, as a quick reader does.
constexpr int kQuadrosLeitura = 20;
/// Game seconds from the moment a level is decided to its end panel (1.5 s after a win, 3 s after
/// a leak), with some to spare.
constexpr double kAtePainelFim = 3.5;
/// Frames a level may run after its last move before its countdown has surely ended it.
constexpr int kMaxQuadrosFase = 60 * 120;
/// Levels between two starts from the level map: a start from the map costs a battery, and five
/// starts spend the five batteries of a fresh game on a hundred levels.
constexpr int kMapaACadaPadrao = 20;

/// Clicks the button at `caminho` when it is there, switched on and clickable.
bool Clicar(Engine& engine, const std::string& caminho) {
    GameObject* o = engine.FindByPath(caminho);
    if (!o || !o->activeInHierarchy()) return false;
    auto* botao = o->GetComponent<Button>();
    if (!botao || !botao->interactable) return false;
    o->SendClick();
    return true;
}

/// Runs frames until the scene `nome` is open (a load lands at the end of a frame).
bool Abriu(Engine& engine, const std::string& nome) {
    for (int i = 0; i < kQuadrosOlhar && engine.activeScene().name != nome; ++i) engine.RunFrames(1);
    if (engine.activeScene().name != nome) return false;
    engine.RunFrames(kQuadrosOlhar);
    return true;
}

/// Taps the map's button of level `n` (the buttons are laid out in level order, copies of one
/// template sharing its name); false when it is not there or the level is not open.
bool ClicarNoMapa(Engine& engine, int n) {
    GameObject* lista = engine.FindByPath(kBotoesDoMapa);
    Transform* t = lista ? lista->transform().GetChild(n - 1) : nullptr;
    if (!t || !t->gameObject().activeInHierarchy()) return false;
    auto* botao = t->gameObject().GetComponent<Button>();
    if (!botao || !botao->interactable) return false;
    t->gameObject().SendClick();
    return true;
}

/// Plays the open level with its moves up to the end panel; true when it was won.
bool JogarFase(Engine& engine, const std::string& nome, const std::vector<Jogada>& jogadas, FasePercorrida& f) {
    JogadorDeFase jogador(engine, LimitesSolver{});
    std::string erro;
    if (!jogador.Coletar(nome, erro)) {
        Log::Error("playthrough: " + erro);
        return false;
    }
    // Spare handles are carried from the stock with the pointer, as a player carries them.
    jogador.soltarComPonteiro = true;
    // A tutorial message is read for a moment, then closed with its button.
    int aberto = 0;
    if (engine.FindByPath(kPainelTutorial)) {
        jogador.aCadaQuadro = [&engine, &aberto] {
            GameObject* painel = engine.FindByPath(kPainelTutorial);
            aberto = painel && painel->activeInHierarchy() ? aberto + 1 : 0;
            if (aberto >= kQuadrosLeitura) {
                Clicar(engine, kBtnTutorial);
                aberto = 0;
            }
        };
    }
    jogador.Assentar();
    for (const Jogada& j : jogadas) {
        if (jogador.Acabou()) break;
        if (!jogador.Aplicar(j))
            Log::Error("playthrough: " + nome + ": " + j.Texto(jogador.Vertical(j.trava)) + " cannot be played");
        ++f.jogadas;
        jogador.Assentar();
    }
    for (int q = 0; q < kMaxQuadrosFase && !jogador.Acabou(); ++q) engine.RunFrames(1);
    // Decided as the level ends: the victory pose that follows is a copy of the hero, which the
    // gas still on the screen may touch.
    f.ganhou = jogador.Ganhou();
    if (ControleDeJogo* jogo = ControleDeJogo::instance.get()) {
        f.tempo = jogo->tempo;
        f.tempoAtual = jogo->tempoAtual;
    }
    engine.RunSeconds(kAtePainelFim);
    return f.ganhou;
}

}  // namespace

std::optional<SolucoesPorFase> LerArquivoSolucoes(const std::filesystem::path& arquivo, std::string& erro) {
    std::string porque;
    std::optional<nlohmann::json> lido = ReadContentJson(arquivo, porque);
    if (!lido && porque != "not valid JSON") {
        erro = "cannot read " + arquivo.string() + ": " + porque;
        return std::nullopt;
    }
    const nlohmann::json doc = lido.value_or(nlohmann::json());
    if (!doc.is_object()) {
        erro = arquivo.string() + " is not a JSON object of level names";
        return std::nullopt;
    }
    SolucoesPorFase out;
    for (auto& [fase, texto] : doc.items()) {
        if (!texto.is_string()) {
            erro = fase + ": the moves must be a text";
            return std::nullopt;
        }
        std::string motivo;
        if (!LerJogadas(texto.get<std::string>(), out[fase], motivo)) {
            erro = fase + ": " + motivo;
            return std::nullopt;
        }
    }
    return out;
}

std::vector<FasePercorrida> Percorrer(Game& game, const SolucoesPorFase& solucoes, int aCadaMapa, std::ostream& saida) {
    Engine& engine = game.engine();
    std::vector<FasePercorrida> out;
    const int fases = engine.SceneCount() - 2;
    engine.RunFrames(kQuadrosOlhar);
    if (!Clicar(engine, kBtnJogar) || !Abriu(engine, kMapa)) {
        Log::Error("playthrough: the main menu does not open the level map");
        return out;
    }
    // The balances the rewards are added to.
    nlohmann::json inicio = StateReport();
    inicio["event"] = "state";
    saida << inicio.dump() << "\n";
    for (int n = 1; n <= fases; ++n) {
        const std::string nome = "Fase" + std::to_string(n);
        FasePercorrida f;
        f.fase = n;
        f.peloMapa = n == 1 || (aCadaMapa > 0 && (n - 1) % aCadaMapa == 0);
        if (f.peloMapa && n > 1) {
            // Back to the map from the end panel, then the level's own button.
            if (!Clicar(engine, std::string(kBotoesFim) + "BtnMenu") || !Abriu(engine, kMapa)) break;
        }
        f.inicio = engine.time();
        bool abriu = f.peloMapa ? ClicarNoMapa(engine, n) : Clicar(engine, std::string(kBotoesFim) + "BtnProxima");
        if (!abriu || !Abriu(engine, nome)) {
            Log::Error("playthrough: " + nome + " does not open from " + (f.peloMapa ? "the level map" : "the end panel"));
            break;
        }
        auto achada = solucoes.find(nome);
        static const std::vector<Jogada> kNenhuma;
        JogarFase(engine, nome, achada != solucoes.end() ? achada->second : kNenhuma, f);
        saida << nlohmann::json{{"event", "level"},
                                {"level", n},
                                {"won", f.ganhou},
                                {"fromMap", f.peloMapa},
                                {"tempo", f.tempo},
                                {"tempoAtual", f.tempoAtual},
                                {"moves", f.jogadas},
                                {"start", f.inicio}}
                     .dump()
              << "\n";
        out.push_back(f);
        if (!f.ganhou) break;
    }
    // The end: back on the level map, which shows every level won.
    if (!out.empty() && out.back().ganhou && Clicar(engine, std::string(kBotoesFim) + "BtnMenu")) Abriu(engine, kMapa);
    return out;
}

namespace {

int RunPlaythrough(const CommandLine& line) {
    GameOptions options;
    options.headless = true;
    options.offline = true;
    options.clock = line.Value("clock").value_or("2026-12-23T10:00:00Z");
    if (auto v = line.Value("content")) options.contentRoot = *v;
    if (auto v = line.Value("lang")) options.lang = *v;
    int aCadaMapa = kMapaACadaPadrao;
    if (auto v = line.Value("map-every")) {
        char* fim = nullptr;
        long n = std::strtol(v->c_str(), &fim, 10);
        if (!fim || *fim != '\0' || n < 1 || n > 1000) {
            std::cerr << "zubiru playthrough: --map-every takes a whole number from 1 to 1000\n";
            return 2;
        }
        aCadaMapa = static_cast<int>(n);
    }
    const std::filesystem::path content = options.contentRoot.empty() ? FindContentRoot() : options.contentRoot;

    // The moves: from the file, or found by the solver before the game starts.
    SolucoesPorFase solucoes;
    if (auto arquivo = line.Value("solutions")) {
        std::string erro;
        auto lidas = LerArquivoSolucoes(*arquivo, erro);
        if (!lidas) {
            std::cerr << "zubiru playthrough: " << erro << "\n";
            return 2;
        }
        solucoes = std::move(*lidas);
    } else {
        std::string erro;
        for (const std::string& f : LevelsOfBuild(content, erro)) solucoes[f] = ResolverFase(content, f).solucao;
    }

    // Never the player's own saves: without --data-dir the run gets a fresh folder of its own.
    std::filesystem::path pastaPropria;
    if (auto v = line.Value("data-dir")) {
        options.dataDir = *v;
    } else {
        std::string modelo = (std::filesystem::temp_directory_path() / "zubiru-playthrough-XXXXXX").string();
        if (!::mkdtemp(modelo.data())) {
            std::cerr << "zubiru playthrough: cannot make a data folder: " << std::strerror(errno) << "\n";
            return 1;
        }
        pastaPropria = modelo;
        options.dataDir = pastaPropria;
    }
    options.settings = line.Value("settings").value_or((*options.dataDir / "playthrough-settings.json").string());

    std::vector<std::string> erros;
    Log::SetQuiet(true);
    Log::SetListener([&](std::string_view text, bool isError) {
        if (isError) erros.emplace_back(text);
    });
    bool todas = false;
    {
        Game game;
        std::string erro;
        if (!game.Start(options, erro)) {
            Log::SetListener({});
            Log::SetQuiet(false);
            std::cerr << "zubiru playthrough: " << erro << "\n";
            return game.failureStatus();
        }
        // Taps on buttons are routed by what is drawn; the screen draws only for a capture.
        if (Renderer* screen = CreateHeadlessScreen(game.engine(), erro)) screen->SetDrawEveryFrame(false);
        if (game.OpenFirstScene()) {
            std::vector<FasePercorrida> fases = Percorrer(game, solucoes, aCadaMapa, std::cout);
            todas = !fases.empty() && static_cast<int>(fases.size()) == game.engine().SceneCount() - 2 && fases.back().ganhou;
            nlohmann::json estado = StateReport();
            estado["event"] = "state";
            estado["time"] = game.engine().time();
            std::cout << estado.dump() << "\n";
        }
    }
    Log::SetListener({});
    Log::SetQuiet(false);
    for (const std::string& e : erros) std::cerr << "zubiru playthrough: " << e << "\n";
    std::cout.flush();
    if (!pastaPropria.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(pastaPropria, ec);
    }
    return todas ? 0 : 1;
}

}  // namespace

void AddPlaythroughCommand() {
    AddCommand({"playthrough [--solutions FILE] [--data-dir DIR]",
                "play every level of the build in order headless, from the main menu through the level map, each "
                "with its shortest winning moves (read from FILE, a JSON object of level name -> moves as "
                "'levels check' prints them, or found by the solver first); one JSON line per level, then the "
                "state; exit 1 unless every level is won (a fresh data folder unless --data-dir names one) "
                "[--map-every N: levels between two starts from the map, 20] [--clock T] [--settings FILE] "
                "[--content DIR] [--lang L]",
                FlagTable{{"solutions", "data-dir", "map-every", "clock", "settings", "content", "lang"}, {}},
                RunPlaythrough});
}

}  // namespace zb::app
