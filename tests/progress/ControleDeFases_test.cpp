// The level map as the player sees it: level buttons with their looks and clicks, the battery
// icons and countdown text, the battery purchase, the switches, the panels and the way back.
#include <gtest/gtest.h>

#include <filesystem>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "MapaFixture.h"
#include "localization/Traducao.h"
#include "localization/TxtTraducao.h"
#include "platform/services/HouseVideo.h"
#include "platform/ui/Animator.h"
#include "support/GameEvents.h"

using namespace zb;
using namespace zb::test;

namespace {

// These tests open the level map headlessly with chosen batteries, diamonds and level states,
// press its buttons, and read the result from the screen objects, the save data and the recorded
// sounds. A level click or a purchase passes through the map to the saved battery count, the
// energy controller's missing count and its countdown, so the checks usually look at several of
// these together. Preferences and the gift flag must be set before the map opens, because the
// start-up reads them. Game time moves only when a test asks for frames or seconds.
class ControleDeFasesTest : public MapaFixture {};

TEST_F(ControleDeFasesTest, FreshStoreUnlocksLevelOneOnlyAndSavesIt) {
    Abrir(5, 0, {}, 5);
    auto botoes = Botoes();
    ASSERT_EQ(botoes.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(botoes[i]->NumeroFase->text(), std::to_string(i + 1));
        EXPECT_EQ(botoes[i]->gameObject().GetComponent<Button>()->interactable, i == 0) << i;
        EXPECT_EQ(botoes[i]->ImgBtn->sprite, i == 0 ? "map_btn_aberto" : "map_btn_bloqueado") << i;
    }
    // No level state was handed to the opening, so the 1 read back here was written by the map
    // itself. Level 2 still reads 0, its locked state.
    EXPECT_EQ(Dados().LoadEstadoFase(1), 1);
    EXPECT_EQ(Dados().LoadEstadoFase(2), 0);
    ASSERT_EQ(fases->listaFases.size(), 5u);
    EXPECT_TRUE(fases->listaFases[0].habilitado);
    EXPECT_FALSE(fases->listaFases[1].habilitado);
}

TEST_F(ControleDeFasesTest, WonAndUnlockedLevelsShowTheirLooksAndLockedOnesStayUnclickable) {
    // State 2 is won, 1 is open and 0 is locked. The 7 is outside those values and must fall back
    // to the locked look, not to an open or won one.
    Abrir(5, 0, {2, 2, 1, 0, 0, 7}, 6);
    const std::vector<std::pair<std::string, bool>> esperado = {
        {"map_btn_ganho", true},      {"map_btn_ganho", true},      {"map_btn_aberto", true},
        {"map_btn_bloqueado", false}, {"map_btn_bloqueado", false}, {"map_btn_bloqueado", false}};
    auto botoes = Botoes();
    ASSERT_EQ(botoes.size(), esperado.size());
    for (size_t i = 0; i < esperado.size(); ++i) {
        EXPECT_EQ(botoes[i]->ImgBtn->sprite, esperado[i].first) << i;
        EXPECT_EQ(botoes[i]->gameObject().GetComponent<Button>()->interactable, esperado[i].second) << i;
    }
    // The layout puts the buttons in rows of four, level order left to right.
    EXPECT_LT(botoes[0]->transform().localPosition.x, botoes[1]->transform().localPosition.x);
    // Index 4 is the fifth button, the first of the second row, so it must sit lower than index 0.
    EXPECT_GT(botoes[0]->transform().localPosition.y, botoes[4]->transform().localPosition.y);
}

TEST_F(ControleDeFasesTest, ClickWithFiveBatteriesLoadsTheLevelAndStartsTheRecharge) {
    Abrir(5, 0, {2, 2, 1});
    // Supplies an empty scene for the one level this test enters; returning nullopt leaves other
    // names to the remaining sources.
    game->engine().AddSceneSource([](const std::string& nome, std::string&) -> std::optional<nlohmann::json> {
        if (nome != "Fase3") return std::nullopt;
        return nlohmann::json{{"objects", nlohmann::json::array()}};
    });
    Botoes()[2]->gameObject().GetComponent<Button>()->OnClick();
    EXPECT_EQ(Dados().LoadQtdPilhas(), 4);
    // Five batteries less the one spent leaves 4, so 1 is missing, and a fresh period of 1800
    // seconds (30:00) begins.
    EXPECT_EQ(Energia().QtdEnergiaFalta, 1);
    EXPECT_TRUE(Energia().ContagemAtiva());
    EXPECT_EQ(Energia().TempoAtualProximaEnergia, 1800);
    EXPECT_EQ(Sons(), std::vector<std::string>{"button1"});
    // A second click in the same frame does not spend a second battery.
    Botoes()[0]->gameObject().GetComponent<Button>()->OnClick();
    EXPECT_EQ(Dados().LoadQtdPilhas(), 4);
    // The scene change takes effect in the frame, not in the click. Until then the map's buttons
    // still exist and can be pressed, which is what makes the second click above possible.
    game->Frames(1);
    EXPECT_EQ(game->engine().activeScene().name, "Fase3");
}

TEST_F(ControleDeFasesTest, ClickWithThreeBatteriesKeepsTheRunningCountdown) {
    // Stored before the map opens so the start-up resumes from 500 seconds. A spend from a store
    // that is already short must keep this value, where a spend from five would begin again at
    // 1800.
    Prefs::SetInt("tempoAtual", 500);
    Abrir(3, 0, {1});
    ASSERT_EQ(Energia().TempoAtualProximaEnergia, 500);
    Botoes()[0]->gameObject().GetComponent<Button>()->OnClick();
    EXPECT_EQ(Dados().LoadQtdPilhas(), 2);
    EXPECT_EQ(Energia().QtdEnergiaFalta, 3);
    EXPECT_EQ(Energia().TempoAtualProximaEnergia, 500);
    EXPECT_EQ(Prefs::GetInt("tempoAtual", 0), 500);
}

TEST_F(ControleDeFasesTest, ClickWithNoBatteryDoesNothingAtAll) {
    Abrir(0, 0, {1});
    // Confirms that the opening added nothing. With even one battery in the store the click would
    // be a valid one and the checks below would mean nothing.
    ASSERT_EQ(Dados().LoadQtdPilhas(), 0);
    Botoes()[0]->gameObject().GetComponent<Button>()->OnClick();
    game->Frames(1);
    EXPECT_EQ(game->engine().activeScene().name, "MenuFases");
    EXPECT_EQ(Dados().LoadQtdPilhas(), 0);
    EXPECT_TRUE(Sons().empty());
}

// One case: the stored count, the icons expected on screen, and whether the countdown text shows.
// Icons stop at five, so 8 stored still shows 5, and the text is hidden from five upward.
struct Icones {
    int pilhas;
    int visiveis;
    bool textoVisivel;
};

TEST_F(ControleDeFasesTest, BatteryIconsFollowTheStoredCount) {
    for (Icones c : {Icones{0, 0, true}, Icones{3, 3, true}, Icones{5, 5, false}, Icones{8, 5, false}}) {
        // All cases run inside one test, so preferences and save folder are renewed on each pass;
        // otherwise a case would start from the count the previous one saved.
        Prefs::DeleteAll();
        DataFolder::SetRoot({});
        TempDir pasta;
        DataFolder::SetRoot(pasta.path());
        Abrir(c.pilhas);
        EXPECT_EQ(IconesVisiveis(), c.visiveis) << c.pilhas;
        EXPECT_EQ(fases->TxtRecargaEnergia->gameObject().activeSelf(), c.textoVisivel) << c.pilhas;
        // The game must end before the loop body does, since the temporary folder it saves into is
        // destroyed there.
        game.reset();
    }
}

TEST_F(ControleDeFasesTest, CountdownTextFollowsTheEnergyAndAPayoutShowsANewIcon) {
    Prefs::SetInt("tempoAtual", 3);
    Abrir(3);
    ASSERT_TRUE(Energia().ContagemAtiva());
    EXPECT_EQ(IconesVisiveis(), 3);
    game->Seconds(1.0);
    // One more frame after the tick lets the map update its label before the text is read.
    game->Frames(1);
    EXPECT_EQ(fases->TxtRecargaEnergia->text(), "0:02");
    game->Seconds(2.0);
    EXPECT_EQ(Dados().LoadQtdPilhas(), 4);
    EXPECT_EQ(IconesVisiveis(), 4);
    game->Seconds(1.0);
    game->Frames(1);
    // The payout raised the store from 3 to 4, which still leaves one missing, so a new period
    // started at 1800 and one second later shows 29:59.
    EXPECT_EQ(fases->TxtRecargaEnergia->text(), "29:59");
}

TEST_F(ControleDeFasesTest, GiftOnTopOfThreeStoredShowsFiveIconsAndNoCountdownAfterASpend) {
    presente = true;
    Abrir(3, 0, {1});
    ASSERT_EQ(Dados().LoadQtdPilhas(), 8);
    // The gift of five is added to the three stored, giving 8. The missing count is 5 - 8 = -3,
    // and it is allowed to go negative instead of being held at zero.
    EXPECT_EQ(Energia().QtdEnergiaFalta, -3);
    EXPECT_EQ(IconesVisiveis(), 5);
    EXPECT_FALSE(fases->TxtRecargaEnergia->gameObject().activeSelf());
    game->engine().AddSceneSource([](const std::string& nome, std::string&) -> std::optional<nlohmann::json> {
        if (nome != "Fase1") return std::nullopt;
        return nlohmann::json{{"objects", nlohmann::json::array()}};
    });
    Botoes()[0]->gameObject().GetComponent<Button>()->OnClick();
    game->Frames(1);
    EXPECT_EQ(Dados().LoadQtdPilhas(), 7);
    EXPECT_EQ(Energia().QtdEnergiaFalta, -2);
    // Nothing is missing from five: a countdown started from the full store ends at once.
    game->Seconds(2.0);
    EXPECT_FALSE(Energia().ContagemAtiva());
    EXPECT_EQ(Energia().TempoEnergia, "");
    EXPECT_EQ(Dados().LoadQtdPilhas(), 7);
    // The click left the map for Fase1, so it is opened again to see the icons. With 7 stored they
    // still stop at five.
    AbrirMapa();
    EXPECT_EQ(IconesVisiveis(), 5);
}

// One purchase attempt: its label for failure messages, the batteries and diamonds before it, and
// whether it must go through.
struct Compra {
    const char* caso;
    int pilhas;
    int diamantes;
    bool aceita;
};

TEST_F(ControleDeFasesTest, BatteryPurchaseNeedsAHundredDiamondsAndAMissingBattery) {
    // The first two cases sit on either side of the price: 99 is refused and exactly 100 is
    // enough. The full store is refused despite 1000 diamonds, so money alone does not decide.
    for (Compra c : {Compra{"99 diamonds", 4, 99, false}, Compra{"100 diamonds", 4, 100, true},
                     Compra{"full store", 5, 1000, false}, Compra{"two missing", 3, 250, true}}) {
        SCOPED_TRACE(c.caso);
        Prefs::DeleteAll();
        TempDir pasta;
        DataFolder::SetRoot(pasta.path());
        Prefs::SetInt("AdsDiario", 3);  // videos left today: only a full store hides the button
        Abrir(c.pilhas, c.diamantes);
        // Shown by force so that the check after the purchase can tell whether buying the last
        // missing battery hid it.
        Objeto("Canvas/BtnAds").SetActive(true);
        Clicar("Canvas/BarraTopo/BtnLoja");
        EXPECT_TRUE(Objeto("Canvas/FundoBlur").activeSelf());
        EXPECT_EQ(Objeto("Canvas/PainelCompra").GetComponent<Animator>()->currentState(), "MoveFrente");
        // Drops the sound made by opening the shop, leaving only what the purchase itself plays.
        recorder.events.clear();
        // The counter keeps rising from case to case, so only the difference across the click is
        // compared.
        const int progressos = test::ProgressosMudados();
        Clicar("Canvas/PainelCompra/BtnComprar");
        EXPECT_EQ(test::ProgressosMudados() - progressos, c.aceita ? 1 : 0) << "the cloud profile hears of a purchase";
        const int pilhas = c.aceita ? c.pilhas + 1 : c.pilhas;
        const int diamantes = c.aceita ? c.diamantes - 100 : c.diamantes;
        EXPECT_EQ(Dados().LoadQtdPilhas(), pilhas);
        EXPECT_EQ(Dados().LoadDiamantes(), diamantes);
        EXPECT_EQ(Energia().QtdEnergiaFalta, 5 - pilhas);
        EXPECT_EQ(fases->txtQtdDiamante->text(), std::to_string(diamantes));
        EXPECT_EQ(IconesVisiveis(), pilhas);
        // True only when this purchase brought the fifth battery, as in 4 + 1. The panel then
        // slides back with a second button1 and the video button goes. The case that began at five
        // is refused, so its panel stays in front.
        const bool encheu = c.aceita && pilhas == 5;
        const std::vector<std::string> sons =
            !c.aceita ? std::vector<std::string>{"button2"}
                      : encheu ? std::vector<std::string>{"button1", "button1"} : std::vector<std::string>{"button1"};
        EXPECT_EQ(Sons(), sons);
        EXPECT_EQ(Objeto("Canvas/PainelCompra").GetComponent<Animator>()->currentState(),
                  encheu ? "MoveTras" : "MoveFrente");
        EXPECT_EQ(Objeto("Canvas/BtnAds").activeSelf(), !encheu);
        const Color preco = fases->txtPrecoPilha->color;
        // The price loses its green when the diamonds left no longer cover another battery: 99 and
        // 100 - 100 = 0 give 0, while 250 - 100 = 150 and the untouched 1000 give 1.
        EXPECT_EQ(preco.g, diamantes < 100 ? 0.0f : 1.0f);
        game.reset();
    }
}

TEST_F(ControleDeFasesTest, BatteryPurchaseWhoseSaveFailsIsRefusedAndCostsNothing) {
    // The battery count cannot be replaced (a folder took its name after the map opened): the
    // diamonds must not go without the battery.
    Abrir(3, 250);
    std::filesystem::remove(DataFolder::Root() / "Energia");
    // The inner folder keeps "Energia" from being empty, so it can be neither removed nor replaced
    // as a plain file would be, and saving the count fails.
    std::filesystem::create_directories(DataFolder::Root() / "Energia" / "dentro");
    Clicar("Canvas/BarraTopo/BtnLoja");
    recorder.events.clear();
    const int progressos = test::ProgressosMudados();
    // 250 diamonds cover the price and two batteries are missing, so the failed save is the only
    // reason left to refuse.
    Clicar("Canvas/PainelCompra/BtnComprar");
    EXPECT_EQ(Dados().LoadDiamantes(), 250);
    EXPECT_EQ(Energia().QtdEnergiaFalta, 2);
    EXPECT_EQ(fases->txtQtdDiamante->text(), "250");
    EXPECT_EQ(Sons(), std::vector<std::string>{"button2"});
    // The refusal must also leave no transaction file behind.
    EXPECT_FALSE(DataFolder::Exists(SalvarDados::kArquivoTransacao));
    EXPECT_EQ(test::ProgressosMudados(), progressos) << "a refused purchase tells the cloud profile nothing";
}

TEST_F(ControleDeFasesTest, PurchaseThatFillsTheStoreEndsTheCountdownWithoutAnExtraPayout) {
    Prefs::SetInt("tempoAtual", 2);
    Abrir(4, 300);
    ASSERT_TRUE(Energia().ContagemAtiva());
    game->Seconds(1.0);  // 0:01 left
    fases->ComprarPilha();
    EXPECT_EQ(Dados().LoadQtdPilhas(), 5);
    EXPECT_FALSE(fases->TxtRecargaEnergia->gameObject().activeSelf());
    // Runs past the moment the old countdown would have reached zero, 1 second away. A countdown
    // that outlived the purchase would pay a sixth battery here.
    game->Seconds(1.5);
    EXPECT_FALSE(Energia().ContagemAtiva());
    EXPECT_EQ(Dados().LoadQtdPilhas(), 5);
    EXPECT_EQ(Energia().QtdEnergiaFalta, 0);
}

TEST_F(ControleDeFasesTest, SwitchesTurnGrayWhenTheirSoundIsOff) {
    // In these preferences 1 means off and 0 means on. "sons" is left unset, which counts as on,
    // so its switch starts at full colour.
    Prefs::SetInt("musica", 1);
    Abrir();
    auto cor = [&](const std::string& botao) { return Objeto(botao).GetComponent<Image>()->color; };
    auto corTexto = [&](const std::string& botao) { return Objeto(botao + "/Texto").GetComponent<Text>()->color; };
    EXPECT_EQ(cor("Canvas/PainelConf/BtnMusica").r, 0.5f);
    EXPECT_EQ(corTexto("Canvas/PainelConf/BtnMusica").r, 0.5f);
    EXPECT_EQ(cor("Canvas/PainelConf/BtnSonsFX").r, 1.0f);
    Clicar("Canvas/PainelConf/BtnSonsFX");
    // The fallback passed to GetInt is the opposite of the expected value, here and for "musica"
    // below, so a click that stored nothing would fail the check.
    EXPECT_EQ(Prefs::GetInt("sons", 0), 1);
    EXPECT_EQ(cor("Canvas/PainelConf/BtnSonsFX").r, 0.5f);
    EXPECT_EQ(corTexto("Canvas/PainelConf/BtnSonsFX").r, 0.5f);
    Clicar("Canvas/PainelConf/BtnMusica");
    EXPECT_EQ(Prefs::GetInt("musica", 1), 0);
    EXPECT_EQ(cor("Canvas/PainelConf/BtnMusica").r, 1.0f);
}

TEST_F(ControleDeFasesTest, SettingsPanelSlidesInAndOutOverTheBackdrop) {
    Abrir();
    Clicar("Canvas/BtnConf");
    EXPECT_EQ(Objeto("Canvas/PainelConf").GetComponent<Animator>()->currentState(), "MoveFrente");
    EXPECT_TRUE(Objeto("Canvas/FundoBlur").activeSelf());
    Clicar("Canvas/PainelConf/BtnFechar");
    EXPECT_EQ(Objeto("Canvas/PainelConf").GetComponent<Animator>()->currentState(), "MoveTras");
    EXPECT_FALSE(Objeto("Canvas/FundoBlur").activeSelf());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(Sons(), (std::vector<std::string>{"button1", "button1"}));
}

TEST_F(ControleDeFasesTest, BackButtonOpensTheMainMenu) {
    Abrir();
    game->engine().AddSceneSource([](const std::string& nome, std::string&) -> std::optional<nlohmann::json> {
        if (nome != "Menu") return std::nullopt;
        return nlohmann::json{{"objects", nlohmann::json::array()}};
    });
    Clicar("Canvas/BtnVoltar");
    EXPECT_EQ(Sons(), std::vector<std::string>{"button1"});
    game->Frames(1);
    EXPECT_EQ(game->engine().activeScene().buildIndex, 0);
}

/// The table of one shipped language, key to text.
std::map<std::string, std::string> Tabela(const std::string& idioma) {
    // Binary mode hands the parser the file's exact bytes, with no line-end conversion on any
    // platform.
    std::ifstream arquivo(ContentRoot() / "localization" / (idioma + ".txt"), std::ios::binary);
    std::stringstream texto;
    texto << arquivo.rdbuf();
    const Traducao::Leitura leitura = Traducao::Ler(texto.str());
    // The message is built only when the check fails, which is when erro holds a value to
    // dereference.
    EXPECT_FALSE(leitura.erro) << idioma << ": " << *leitura.erro;
    std::map<std::string, std::string> out;
    // If a key appears twice, the later line wins.
    for (const auto& par : leitura.pares) out[par.chave] = par.texto;
    return out;
}

/// A label a player reads as words: numbers, the close cross and the game's name stay as they are.
bool Palavras(const std::string& texto) {
    if (texto == "X" || texto == "ZUBIRU") return false;
    // Taken as unsigned because isalpha is undefined for negative values, which UTF-8 bytes can be
    // in a signed char. One letter is enough, so "1:30" and "250" are not words.
    for (unsigned char c : texto)
        if (std::isalpha(c)) return true;
    return false;
}

TEST_F(ControleDeFasesTest, EveryWordedLabelOfTheMapAndItsVideoComesFromBothTables) {
    const auto ingles = Tabela("English");
    const auto portugues = Tabela("Portuguese");
    // The translation state is static and would leak into later tests. Clearing it in a destructor
    // also covers the early return of a failed ASSERT.
    struct Limpar {
        ~Limpar() {
            Traducao::stringList.clear();
            Traducao::currentLocalizationText.reset();
            Traducao::pastaConteudo.clear();
        }
    } limpar;
    Traducao::pastaConteudo = ContentRoot();
    // The language is chosen before the map opens, so the labels find the Portuguese table when
    // they take their text.
    ASSERT_TRUE(Traducao::SetLanguage(SystemLanguage::Portuguese));
    Abrir(4);
    // The video button starts hidden; its label takes its text when the button is first shown.
    Objeto("Canvas/BtnAds").SetActive(true);
    HouseVideo casa("HouseVideo", 0.0, 5.0);
    casa.Show(RewardedVideo::kPlacement, [](ShowResult) {});
    ASSERT_NE(game->engine().Find("HouseVideo"), nullptr);

    std::set<std::string> vistos;
    // Walks the whole object tree with an explicit stack, starting from every root so that the
    // video's objects are covered along with the map's.
    std::vector<GameObject*> pilha = game->engine().Roots();
    while (!pilha.empty()) {
        GameObject* o = pilha.back();
        pilha.pop_back();
        for (Transform* filho : o->transform().children()) pilha.push_back(&filho->gameObject());
        const Text* texto = o->GetComponent<Text>();
        const TxtTraducao* rotulo = o->GetComponent<TxtTraducao>();
        // Skips objects without text, and unkeyed text without words. A label with a key is
        // checked whatever it shows, and a worded one without a key goes on to fail below.
        if (!texto || (!rotulo && !Palavras(texto->text()))) continue;
        const std::string caminho = Engine::PathOf(*o);
        SCOPED_TRACE(caminho + " \"" + texto->text() + "\"");
        ASSERT_NE(rotulo, nullptr) << "a worded label without a translation key";
        EXPECT_EQ(ingles.count(rotulo->key), 1u) << rotulo->key;
        // Has to stop the test, unlike the English check, because at() on the next line throws for
        // an absent key.
        ASSERT_EQ(portugues.count(rotulo->key), 1u) << rotulo->key;
        EXPECT_EQ(texto->text(), portugues.at(rotulo->key));
        vistos.insert(caminho);
    }
    // Proves that the walk reached these labels; without it, a walk that found nothing would pass.
    for (const char* caminho : {"Canvas/PainelConf/Titulo", "Canvas/PainelConf/BtnMusica/Texto",
                                "Canvas/PainelConf/BtnSonsFX/Texto", "Canvas/PainelCompra/Titulo",
                                "Canvas/PainelCompra/BtnComprar/Texto", "Canvas/BtnAds/Texto", "HouseVideo/Subtitulo",
                                "HouseVideo/Chamada"})
        EXPECT_EQ(vistos.count(caminho), 1u) << caminho;
}

TEST_F(ControleDeFasesTest, MapWorksWithoutThePersistentControllers) {
    // Replaces the fixture's game and loads the map scene directly, so no object carrying the save
    // and energy controllers exists. The map has to be fetched by hand because Abrir is not used.
    game = std::make_unique<Headless>();
    game->engine().SetBuildList({"Menu", "MenuFases", "Fase1", "Fase2"});
    ASSERT_TRUE(game->engine().LoadSceneNow("MenuFases"));
    game->Frames(2);
    fases = ControleDeFases::instance.get();
    ASSERT_NE(fases, nullptr);
    // The build list names two levels, Fase1 and Fase2, and the map makes one button for each.
    EXPECT_EQ(Botoes().size(), 2u);
    EXPECT_EQ(IconesVisiveis(), 0);
    // With no store to read or spend from, both the purchase and the level click must do nothing,
    // and the map stays open.
    fases->ComprarPilha();
    Botoes()[0]->gameObject().GetComponent<Button>()->OnClick();
    game->Frames(1);
    EXPECT_EQ(game->engine().activeScene().name, "MenuFases");
}

}  // namespace
