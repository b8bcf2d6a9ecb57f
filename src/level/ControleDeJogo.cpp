/*
 * Runs a level from scene start to end panel. Awake finds the objects that Start and the
 * coroutines use later, and Start dresses the hero and starts the countdown. The level ends in one
 * of three ways: Update sees the end and FimDeJogo decides it after a wait, the countdown runs
 * out, or VazarGasTela reports a leak. Each way first asks `estado_`, whose answer keeps a second
 * ending from starting, and leads to Ganhar or Perder. Sound, UI and save store are reached
 * through their `instance` and skipped when absent.
 */
#include "level/ControleDeJogo.h"

#include <string>

#include "audio/ControleDeAudio.h"
#include "level/ControleDeUI.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "progress/SalvarDados.h"
#include "shared/CenaAtual.h"
#include "shared/GameEvent.h"

namespace {
/// Levels of this many seconds or more pay two coins per second left; shorter ones pay three.
constexpr int kTempoPadrao = 40;
constexpr int kMoedasPorSegundo = 2;
constexpr int kMoedasPorSegundoCurta = 3;
/// Diamonds for the first win of a level.
constexpr int kDiamantesPrimeiraVitoria = 5;
/// The countdown warns from this many seconds on.
constexpr int kSegundosAviso = 10;
/// Level states in the save store.
constexpr int kFaseAberta = 1;
constexpr int kFaseGanha = 2;
/// The hero's body is drawn this much higher while it is sad.
constexpr int kOrdemHeroiTriste = 10;
/// The background's scale per world unit of half the visible height.
constexpr float kEscalaFundo = 0.25f;
constexpr double kEsperaFim = 2.5;
constexpr double kEsperaPainel = 1.5;
constexpr double kPassoFadeSkin = 0.11;
const zb::Vec3 kPosicaoConfetes{0, 5, 0};

void Tocar(GameSom som) {
    if (ControleDeAudio* audio = ControleDeAudio::instance.get()) audio->TocarGameSons(som);
}
void Parar(GameSom som) {
    if (ControleDeAudio* audio = ControleDeAudio::instance.get()) audio->ParaGameSons(som);
}
// Without a CenaAtual the level number is -1, so Start does not take the level for the first one
// and starts the countdown itself.
int FaseAtual() { return CenaAtual::instance ? CenaAtual::instance->Fase : -1; }
}  // namespace

void ControleDeJogo::Reflect(zb::Fields& f) {
    f("tempo", tempo);
    f("QtdPuxadores", estado_.PuxadoresDoNivel());
    f("Confetes", Confetes);
    f("GasTela", GasTela);
    f.Method("IniciarContagem", [this] { IniciarContagem(); });
    f.Method("VazarGasTela", [this] { VazarGasTela(); });
}

void ControleDeJogo::Awake() {
    // When the claim fails, nothing is looked up and the object fields stay empty.
    if (!zb::ClaimInstance(instance, this, /*persistent=*/false)) return;
    InicializarObj();
}

void ControleDeJogo::InicializarObj() {
    hero = zb::FindWithTag("Hero");
    HeroAnim = hero ? hero->GetComponentInChildren<zb::Animator>() : nullptr;

    if (zb::GameObject* img = zb::Find("ImgTempo")) {
        ImgTempo = img->GetComponent<zb::Image>();
        zb::Transform* filho = img->transform().GetChild(0);
        TxtTempo = filho ? filho->gameObject().GetComponent<zb::Text>() : nullptr;
    }
    if (zb::GameObject* fundo = zb::Find("FundoDeTela")) FundoTela = fundo->GetComponent<zb::SpriteRenderer>();
    if (FundoTela) FundoTela->enabled = true;

    zb::GameObject* camera = zb::FindWithTag("MainCamera");
    cam = camera ? camera->GetComponent<zb::Camera>() : nullptr;

    // Needs `cam`, found just above; any earlier and it would return without choosing a colour.
    CorDeFundo();

    estado_.Contar(static_cast<int>(zb::FindAllWithTag("Hero").size()),
                   static_cast<int>(zb::FindAllWithTag("Inimigo").size()));

    // A missing object is only logged, so later code has to keep testing these pointers before
    // using them.
    if (!hero || !ImgTempo || !TxtTempo || !FundoTela || !cam)
        zb::Log::Error("level scene lacks the hero, the timer, the background or the main camera");

    if (zb::Camera* principal = zb::Camera::main(); principal && FundoTela) {
        // A camera with an orthographic size of 8 gives the background a scale of 2.
        float s = principal->orthographicSize;
        FundoTela->transform().localScale = {s * kEscalaFundo, s * kEscalaFundo, 0};
    }
}

