#pragma once
// The level's user interface: the level number, the spare-handle counter, the pause button and
// pause panel, and the end panel shown on a win ("Very Good", with the coin and diamond rewards
// counting into the totals and the bonus-video button) or a loss ("You Lose"). Its buttons leave
// the level: back to the level-select screen, retry (one battery) or on to the next level (free).
// One per level scene, on the level UI template; other parts reach it through `instance`.
#include <cstdint>
#include <string>

#include "platform/core/Engine.h"
#include "platform/services/RewardedVideo.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Widgets.h"

class ControleDeUI : public zb::Component {
    ZB_COMPONENT(ControleDeUI)
public:
    /// Seconds between the reward and the start of its count.
    static constexpr double kEsperaContagem = 3.0;
    /// Seconds per unit counted.
    static constexpr double kPassoContagem = 0.05;
    /// Seconds before and after the bonus count.
    static constexpr double kEsperaBonus = 1.0;

    /// The level's UI controller.
    static inline zb::Weak<ControleDeUI> instance;

    // All found by IniciarGameobjets from the layout of the level UI template.
    /// Spare handles left (object tagged "TxtQtdPuxador").
    zb::Weak<zb::Text> TxtQtdPuxadores;
    /// The end panel (child 0 of "RefPainelFimDeJogo").
    zb::Weak<zb::GameObject> PainelFimDeJogo;
    /// The end panel's title.
    zb::Weak<zb::Text> TxtFimDeJogo;
    /// "Level N" (object named "TxtNivel").
    zb::Weak<zb::Text> TxtNivel;
    /// The end panel's coin total.
    zb::Weak<zb::Text> TxtQtdMoedas;
    /// The end panel's diamond total.
    zb::Weak<zb::Text> TxtQtdDiamantes;
    /// The pause panel (child 0 of "RefPainelPause").
    zb::Weak<zb::GameObject> PainelPause;
    /// The coin-reward badge: a text child and an animation player.
    zb::Weak<zb::GameObject> painelMoedaGanha;
    /// The diamond-reward badge: a text child and an animation player.
    zb::Weak<zb::GameObject> painelDiamanteGanha;
    /// 3 s, made in the first-frame step.
    zb::Wait TempoEspera{kEsperaContagem};
    /// 0.05 s, made in the first-frame step.
    zb::Wait Tempo{kPassoContagem};
    /// The bonus-video button: a button, an animation player, two children.
    zb::Weak<zb::GameObject> btnAds;
    /// The bonus-video button's amount.
    zb::Weak<zb::Text> txtQtdMoedaBonus;
    /// Coins of this win; also what the bonus video pays.
    int moedaBonus = 0;

    void Reflect(zb::Fields& f) override;
    /// Registers the instance, then IniciarGameobjets.
    void Awake() override;
    /// The counter, the level number and the waits.
    void Start() override;
    /// Escape: see VerificarVoltar.
    void Update() override;
    /// Escape pauses a running level and resumes a paused one; on the end panel it is the
    /// menu button. Nothing while a bonus video is on screen or a scene change is on its way.
    void VerificarVoltar();

    /// Finds the widgets, binds the buttons, shows the totals, hides the panels.
    void IniciarGameobjets();
    /// Shows the spare handles left.
    void UpdateTxtPuxador();
    /// The reward of a win, before it is saved: badges and their counts.
    void QtdGanha(int moeda, int diamante);
    /// The end panel in its win form.
    void PainelFimGanhou();
    /// The end panel in its loss form.
    void PainelFimPerdeu();

    // Button handlers.
    void VoltaMenu();
    void RecarregarCena();
    void ProximaFase();
    void ExibirAnuncio();
    void BtnPause();
    void BtnFecharPainelPause();
    /// The bonus video's result: only Finished pays.
    void AdsAnalise(zb::ShowResult result);

    // Counting sequences.
    zb::Co ContagemDiminuiMoeda(int moeda);
    zb::Co ContagemAumentaMoeda(int moeda);
    zb::Co ContagemDiminuiDiamante(int Diamante);
    zb::Co ContagemAumentaDiamante(int Diamante);
    zb::Co ContagemDiminuiMoedaAds(int moeda);
    zb::Co ContagemAumentaMoedaAds(int moeda);

    /// A scene change was asked for by one of the leave buttons; further presses do nothing.
    bool saindo() const { return saindo_; }

private:
    zb::Co ContagemDiminui(zb::Weak<zb::GameObject> badge, int qtd, const char* anima);
    zb::Co ContagemAumenta(zb::Weak<zb::Text> total, std::int64_t qtd, std::int64_t alvo);
    void Mostrar(zb::GameObject* o, bool shown);
    void Clique();
    void SairPara(const std::string& cena);
    zb::GameObject* BotaoFim(int i) const;

    bool saindo_ = false;
    bool anuncioAberto_ = false;  // a bonus video is on screen; its result has not come back
    std::int32_t moedasAntesBonus_ = 0;  // the coin total just before the bonus was stored
};
