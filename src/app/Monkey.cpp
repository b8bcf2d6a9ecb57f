// `zubiru monkey`: a long headless soak. Random taps, drags, swipes across locks, keys, button
// clicks and idle pauses are fed to the game for a number of frames, moving on to another scene
// whenever one has held the monkey long enough, so that every scene of the build is visited
// over and over. At the end it checks that every save file and the preference store decode and
// that the peak resident memory after the first pass through all the scenes is within 5% of the
// peak at the end. Prints progress to stderr and one JSON summary line to stdout; exit status 1
// when a check fails.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/Commands.h"
#include "app/Game.h"
#include "app/Journey.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/storage/DataFolder.h"
#include "platform/ui/Widgets.h"
#include "shared/StateReport.h"

namespace zb::app {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kComSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kComSanitizer = true;
#else
constexpr bool kComSanitizer = false;
#endif
#else
constexpr bool kComSanitizer = false;
#endif

constexpr long long kFramesPadrao = 1'000'000;
/// Frames the monkey stays in one scene before it opens another (20 s of game time).
constexpr long long kQuadrosPorCena = 1200;
/// Allowed growth of the peak resident memory between the first pass and the end.
constexpr double kCrescimentoMaximo = 0.05;
constexpr int kLargura = 1080;
constexpr int kAltura = 1920;

/// A line of /proc/self/status in KiB ("VmHWM:", "VmRSS:"); 0 when it cannot be read.
long StatusKiB(const char* campo) {
    std::ifstream status("/proc/self/status");
    const std::size_t n = std::strlen(campo);
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, n, campo) == 0) return std::atol(line.c_str() + n);
    return 0;
}
/// The peak resident memory of the process so far, in KiB.
long PicoResidenteKiB() { return StatusKiB("VmHWM:"); }
/// The resident memory now, in KiB.
long ResidenteKiB() { return StatusKiB("VmRSS:"); }

bool Inteiro(const std::string& text, long long& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= 0;
}

/// What is wrong with the save store: files that do not decode, a preference file that is not
/// the JSON object the store writes (or one moved aside as damaged), files set aside as damaged,
/// and records that break the
/// store's rules (a level state other than 1 or 2, a skin record under another id or not bought
/// or of no known kind, more than one skin worn). Empty when all is well.
std::vector<std::string> SavesDanificados() {
    std::vector<std::string> ruins;
    nlohmann::json state = StateReport();
    int vestidas = 0;
    if (state.contains("save")) {
        for (auto& [name, value] : state["save"]["files"].items()) {
            if (value == "damaged") {
                ruins.push_back(name);
            } else if (name.rfind("Fase", 0) == 0) {
                if (!value.is_number_integer() || (value != 1 && value != 2)) ruins.push_back(name + ": state " + value.dump());
            } else if (name.rfind("DadosSkins", 0) == 0) {
                const std::string id = name.substr(10);
                const bool certo = value.is_object() && value.value("ID", -1) == std::atoi(id.c_str()) &&
                                   value.value("Comprado", false) && value.value("Tipo", -1) >= 0 &&
                                   value.value("Tipo", -1) <= 4;
                if (!certo) ruins.push_back(name + ": " + value.dump());
                if (value.is_object() && value.value("Usando", false)) ++vestidas;
            }
        }
    }
    if (vestidas > 1) ruins.push_back(std::to_string(vestidas) + " skins worn at once");
    const std::filesystem::path prefs = DataFolder::Root() / "preferences.json";
    if (std::filesystem::exists(prefs)) {
        std::ifstream in(prefs);
        nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) ruins.push_back("preferences.json");
    }
    if (std::filesystem::exists(DataFolder::Root() / "preferences.json.damaged")) ruins.push_back("preferences.json.damaged");
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(DataFolder::Root() / DataFolder::kSetAsideFolder, ec))
        ruins.push_back(std::string(DataFolder::kSetAsideFolder) + "/" + e.path().filename().string());
    return ruins;
}

class Macaco {
public:
    Macaco(Engine& engine, std::uint64_t seed, std::uint64_t quadrosPorCena)
        : engine_(engine), random_(seed), quadrosPorCena_(quadrosPorCena) {}

    /// One action: a tap, a drag, a swipe, a key, a click on a button or a pause.
    void Agir() {
        switch (Sorteio(0, 99) / 10) {
            case 0: case 1: case 2: Toque(PontoQualquer()); break;
            case 3: Arrastar(PontoQualquer(), PontoQualquer(), Sorteio(2, 40)); break;
            case 4: case 5: DeslizarTrava(); break;
            case 6: case 7: ClicarBotao(); break;
            case 8: Tecla(); break;
            default: Quadros(Sorteio(1, 120)); break;
        }
    }

