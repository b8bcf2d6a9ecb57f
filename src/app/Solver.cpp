#include "app/Solver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "app/ImpressaoDoLayout.h"
#include "level/AreaDeVel.h"
#include "level/ControleDeJogo.h"
#include "level/MoverTrail.h"
#include "levels/LevelBuilder.h"
#include "locks/TravaNew.h"
#include "locks/UsarPuxador.h"
#include "platform/core/Log.h"
#include "platform/core/SceneBuilder.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"

namespace zb::app {

std::unique_ptr<Engine> MotorDeSimulacao(const std::filesystem::path& contentRoot) {
    EngineConfig config;
    config.contentRoot = contentRoot;
    config.headless = true;
    auto engine = std::make_unique<Engine>(config);
    auto& fisica = engine->AddSystem<PhysicsWorld>();
    std::filesystem::path ajustes = contentRoot / "physics.json";
    std::string erro;
    if (std::filesystem::exists(ajustes) && !fisica.LoadSettings(ajustes, erro)) Log::Error("physics.json: " + erro);
    engine->ScreenToWorld = [](Vec2 tela) {
        Camera* camera = Camera::main();
        return camera ? camera->ScreenToWorld(tela) : tela;
    };
    return engine;
}

namespace {

constexpr double kQuadro = 1.0 / 60.0;
/// Length of a swipe along the lock's axis, world units (well past the lock's threshold).
constexpr float kSwipe = 1.5f;
/// Drag frames between the press and the release of a swipe.
constexpr int kQuadrosArrasto = 3;
/// Frames the decision of the end check may take (it waits 2.5 s), with a margin.
constexpr int kQuadrosFim = 60 * 4;
/// Grid of the state signature, world units: closer positions count as the same state.
constexpr float kGrade = 0.02f;
/// Frames a spare handle is carried from the stock to a slot, and held over it before the release.
constexpr int kQuadrosLevar = 6;
constexpr int kQuadrosSobreOLocal = 6;
/// Tag of the gas bodies a gas head sheds.
constexpr const char* kTagBolha = "MetaBalls";

long Grade(float v) { return std::lround(v / kGrade); }

int NumeroDaTrava(const std::string& nome) {
    size_t i = nome.find_first_of("0123456789");
    return i == std::string::npos ? 0 : std::atoi(nome.c_str() + i);
}

/// One level loaded over and over into one headless engine.
class Simulador {
public:
    Simulador(const std::filesystem::path& content, std::string nome, nlohmann::json cena, const LimitesSolver& limites)
        : nome_(std::move(nome)), cena_(std::move(cena)), limites_(limites), engine_(MotorDeSimulacao(content)) {}

