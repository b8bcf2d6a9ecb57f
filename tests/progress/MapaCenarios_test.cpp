// The level map of a long game: one stretch per setting under the buttons of its levels, named by
// a ribbon where it begins, that scrolls with them; and the map opening on the first open level.
#include <gtest/gtest.h>

#include "localization/Traducao.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/ui/Widgets.h"
#include "progress/MapaFixture.h"
#include "shared/Cenario.h"

using namespace zb;
using namespace zb::test;

namespace {

class MapaCenarios : public MapaFixture {
protected:
    void SetUp() override {
        MapaFixture::SetUp();
        Traducao::pastaConteudo = ContentRoot();
        ASSERT_TRUE(Traducao::SetLanguage(SystemLanguage::English));
    }
    void TearDown() override {
        Traducao::stringList.clear();
        Traducao::currentLocalizationText.reset();
        Traducao::pastaConteudo.clear();
        MapaFixture::TearDown();
    }
    std::vector<Transform*> Trechos() { return Objeto("Canvas/Mapa/Trechos").transform().children(); }
    /// Where a button of the list shows in the scrolling area, reference pixels from its centre.
    float NaArea(const BotaoFases* b) { return b->transform().localPosition.y + fases->localBtns->localPosition.y; }
    float MeiaArea() { return Objeto("Canvas/Mapa").GetComponent<RectTransform>()->size.y * 0.5f; }
};

std::vector<int> Ganhas(int ate, int total) {
    std::vector<int> estados(static_cast<size_t>(total), 0);
    for (int n = 1; n <= total; ++n) estados[static_cast<size_t>(n - 1)] = n <= ate ? 2 : n == ate + 1 ? 1 : 0;
    return estados;
}

}  // namespace

TEST_F(MapaCenarios, EachSettingHasAStretchUnderItsLevelsNamedWhereItBegins) {
    std::string error;
    const auto cenarios = level::LoadCenarios(ContentRoot(), error);
    ASSERT_TRUE(cenarios) << error;
    struct Case {
        int qtdFases;
        std::vector<const char*> nomes;  // the ribbons, top to bottom
    } cases[] = {
        {100, {"Boiler Room", "Sewer", "Factory Floor", "Laboratory", "Rooftop at Night"}},
        {30, {"Boiler Room", "Sewer"}},
        {5, {"Boiler Room"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.qtdFases) + " levels");
        Abrir(5, 0, {}, c.qtdFases);
        const std::vector<BotaoFases*> botoes = Botoes();
        ASSERT_EQ(botoes.size(), static_cast<size_t>(c.qtdFases)) << "the stretches are no level buttons";
        const std::vector<Transform*> trechos = Trechos();
        ASSERT_EQ(trechos.size(), c.nomes.size());
        const float alto = fases->localBtns->gameObject().GetComponent<RectTransform>()->size.y * 0.5f;
        float acima = alto;  // the bottom of the stretch above: the next one starts there
        for (size_t k = 0; k < trechos.size(); ++k) {
            const level::Cenario& cenario = (*cenarios)[k];
            GameObject& trecho = trechos[k]->gameObject();
            EXPECT_EQ(trecho.GetComponent<Image>()->sprite, cenario.mapa);
            const float meio = trechos[k]->localPosition.y, meia = trecho.GetComponent<RectTransform>()->size.y * 0.5f;
            EXPECT_FLOAT_EQ(meio + meia, acima) << "no gap and no overlap between two stretches";
            acima = meio - meia;
            // Every level of the setting lies wholly on its stretch.
            const int ultima = k + 1 < cenarios->size() ? (*cenarios)[k + 1].primeiraFase - 1 : c.qtdFases;
            for (int n = cenario.primeiraFase; n <= std::min(ultima, c.qtdFases); ++n) {
                const float y = botoes[static_cast<size_t>(n - 1)]->transform().localPosition.y;
                const float metade = botoes[static_cast<size_t>(n - 1)]->gameObject().GetComponent<RectTransform>()->size.y * 0.5f;
                EXPECT_LE(y + metade, meio + meia) << "level " << n;
                EXPECT_GE(y - metade, meio - meia) << "level " << n;
            }
            Transform* faixa = trechos[k]->Find("Faixa");
            ASSERT_NE(faixa, nullptr);
            EXPECT_TRUE(faixa->gameObject().activeSelf());
            EXPECT_EQ(faixa->Find("Nome")->gameObject().GetComponent<Text>()->text(), c.nomes[k]);
            // The ribbon lies above the setting's first row, clear of its buttons.
            const BotaoFases* primeira = botoes[static_cast<size_t>(cenario.primeiraFase - 1)];
            const float faixaY = meio + faixa->localPosition.y;
            const float faixaMeia = faixa->gameObject().GetComponent<RectTransform>()->size.y * 0.5f;
            EXPECT_GE(faixaY - faixaMeia,
                      primeira->transform().localPosition.y + primeira->gameObject().GetComponent<RectTransform>()->size.y * 0.5f - 1);
        }
        EXPECT_FLOAT_EQ(acima, -alto) << "the last stretch reaches the end of the list";
        game.reset();
    }
}

