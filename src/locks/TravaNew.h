#pragma once
// A sliding lock: a metal bar through one guide (or two, on a double lock) that closes a pipe.
// The player swipes along the lock's axis; each long enough swipe starts one step that moves the
// carrier (the bar and the handles ride on it) unless a contact blocks it. Once the bar's far
// end has cleared the guide, the lock fades out and its carrier is switched off.
//
// A horizontal lock lies at 0 or 180 degrees, a vertical one at 90 or 270; on a vertical lock
// "right" reads "upper" and "left" reads "lower" throughout. Any other angle makes the lock inert.
#include <cstdint>
#include <vector>

#include "platform/core/Engine.h"

namespace zb {
class SpriteRenderer;
}

class TravaNew : public zb::Component {
    ZB_COMPONENT(TravaNew)
public:
    /// Layer of the bar and the handles while the lock rests (the masks contain it).
    static constexpr int kCamadaParado = 10;
    /// Layer of the bar and the handles while a step runs (the masks leave it out).
    static constexpr int kCamadaMovendo = 0;
    /// Distance of a handle anchor from the carrier's centre for a bar of length factor 1.
    static constexpr float kDistanciaArco = 0.3779343f;
    /// Local x of the back marker from the placed handle's side, world units.
    static constexpr float kMarcaTras = 0.17f;
    /// Target offset of a vertical step, world units: the step is ended by `move`, not by this.
    static constexpr float kAlvoVertical = 10.0f;

    // ---- Variaveis Alteravies: per-lock level settings ----
    /// Layout request: turn the lock by 90 degrees.
    bool rodar = false;
    /// Double lock: the bar runs through two guides, the lock's own position and `segundaGuia`.
    bool DuasTravas = false;
    /// The first step is measured from the midpoint of the two guides.
    bool CorrigirPos = false;
    /// Draw the debug overlay.
    bool MostraGimoz = false;
    /// Number of steps over which the bar's travel is divided (at least 1).
    int QtdGuias = 1;
    /// Minimum swipe length along the axis, screen pixels (strictly more is needed).
    float LimiteMove = 15;
    /// Layout: snap the local position along the axis to whole units.
    bool PosCerta = true;
    /// Bar length factor (0 to 3): the bar's local scale along its length.
    float tamanhoFerro = 1;
    /// Carrier's local offset along the lock (-2 to 2), world units.
    float PosFerro = 0;
    /// The lock starts with a handle already placed.
    bool AtivarArco = false;
    /// Side of that starting handle: true right (upper), false left (lower).
    bool ladoDir = false;
    /// Locked: no handle placed yet; swipes are ignored.
    bool Travado = true;

    // ---- Variaveis Nao Alteraveis: the template's wiring and the run-time state ----
    /// The two handles: [0] left or lower, [1] right or upper. Child 0 is the middle contact
    /// point, child 1 the front contact point.
    std::vector<zb::Weak<zb::GameObject>> ArcosPuxadores;
    /// The bar's two ends: [0] left or lower, [1] right or upper.
    std::vector<zb::Weak<zb::Transform>> GoLimitesTras;
    /// The two handle slots; inactive except while a spare handle hovers over a locked bar.
    std::vector<zb::Weak<zb::GameObject>> LocalPuxadores;
    /// The two handle anchors, placed by the layout step.
    std::vector<zb::Weak<zb::Transform>> posArcos;
    /// The bar (a sprite; its layer switches between rest and step).
    zb::Weak<zb::GameObject> FerroPuxado;
    /// The carrier: the object that steps move.
    zb::Weak<zb::Transform> PosPuxador;
    /// A handle is in place.
    bool ArcoColocado = false;
    /// The placed handle is on the right.
    bool direita = false;
    /// The placed handle is on the upper side (always equal to `direita`).
    bool cima = false;
    /// A step is running.
    bool podeMover = false;
    /// Front contact point (child 1 of the placed handle).
    zb::Weak<zb::Transform> limiteFrente;
    /// Radius of the front and middle contact circles, world units.
    float raio = 0;
    /// Layers of lock parts and pipes (bit per layer).
    int maskPuxadorECanos = 0;
    /// Layers of lock parts only.
    int maskPuxador = 0;
    /// The front test found something this frame.
    bool tocouFrente = false;
    /// Middle contact point (child 0 of the placed handle).
    zb::Weak<zb::Transform> limiteMeio;
    /// The middle test found something this frame.
    bool tocouMeio = false;
    /// Back contact point: the bar end away from the placed handle.
    zb::Weak<zb::Transform> limiteTras;
    /// Radius of the back contact circle, world units.
    float raioTras = 0;
    /// The back test found something this frame.
    bool tocouTras = false;
    /// Largest carrier movement per frame during a step, world units per frame.
    float vel = 0;
    /// The hide sequence has been started.
    bool Destruiu = false;
    /// Wait between two fade steps of the hide sequence.
    zb::Wait t{0.001};
    /// Pointer at the press, screen pixels measured from the bottom left (y up).
    zb::Vec3 posMouseInicial{};
    /// Last sampled pointer during a drag, same units; never cleared.
    zb::Vec3 posMouseAtual{};
    /// posMouseAtual - posMouseInicial; cleared at the end of every step.
    zb::Vec3 distance{};
    /// Sparks shown where a blocked step touched something.
    zb::TemplateRef Faiscas;
    /// Step length, world units (computed at set-up).
    float move = 0.8f;
    /// The carrier's reference position: a step is complete `move` away from it along the axis.
    zb::Vec3 posInicial{};
    /// The second guide of a double lock (right of, or above, the lock's own position).
    zb::Weak<zb::Transform> segundaGuia;
    /// Guide positions taken at set-up: [0] the lock's own, [1] the second guide's (double lock)
    /// or again the lock's own.
    zb::Vec3 posGuias[2]{};
    /// Sparks were made since the last frame in which the carrier moved.
    bool mostraFaisca = false;
    /// The back marker; its local position is set when a handle is placed.
    zb::Weak<zb::GameObject> posLimiteTras;
    /// Play the drag sound at the next movement frame.
    bool tocarSon = true;

