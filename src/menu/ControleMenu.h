#pragma once
// The main menu: the play button, the skin shop (one panel per skin in price order, the
// confirmation panel with an enlarged preview, buying for coins or diamonds, putting skins on and
// off the menu hero figure) and the coin exchange (coin packs bought for diamonds). Lives only in
// the menu scene; every menu start rebuilds the shop, the exchange, the worn skin and the balances
// from the catalogue and the save store.
//
// Currency rule: a skin with a coin price of 1 or more is sold for coins; any other for diamonds
// at its diamond price. Skin ids are 1-based catalogue positions, the same ids the level's skin
// list and the save files use.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Widgets.h"
#include "shared/TipoSkin.h"

class PainelSkin;

class ControleMenu : public zb::Component {
    ZB_COMPONENT(ControleMenu)
public:
    /// One catalogue entry.
    struct Skin {
        /// The skin id (1-based place in ListaSkins); filled at menu start.
        std::int32_t IDSkins = 0;
        /// Coin price; copied from the template at menu start.
        std::int32_t valor = 0;
        /// Kept in the record; the shop reads the bought state from the save store.
        bool Comprado = false;
        /// The skin's look, carrying an IdentificaSkins; taken from the skin list.
        zb::TemplateRef GoSkins;
        /// Kind; copied from the template at menu start.
        TipoSkin Tipo = TipoSkin::chapeu;
        /// Diamond price; copied from the template at menu start.
        std::int32_t valorDiamante = 0;
    };

    /// One coin pack of the exchange.
    struct VendaMoeda {
        /// The pack id (1-based place in listaVendaMoeda); assigned at menu start.
        std::int32_t Id = 0;
        /// Editor-set: coins in the pack.
        std::int32_t QtdProduto = 0;
        /// Editor-set: extra coins given with the pack.
        std::int32_t Bonus = 0;
        /// Editor-set: price in diamonds.
        std::int32_t Preco = 0;
        void Reflect(zb::Fields& f) {
            f("Id", Id);
            f("QtdProduto", QtdProduto);
            f("Bonus", Bonus);
            f("Preco", Preco);
        }
    };

    /// The menu controller of the loaded menu scene.
    static inline zb::Weak<ControleMenu> instance;
    /// Adds the "menu" and "roupa" sections of the state report (when the game is registered).
    static void AddStateSections();

    // ---- skin shop (editor-set unless noted) ----------------------------------------------
    /// Container that holds the skin panels in display order.
    zb::Weak<zb::Transform> localSkins;
    /// One skin panel; carries a PainelSkin.
    zb::TemplateRef Painelskins;
    /// The skin shop panel.
    zb::Weak<zb::GameObject> PainelLojaSkins;
    /// Balances shown in the skin shop.
    zb::Weak<zb::Text> TxtQtdMoedasSkins;
    zb::Weak<zb::Text> TxtQtdDiamanteSkins;
    /// Slides the skin shop in and out ("MoveFrente", "MoveTras").
    zb::Weak<zb::Animator> AnimaLojaSkins;
    /// Blurred backdrop behind the confirmation panel.
    zb::Weak<zb::GameObject> ImgEmbasadaSkins;
    /// Not editor-set: the skin catalogue, in id order, taken at menu start from the skin list
    /// (ControleSkins) that the levels dress the hero from. One list for both, so a skin's id
    /// in the shop and in the save files is the id the levels read.
    std::vector<Skin> ListaSkins;
    /// Not editor-set: the panels made at start, in display order.
    std::vector<zb::Weak<PainelSkin>> listaPainelSkin;

    // ---- coin exchange --------------------------------------------------------------------
    /// Balances shown in the coin exchange.
    zb::Weak<zb::Text> TxtQtdMoedasVenda;
    zb::Weak<zb::Text> TxtQtdDiamanteVenda;
    /// The coin exchange panel and its in/out animation.
    zb::Weak<zb::GameObject> PainelLojaVendas;
    zb::Weak<zb::Animator> AnimaLojaVenda;

