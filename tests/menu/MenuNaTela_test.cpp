// The shipped main menu as the player sees and drives it: the confirmation title clear of the
// close button in both languages, the cue of a refused purchase, and Escape as the back button
// of the open panels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <optional>

#include "menu/ControleAviso.h"
#include "menu/ControleMenu.h"
#include "menu/PainelSkin.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/render/Renderer.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Animator.h"
#include "platform/ui/RefusalCue.h"
#include "progress/SalvarDados.h"
#include "support/Headless.h"

using namespace zb;

namespace {

using zb::test::Idioma;

class MenuNaTela : public ::testing::Test {
protected:
    void SetUp() override {
        DataFolder::SetRoot(dados.path());
        Prefs::DeleteAll();
        Prefs::SetInt("avisoLog", 1);  // no sign-in invitation over the menu
    }
    void TearDown() override {
        game.reset();
        Prefs::DeleteAll();
        DataFolder::SetRoot({});
    }
    void Abrir(bool comTela = false) {
        game = std::make_unique<test::Headless>();
        if (comTela) {
            std::string erro;
            renderer = CreateHeadlessScreen(game->engine(), erro);
            ASSERT_NE(renderer, nullptr) << erro;
        }
        ASSERT_TRUE(game->engine().LoadBuildList());
        ASSERT_TRUE(game->engine().LoadSceneNow("Menu")) << game->engine().lastLoadError();
        game->Frames(1);
        menu = ControleMenu::instance.get();
        ASSERT_NE(menu, nullptr);
        recorder.events.clear();
    }
    /// The first shop panel whose skin sells for coins (or for diamonds).
    PainelSkin& PainelPor(bool diamante) {
        for (PainelSkin* p : menu->listaPainelSkin)
            if ((p->valor >= 1) != diamante) return *p;
        throw std::runtime_error("no such skin in the shop");
    }
    /// A widget's rectangle on the headless screen (pixels, y down): x0, y0, x1, y1.
    std::array<float, 4> NaTela(const GameObject& o) {
        const Transform& canvas = game->engine().FindByPath("Canvas")->transform();
        const Affine2 m = canvas.LocalToWorld().Inverse() * o.transform().LocalToWorld();
        const auto* r = o.GetComponent<RectTransform>();
        const Vec2 a{-r->pivot.x * r->size.x, -r->pivot.y * r->size.y};
        const Vec2 p = m.Apply(a), q = m.Apply(a + r->size);
        return {540 + std::min(p.x, q.x), 960 - std::max(p.y, q.y), 540 + std::max(p.x, q.x), 960 - std::min(p.y, q.y)};
    }
    std::vector<std::string> Sons() {
        std::vector<std::string> out;
        for (auto& e : recorder.Of("sound"))
            if (e["action"] == "play") out.push_back(e["source"]);
        return out;
    }
    GameObject& Em(const std::string& caminho) {
        GameObject* o = game->engine().FindByPath(caminho);
        if (!o) throw std::runtime_error("no object " + caminho);
        return *o;
    }

    test::TempDir dados;
    test::Recorder recorder;
    std::unique_ptr<test::Headless> game;
    Renderer* renderer = nullptr;
    ControleMenu* menu = nullptr;
};

}  // namespace

TEST_F(MenuNaTela, ConfirmationTitleStaysClearOfTheCloseButtonInBothLanguages) {
    for (const char* lang : {"pt_BR", "en_US"}) {
        SCOPED_TRACE(lang);
        Idioma idioma(lang);
        Abrir(true);
        PainelSkin& painel = PainelPor(false);
        painel.AbrirPainelConf();
        game->Frames(1);
        RgbaImage tela;
        ASSERT_TRUE(renderer->ReadScreen(tela));
        const auto titulo = NaTela(Em("Canvas/PainelConf/Moldura/Titulo"));
        const auto fechar = NaTela(Em("Canvas/PainelConf/BtnFechar"));
        const auto fundo = NaTela(Em("Canvas/PainelConf/Moldura/Fundo"));
        // The title's dark letters, in the rows of its own label, left of the close button.
        constexpr int kMoldura = 40;  // the card's own dark frame
        int direita = -1, cima = 1 << 30, baixo = -1;
        for (int y = static_cast<int>(titulo[1]); y < static_cast<int>(titulo[3]); ++y)
            for (int x = static_cast<int>(fundo[0]) + kMoldura; x < static_cast<int>(fechar[0]); ++x) {
                const size_t i = (static_cast<size_t>(y) * tela.width + static_cast<size_t>(x)) * 4;
                if (tela.rgba[i] < 150 && tela.rgba[i + 1] < 120 && tela.rgba[i + 2] < 90) {
                    direita = std::max(direita, x);
                    cima = std::min(cima, y), baixo = std::max(baixo, y);
                }
            }
        ASSERT_GE(direita, 0) << "no title drawn";
        // Letters that reach the button's left edge in the button's rows run under it.
        const bool linhasDoBotao = cima < fechar[3] && baixo > fechar[1];
        EXPECT_FALSE(linhasDoBotao && direita >= fechar[0] - 8)
            << "the title's letters reach x " << direita << " in the rows of the close button (from x " << fechar[0] << ")";
        game.reset();
    }
}