    /// Opens another scene when this one has held the monkey long enough: one not visited in
    /// the current pass first.
    void TalvezTrocarCena() {
        const std::string& atual = engine_.activeScene().name;
        if (atual != cena_) {
            cena_ = atual;
            desde_ = engine_.frameCount();
            Visitar(atual);
        }
        if (engine_.frameCount() - desde_ < quadrosPorCena_) return;
        const std::vector<std::string>& cenas = engine_.buildList();
        std::vector<std::string> faltam;
        for (const std::string& c : cenas)
            if (!visitadas_.contains(c)) faltam.push_back(c);
        const std::vector<std::string>& escolha = faltam.empty() ? cenas : faltam;
        engine_.LoadScene(escolha[static_cast<std::size_t>(Sorteio(0, static_cast<int>(escolha.size()) - 1))]);
        Quadros(1);
    }

    int passes() const { return passes_; }
    const std::set<std::string>& vistas() const { return vistasAlgumaVez_; }
    bool primeiraPassagemFeita() const { return passes_ >= 1; }
    long picoPrimeiraPassagem() const { return picoPrimeira_; }
    long residentePrimeiraPassagem() const { return residentePrimeira_; }

private:
    void Visitar(const std::string& cena) {
        visitadas_.insert(cena);
        vistasAlgumaVez_.insert(cena);
        if (visitadas_.size() < engine_.buildList().size()) return;
        ++passes_;
        if (passes_ == 1) {
            picoPrimeira_ = PicoResidenteKiB();
            residentePrimeira_ = ResidenteKiB();
        }
        visitadas_.clear();
    }

    int Sorteio(int de, int ate) { return std::uniform_int_distribution<int>(de, ate)(random_); }
    Vec2 PontoQualquer() {
        return {static_cast<float>(Sorteio(0, kLargura - 1)), static_cast<float>(Sorteio(0, kAltura - 1))};
    }

    void Quadros(int n) {
        for (int i = 0; i < n; ++i) Quadro(false, false, false);
    }
    void Quadro(bool down, bool held, bool up) {
        InputState& in = engine_.input();
        in.buttonDown = down;
        in.buttonHeld = held;
        in.buttonUp = up;
        in.touchCount = held ? 1 : 0;
        engine_.Step(1.0 / 60.0);
    }
    void Ponteiro(Vec2 p) { engine_.input().pointer = p; }

    void Toque(Vec2 p) {
        Ponteiro(p);
        Quadro(true, true, false);
        if (Sorteio(0, 1) == 0) Quadro(false, true, false);
        Quadro(false, false, true);
    }

    void Arrastar(Vec2 de, Vec2 para, int passos) {
        Ponteiro(de);
        Quadro(true, true, false);
        for (int s = 1; s <= passos; ++s) {
            float k = static_cast<float>(s) / static_cast<float>(passos);
            Ponteiro(de + (para - de) * k);
            Quadro(false, true, false);
        }
        Quadro(false, false, true);
    }

    /// A swipe from a lock, a handle or anything else of the level under the pointer, in a
    /// random direction: random taps alone seldom open a lock.
    void DeslizarTrava() {
        std::vector<GameObject*> alvos;
        for (GameObject* root : engine_.Roots()) Coletar(root->transform(), alvos);
        Camera* camera = Camera::main();
        if (alvos.empty() || !camera) {
            Arrastar(PontoQualquer(), PontoQualquer(), Sorteio(3, 15));
            return;
        }
        GameObject* alvo = alvos[static_cast<std::size_t>(Sorteio(0, static_cast<int>(alvos.size()) - 1))];
        Vec3 w = alvo->transform().position();
        Vec2 de = camera->WorldToScreen({w.x, w.y});
        const float passo = static_cast<float>(Sorteio(40, 400));
        const Vec2 direcoes[] = {{passo, 0}, {-passo, 0}, {0, passo}, {0, -passo}};
        Arrastar(de, de + direcoes[Sorteio(0, 3)], Sorteio(3, 15));
    }
    void Coletar(Transform& t, std::vector<GameObject*>& out) {
        GameObject& o = t.gameObject();
        if (!o.activeInHierarchy()) return;
        if (o.name.rfind("Trava", 0) == 0 || o.name.rfind("Puxador", 0) == 0 || o.name == "Ferro") out.push_back(&o);
        for (Transform* c : t.children()) Coletar(*c, out);
    }

    void ClicarBotao() {
        std::vector<std::uint64_t> botoes;
        for (Component* c : engine_.components()) {
            auto* b = dynamic_cast<Button*>(c);
            if (b && b->enabled && b->interactable && b->gameObject().activeInHierarchy())
                botoes.push_back(b->gameObject().id());
        }
        if (botoes.empty()) {
            Toque(PontoQualquer());
            return;
        }
        // By id: the click may remove other buttons (a panel closing), never the one looked up.
        if (GameObject* o = engine_.FindById(botoes[static_cast<std::size_t>(Sorteio(0, static_cast<int>(botoes.size()) - 1))]))
            o->SendClick();
        Quadro(false, false, false);
    }

