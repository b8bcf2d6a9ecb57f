#pragma once
// The level controller: one per level scene. It finds the level's key objects, counts heroes and
// enemies, colours and scales the background, runs the countdown, checks every frame whether the
// level has ended and then plays the win or the loss, pays the reward and unlocks the next level.
// The other level parts read and write its public flags and counters through `instance`.
#include <cstdint>

#include "platform/core/Engine.h"
#include "platform/core/Registry.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Widgets.h"
#include "progress/SalvarDados.h"

enum class GameSom : std::int32_t;

class ControleDeJogo : public zb::Component {
    ZB_COMPONENT(ControleDeJogo)
public:
    /// The live controller of the open level.
    static inline zb::Weak<ControleDeJogo> instance;
    /// The hero's animation player (first one on the "Hero" object or below it).
    zb::Animator* HeroAnim = nullptr;
    /// Editor-set: the level's time in seconds; also picks the coin multiplier (x2 from 40 s).
    int tempo = 40;
    /// Editor-set: spare handles left in the level's stock.
    int QtdPuxadores = 0;
    /// Enemies not yet reached by the gas.
    int QtdInimigos = 1;
    /// Heroes not yet reached by the gas.
    int QtdHerois = 1;
    /// The first object tagged "Hero".
    zb::GameObject* hero = nullptr;
    /// Wait of the end check (2.5 s); replaced by 1.5 s when a win or loss starts.
    zb::Wait seconds{2.5};
    /// Step of the outfit fade on a loss (0.11 s).
    zb::Wait t{0.11};
    /// The level is over: a win or loss has begun, or the time ran out.
    bool JogoAcabou = false;
    /// Seconds left on the countdown; the basis of the coin reward.
    float tempoAtual = 0;
    /// Minutes shown by the countdown.
    int minutos = 0;
    /// Seconds shown by the countdown.
    int segundos = 0;
    /// The timer image; its fill shows the share of time left.
    zb::Image* ImgTempo = nullptr;
    /// The timer text (first child of ImgTempo), with its own animation player.
    zb::Text* TxtTempo = nullptr;
    /// Editor-set: confetti shown on a win.
    zb::TemplateRef Confetes;
    /// Editor-set: gas covering the screen after a leak.
    zb::TemplateRef GasTela;
    /// A spare handle is being dragged (locks without a handle show their arc hint).
    bool MostraArco = false;
    /// The level is lost (leak or time out).
    bool perdeu = false;
    /// The end check has fired.
    bool executar1Vez = false;
    /// The loss comes from a leak: GasTela shows first.
    bool criarGasTela = false;
    /// A countdown tick has started the warning sound.
    bool tocar1vez = false;
    /// The countdown has been told to stop.
    bool paraContador = false;
    /// The pause panel is open.
    bool PausarJogo = false;
    /// Sprite of the "FundoDeTela" object.
    zb::SpriteRenderer* FundoTela = nullptr;
    /// The main camera.
    zb::Camera* cam = nullptr;

    void Reflect(zb::Fields& f) override;

    /// Registers the controller, then InicializarObj.
    void Awake() override;
    /// Dresses the hero, makes the waits, starts the countdown (not in level 1), checks the music.
    void Start() override;
    /// The end check.
    void Update() override;

    /// Finds the key objects, counts heroes and enemies, background colour and scale.
    void InicializarObj();
    /// Picks the camera's background colour from CenaAtual's list.
    void CorDeFundo();
    /// Starts Contagem(tempo); the tutorial calls it in level 1.
    void IniciarContagem();
    /// Stops the countdown at once (its warning sound too).
    void ParaTempo();
    /// Loss by a gas leak; ignored once the level is over.
    void VazarGasTela();
    /// Adds to the win's save: this level won, and the next one opened when it was locked.
    void LiberaProximaFase(SalvarDados::Transacao& vitoria);

    /// The countdown from `t` seconds, one tick per second of game time.
    zb::Co Contagem(int t);
    /// Decides win or loss 2.5 s after the end check fired.
    zb::Co FimDeJogo();
    /// The win.
    zb::Co Ganhar();
    /// The loss.
    zb::Co Perder();

    // The hero's outfit (ControleDeJogoSkins.cpp).
    /// Numbers the level's skin list.
    void IniciarIdSkins();
    /// Dresses the hero with the skin in use.
    void SkinEmUso();
    /// Puts skin `id` on the hero (`t` is not used).
    void AtivarSkin(int id, float t = 0);
    /// Fades the outfit out on a loss, in steps of `t`.
    zb::Co AnimaSkinDerrota();
    /// A larger copy of the hero in the victory pose.
    void CriarZubiruWin();

    /// Id of the running countdown (0: none).
    std::uint64_t contagemId() const { return contagem_; }

private:
    // Hooks into the level UI and the cloud profile, filled when those controllers exist.
    void MostrarQtdGanha(int moeda, int diamante);
    void MostrarPainelGanhou();
    void MostrarPainelPerdeu();
    void SalvarNaNuvem();
    void MostrarTempo();
    void AvisoUltimosSegundos(bool tocarSom);

    std::uint64_t contagem_ = 0;
};