void ControleDeJogo::CorDeFundo() {
    if (!cam || !CenaAtual::instance) return;
    const auto& cores = CenaAtual::instance->CorFundoTela;
    // An empty list keeps the camera's own colour.
    if (cores.empty()) return;
    // The index relies on Range leaving out its upper bound: three colours give 0 to 2.
    int i = zb::Random::Range(0, static_cast<int>(cores.size()));
    cam->backgroundColor = cores[static_cast<size_t>(i)];
}

void ControleDeJogo::Start() {
    // Must run before SkinEmUso, which looks up the saved skins by the ids given here, counted
    // from 1 in list order.
    IniciarIdSkins();
    SkinEmUso();
    seconds = zb::Wait{kEsperaFim};
    t = zb::Wait{kPassoFadeSkin};
    if (FaseAtual() == 1) {
        // The tutorial starts the countdown in the first level.
        if (TxtTempo) TxtTempo->SetText(std::to_string(tempo));
    } else {
        IniciarContagem();
    }
    if (ControleDeAudio* audio = ControleDeAudio::instance.get()) audio->VefiricarMusica();
}

void ControleDeJogo::Update() {
    if (!estado_.VerificarFim()) return;
    StartCoroutine(FimDeJogo());
    ParaTempo();
}

void ControleDeJogo::IniciarContagem() {
    // A second start replaces the running countdown instead of ticking twice a second.
    if (contagem_ != 0) StopCoroutine(contagem_);
    contagem_ = StartCoroutine(Contagem(tempo));
}

bool ControleDeJogo::Pausar() {
    // The state is asked first, so a refused pause leaves the time scale alone.
    if (!estado_.Pausar()) return false;
    zb::Time::SetTimeScale(0);
    return true;
}

void ControleDeJogo::Retomar() {
    estado_.Retomar();
    zb::Time::SetTimeScale(1);
}

// A stopped coroutine never reaches the end of Contagem, so its two closing steps are repeated
// here. The id must return to 0 because ControleDeUI reads it, when the pause closes, to decide
// whether the warning sound may start again.
void ControleDeJogo::ParaTempo() {
    if (contagem_ != 0) StopCoroutine(contagem_);
    contagem_ = 0;
    Parar(GameSom::Contador);
}

void ControleDeJogo::MostrarTempo() {
    if (!TxtTempo) return;
    // 65 seconds show as "1:05", 59 as "59" and 5 as "5".
    if (minutos > 0)
        TxtTempo->SetText(std::to_string(minutos) + (segundos >= 10 ? ":" : ":0") + std::to_string(segundos));
    else
        TxtTempo->SetText(std::to_string(segundos));
}

void ControleDeJogo::AvisoUltimosSegundos(bool tocarSom) {
    if (tocarSom) Tocar(GameSom::Contador);
    if (!TxtTempo) return;
    TxtTempo->color = zb::Color::Red();
    if (auto* anim = TxtTempo->gameObject().GetComponent<zb::Animator>()) anim->Play("AnimaTempoAcabando");
}

zb::Co ControleDeJogo::Contagem(int segundosDoNivel) {
    const zb::Wait umSegundo{1.0};
    tempoAtual = static_cast<float>(segundosDoNivel);
    minutos = segundosDoNivel / 60;
    segundos = segundosDoNivel % 60;
    MostrarTempo();
    // A level of 10 seconds or less warns at once, before the first tick.
    if (minutos == 0 && segundos <= kSegundosAviso) AvisoUltimosSegundos(true);

    // Only a running level counts down: the end check and a leak stop it.
    while (minutos >= 0 && estado_.Base() == EstadoFase::Jogando) {
        co_await umSegundo;
        --segundos;
        if (minutos >= 0) {
            // At 1:00 the tick takes `segundos` to -1, which becomes 59 with `minutos` at 0, so
            // the text goes from "1:00" to "59".
            if (segundos < 0) {
                segundos = 59;
                --minutos;
            }
            MostrarTempo();
            if (minutos == 0 && segundos <= kSegundosAviso) {
                // Only the first warning tick starts the sound; later ones repeat just the colour
                // and the animation.
                AvisoUltimosSegundos(!tocar1vez_);
                tocar1vez_ = true;
            }
        }
        tempoAtual -= 1.0f;
        // With 30 of 40 seconds left the fill is 0.75. The test avoids dividing by zero in a level
        // of 0 seconds.
        if (ImgTempo) ImgTempo->fillAmount = segundosDoNivel > 0 ? tempoAtual / static_cast<float>(segundosDoNivel) : 0.0f;
        if (minutos == 0 && segundos == 0 && estado_.AcabarTempo()) {
            Parar(GameSom::Contador);
            StartCoroutine(Perder());
        }
    }
    Parar(GameSom::Contador);
    contagem_ = 0;
}