    void Tecla() {
        // R wipes the saves (rarely, so progress builds up between wipes). P is left out: one
        // capture keeps a frame at twice the screen's size (over a hundred megabytes) with the
        // process, which would swamp the memory figures this soak is for.
        static const char* const kTeclas[] = {"Escape", "Space", "Return", "A", "Left", "Right", "Up", "Down"};
        int sorte = Sorteio(0, 9999);
        std::string tecla = sorte < 5 ? "R" : kTeclas[sorte % 8];
        engine_.input().keysDown.insert(tecla);
        Quadro(false, false, false);
    }

    Engine& engine_;
    std::mt19937_64 random_;
    std::uint64_t quadrosPorCena_;
    std::string cena_;
    std::uint64_t desde_ = 0;
    std::set<std::string> visitadas_;
    std::set<std::string> vistasAlgumaVez_;
    int passes_ = 0;
    long picoPrimeira_ = 0;
    long residentePrimeira_ = 0;
};

/// The random soak: `frames` frames, then the checks. Fills `resumo`; false when a check failed.
bool Soak(Engine& engine, long long frames, long long seed, long long porCena, const long& errosNoLog,
          const std::vector<std::string>& primeirosErros, nlohmann::json& resumo) {
    bool ok = true;
    Macaco macaco(engine, static_cast<std::uint64_t>(seed), static_cast<std::uint64_t>(porCena));
    constexpr std::uint64_t kRelatorio = 100'000;
    std::uint64_t proximoRelatorio = kRelatorio;
    std::vector<std::string> danificados;
    const auto alvo = static_cast<std::uint64_t>(frames);
    while (engine.frameCount() < alvo) {
        macaco.TalvezTrocarCena();
        macaco.Agir();
        if (engine.frameCount() >= proximoRelatorio) {
            proximoRelatorio += kRelatorio;
            danificados = SavesDanificados();
            std::cerr << "monkey: frame " << engine.frameCount() << ", scene " << engine.activeScene().name
                      << ", passes " << macaco.passes() << ", resident " << ResidenteKiB() << " KiB, peak " << PicoResidenteKiB() << " KiB"
                      << (danificados.empty() ? "" : ", STORE PROBLEMS") << "\n";
            if (!danificados.empty()) break;
        }
    }
    if (danificados.empty()) danificados = SavesDanificados();
    const long picoFim = PicoResidenteKiB();
    const long picoPrimeira = macaco.picoPrimeiraPassagem();
    resumo = {{"frames", engine.frameCount()},
              {"seed", seed},
              {"scenes", engine.buildList().size()},
              {"scenesVisited", macaco.vistas().size()},
              {"passes", macaco.passes()},
              {"peakResidentKiBAfterFirstPass", picoPrimeira},
              {"peakResidentKiBAtEnd", picoFim},
              {"storeProblems", danificados},
              {"logErrors", errosNoLog},
              {"firstLogErrors", primeirosErros}};
    if (!danificados.empty()) ok = false;
    resumo["residentKiBAfterFirstPass"] = macaco.residentePrimeiraPassagem();
    resumo["residentKiBAtEnd"] = ResidenteKiB();
    // The memory check needs a first pass and at least one more after it to compare with. Under
    // AddressSanitizer the figures are reported only: its quarantine holds freed memory back on
    // purpose and grows for a long while, so they say nothing about the game.
    if (kComSanitizer) {
        resumo["peakGrowth"] = nullptr;
        std::cerr << "monkey: memory figures not checked under AddressSanitizer\n";
    } else if (macaco.passes() >= 2 && picoPrimeira > 0) {
        double crescimento = static_cast<double>(picoFim - picoPrimeira) / static_cast<double>(picoPrimeira);
        resumo["peakGrowth"] = crescimento;
        if (crescimento > kCrescimentoMaximo) ok = false;
    } else {
        // A soak too short to compare memory has not shown what it is for.
        resumo["peakGrowth"] = nullptr;
        std::cerr << "monkey: fewer than two passes through the scenes, so memory cannot be compared; "
                     "give more --frames or fewer --scene-frames\n";
        ok = false;
    }
    return ok;
}

}  // namespace