TEST_F(MenuNaTela, RefusedPurchasesShakeTheirPriceAndChangeNothingElse) {
    struct Caso {
        const char* nome;
        std::function<void()> abrir;
        std::function<void(ControleMenu&)> comprar;
        std::function<Text*(ControleMenu&)> preco;
    };
    const Caso casos[] = {
        {"skin for coins", [this] { PainelPor(false).AbrirPainelConf(); },
         [](ControleMenu& m) { m.ConfirmaCompraSkinMoeda(); }, [](ControleMenu& m) { return m.TxtPainelConfMoeda; }},
        {"skin for diamonds", [this] { PainelPor(true).AbrirPainelConf(); },
         [](ControleMenu& m) { m.ConfirmaCompraSkinDiamante(); }, [](ControleMenu& m) { return m.TxtPainelConfDiamante; }},
        {"coin pack", [this] { menu->AbrirPainelCompraMoeda(1); },
         [](ControleMenu& m) { m.ConfirmaCompraMoeda(); }, [](ControleMenu& m) { return m.txtPainelMoedaPreco; }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        test::TempDir pasta;
        DataFolder::SetRoot(pasta.path());
        Abrir();
        SalvarDados::instance->SalvarMoedas(3);
        SalvarDados::instance->SalvarDiamantes(1);
        c.abrir();
        game->Frames(1);
        Text* preco = c.preco(*menu);
        ASSERT_NE(preco, nullptr);
        const Vec3 lugar = preco->transform().localPosition;
        const Color cor = preco->color;
        const std::string texto = preco->text();
        recorder.events.clear();
        c.comprar(*menu);
        EXPECT_EQ(Sons(), std::vector<std::string>{"button2"});
        game->Frames(6);
        ASSERT_NE(preco->gameObject().GetComponent<RefusalCue>(), nullptr);
        EXPECT_TRUE(preco->gameObject().GetComponent<RefusalCue>()->running());
        EXPECT_NE(preco->transform().localPosition.x, lugar.x) << "the price shakes";
        EXPECT_NE(preco->color, cor) << "the price flashes";
        game->Frames(30);
        EXPECT_FALSE(preco->gameObject().GetComponent<RefusalCue>()->running());
        EXPECT_EQ(preco->transform().localPosition.x, lugar.x);
        EXPECT_EQ(preco->transform().localPosition.y, lugar.y);
        EXPECT_EQ(preco->color, cor);
        EXPECT_EQ(preco->text(), texto);
        EXPECT_EQ(SalvarDados::instance->LoadMoedas(), 3);
        EXPECT_EQ(SalvarDados::instance->LoadDiamantes(), 1);
        EXPECT_TRUE(Em("Canvas/PainelConf").activeSelf() || Em("Canvas/PainelCompraMoeda").activeSelf())
            << "the confirmation panel stays open";
        EXPECT_EQ(Sons(), std::vector<std::string>{"button2"}) << "one sound for one refusal";
        game.reset();
    }
}

TEST_F(MenuNaTela, EscapeClosesTheTopmostOpenPanelAsItsCloseButtonWould) {
    Abrir();
    auto estado = [&](const char* painel) {
        return Em(std::string("Canvas/") + painel).GetComponent<Animator>()->currentState();
    };
    // Nothing open: Escape does nothing at all.
    game->Key("Escape");
    EXPECT_TRUE(Sons().empty());
    EXPECT_EQ(game->engine().activeScene().name, "Menu");

    // The skin shop with a confirmation over it: first the confirmation, then the shop.
    menu->BtnAbrirSkins();
    PainelPor(false).AbrirPainelConf();
    recorder.events.clear();
    game->Key("Escape");
    EXPECT_FALSE(Em("Canvas/PainelConf").activeSelf());
    EXPECT_FALSE(Em("Canvas/ImgEmbasadaSkins").activeSelf());
    EXPECT_EQ(estado("PainelLojaSkins"), "MoveFrente") << "the shop stays under it";
    EXPECT_EQ(Sons(), std::vector<std::string>{"button1"});
    game->Key("Escape");
    EXPECT_EQ(estado("PainelLojaSkins"), "MoveTras");
    EXPECT_FALSE(menu->painelAbertoAgora());

    // The coin exchange with a pack's confirmation over it.
    menu->BtnAbrirVendas();
    menu->AbrirPainelCompraMoeda(1);
    game->Key("Escape");
    EXPECT_FALSE(Em("Canvas/PainelCompraMoeda").activeSelf());
    EXPECT_EQ(estado("PainelLojaVendas"), "MoveFrente");
    game->Key("Escape");
    EXPECT_EQ(estado("PainelLojaVendas"), "MoveTras");
    recorder.events.clear();
    game->Key("Escape");
    EXPECT_TRUE(Sons().empty()) << "everything is closed again";

    // A phone's back button does the same.
    menu->BtnAbrirSkins();
    game->Key("AC Back");
    EXPECT_EQ(estado("PainelLojaSkins"), "MoveTras");

    // The sign-in notice closes as with its X; the restore-or-overwrite notice waits for an answer.
    ControleAviso* aviso = ControleAviso::instance.get();
    ASSERT_NE(aviso, nullptr);
    aviso->AbrirPainelAviso();
    ASSERT_TRUE(aviso->painelAviso->activeSelf());
    game->Key("Escape");
    EXPECT_FALSE(aviso->painelAviso->activeSelf());
    aviso->AtivarPainelAvisofire();
    menu->BtnAbrirSkins();
    game->Key("Escape");
    EXPECT_TRUE(aviso->painelAvisoFirebase->activeSelf());
    EXPECT_EQ(estado("PainelLojaSkins"), "MoveFrente") << "nothing under the notice closes either";
}