    /// A fresh copy of the level; false with `erro` when the scene cannot be built. For the
    /// search, the player settles by its own shorter rule and stops once the level is lost.
    bool Carregar(std::string& erro, bool busca = false) {
        std::int64_t antes = jogador_ ? jogador_->quadros : 0;
        LimitesSolver limites = limites_;
        if (busca) limites.quadrosQuietos = limites.quadrosQuietosBusca;
        jogador_ = std::make_unique<JogadorDeFase>(*engine_, limites);
        jogador_->quadros = antes;
        jogador_->pararAoPerder = busca;
        // The level is built from its description once and kept; every load opens a copy.
        std::string porque;
        if (copia_.empty() && !copia_.Keep(*engine_, "scene " + nome_, cena_, porque)) {
            // Let the engine build it, so that the fault is reported as any scene's would be.
            if (!engine_->LoadSceneFromJson(nome_, cena_)) {
                erro = engine_->lastLoadError().empty() ? nome_ + ": the scene cannot be built" : engine_->lastLoadError();
                return false;
            }
        } else {
            engine_->LoadSceneFromCopy(nome_, copia_);
        }
        return jogador_->Coletar(nome_, erro);
    }
    JogadorDeFase& jogador() { return *jogador_; }
    std::int64_t quadros() const { return jogador_ ? jogador_->quadros : 0; }

private:
    std::string nome_;
    nlohmann::json cena_;
    LimitesSolver limites_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<JogadorDeFase> jogador_;
    SceneCopy copia_;
};


}  // namespace

bool JogadorDeFase::Coletar(const std::string& nome, std::string& erro) {
    travas_.clear();
    cabecas_.clear();
    comZonas_ = false;
    for (GameObject* raiz : engine_.Roots()) {
        for (TravaNew* t : raiz->GetComponentsInChildren<TravaNew>(true)) travas_.push_back(t);
        for (MoverTrail* m : raiz->GetComponentsInChildren<MoverTrail>(true)) cabecas_.push_back(m);
        if (!raiz->GetComponentsInChildren<AreaDeVel>(true).empty()) comZonas_ = true;
    }
    // Locks by their number, so that "Trava2" is always the second.
    std::sort(travas_.begin(), travas_.end(), [](TravaNew* a, TravaNew* b) {
        return NumeroDaTrava(a->gameObject().name) < NumeroDaTrava(b->gameObject().name);
    });
    if (!ControleDeJogo::instance) {
        erro = nome + ": the level has no level controller";
        return false;
    }
    return true;
}

void JogadorDeFase::Assentar(int minimoQuadros) {
    std::vector<Vec3> antes = Posicoes();
    int quietos = 0;
    for (int i = 0; i < limites_.maxQuadrosAssentar; ++i) {
        Quadro();
        ControleDeJogo* jogo = ControleDeJogo::instance.get();
        if (!jogo || jogo->JogoAcabou() || (pararAoPerder && Perdida())) return;
        if (jogo->Base() == EstadoFase::Decidindo) {
            // The end check fired: its decision comes 2.5 s later.
            for (int k = 0; k < kQuadrosFim && !jogo->JogoAcabou() && !(pararAoPerder && Perdida()); ++k) Quadro();
            return;
        }
        std::vector<Vec3> agora = Posicoes();
        bool mudou = agora != antes || AlgoSeMove();
        for (TravaNew* t : travas_)
            if (t->Destruiu && t->PosPuxador && t->PosPuxador->gameObject().activeSelf()) mudou = true;  // fading
        antes = std::move(agora);
        quietos = mudou ? 0 : quietos + 1;
        // Gas bodies only trail their head, but a force zone can carry them on to a character:
        // in a level with zones the gas has settled once the last of them has faded.
        if (quietos >= limites_.quadrosQuietos && i + 1 >= minimoQuadros && !(comZonas_ && engine_.FindWithTag(kTagBolha)))
            return;
    }
}

bool JogadorDeFase::Aplicar(const Jogada& j) {
    if (j.trava < 1 || j.trava > static_cast<int>(travas_.size())) return false;
    TravaNew* t = travas_[static_cast<size_t>(j.trava - 1)];
    if (j.tipo == Jogada::Tipo::Soltar) return Soltar(*t, j.ladoDireito);
    Vec2 de = t->transform().position().xy();
    Vec2 eixo = t->Vertical() ? Vec2{0, 1} : Vec2{1, 0};
    Vec2 ate = de + eixo * (kSwipe * static_cast<float>(j.sinal));
    Ponteiro(de, true, true, false);
    // The search swipes in one drag frame: the lock reads only how far the pointer went.
    const int arrasto = pararAoPerder ? 1 : kQuadrosArrasto;
    for (int s = 1; s <= arrasto; ++s)
        Ponteiro(de + (ate - de) * (static_cast<float>(s) / static_cast<float>(arrasto)), false, true, false);
    Ponteiro(ate, false, false, true);
    InputState& in = engine_.input();
    in.buttonUp = false;
    in.buttonDown = false;
    return true;
}

bool JogadorDeFase::Soltar(TravaNew& t, bool ladoDireito) {
    ControleDeJogo* jogo = ControleDeJogo::instance.get();
    if (!jogo || jogo->QtdPuxadores() <= 0 || !t.Travado) return false;
    if (!soltarComPonteiro) {
        // The drop of a spare handle on a slot, as the slot does it on release.
        jogo->UsarPuxador();
        t.ColocarArcoTrava(ladoDireito);
        Quadro();
        return true;
    }
    UsarPuxador* estoque = nullptr;
    for (GameObject* raiz : engine_.Roots())
        if (!estoque) {
            auto achados = raiz->GetComponentsInChildren<UsarPuxador>(false);
            if (!achados.empty()) estoque = achados.front();
        }
    size_t lado = ladoDireito ? 1 : 0;
    if (!estoque || t.LocalPuxadores.size() != 2 || !t.LocalPuxadores[lado]) return false;
    Vec2 de = estoque->transform().position().xy();
    Vec2 ate = t.LocalPuxadores[lado]->transform().position().xy();
    Ponteiro(de, true, true, false);
    for (int s = 1; s <= kQuadrosLevar; ++s) Ponteiro(de + (ate - de) * (static_cast<float>(s) / kQuadrosLevar), false, true, false);
    // Held over the slot: the bar is found, its slots show up and report the spare handle.
    for (int s = 0; s < kQuadrosSobreOLocal; ++s) Ponteiro(ate, false, true, false);
    Ponteiro(ate, false, false, true);
    InputState& in = engine_.input();
    in.buttonUp = false;
    in.buttonDown = false;
    Quadro();
    return !t.Travado;
}

std::vector<Jogada> JogadorDeFase::Jogadas() const {
    std::vector<Jogada> out;
    ControleDeJogo* jogo = ControleDeJogo::instance.get();
    int reserva = jogo ? jogo->QtdPuxadores() : 0;
    for (size_t i = 0; i < travas_.size(); ++i) {
        TravaNew* t = travas_[i];
        if (t->Destruiu || !t->PosPuxador || !t->PosPuxador->gameObject().activeInHierarchy()) continue;
        if (!t->Horizontal() && !t->Vertical()) continue;
        int n = static_cast<int>(i) + 1;
        if (!t->Travado) {
            out.push_back({Jogada::Tipo::Deslizar, n, +1, false});
            out.push_back({Jogada::Tipo::Deslizar, n, -1, false});
        } else if (reserva > 0) {
            out.push_back({Jogada::Tipo::Soltar, n, 0, false});
            out.push_back({Jogada::Tipo::Soltar, n, 0, true});
        }
    }
    return out;
}

int JogadorDeFase::PontoAtual(const MoverTrail& m) {
    // A head past its last way point goes on counting frames there; it has simply arrived.
    return std::min(m.p, static_cast<int>(m.Pontos.size()));
}

long JogadorDeFase::MeiosPassos(const TravaNew& t) {
    // A bar nudged against its stop is where it was: the next pull ends on the same step.
    Vec3 d = t.PosPuxador->position() - t.posGuias[0];
    float ao = t.Vertical() ? d.y : d.x;
    return t.move > 0 ? std::lround(ao / t.move * 2) : Grade(ao);
}

std::string JogadorDeFase::Assinatura() const {
    std::ostringstream s;
    ControleDeJogo* jogo = ControleDeJogo::instance.get();
    if (jogo) s << jogo->QtdInimigos() << ',' << jogo->QtdHerois() << ',' << jogo->QtdPuxadores() << ';';
    for (TravaNew* t : travas_) {
        bool vivo = t->PosPuxador && t->PosPuxador->gameObject().activeSelf() && !t->Destruiu;
        s << (vivo ? 'v' : 'x');
        if (!vivo) continue;
        s << t->Travado << t->direita << ':' << MeiosPassos(*t) << ';';
    }
    for (MoverTrail* m : cabecas_) {
        bool ativa = m->gameObject().activeInHierarchy();
        s << (ativa ? 'a' : 'i');
        if (!ativa) continue;
        Vec3 p = m->transform().position();
        s << PontoAtual(*m) << m->PodeMover << ':' << Grade(p.x) << ',' << Grade(p.y) << ';';
    }
    return s.str();
}

std::vector<Vec3> JogadorDeFase::Carros() const {
    std::vector<Vec3> out;
    for (TravaNew* t : travas_) out.push_back(t->PosPuxador ? t->PosPuxador->position() : Vec3{});
    return out;
}

std::string JogadorDeFase::Progresso(const std::vector<Vec3>& origem) const {
    std::ostringstream s;
    ControleDeJogo* jogo = ControleDeJogo::instance.get();
    if (jogo) s << jogo->QtdInimigos() << ',' << jogo->QtdHerois() << ',' << jogo->QtdPuxadores() << ';';
    for (size_t i = 0; i < travas_.size(); ++i) {
        TravaNew* t = travas_[i];
        bool vivo = t->PosPuxador && t->PosPuxador->gameObject().activeSelf() && !t->Destruiu;
        s << (vivo ? 'v' : 'x');
        if (!vivo) continue;
        Vec3 d = t->PosPuxador->position() - (i < origem.size() ? origem[i] : Vec3{});
        float ao = t->Vertical() ? d.y : d.x;
        s << t->Travado << t->direita << ':' << (t->move > 0 ? std::lround(ao / t->move) : 0L) << ';';
    }
    for (MoverTrail* m : cabecas_) {
        bool ativa = m->gameObject().activeInHierarchy();
        s << (ativa ? 'a' : 'i');
        if (!ativa) continue;
        Vec3 p = m->transform().position();
        s << PontoAtual(*m) << m->PodeMover << ':' << Grade(p.x) << ',' << Grade(p.y) << ';';
    }
    return s.str();
}

bool JogadorDeFase::Acabou() const {
    ControleDeJogo* jogo = ControleDeJogo::instance.get();
    return !jogo || jogo->JogoAcabou();
}

bool JogadorDeFase::Perdida() const {
    ControleDeJogo* jogo = ControleDeJogo::instance.get();
    return jogo && (jogo->Base() == EstadoFase::Perdeu || jogo->QtdHerois() <= 0);
}

bool JogadorDeFase::AlgoSeMove() const {
    for (TravaNew* t : travas_)
        if (t->podeMover && t->PosPuxador && t->PosPuxador->gameObject().activeInHierarchy()) return true;
    for (MoverTrail* m : cabecas_)
        if (m->PodeMover && m->gameObject().activeInHierarchy() && m->p < static_cast<int>(m->Pontos.size())) return true;
    return false;
}

bool JogadorDeFase::Ganhou() const {
    ControleDeJogo* jogo = ControleDeJogo::instance.get();
    // A hero the gas reaches after the win still spoils it for the solver.
    return jogo && jogo->Base() == EstadoFase::Ganhou && jogo->QtdInimigos() <= 0 && jogo->QtdHerois() > 0;
}

bool JogadorDeFase::Vertical(int trava) const {
    return trava >= 1 && trava <= static_cast<int>(travas_.size()) && travas_[static_cast<size_t>(trava - 1)]->Vertical();
}

std::string JogadorDeFase::Texto(const std::vector<Jogada>& jogadas) const {
    std::string s;
    for (const Jogada& j : jogadas) {
        if (!s.empty()) s += ", ";
        s += j.Texto(Vertical(j.trava));
    }
    return s;
}

void JogadorDeFase::Quadro() {
    engine_.Step(kQuadro);
    ++quadros;
    if (aCadaQuadro) aCadaQuadro();
}

void JogadorDeFase::Ponteiro(Vec2 mundo, bool down, bool held, bool up) {
    InputState& in = engine_.input();
    Camera* camera = Camera::main();
    in.pointer = camera ? camera->WorldToScreen(mundo) : mundo;
    in.buttonDown = down;
    in.buttonHeld = held;
    in.buttonUp = up;
    in.touchCount = held ? 1 : 0;
    Quadro();
}

std::vector<Vec3> JogadorDeFase::Posicoes() const {
    std::vector<Vec3> out;
    out.reserve(cabecas_.size() + travas_.size());
    for (MoverTrail* m : cabecas_) out.push_back(m->transform().position());
    for (TravaNew* t : travas_) out.push_back(t->PosPuxador ? t->PosPuxador->position() : Vec3{});
    return out;
}

std::string Jogada::Texto(bool vertical) const {
    std::string t = "Trava" + std::to_string(trava);
    if (tipo == Tipo::Soltar) return "drop " + t + (ladoDireito ? (vertical ? " upper" : " right") : (vertical ? " lower" : " left"));
    return "swipe " + t + (sinal > 0 ? " +" : " -") + (vertical ? "y" : "x");
}

bool LerJogadas(const std::string& texto, std::vector<Jogada>& out, std::string& erro) {
    out.clear();
    std::istringstream pecas(texto);
    for (std::string peca; std::getline(pecas, peca, ',');) {
        std::istringstream palavras(peca);
        std::string verbo, trava, lado, resto;
        palavras >> verbo >> trava >> lado;
        if (verbo.empty() && trava.empty()) {
            if (texto.find_first_not_of(" \t") == std::string::npos) return true;
            erro = "an empty move in \"" + texto + "\"";
            return false;
        }
        Jogada j;
        j.trava = NumeroDaTrava(trava);
        bool ok = trava.rfind("Trava", 0) == 0 && trava.size() > 5 &&
                  trava.find_first_not_of("0123456789", 5) == std::string::npos && j.trava >= 1 && !(palavras >> resto);
        if (ok && verbo == "swipe" && (lado == "+x" || lado == "-x" || lado == "+y" || lado == "-y")) {
            j.tipo = Jogada::Tipo::Deslizar;
            j.sinal = lado[0] == '+' ? 1 : -1;
        } else if (ok && verbo == "drop" && (lado == "left" || lado == "right" || lado == "lower" || lado == "upper")) {
            j.tipo = Jogada::Tipo::Soltar;
            j.ladoDireito = lado == "right" || lado == "upper";
        } else {
            size_t a = peca.find_first_not_of(' '), b = peca.find_last_not_of(' ');
            erro = "\"" + (a == std::string::npos ? peca : peca.substr(a, b - a + 1)) + "\" is not a move";
            return false;
        }
        out.push_back(j);
    }
    return true;
}

namespace {

/// Frames between two moves at a human pace: one a second.
constexpr int kQuadrosPorJogadaHumana = 60;

/// Plays `solucao` from a fresh copy of the level at a human pace and returns the countdown's
/// seconds left at the end, or -1 when that play does not win.
double SegundosNoRitmoHumano(Simulador& sim, const std::vector<Jogada>& solucao) {
    std::string erro;
    if (!sim.Carregar(erro)) return -1;
    JogadorDeFase& jogador = sim.jogador();
    jogador.Assentar(kQuadrosPorJogadaHumana);
    for (const Jogada& j : solucao) {
        if (jogador.Acabou()) break;
        std::int64_t antes = jogador.quadros;
        jogador.Aplicar(j);
        int gastos = static_cast<int>(jogador.quadros - antes);
        jogador.Assentar(std::max(0, kQuadrosPorJogadaHumana - gastos));
    }
    ControleDeJogo* jogo = ControleDeJogo::instance.get();
    if (!jogador.Acabou() || !jogador.Ganhou() || !jogo) return -1;
    return jogo->tempoAtual;
}

/// Plays `jogadas` in the search's way from a fresh copy of the level: each move once the
/// level has settled, none after it is over or sure to be lost.
bool JogarDoInicio(Simulador& sim, const std::vector<Jogada>& jogadas, std::string& erro) {
    if (!sim.Carregar(erro, true)) return false;
    JogadorDeFase& jogador = sim.jogador();
    jogador.Assentar();
    for (const Jogada& k : jogadas) {
        if (jogador.Acabou() || jogador.Perdida()) break;
        jogador.Aplicar(k);
        jogador.Assentar();
    }
    return true;
}

/// The verdict of a level that is over before any move.
void JulgarSemJogada(JogadorDeFase& jogador, RelatorioFase& r) {
    if (jogador.Ganhou()) {
        r.veredito = Veredito::Vencivel;
        r.ganhaSemJogada = true;
        r.medida.solucoes = 1;
        r.medida.segundosSobrando = ControleDeJogo::instance ? ControleDeJogo::instance->tempoAtual : -1;
    } else {
        r.veredito = Veredito::Invencivel;
        r.erro = "lost before any move";
    }
    r.nenhumaJogadaPerde = !jogador.Ganhou() ? false : true;
}

/// How the breadth-first search ended.
struct FimDaBusca {
    bool achou = false;
    size_t menor = 0;      // moves of the shortest solution, once found
    bool limite = false;   // the bound on states or seconds stopped it
    bool cortado = false;  // a state had moves left when the bound on moves stopped it
};

/// The verdict once the search is over.
void JulgarBusca(Simulador& sim, const FimDaBusca& fim, const LimitesSolver& limites, double segundos,
                 RelatorioFase& r) {
    if (fim.achou) {
        r.veredito = Veredito::Vencivel;
        r.medida.jogadas = static_cast<int>(fim.menor);
        r.medida.segundosSobrando = SegundosNoRitmoHumano(sim, r.solucao);
    } else if (fim.limite) {
        r.veredito = Veredito::Indeciso;
        r.erro = "stopped after " + std::to_string(r.estados) + " states and " +
                 std::to_string(static_cast<int>(segundos)) + " s without a win";
    } else if (fim.cortado) {
        // Only sequences up to the bound were tried: a longer one may still win.
        r.veredito = Veredito::Indeciso;
        r.erro = "no win in sequences of up to " + std::to_string(limites.maxJogadas) + " moves";
    } else {
        r.veredito = Veredito::Invencivel;
    }
}

}  // namespace

RelatorioFase ResolverDescricao(const std::filesystem::path& contentRoot, const std::string& nome,
                                const nlohmann::json& descricao, const LimitesSolver& limites) {
    using Relogio = std::chrono::steady_clock;
    auto inicio = Relogio::now();
    RelatorioFase r;
    r.fase = nome;
    r.impressao = ImpressaoDoLayout(descricao);
    nlohmann::json d = descricao;
    if (d.is_object() && !d.contains("name")) d["name"] = nome;
    std::string erro;
    auto cena = level::BuildLevel(d, contentRoot, erro);
    if (!cena) {
        r.erro = erro;
        return r;
    }
    SilentLog calado;  // a search's lines go nowhere
    Simulador sim(contentRoot, nome, std::move(*cena), limites);
    auto segundos = [&] { return std::chrono::duration<double>(Relogio::now() - inicio).count(); };
    auto fechar = [&] {
        r.medida.estados = r.estados;
        r.quadros = sim.quadros();
        r.segundos = segundos();
    };

    if (!JogarDoInicio(sim, {}, erro)) {
        r.erro = erro;
        fechar();
        return r;
    }
    r.estados = 1;
    if (sim.jogador().Acabou() || sim.jogador().Perdida()) {
        JulgarSemJogada(sim.jogador(), r);
        fechar();
        return r;
    }

    // Breadth-first over states, each state kept once by its signature. A state counts the
    // shortest move sequences that reach it, so that the wins one move further count the
    // distinct shortest solutions.
    struct No {
        std::vector<Jogada> jogadas;
        std::vector<Jogada> proximas;
        std::int64_t caminhos = 1;
    };
    std::vector<No> nos;
    std::unordered_map<std::string, size_t> vistos;
    const std::string inicial = sim.jogador().Assinatura();
    // A first move that leaves every lock and the gas where they were leads nowhere.
    const std::vector<Vec3> carrosIniciais = sim.jogador().Carros();
    const std::string progressoInicial = sim.jogador().Progresso(carrosIniciais);
    vistos.emplace(inicial, 0);
    nos.push_back({{}, sim.jogador().Jogadas(), 1});
    std::deque<size_t> fila{0};
    FimDaBusca fim;
    int perdas = 0;
    while (!fila.empty() && !fim.limite) {
        size_t i = fila.front();
        const size_t profundidade = nos[i].jogadas.size();
        // Every sequence of the shortest length has been tried: the search only goes on to
        // find a losing sequence.
        if (fim.achou && profundidade >= fim.menor && perdas > 0) break;
        fila.pop_front();
        if (static_cast<int>(profundidade) >= limites.maxJogadas) {
            fim.cortado = fim.cortado || !nos[i].proximas.empty();
            continue;
        }
        const std::vector<Jogada> proximas = nos[i].proximas;
        const std::int64_t caminhos = nos[i].caminhos;
        for (const Jogada& j : proximas) {
            if (r.estados >= limites.maxEstados || segundos() > limites.maxSegundos) {
                fim.limite = true;
                if (fim.achou && profundidade < fim.menor) r.medida.solucoesCompletas = false;
                break;
            }
            std::vector<Jogada> jogadas = nos[i].jogadas;
            jogadas.push_back(j);
            if (!JogarDoInicio(sim, jogadas, erro)) {
                r.erro = erro;
                r.veredito = Veredito::Erro;
                fechar();
                return r;
            }
            JogadorDeFase& jogador = sim.jogador();
            ++r.estados;
            const bool primeira = profundidade == 0;
            if (primeira) ++r.medida.primeiras;
            if (jogador.Acabou() || jogador.Perdida()) {
                if (sim.jogador().Ganhou()) {
                    if (!fim.achou) {
                        fim.achou = true;
                        fim.menor = jogadas.size();
                        r.solucao = jogadas;
                        r.solucaoTexto = sim.jogador().Texto(jogadas);
                    }
                    if (jogadas.size() == fim.menor) r.medida.solucoes += caminhos;
                } else {
                    ++perdas;
                    if (primeira) ++r.medida.primeirasRuins;
                }
                continue;
            }
            std::string assinatura = sim.jogador().Assinatura();
            if (primeira && sim.jogador().Progresso(carrosIniciais) == progressoInicial) ++r.medida.primeirasRuins;
            auto [visto, novo] = vistos.emplace(std::move(assinatura), nos.size());
            if (!novo) {
                No& outro = nos[visto->second];
                if (outro.jogadas.size() == jogadas.size()) outro.caminhos += caminhos;
                continue;
            }
            std::vector<Jogada> seguintes = sim.jogador().Jogadas();
            nos.push_back({std::move(jogadas), std::move(seguintes), caminhos});
            fila.push_back(nos.size() - 1);
        }
    }
    r.nenhumaJogadaPerde = perdas == 0;
    JulgarBusca(sim, fim, limites, segundos(), r);
    fechar();
    return r;
}

RelatorioFase ResolverFase(const std::filesystem::path& contentRoot, const std::string& nome, const LimitesSolver& limites) {
    RelatorioFase r;
    r.fase = nome;
    std::optional<nlohmann::json> d = level::ReadLevelDescription(contentRoot, nome, r.erro);
    if (!d) return r;
    return ResolverDescricao(contentRoot, nome, *d, limites);
}

Partida Jogar(const std::filesystem::path& contentRoot, const std::string& nome, const std::vector<Jogada>& jogadas,
              const LimitesSolver& limites) {
    Partida p;
    std::string erro;
    auto cena = level::LoadLevel(contentRoot, nome, erro);
    if (!cena) return p;
    SilentLog calado;  // a search's lines go nowhere
    Simulador sim(contentRoot, nome, std::move(*cena), limites);
    if (!sim.Carregar(erro)) return p;
    p.carregou = true;
    sim.jogador().Assentar();
    for (const Jogada& j : jogadas) {
        if (sim.jogador().Acabou()) break;
        sim.jogador().Aplicar(j);
        sim.jogador().Assentar();
    }
    p.acabou = sim.jogador().Acabou();
    p.ganhou = sim.jogador().Ganhou();
    p.perdeu = p.acabou && !p.ganhou;
    p.quadros = sim.quadros();
    return p;
}

const char* TextoVeredito(Veredito v) {
    switch (v) {
        case Veredito::Vencivel: return "winnable";
        case Veredito::Invencivel: return "NOT WINNABLE";
        case Veredito::Indeciso: return "undecided";
        case Veredito::Erro: return "ERROR";
    }
    return "?";
}

std::string Tabela(const std::vector<RelatorioFase>& relatorios) {
    std::ostringstream out;
    char linha[256];
    std::snprintf(linha, sizeof linha, "%-8s %-13s %5s %9s %8s %7s %6s %9s %9s  %s\n", "level", "result", "moves",
                  "shortest", "bad 1st", "states", "left", "frames", "frames/s", "shortest solution / notes");
    out << linha;
    for (const RelatorioFase& r : relatorios) {
        std::string notas = r.solucaoTexto;
        auto nota = [&](const std::string& n) { notas += (notas.empty() ? "" : "  ") + std::string("[") + n + "]"; };
        if (r.ganhaSemJogada) nota("won with no move");
        if (r.veredito == Veredito::Vencivel && r.nenhumaJogadaPerde) nota("no wrong move loses");
        if (r.veredito == Veredito::Vencivel && r.medida.segundosSobrando < 0) nota("not won at one move a second");
        if (!r.erro.empty()) nota(r.erro);
        const MedidaDificuldade& m = r.medida;
        char curtas[24] = "-", ruins[24] = "-", sobra[24] = "-";
        if (r.veredito == Veredito::Vencivel) {
            std::snprintf(curtas, sizeof curtas, "%lld%s", static_cast<long long>(m.solucoes), m.solucoesCompletas ? "" : "+");
            std::snprintf(ruins, sizeof ruins, "%d/%d", m.primeirasRuins, m.primeiras);
            if (m.segundosSobrando >= 0) std::snprintf(sobra, sizeof sobra, "%.0f s", m.segundosSobrando);
        }
        std::snprintf(linha, sizeof linha, "%-8s %-13s %5d %9s %8s %7d %6s %9lld %9.0f  ", r.fase.c_str(),
                      TextoVeredito(r.veredito), r.veredito == Veredito::Vencivel ? static_cast<int>(r.solucao.size()) : -1,
                      curtas, ruins, r.estados, sobra, static_cast<long long>(r.quadros), r.QuadrosPorSegundo());
        out << linha << notas << "\n";
    }
    return out.str();
}

}  // namespace zb::app
