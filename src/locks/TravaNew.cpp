/*
 * Drives a sliding lock: a drag gives the direction, its release starts one step, and Update
 * carries the parts on until the step is complete or a contact stops it. Awake checks the parts
 * and works out the step length. The pointer handlers ignore a lock until ColocarArcoTrava has
 * cleared Travado and chosen its contact points. OnPointerUp sets podeMover and ResetarPuxador
 * clears it; gestures in between are ignored. A bar that has slid out of its guides fades and is
 * switched off. Outside play, Update only lays the parts out from the fields.
 */
#include "locks/TravaNew.h"

#include <cmath>

#include "audio/ControleDeAudio.h"
#include "level/ControleDeJogo.h"
#include "platform/core/Log.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Gizmos.h"
#include "platform/render/SpriteRenderer.h"

using zb::Vec3;

namespace {
constexpr float kOpacidadeDica = 0.5f;
constexpr float kPassoFade = 0.05f;
constexpr float kFaiscaFrente = 0.1f;
constexpr float kFaiscaTras = 0.05f;

// Axis 0 is x and 1 is y, which lets one body of code serve horizontal and vertical locks.
float Eixo(Vec3 v, int eixo) { return eixo == 0 ? v.x : v.y; }

ControleDeJogo* Jogo() { return ControleDeJogo::instance.get(); }

void Som(GameSom som, bool tocar) {
    ControleDeAudio* audio = ControleDeAudio::instance.get();
    if (!audio) return;
    if (tocar) audio->TocarGameSons(som);
    else audio->ParaGameSons(som);
}
}  // namespace

// The strings are the names by which the fields and methods are reached from outside, so renaming
// one breaks the data that uses it.
void TravaNew::Reflect(zb::Fields& f) {
    f("rodar", rodar);
    f("DuasTravas", DuasTravas);
    f("CorrigirPos", CorrigirPos);
    f("MostraGimoz", MostraGimoz);
    f("QtdGuias", QtdGuias);
    f("PosCerta", PosCerta);
    f("tamanhoFerro", tamanhoFerro);
    f("PosFerro", PosFerro);
    f("AtivarArco", AtivarArco);
    f("ladoDir", ladoDir);
    f("ArcosPuxadores", ArcosPuxadores);
    f("GoLimitesTras", GoLimitesTras);
    f("LocalPuxadores", LocalPuxadores);
    f("posArcos", posArcos);
    f("FerroPuxado", FerroPuxado);
    f("PosPuxador", PosPuxador);
    f("raio", raio);
    f("maskPuxadorECanos", maskPuxadorECanos);
    f("maskPuxador", maskPuxador);
    f("raioTras", raioTras);
    f("vel", vel);
    f("Faiscas", Faiscas);
    f("segundaGuia", segundaGuia);
    f("posLimiteTras", posLimiteTras);
    f.Method("ColocarArcoTravaDir", [this] { ColocarArcoTrava(true); });
    f.Method("ColocarArcoTravaEsq", [this] { ColocarArcoTrava(false); });
}

// A null entry counts as missing, and the second guide is required only of double locks. The code
// after Awake indexes these lists without checking their size again.
bool TravaNew::Montada() const {
    auto par = [](const auto& v) {
        if (v.size() != 2) return false;
        for (const auto& p : v)
            if (!p) return false;
        return true;
    };
    return par(ArcosPuxadores) && par(GoLimitesTras) && par(LocalPuxadores) && par(posArcos) && FerroPuxado &&
           PosPuxador && posLimiteTras && (!DuasTravas || segundaGuia);
}

// Length of one step: the bar's scale shared among the guides, stretched by 1.3 except with three
// or more guides or on a short double lock. Scale 2 with two guides gives 2 * 1.3 / 2 = 1.3; scale
// 3 with three gives 3 * 1 / 3 = 1. `qtdGuias` must not be 0, which Awake ensures.
float TravaNew::CalcularMove(float escalaFerro, int qtdGuias, bool duasTravas, float tamanho) {
    float fator = (qtdGuias >= 3 || (duasTravas && tamanho <= 1.2f)) ? 1.0f : 1.3f;
    return escalaFerro * fator / static_cast<float>(qtdGuias);
}