zb::Co ControleDeJogo::FimDeJogo() {
    co_await seconds;
    // A leak while deciding has already lost the level: the decision then changes nothing.
    bool decidindo = estado_.Base() == EstadoFase::Decidindo;
    EstadoFase fim = estado_.Decidir();
    // Without `decidindo`, a loss already begun by a leak could start Perder a second time.
    if (decidindo && fim == EstadoFase::Perdeu) StartCoroutine(Perder());
    else if (decidindo && fim == EstadoFase::Ganhou) StartCoroutine(Ganhar());
    zb::Log::Info("O Jogo Acabou");
}

zb::Co ControleDeJogo::Ganhar() {
    seconds = zb::Wait{kEsperaPainel};
    if (HeroAnim) HeroAnim->Play("ZubiruComemoraçao");

    // Update stopped the countdown when it saw the end, so the wait in FimDeJogo costs no coins.
    // With 12 seconds left, a 40-second level pays 24 coins and a 30-second level 36.
    int c = static_cast<int>(tempoAtual) * (tempo >= kTempoPadrao ? kMoedasPorSegundo : kMoedasPorSegundoCurta);
    zb::Log::Info("Moedas ganhas: " + std::to_string(c));
    // The level UI counts up from the totals as they stand before this win is saved.
    MostrarQtdGanha(c, kDiamantesPrimeiraVitoria);
    if (SalvarDados* dados = SalvarDados::instance.get()) {
        // Coins, the first win's diamonds and the level states land together or not at all.
        SalvarDados::Transacao vitoria;
        vitoria.SalvarMoedas(c);
        // The store still holds the state from before this win, because nothing is written until
        // Executar. A replay of a won level therefore pays coins but no diamonds; QtdGanha makes
        // the same test for the diamond badge.
        if (dados->LoadEstadoFase(FaseAtual()) != kFaseGanha) vitoria.SalvarDiamantes(kDiamantesPrimeiraVitoria);
        LiberaProximaFase(vitoria);
        if (!dados->Executar(vitoria)) zb::Log::Error("the win could not be saved");
    } else {
        zb::Log::Error("no save store: the win is not saved");
    }
    // Comes after Executar, so that a listener reading the store finds the new totals.
    SalvarNaNuvem();
    co_await seconds;

    // Relies on the earlier MostrarQtdGanha: QtdGanha keeps the coin count that this panel offers
    // as the video bonus.
    MostrarPainelGanhou();
    CriarZubiruWin();
    Tocar(GameSom::vitoria);
    Tocar(GameSom::SomAplausos);
    if (!Confetes.empty()) zb::Instantiate(Confetes, kPosicaoConfetes, 0);
}

void ControleDeJogo::LiberaProximaFase(SalvarDados::Transacao& vitoria) {
    SalvarDados* dados = SalvarDados::instance.get();
    if (!dados) return;
    int n = FaseAtual();
    vitoria.SalvarEstadoFase(n, kFaseGanha);
    // Only state 0 is replaced, so replaying an old level does not turn a next level already won
    // back into a merely open one.
    if (dados->LoadEstadoFase(n + 1) == 0) vitoria.SalvarEstadoFase(n + 1, kFaseAberta);
}

zb::Co ControleDeJogo::Perder() {
    seconds = zb::Wait{kEsperaPainel};
    // A leak shows the gas for 1.5 s before the hero turns sad, so its panel opens after 3 s; a
    // timeout's opens after 1.5 s.
    if (estado_.Causa() == CausaDerrota::Vazamento) {
        if (!GasTela.empty()) zb::Engine::Current().Instantiate(GasTela);
        co_await seconds;
    }
    if (HeroAnim) {
        HeroAnim->Play("ZubiruTriste");
        if (auto* corpo = HeroAnim->gameObject().GetComponent<zb::SpriteRenderer>())
            corpo->sortingOrder += kOrdemHeroiTriste;
    }
    // Not awaited: about 20 fade steps of 0.11 s take some 2 s, so the outfit is still fading when
    // the panel opens.
    StartCoroutine(AnimaSkinDerrota());
    co_await seconds;

    MostrarPainelPerdeu();
    Tocar(GameSom::Derrota);
}

void ControleDeJogo::VazarGasTela() {
    // Comes before Perder, which reads the cause of the loss to decide whether to show the gas.
    if (!estado_.Vazar()) return;
    StartCoroutine(Perder());
    ParaTempo();
}

void ControleDeJogo::MostrarQtdGanha(int moeda, int diamante) {
    if (ControleDeUI* ui = ControleDeUI::instance.get()) ui->QtdGanha(moeda, diamante);
}
void ControleDeJogo::MostrarPainelGanhou() {
    if (ControleDeUI* ui = ControleDeUI::instance.get()) ui->PainelFimGanhou();
}
void ControleDeJogo::MostrarPainelPerdeu() {
    if (ControleDeUI* ui = ControleDeUI::instance.get()) ui->PainelFimPerdeu();
}
// The cloud profile listens: it mirrors the balances and the reached level.
void ControleDeJogo::SalvarNaNuvem() { GameEvent<ProgressoMudou>::Emit({}); }
