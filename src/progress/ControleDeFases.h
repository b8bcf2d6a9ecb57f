#pragma once
// The level map ("MenuFases"): one button per level, the coin and diamond totals, the battery
// icons with the recharge countdown, the buy-battery panel, the settings panel with the music and
// sound switches, and the way back to the main menu. It stores nothing itself: every value lives
// in the save store or in the energy controller, read when the screen opens.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Widgets.h"

class ControleDeFases : public zb::Component {
    ZB_COMPONENT(ControleDeFases)
public:
    /// One level's entry on the map.
    struct Fases {
        /// The level's button may be clicked.
        bool habilitado = false;
    };

    /// Diamonds one battery costs.
    static constexpr std::int32_t kPrecoPilha = 100;
    /// Battery icons the screen shows at most.
    static constexpr int kPilhasMostradas = 5;

    /// The live screen controller.
    static inline zb::Weak<ControleDeFases> instance;
    /// Adds the "mapa" section of the state report (when the game is registered).
    static void AddStateSections();

    /// Sprite names: [0] the look of an unlocked level, [1] the look of a won level.
    std::vector<std::string> ImagensBtn;
    /// The layout container that receives the level buttons, in level order.
    zb::Weak<zb::Transform> localBtns;
    /// The level button template (a BotaoFases and a Button).
    zb::TemplateRef btnFases;
    /// The container of the map's stretches, drawn under the buttons; it scrolls with them.
    zb::Weak<zb::Transform> localTrechos;
    /// The template of one setting's stretch of the map: its ground, road and decorations, and
    /// the ribbon ("Faixa/Nome") that names the setting where it begins.
    zb::TemplateRef trechoMapa;
    /// One entry per level, built when the screen opens.
    std::vector<Fases> listaFases;
    /// The settings panel ("MoveFrente" opens it, "MoveTras" closes it).
    zb::Weak<zb::Animator> PainelConf;
    /// The buy-battery panel.
    zb::Weak<zb::Animator> PainelCompra;
    /// The battery price label; red while the diamonds do not reach the price.
    zb::Weak<zb::Text> txtPrecoPilha;
    /// The blurred backdrop shown while a panel is open.
    zb::Weak<zb::GameObject> FundoBlur;
    /// The coin total.
    zb::Weak<zb::Text> txtQtdMoeda;
    /// The diamond total.
    zb::Weak<zb::Text> txtQtdDiamante;
    /// The music switch: an image with a text as its first child.
    zb::Weak<zb::Button> BtnMusica;
    /// The sound-effects switch, built the same way.
    zb::Weak<zb::Button> BtnSonsFX;
    /// The recharge countdown.
    zb::Weak<zb::Text> TxtRecargaEnergia;
    /// The battery icons, at least five, in display order.
    std::vector<zb::Weak<zb::GameObject>> pilha;

    void Reflect(zb::Fields& f) override;

    /// Registers the screen, then builds the level list, the battery icons, the level buttons
    /// and the totals, in this order.
    void Awake() override;
    /// Colours the two switches.
    void Start() override;
    /// While batteries are missing, the countdown text follows the energy controller's.
    void Update() override;

    /// Appends one entry per level to listaFases.
    void IniciarListaFases();
    /// Copies one button per level under localBtns, with its number, look and click.
    void CriarListaFases();
    /// Lays one stretch per setting under the buttons of its levels, each named where it begins.
    void CriarTrechos();
    /// Scrolls the map to the first level that is open and not yet won (the last open one when
    /// all are won), as near the middle of the view as the list allows.
    void MostrarFaseAberta();
    /// Opens the level scene `fase` for one battery; nothing at all without a battery.
    void ClickFase(const std::string& fase);
    /// Shows one icon per stored battery (at most five); hides the countdown at five or more.
    void UpdateEnergia();
    /// Shows the coin and diamond totals and colours the price label.
    void IniciarQtdTxt();
    void BtnVoltar();
    void BtnAbrirConf();
    void BtnFecharConf();
    void BtnAbrirCompra();
    void BtnFecharCompra();
    /// Buys one missing battery for kPrecoPilha diamonds; refused with the refusal sound.
    void ComprarPilha();
    void BtnAtivaMusica();
    void BtnAtivaSonsFX();
    /// Gray while the music is switched off, white otherwise.
    void VerificarMusicaAtiva();
    /// Gray while the sounds are switched off, white otherwise.
    void VerificarSonsFXAtivo();

    /// Escape: closes the open panel as its close button would, else goes back to the main
    /// menu; nothing while a video is on screen.
    void VerificarVoltar();
    /// The object that holds the battery icons (the row that shakes when no battery is left).
    zb::GameObject* LinhaDePilhas() const;

private:
    void Som(int indice);
    /// The refusal cue on `alvo` (nothing when the screen lacks it).
    void Recusar(zb::GameObject* alvo);
    bool saindo_ = false;  // a level load was requested this frame
    int faseAberta_ = 0;   // the level the map opens on, from 1 (0: none open)
};