// In the default rounding mode halves go to the even neighbour: 0.5 gives 0, 1.5 and 2.5 both give
// 2. std::round would give 1, 2 and 3.
float TravaNew::ArredondarPar(float v) { return std::nearbyint(v); }

// fmod keeps the sign of its input, so -90 needs the added turn to become 270.
float TravaNew::Angulo() const {
    float a = std::fmod(transform().rotationZ(), 360.0f);
    if (a < 0) a += 360.0f;
    return a;
}

// The comparison is exact. A lock at 45 degrees is neither horizontal nor vertical, so OnPointerUp
// never starts a step for it.
bool TravaNew::Horizontal() const {
    float a = Angulo();
    return a == 0.0f || a == 180.0f;
}

bool TravaNew::Vertical() const {
    float a = Angulo();
    return a == 90.0f || a == 270.0f;
}

void TravaNew::Awake() {
    if (!Montada()) {
        // A lock without its parts cannot move or be drawn; it stays inert instead of reading
        // past its lists.
        zb::Log::Error("lock " + gameObject().name + " is missing parts of its template; it stays inert");
        inerte_ = true;
        return;
    }
    if (QtdGuias < 1) {
        zb::Log::Error("lock " + gameObject().name + " has QtdGuias below 1; one step is used");
        QtdGuias = 1;
    }
    move = CalcularMove(FerroPuxado->transform().localScale.x, QtdGuias, DuasTravas, tamanhoFerro);
    // World positions taken once, at the start; Mover later compares the back ends with them to
    // tell whether the bar is still held. A single lock has the same point in both entries.
    posGuias[0] = transform().position();
    posGuias[1] = DuasTravas ? segundaGuia->position() : transform().position();
    t = zb::Wait(0.001);
    if (CorrigirPos && segundaGuia) {
        Vec3 s = segundaGuia->position(), l = transform().position();
        // Midpoint of the two guides: x 1 and x 4 give 2.5. posInicial is the point from which
        // Mover measures a step.
        posInicial = Vec3{(s.x - l.x) * 0.5f + l.x, (s.y - l.y) * 0.5f + l.y, 0};
    } else {
        posInicial = PosPuxador->position();
    }
    if (AtivarArco) {
        ColocarArcoTrava(ladoDir);
    } else {
        Travado = true;
        ArcoColocado = false;
    }
}

void TravaNew::ColocarArcoTrava(bool ladoDireito) {
    if (inerte_) return;
    zb::GameObject* escolhido = ArcosPuxadores[ladoDireito ? 1 : 0];
    zb::GameObject* outro = ArcosPuxadores[ladoDireito ? 0 : 1];
    escolhido->SetActive(true);
    // The hint leaves the handles at half or zero opacity; white makes the chosen one solid again.
    Cor(escolhido, zb::Color::White());
    outro->SetActive(false);
    // The handle's template must keep this child order: 0 is the middle contact point, 1 the front
    // one.
    limiteMeio = escolhido->transform().GetChild(0);
    limiteFrente = escolhido->transform().GetChild(1);
    // The back end lies opposite the handle, hence the reversed index.
    limiteTras = GoLimitesTras[ladoDireito ? 0 : 1];
    direita = ladoDireito;
    // The right-hand handle counts as the upper one on a vertical lock, so both flags hold the
    // same value.
    cima = ladoDireito;
    Travado = false;
    // The back marker goes on the side away from the handle; for a left handle on a double lock it
    // is placed from the second guide instead of from the lock itself.
    if (ladoDireito) posLimiteTras->transform().localPosition = Vec3{-kMarcaTras, 0, 0};
    else if (DuasTravas) posLimiteTras->transform().localPosition = Vec3{segundaGuia->localPosition.x + kMarcaTras, 0, 0};
    else posLimiteTras->transform().localPosition = Vec3{kMarcaTras, 0, 0};
    for (zb::GameObject* local : LocalPuxadores) local->SetActive(false);
    ArcoColocado = true;
}

void TravaNew::AnimaLigaArco() {
    for (zb::GameObject* arco : ArcosPuxadores) {
        arco->SetActive(true);
        Cor(arco, zb::Color{1, 1, 1, kOpacidadeDica});
    }
}