namespace {

int RunMonkey(const CommandLine& line) {
    long long frames = kFramesPadrao;
    long long seed = 1;
    long long porCena = kQuadrosPorCena;
    if (auto v = line.Value("frames"); v && (!Inteiro(*v, frames) || frames < 1)) {
        std::cerr << "zubiru monkey: --frames takes a whole number above 0, not '" << *v << "'\n";
        return 2;
    }
    if (auto v = line.Value("seed"); v && !Inteiro(*v, seed)) {
        std::cerr << "zubiru monkey: --seed takes a whole number, not '" << *v << "'\n";
        return 2;
    }
    long long rodadas = 0;
    if (auto v = line.Value("rounds"); v && !Inteiro(*v, rodadas)) {
        std::cerr << "zubiru monkey: --rounds takes a whole number, not '" << *v << "'\n";
        return 2;
    }
    if (auto v = line.Value("scene-frames"); v && (!Inteiro(*v, porCena) || porCena < 1)) {
        std::cerr << "zubiru monkey: --scene-frames takes a whole number above 0, not '" << *v << "'\n";
        return 2;
    }

    // Never the player's own saves: without --data-dir the run gets a folder of its own.
    std::filesystem::path pastaPropria;
    GameOptions options;
    options.headless = true;
    options.offline = true;
    options.clock = line.Value("clock").value_or("2026-12-23T10:00:00Z");
    if (auto v = line.Value("content")) options.contentRoot = *v;
    if (auto v = line.Value("settings")) options.settings = *v;
    if (auto v = line.Value("data-dir")) {
        options.dataDir = *v;
    } else {
        std::string modelo = (std::filesystem::temp_directory_path() / "zubiru-monkey-XXXXXX").string();
        if (!::mkdtemp(modelo.data())) {
            std::cerr << "zubiru monkey: cannot make a data folder: " << std::strerror(errno) << "\n";
            return 1;
        }
        pastaPropria = modelo;
        options.dataDir = pastaPropria;
    }
    if (!options.settings) options.settings = *options.dataDir / "monkey-settings.json";

    // The levels are solved first, with the log quiet, before the game and its listener exist.
    const bool jornada = line.Has("journey");
    const std::filesystem::path solucoes = line.Value("solutions").value_or("");
    if (jornada && !PrepararSolucoes(options.contentRoot.empty() ? FindContentRoot() : options.contentRoot, solucoes))
        return 1;

    long errosNoLog = 0;
    std::vector<std::string> primeirosErros;
    Log::SetQuiet(true);
    Log::SetListener([&](std::string_view text, bool isError) {
        if (!isError) return;
        ++errosNoLog;
        if (primeirosErros.size() < 5) primeirosErros.emplace_back(text);
    });
    Random::Seed(static_cast<std::uint64_t>(seed));

    nlohmann::json resumo;
    bool ok = true;
    {
        Game game;
        std::string error;
        if (!game.Start(options, error)) {
            Log::SetListener({});
            std::cerr << "zubiru monkey: " << error << "\n";
            return game.failureStatus();
        }
        // UI presses are routed by what is drawn; the screen draws only for a capture.
        if (Renderer* screen = CreateHeadlessScreen(game.engine(), error)) screen->SetDrawEveryFrame(false);
        else std::cerr << "zubiru monkey: no headless screen (" << error << "); taps reach colliders only\n";
        if (jornada) AnunciarMudancas();
        if (!game.OpenFirstScene()) {
            Log::SetListener({});
            std::cerr << "zubiru monkey: the first scene cannot be opened\n";
            return 1;
        }
        if (jornada) {
            RunJourney(game, solucoes, static_cast<std::uint64_t>(seed), rodadas);
            std::vector<std::string> danificados = SavesDanificados();
            resumo = {{"journey", "done"}, {"storeProblems", danificados}, {"logErrors", errosNoLog}};
            ok = danificados.empty();
        } else {
            ok = Soak(game.engine(), frames, seed, porCena, errosNoLog, primeirosErros, resumo);
        }
    }
    Log::SetListener({});
    Log::SetQuiet(false);
    resumo["ok"] = ok;
    std::cout << resumo.dump() << "\n";
    if (!pastaPropria.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(pastaPropria, ec);
    }
    return ok ? 0 : 1;
}

}  // namespace

void AddMonkeyCommand() {
    AddCommand({"monkey [--frames N] [--seed S] [--data-dir DIR] [--scene-frames N] [--journey [--rounds N] [--solutions FILE]]",
                "feed random taps, drags, swipes, keys, clicks and pauses to the game headless through every scene "
                "(1000000 frames unless --frames says otherwise; a fresh data folder unless --data-dir names one); "
                "exit 1 when a save does not decode or the peak resident memory grew over 5% after the first pass "
                "[--clock T] [--settings FILE] [--content DIR]; --journey plays a scripted player instead (shop, "
                "exchange, map, levels won from their solutions, retries), endless unless --rounds, printing each "
                "spend before it is made",
                FlagTable{{"frames", "seed", "data-dir", "scene-frames", "clock", "settings", "content", "rounds", "solutions"},
                          {"journey"}},
                RunMonkey});
}

}  // namespace zb::app