TEST_F(MapaCenarios, TheMapOpensOnTheFirstOpenLevelAsNearTheMiddleAsTheListAllows) {
    struct Case {
        const char* what;
        std::vector<int> estados;
        int aberta;      // the level that must show
        int lugar;       // -1: the list at its top, 1: at its bottom, 0: the level in the middle
    } cases[] = {
        {"a fresh game", {}, 1, -1},
        {"44 levels won", Ganhas(44, 100), 45, 0},
        {"level 7 open again after 9 won", {2, 2, 2, 2, 2, 2, 1, 2, 2, 1}, 7, -1},
        {"all won", Ganhas(100, 100), 100, 1},
        {"98 won", Ganhas(98, 100), 99, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir caso;  // each case starts from its own save files
        DataFolder::SetRoot(caso.path());
        Abrir(5, 0, c.estados, 100);
        const std::vector<BotaoFases*> botoes = Botoes();
        const BotaoFases* aberta = botoes[static_cast<size_t>(c.aberta - 1)];
        const float metade = aberta->gameObject().GetComponent<RectTransform>()->size.y * 0.5f;
        EXPECT_LE(NaArea(aberta) + metade, MeiaArea()) << "level " << c.aberta << " shows whole";
        EXPECT_GE(NaArea(aberta) - metade, -MeiaArea()) << "level " << c.aberta << " shows whole";
        const float dentro = fases->localBtns->gameObject().GetComponent<RectTransform>()->size.y;
        const float topo = MeiaArea() - dentro * 0.5f;
        if (c.lugar < 0) {
            EXPECT_FLOAT_EQ(fases->localBtns->localPosition.y, topo);
        } else if (c.lugar > 0) {
            EXPECT_FLOAT_EQ(fases->localBtns->localPosition.y, -topo);
        } else {
            EXPECT_NEAR(NaArea(aberta), 0, 1);
        }
        EXPECT_FLOAT_EQ(Objeto("Canvas/Mapa/Trechos").transform().localPosition.y, fases->localBtns->localPosition.y);
        game.reset();
        Prefs::DeleteAll();
    }
}

TEST_F(MapaCenarios, TheStretchesScrollWithTheButtonsUnderAPointerDrag) {
    Abrir(5, 0, {}, 100);
    // Presses find their target on the drawn screen.
    std::string error;
    ASSERT_NE(CreateHeadlessScreen(game->engine(), error), nullptr) << error;
    game->Frames(1);
    Transform& lista = *fases->localBtns;
    Transform& trechos = Objeto("Canvas/Mapa/Trechos").transform();
    const float antes = lista.localPosition.y;
    // A drag up the screen from the middle of the map, through the game's pointer input.
    game->Press({540, 1500});
    for (int i = 1; i <= 10; ++i) game->Drag({540, 1500 - 80.0f * i});
    game->Release({540, 700});
    game->Frames(1);
    EXPECT_GT(lista.localPosition.y, antes + 700) << "the list scrolled";
    EXPECT_FLOAT_EQ(trechos.localPosition.y, lista.localPosition.y);
    EXPECT_EQ(game->engine().activeScene().name, "MenuFases") << "the drag opened no level";
}
