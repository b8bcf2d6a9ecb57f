#pragma once
// The level controller: one per level scene. It finds the level's key objects, counts heroes and
// enemies, colours and scales the background, runs the countdown, checks every frame whether the
// level has ended and then plays the win or the loss, pays the reward and unlocks the next level.
// It owns the level's state (EstadoDaFase): the other level parts read it through `instance` and
// change it only through the operations below.
#include <cstdint>

#include "level/EstadoDaFase.h"
#include "platform/core/Engine.h"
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
    zb::Weak<zb::Animator> HeroAnim;
    /// Editor-set: the level's time in seconds; also picks the coin multiplier (x2 from 40 s).
    int tempo = 40;
    /// The first object tagged "Hero".
    zb::Weak<zb::GameObject> hero;
    /// Wait of the end check (2.5 s); replaced by 1.5 s when a win or loss starts.
    zb::Wait seconds{2.5};
    /// Step of the outfit fade on a loss (0.11 s).
    zb::Wait t{0.11};
    /// Seconds left on the countdown; the basis of the coin reward.
    float tempoAtual = 0;
    /// Minutes shown by the countdown.
    int minutos = 0;
    /// Seconds shown by the countdown.
    int segundos = 0;
    /// The timer image; its fill shows the share of time left.
    zb::Weak<zb::Image> ImgTempo;
    /// The timer text (first child of ImgTempo), with its own animation player.
    zb::Weak<zb::Text> TxtTempo;
    /// Editor-set: confetti shown on a win.
    zb::TemplateRef Confetes;
    /// Editor-set: gas covering the screen after a leak.
    zb::TemplateRef GasTela;
    /// Sprite of the "FundoDeTela" object.
    zb::Weak<zb::SpriteRenderer> FundoTela;
    /// The main camera.
    zb::Weak<zb::Camera> cam;

    void Reflect(zb::Fields& f) override;

    // ---- the level's state ----
    /// Playing, deciding, won or lost, or paused over one of them.
    EstadoFase Estado() const { return estado_.Estado(); }
    /// The state under the pause.
    EstadoFase Base() const { return estado_.Base(); }
    /// The level is over: a win or loss has begun, or the time ran out.
    bool JogoAcabou() const { return estado_.JogoAcabou(); }
    /// The pause panel is open.
    bool Pausado() const { return estado_.Pausado(); }
    CausaDerrota Causa() const { return estado_.Causa(); }
    /// Enemies not yet reached by the gas.
    int QtdInimigos() const { return estado_.QtdInimigos(); }
    /// Heroes not yet reached by the gas.
    int QtdHerois() const { return estado_.QtdHerois(); }
    /// Editor-set: spare handles left in the level's stock.
    int QtdPuxadores() const { return estado_.QtdPuxadores(); }
    /// A spare handle is being dragged (locks without a handle show their arc hint).
    bool MostraArco() const { return estado_.MostraArco(); }

    /// The gas reached an enemy.
    void AlcancarInimigo() { estado_.AlcancarInimigo(); }
    /// The gas reached a hero.
    void AlcancarHeroi() { estado_.AlcancarHeroi(); }
    /// A spare handle may be picked up from the stock.
    bool PodeUsarPuxador() const { return estado_.PodeUsarPuxador(); }
    /// A spare handle went into a lock.
    void UsarPuxador() { estado_.UsarPuxador(); }
    /// A spare handle is picked up and dragged (true) or put back (false).
    void ArrastarPuxador(bool arrastando) { estado_.ArrastarPuxador(arrastando); }
    /// Opens the pause: game time stands still. Refused once the level is over.
    bool Pausar();
    /// Closes the pause: game time runs again.
    void Retomar();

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

    /// The countdown from `segundosDoNivel` seconds, one tick per second of game time.
    zb::Co Contagem(int segundosDoNivel);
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
    // Hooks into the level UI (when it exists) and the cloud profile (through ProgressoMudou).
    void MostrarQtdGanha(int moeda, int diamante);
    void MostrarPainelGanhou();
    void MostrarPainelPerdeu();
    void SalvarNaNuvem();
    void MostrarTempo();
    void AvisoUltimosSegundos(bool tocarSom);

    EstadoDaFase estado_;
    /// A countdown tick has started the warning sound.
    bool tocar1vez_ = false;
    std::uint64_t contagem_ = 0;
};