    // ---- confirmation panel ---------------------------------------------------------------
    /// Two children of its own; the preview becomes the third (index 2).
    zb::Weak<zb::GameObject> PainelConf;
    /// Price in coins, price in diamonds.
    zb::Weak<zb::Text> TxtPainelConfMoeda;
    zb::Weak<zb::Text> TxtPainelConfDiamante;
    /// The two buy buttons; one of them is shown.
    zb::Weak<zb::Button> BtnCompraMoeda;
    zb::Weak<zb::Button> BtnCompraDiamante;
    /// The menu hero figure; the worn skin hangs under it.
    zb::Weak<zb::GameObject> LocalZubiru;
    /// Sprite name of the diamond icon.
    std::string imgDiamante;
    /// Local scale of the enlarged preview on the confirmation panel. Skins are drawn in world
    /// units, so the panel's own units decide how big "twice the panel preview" is.
    float EscalaPreviewConf = 2;
    /// The box, in the confirmation panel's units, that the enlarged preview is fitted and
    /// centred in, and its centre; a zero size leaves the preview at the origin at its scale.
    zb::Vec2 CentroPreviewConf{0, 0};
    zb::Vec2 QuadroPreviewConf{0, 0};

    // ---- coin exchange, continued ---------------------------------------------------------
    /// Container that holds the pack panels in list order.
    zb::Weak<zb::Transform> localVenda;
    /// Blurred backdrop behind the pack confirmation panel.
    zb::Weak<zb::GameObject> ImgEmbasadaVenda;
    /// One pack panel; carries a PainelVendaMoeda.
    zb::TemplateRef painelVendaMoeda;
    /// The packs, in display order.
    std::vector<VendaMoeda> listaVendaMoeda;
    /// The pack confirmation panel and its coins, bonus and price texts.
    zb::Weak<zb::GameObject> PainelCompraMoeda;
    zb::Weak<zb::Text> txtQtdPainelMoeda;
    zb::Weak<zb::Text> txtQtdPainelMoedaBonus;
    zb::Weak<zb::Text> txtPainelMoedaPreco;

    void Reflect(zb::Fields& f) override;
    /// Registers the controller and loads the translation table of the device's language, before
    /// the labels of the menu read it.
    void Awake() override;
    /// Builds the shop, the exchange, the worn skin and the balances; applies the sound switch.
    void Start() override;
    /// Escape: the back button of the open panel (see VerificarVoltar).
    void Update() override;

    void QtdMoedaDiamante();
    void BtnJogar();
    void BtnAbrirSkins();
    void BtnFecharSkins();
    void BtnAbrirVendas();
    void BtnFecharVendas();
    void BtnTrocaParaLoja();
    void AbrirPainelConf(int id, TipoSkin t);
    void FecharPainel();
    void ConfirmaCompraSkinMoeda();
    void ConfirmaCompraSkinDiamante();
    void AtivarSkin(int id, TipoSkin t = TipoSkin::chapeu);
    void DesativarSkin(int id, TipoSkin t = TipoSkin::chapeu);
    void ResetarSkin();
    /// Shows again what the save store holds, after something outside the menu replaced it (a
    /// cloud restore): the balances, each panel's price or "purchased", and the worn skin. The
    /// figure's old skin is taken off without saving anything about it.
    void MostrarDadosSalvos();
    /// Fills ListaSkins from the skin list, one entry per skin in its order; empty (logged) when
    /// the scene holds no skin list.
    void CopiarCatalogo();
    void CriarListaSkins();
    void OrdemSkins();
    void SkinEmUso();
    void SkinCompradaTxt(int id);
    void MostraSkinEmUso(int id);
    void DesativarSkinEmUso(int id);

    void CriarListaVendaMoeda();
    void AbrirPainelCompraMoeda(int id);
    void ConfirmaCompraMoeda();
    void FecharPainelCompraMoeda();

    /// Escape closes the topmost open panel as its own close button would: the sign-in
    /// notice, the confirmation panels, then the skin shop or the coin exchange. With nothing
    /// open it does nothing; the restore-or-overwrite notice waits for its answer.
    void VerificarVoltar();

    /// The pending purchase, for tests and the state report.
    int idCompra() const { return IDCompra; }
    bool painelAbertoAgora() const { return painelAberto; }

private:
    void ConfirmaCompraSkin(bool comDiamante);
    Skin* Entrada(int id);
    void TocarBtn(int indice);
    void Ativar(zb::GameObject* o, bool ativo);

    int IDCompra = 0;
    TipoSkin TipoCompra = TipoSkin::chapeu;
    int ValorCompraMoeda = 0;
    int ValorCompraDiamante = 0;
    bool painelAberto = false;
    int precoEmDiamante = 0;
    int qtdDeMoeda = 0;
};
