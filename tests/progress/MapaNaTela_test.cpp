// The level map as the player drives it: the cue of a refused battery or level, and Escape as
// the back button of the open panels and of the map itself.
#include <gtest/gtest.h>

#include "MapaFixture.h"
#include "platform/ui/RefusalCue.h"

using namespace zb;
using namespace zb::test;

namespace {

/// A video that stays on screen until the test hands its result back.
class VideoNaTela : public RewardedVideo {
public:
    std::function<void(ShowResult)> resultado;
    bool IsReady(std::string_view) override { return true; }
    void Show(std::string_view, std::function<void(ShowResult)> onResult) override { resultado = std::move(onResult); }
};

class MapaNaTela : public MapaFixture {
protected:
    bool Tremendo(GameObject* o) {
        auto* cue = o ? o->GetComponent<RefusalCue>() : nullptr;
        return cue && cue->running();
    }
    std::string Estado(const std::string& painel) {
        return Objeto("Canvas/" + painel).GetComponent<Animator>()->currentState();
    }
};

}  // namespace

TEST_F(MapaNaTela, ARefusedBatteryOrLevelShakesThePriceOrTheBatteryRowAndChangesNothingElse) {
    struct Caso {
        const char* nome;
        int pilhas, diamantes;
        bool nivel;             // a level stop is tapped instead of the buy button
        const char* treme;      // what shakes: "preco" or "pilhas"
        std::vector<std::string> sons;
    };
    for (const Caso& c : {Caso{"battery with 99 diamonds", 3, 99, false, "preco", {"button2"}},
                          Caso{"battery with the store full", 5, 500, false, "pilhas", {"button2"}},
                          Caso{"level stop with no battery", 0, 0, true, "pilhas", {}}}) {
        SCOPED_TRACE(c.nome);
        Prefs::DeleteAll();
        TempDir pasta;
        DataFolder::SetRoot(pasta.path());
        Abrir(c.pilhas, c.diamantes);
        GameObject* alvo = std::string(c.treme) == "preco" ? &fases->txtPrecoPilha->gameObject() : fases->LinhaDePilhas();
        ASSERT_NE(alvo, nullptr);
        ASSERT_EQ(alvo->name, std::string(c.treme) == "preco" ? "TxtPrecoPilha" : "Pilhas");
        if (!c.nivel) Clicar("Canvas/BarraTopo/BtnLoja");
        game->Frames(2);
        const Vec3 lugar = alvo->transform().localPosition;
        const int icones = IconesVisiveis();
        recorder.events.clear();
        if (c.nivel) Botoes()[0]->gameObject().GetComponent<Button>()->OnClick();
        else Clicar("Canvas/PainelCompra/BtnComprar");
        game->Frames(6);
        EXPECT_TRUE(Tremendo(alvo));
        EXPECT_NE(alvo->transform().localPosition.x, lugar.x);
        EXPECT_EQ(Sons(), c.sons);
        game->Frames(30);
        EXPECT_FALSE(Tremendo(alvo));
        EXPECT_EQ(alvo->transform().localPosition.x, lugar.x);
        EXPECT_EQ(Dados().LoadQtdPilhas(), c.pilhas);
        EXPECT_EQ(Dados().LoadDiamantes(), c.diamantes);
        EXPECT_EQ(IconesVisiveis(), icones);
        EXPECT_EQ(game->engine().activeScene().name, "MenuFases");
        game.reset();
    }
}

TEST_F(MapaNaTela, EscapeClosesTheOpenPanelThenLeavesForTheMainMenu) {
    Abrir(3, 0);
    Clicar("Canvas/BtnConf");
    ASSERT_EQ(Estado("PainelConf"), "MoveFrente");
    recorder.events.clear();
    game->Key("Escape");
    EXPECT_EQ(Estado("PainelConf"), "MoveTras");
    EXPECT_FALSE(Objeto("Canvas/FundoBlur").activeSelf());
    EXPECT_EQ(Sons(), std::vector<std::string>{"button1"});

    Clicar("Canvas/BarraTopo/BtnLoja");
    game->Key("Escape");
    EXPECT_EQ(Estado("PainelCompra"), "MoveTras");
    EXPECT_EQ(game->engine().activeScene().name, "MenuFases");

    // A video on screen holds the map: Escape waits for its result.
    auto tela = std::make_shared<VideoNaTela>();
    RewardedVideo::Install(tela);
    Prefs::SetInt("AdsDiario", 3);
    AbrirMapa();
    ASSERT_TRUE(Objeto("Canvas/BtnAds").activeSelf());
    AdsUnity::instance->ExibirAnuncio();
    ASSERT_TRUE(tela->resultado);
    game->Key("Escape");
    EXPECT_EQ(game->engine().activeScene().name, "MenuFases");
    EXPECT_TRUE(AdsUnity::instance->AnuncioAberto());
    tela->resultado(ShowResult::Skipped);
    game->Frames(1);  // the result lands between frames
    EXPECT_FALSE(AdsUnity::instance->AnuncioAberto());

    // Nothing open: back to the main menu, once.
    game->engine().SetBuildList({"Sem", "MenuFases"});  // a main menu that needs no content here
    game->engine().AddSceneSource([](const std::string& nome, std::string&) -> std::optional<nlohmann::json> {
        if (nome != "Sem") return std::nullopt;
        return nlohmann::json{{"objects", nlohmann::json::array()}};
    });
    recorder.events.clear();
    game->engine().input().keysDown.insert("Escape");
    game->Frames(1);
    EXPECT_EQ(game->engine().activeScene().name, "Sem");
    EXPECT_EQ(Sons(), std::vector<std::string>{"button1"});
}