void TravaNew::AnimaDesligaArco() {
    for (zb::GameObject* arco : ArcosPuxadores) {
        arco->SetActive(false);
        Cor(arco, zb::Color{1, 1, 1, 0});
    }
}

void TravaNew::Update() {
    if (inerte_) return;
    if (!zb::Engine::Current().playing()) {
        PassoLayout();
        return;
    }
    // The hint runs first, whatever else holds, also after the level has ended.
    if (Travado) {
        ControleDeJogo* jogo = Jogo();
        if (jogo && jogo->MostraArco()) AnimaLigaArco();
        else AnimaDesligaArco();
    }
    MovimentarTrava();
}

zb::Vec3 TravaNew::Ponteiro() const {
    // The engine counts screen y downward; the lock reads y upward, so that a swipe up moves a
    // vertical lock up, as the world's y does.
    const zb::Engine& engine = zb::Engine::Current();
    zb::Vec2 p = engine.input().pointer;
    // With a screen height of 720, a pointer at y 100 reads as 620.
    return Vec3{p.x, static_cast<float>(engine.config().screenHeight) - p.y, 0};
}

void TravaNew::OnPointerDown(const zb::PointerEvent&) {
    if (inerte_) return;
    if (!zb::Engine::Current().input().buttonDown || Travado || podeMover) return;
    posMouseInicial = Ponteiro();
}

void TravaNew::OnPointerDrag(const zb::PointerEvent&) {
    if (inerte_ || Travado || podeMover) return;
    const zb::InputState& in = zb::Engine::Current().input();
    // While a second finger is down the last position stays, so the distance does not jump. It is
    // in screen units and serves only for direction and threshold; the step length comes from
    // `move`.
    if (in.buttonHeld && in.touchCount == 1) posMouseAtual = Ponteiro();
    distance = posMouseAtual - posMouseInicial;
}

// Only the part of the drag along the lock's axis counts. `distance` is kept after the release
// because Mover reads the direction from it in every frame of the step.
void TravaNew::OnPointerUp(const zb::PointerEvent&) {
    if (inerte_) return;
    float d;
    if (Horizontal()) d = distance.x;
    else if (Vertical()) d = distance.y;
    else return;
    if (Travado || podeMover) return;
    if (!(d > LimiteMove || d < -LimiteMove)) return;
    podeMover = true;
    DefinirCamada(FerroPuxado, kCamadaMovendo);
    for (zb::GameObject* arco : ArcosPuxadores) DefinirCamada(arco, kCamadaMovendo);
}

// Ends a step, whether complete or blocked. Clearing podeMover lets the next gesture in, and
// tocarSon makes the next step start the dragging sound again.
void TravaNew::ResetarPuxador() {
    podeMover = false;
    distance = Vec3{};
    DefinirCamada(FerroPuxado, kCamadaParado);
    for (zb::GameObject* arco : ArcosPuxadores) DefinirCamada(arco, kCamadaParado);
    tocarSon = true;
}

bool TravaNew::Toca(const zb::Transform* ponto, float r, int mask) const {
    if (!ponto) return false;
    Vec3 p = ponto->position();
    return zb::Physics2D::OverlapCircle(p.xy(), r, mask) != nullptr;
}

void TravaNew::MovimentarTrava() {
    if (!podeMover) return;
    // After the end of the level the bar freezes where it is, with its step still pending.
    if (ControleDeJogo* jogo = Jogo(); jogo && jogo->JogoAcabou()) return;
    if (tocarSon) {
        Som(GameSom::FerroArrastando, true);
        tocarSon = false;
    }
    tocouFrente = Toca(limiteFrente, raio, maskPuxadorECanos);
    tocouMeio = Toca(limiteMeio, raio, maskPuxadorECanos);
    tocouTras = Toca(limiteTras, raioTras, maskPuxador);
    bool horizontal = Horizontal();
    if (!horizontal && !Vertical()) return;
    int eixo = horizontal ? 0 : 1;
    // While the back end is still beyond the back marker, away from the handle, it feels pipes too.
    if (limiteTras && posLimiteTras) {
        float tras = Eixo(limiteTras->position(), eixo);
        float marca = Eixo(posLimiteTras->transform().position(), eixo);
        bool lado = horizontal ? direita : cima;
        // With the handle on the right, a back end at x 1 and the marker at x 2 repeat the test
        // with the wider mask; from x 2 on the first result stands.
        if ((lado && tras < marca) || (!lado && tras > marca)) tocouTras = Toca(limiteTras, raioTras, maskPuxadorECanos);
    }
    float d = Eixo(distance, eixo);
    if (d > LimiteMove || d < -LimiteMove) {
        if (horizontal) MoveX();
        else MoveY();
    }
}