    void Reflect(zb::Fields& f) override;

    /// Set-up: step length, guides, starting reference and starting handle.
    void Awake() override;
    /// While playing: the arc hint, then the movement driver. In the level tools: the layout step.
    void Update() override;
    void OnPointerDown(const zb::PointerEvent& e) override;
    void OnPointerDrag(const zb::PointerEvent& e) override;
    void OnPointerUp(const zb::PointerEvent& e) override;
    void OnDrawGizmos(zb::Gizmos& g) override;

    /// Places a handle on the right (true) or left (false) side and unlocks the lock.
    void ColocarArcoTrava(bool ladoDireito);
    /// Both handles shown, white at half opacity.
    void AnimaLigaArco();
    /// Both handles hidden, white at zero opacity.
    void AnimaDesligaArco();
    /// Ends a step: parts back to rest.
    void ResetarPuxador();
    /// One frame of a running step (contact tests, then MoveX or MoveY).
    void MovimentarTrava();
    void MoveX();
    void MoveY();
    void CriarFaiscaX();
    void CriarFaiscaY();
    /// Starts the fade-out (once).
    void EsconderPuxador();
    /// The layout step of the level tools: applies CalcularLayout to the lock's own parts.
    void PassoLayout();

    /// Where the layout step puts a lock and its parts.
    struct Layout {
        zb::Vec3 posicao;      ///< the lock's local position, snapped along its axis under PosCerta
        zb::Vec3 escalaFerro;  ///< the bar's local scale (its length factor along x)
        zb::Vec3 posArcos[2];  ///< the handle anchors from the carrier, [0] left or lower
        zb::Vec3 posPuxador;   ///< the carrier's local position
    };
    /// The layout step, in one place for the lock and the level builder.
    ///
    /// \param local    the lock's local position before the step.
    /// \param angulo   the lock's angle in [0, 360): at 0 or 180 it snaps along x, else along y.
    /// \param posCerta snap to whole units (halves to even) and put the lock at z 0; without it
    ///                 the position stays as it is.
    /// \param tamanho  the bar length factor (tamanhoFerro); \param posFerro the carrier offset.
    static Layout CalcularLayout(zb::Vec3 local, float angulo, bool posCerta, float tamanho, float posFerro);

    /// The lock's angle about the view axis in [0, 360).
    float Angulo() const;
    bool Horizontal() const;
    bool Vertical() const;
    /// The step factor times the bar scale over the number of steps.
    static float CalcularMove(float escalaFerro, int qtdGuias, bool duasTravas, float tamanhoFerro);
    /// Nearest whole number, halves to the even neighbour.
    static float ArredondarPar(float v);
    /// The wiring of the template is complete (two entries in each pair, bar and carrier).
    bool Montada() const;

private:
    zb::Co AnimaEsconder();
    void Mover(int eixo, float alvo);
    void Faisca(int eixo);
    bool Toca(const zb::Transform* ponto, float r, int mask) const;
    zb::Vec3 Ponteiro() const;
    void CorDasPecas(zb::Color cor);
    static void DefinirCamada(zb::GameObject* o, int camada);
    static void Cor(zb::GameObject* o, zb::Color cor);
    bool inerte_ = false;  // wiring incomplete: the lock does nothing
};