void TravaNew::MoveX() { Mover(0, move); }

// Passes another target distance than MoveX, yet the step still ends after `move`, since Mover
// measures that itself.
void TravaNew::MoveY() { Mover(1, kAlvoVertical); }

void TravaNew::Mover(int eixo, float alvo) {
    float d = Eixo(distance, eixo);
    float s = d > LimiteMove ? alvo : -alvo;
    bool lado = eixo == 0 ? direita : cima;
    // With the handle on the right and the guide at x 3, a back end at 2.5 is still held and one
    // at 3.2 has slipped out. Destruiu makes the fade start only once, and podeMover stays set, so
    // no further gesture is taken.
    bool engatada = lado ? Eixo(GoLimitesTras[0]->position(), eixo) < Eixo(posGuias[1], eixo)
                         : Eixo(GoLimitesTras[1]->position(), eixo) > Eixo(posGuias[0], eixo);
    if (!engatada) {
        if (!Destruiu) {
            EsconderPuxador();
            Destruiu = true;
        }
        return;
    }
    // Moving toward the handle is a pull, which the front contact stops; moving away from it is a
    // push, stopped by the middle or back contact.
    bool puxar = lado ? d > LimiteMove : d < -LimiteMove;
    bool bloqueado = puxar ? tocouFrente : (tocouMeio || tocouTras);
    if (bloqueado) {
        if (eixo == 0) CriarFaiscaX();
        else CriarFaiscaY();
        // posInicial is left alone here. A lock blocked at 0.4 on its way from 0 to 1 still counts
        // from 0, so a later step the same way ends at 1.
        ResetarPuxador();
        return;
    }
    Vec3 p = PosPuxador->position();
    // Taken afresh from the current position in each frame, so `alvo` gives a direction and not
    // the stopping point.
    Vec3 alvoPos = eixo == 0 ? Vec3{p.x + s, p.y, 0} : Vec3{p.x, p.y + s, 0};
    Vec3 novo = zb::MoveTowards(p, alvoPos, vel);
    PosPuxador->SetPosition(novo);
    // Any real movement allows a new spark; pushing again at the same obstacle without moving
    // gives only the sound.
    if (!(novo == p)) mostraFaisca = false;
    float agora = Eixo(novo, eixo), inicio = Eixo(posInicial, eixo);
    bool completo = s > 0 ? agora >= inicio + move : agora <= inicio - move;
    if (completo) {
        // The next step counts from the place reached, not from inicio + move: if a step from 0 to
        // 1 ends at 1.05, the next starts at 1.05.
        posInicial = PosPuxador->position();
        ResetarPuxador();
    }
}

void TravaNew::CriarFaiscaX() { Faisca(0); }

void TravaNew::CriarFaiscaY() { Faisca(1); }

void TravaNew::Faisca(int eixo) {
    bool lado = eixo == 0 ? direita : cima;
    Vec3 ponto;
    // The front contact wins when both ends touch. The spark sits just beyond the touching end:
    // with the handle on the right, a front at x 2 gives 2.1 and a back at x -2 gives -2.05. A
    // middle contact alone makes only the sound.
    if (tocouFrente && limiteFrente) {
        ponto = limiteFrente->position();
        (eixo == 0 ? ponto.x : ponto.y) += lado ? kFaiscaFrente : -kFaiscaFrente;
    } else if (tocouTras && limiteTras) {
        ponto = limiteTras->position();
        (eixo == 0 ? ponto.x : ponto.y) += lado ? -kFaiscaTras : kFaiscaTras;
    } else {
        Som(GameSom::FerroBatendo, true);
        Som(GameSom::FerroArrastando, false);
        return;
    }
    if (!mostraFaisca) {
        if (!Faiscas.empty()) zb::Engine::Current().Instantiate(Faiscas, Vec3{ponto.x, ponto.y, 0}, 0);
        mostraFaisca = true;
    }
    Som(GameSom::FerroBatendo, true);
    Som(GameSom::FerroArrastando, false);
}

void TravaNew::EsconderPuxador() { StartCoroutine(AnimaEsconder()); }

// Lowers the opacity by 0.05 per wait, about twenty waits in all, and only then switches the
// moving part off, so that the fade can be seen.
zb::Co TravaNew::AnimaEsconder() {
    float a = 1;
    CorDasPecas(zb::Color{1, 1, 1, a});
    co_await t;
    for (;;) {
        a -= kPassoFade;
        if (a > 0) {
            CorDasPecas(zb::Color{1, 1, 1, a});
            co_await t;
        } else {
            PosPuxador->gameObject().SetActive(false);
            co_return;
        }
    }
}

TravaNew::Layout TravaNew::CalcularLayout(Vec3 local, float angulo, bool posCerta, float tamanho, float posFerro) {
    Layout l;
    l.posicao = local;
    // Snaps only the coordinate along the lock: (2.6, 1.3) becomes (3, 1.3) at 0 or 180 degrees
    // and (2.6, 1) at any other angle.
    if (posCerta) {
        if (angulo == 0.0f || angulo == 180.0f) l.posicao = Vec3{ArredondarPar(local.x), local.y, 0};
        else l.posicao = Vec3{local.x, ArredondarPar(local.y), 0};
    }
    l.escalaFerro = Vec3{tamanho, 1, 1};
    // The handles' distance grows with the bar's length, which keeps them in proportion on both
    // sides of the centre.
    l.posArcos[0] = Vec3{tamanho * -kDistanciaArco, 0, 0};
    l.posArcos[1] = Vec3{tamanho * kDistanciaArco, 0, 0};
    l.posPuxador = Vec3{posFerro, 0, 0};
    return l;
}

// Runs on every update outside play, so a position or scale set by hand on these parts is
// overwritten; change the fields instead.
void TravaNew::PassoLayout() {
    float angulo = Angulo();
    const Layout l = CalcularLayout(transform().localPosition, angulo, PosCerta, tamanhoFerro, PosFerro);
    transform().localPosition = l.posicao;
    FerroPuxado->transform().localScale = l.escalaFerro;
    posArcos[0]->localPosition = l.posArcos[0];
    posArcos[1]->localPosition = l.posArcos[1];
    PosPuxador->localPosition = l.posPuxador;
    // Works as a one-time switch between 0 and 90 degrees; at other angles it is cleared without
    // turning the lock.
    if (rodar) {
        if (angulo == 0.0f) transform().localEulerAngles = Vec3{0, 0, 90};
        else if (angulo == 90.0f) transform().localEulerAngles = Vec3{0, 0, 0};
        rodar = false;
    }
}

void TravaNew::OnDrawGizmos(zb::Gizmos& g) {
    if (!MostraGimoz) return;
    // The radii are those of the contact tests in MovimentarTrava, so the spheres show the area
    // really tested.
    if (limiteFrente) g.DrawSphere(limiteFrente->position(), raio, zb::Color{0, 0, 1, 1});
    if (limiteTras) g.DrawSphere(limiteTras->position(), raioTras, zb::Color::Green());
    if (limiteMeio) g.DrawSphere(limiteMeio->position(), raio, zb::Color::Green());
}

void TravaNew::CorDasPecas(zb::Color cor) {
    Cor(FerroPuxado, cor);
    for (zb::GameObject* arco : ArcosPuxadores) Cor(arco, cor);
}

void TravaNew::Cor(zb::GameObject* o, zb::Color cor) {
    if (!o) return;
    if (auto* sprite = o->GetComponent<zb::SpriteRenderer>()) sprite->color = cor;
}

void TravaNew::DefinirCamada(zb::GameObject* o, int camada) {
    if (!o) return;
    o->layer = camada;
}
