// The main menu on the shipped menu scene with a small test catalogue: the skin shop's ids and
// price order, buying for coins and diamonds, wearing and taking off, the panel guards, and the
// coin exchange. Everything is checked in the save files and the texts a player sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "audio/ControleDeAudio.h"
#include "level/ControleSkins.h"
#include "level/IdentificaSkins.h"
#include "localization/Traducao.h"
#include "localization/TxtTraducao.h"
#include "menu/ControleMenu.h"
#include "menu/FireFace.h"
#include "menu/PainelSkin.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/PreferenceStore.h"
#include "progress/SalvarDados.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// One catalogue row. Its position gives the skin id, counted from 1, so TA is 1 and TF is 6. valor
// is the coin price and diamante the diamond price.
struct SkinDeTeste {
    const char* nome;
    int tipo, valor, diamante;
};
// Catalogue order; the display order is coin price, then diamond price, then id.
const SkinDeTeste kCatalogo[] = {
    {"TA", 0, 50, 0}, {"TB", 1, 0, 5}, {"TC", 2, 20, 0}, {"TD", 3, 50, 0}, {"TE", 4, 0, 0}, {"TF", 0, 0, 5},
};

// Gives each test its own copy of the content and its own data folder. SetUp only prepares the
// files and the scene; a test calls Abrir itself, and may call it again to see what a second start
// makes of the same saves.
class ControleMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The templates below are written into this copy, so the shipped content stays as it is.
        fs::copy(test::ContentRoot(), conteudo.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        json lista = json::array();
        for (const SkinDeTeste& s : kCatalogo) {
            json t = {{"name", s.nome},
                      {"position", {0, 0.5, 0}},
                      {"components",
                       {{{"type", "SpriteRenderer"}, {"sprite", "skin_coroa"}},
                        {{"type", "IdentificaSkins"}, {"tipo", s.tipo}, {"valor", s.valor}, {"ValorDiamante", s.diamante}}}}};
            // The stream is a temporary, so the file is closed and complete at the end of the
            // statement, before a scene can load it.
            std::ofstream(conteudo.path() / "templates" / (std::string(s.nome) + ".json")) << t.dump();
            // The list carries only the template name. Type and prices come from the template's
            // IdentificaSkins, and the id from the place in the list.
            lista.push_back({{"GoSkins", s.nome}});
        }
        std::ifstream in(conteudo.path() / "scenes" / "Menu.json");
        cena = json::parse(in);
        // The kept objects go into a new array, because erasing from the one being walked would
        // upset the loop.
        json objetos = json::array();
        for (json& o : cena["objects"]) {
            if (o.value("template", "") == "SkinsLista") {
                // The shop takes its catalogue from the skin list, as the levels do.
                o["override"] = {{{"path", "."}, {"component", "ControleSkins"}, {"fields", {{"ListaSkins", lista}}}}};
            } else if (o.contains("template")) {
                continue;  // the cloud profile and its notices
            }
            if (o.value("name", "") == "ControleMenu") {
                // Both packs carry the same Id on purpose: only numbering done by the menu can
                // turn them into 1 and 2.
                o["components"][0]["listaVendaMoeda"] = {{{"Id", 7}, {"QtdProduto", 100}, {"Bonus", 20}, {"Preco", 10}},
                                                         {{"Id", 7}, {"QtdProduto", 300}, {"Bonus", 75}, {"Preco", 25}}};
            }
            if (o.value("name", "") == "Canvas") {
                json filhos = json::array();
                for (json& f : o["children"])
                    if (f.value("name", "") != "BtnConectar") filhos.push_back(f);  // points at the notices
                o["children"] = filhos;
            }
            objetos.push_back(o);
        }
        cena["objects"] = objetos;
        DataFolder::SetRoot(dados.path());
        Prefs::DeleteAll();
    }
    void TearDown() override {
        Prefs::DeleteAll();
        DataFolder::SetRoot({});
    }
    /// Opens the menu and runs its first frame.
    void Abrir() {
        game.reset();  // the controllers of an earlier run must be gone before the next claims
        game = std::make_unique<test::Headless>(conteudo.path());
        game->engine().SetBuildList({"Menu", "MenuFases"});
        // A failed ASSERT returns from Abrir only, not from the test. That is why callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE; without it they would go on with a null or stale menu.
        ASSERT_TRUE(game->Load(cena, "Menu", 0)) << game->engine().lastLoadError();
        game->Frames(1);
        // Points into the running game, so it is good only until the next Abrir, which sets it
        // anew.
        menu = ControleMenu::instance.get();
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(SalvarDados::instance.get(), nullptr);
        // Sounds and animations of the start are dropped, so the tests count only what their own
        // actions cause.
        recorder.events.clear();
    }
    SalvarDados& Store() { return *SalvarDados::instance.get(); }
    // Looks a panel up by skin id, since its place on screen follows the price. Gives null for an
    // unknown id, and the callers don't check, so ask only for ids 1 to 6.
    PainelSkin* Painel(int id) {
        for (PainelSkin* p : menu->listaPainelSkin)
            if (p->ID == id) return p;
        return nullptr;
    }
    /// Ids of the skins worn by the menu figure (children not on their way out).
    std::vector<int> Vestidas() {
        std::vector<int> ids;
        // A skin just taken off can stay among the children until a frame has run. Skipping
        // destroyed ones lets a test look right after a purchase.
        for (Transform* t : menu->LocalZubiru->transform().children())
            if (!t->gameObject().destroyed()) ids.push_back(t->gameObject().GetComponent<IdentificaSkins>()->id);
        return ids;
    }
    // Names of the sources played since the events were last cleared, in order. Other sound
    // actions are left out.
    std::vector<std::string> Sons() {
        std::vector<std::string> out;
        for (auto& e : recorder.Of("sound"))
            if (e["action"] == "play") out.push_back(e["source"]);
        return out;
    }
    // Ids of the panels whose worn mark is showing. Compared with Vestidas, it tells whether the
    // shop and the figure agree.
    std::vector<int> Marcas() {
        std::vector<int> ids;
        for (PainelSkin* p : menu->listaPainelSkin)
            if (p->skinAtiva->enabled) ids.push_back(p->ID);
        return ids;
    }
    // Takes the player's route: tap the panel, then confirm. Meant for a skin not yet bought,
    // because a tap on a bought one puts it on or takes it off without a confirmation.
    void Comprar(int id, bool diamante) {
        Painel(id)->AbrirPainelConf();
        if (diamante) menu->ConfirmaCompraSkinDiamante();
        else menu->ConfirmaCompraSkinMoeda();
    }

    // Members are destroyed in reverse order, so the game goes before the recorder and the folders
    // it works with. Keep game declared after them.
    test::TempDir conteudo, dados;
    test::Recorder recorder;
    json cena;
    std::unique_ptr<test::Headless> game;
    ControleMenu* menu = nullptr;
};

}  // namespace

TEST_F(ControleMenuTest, PanelsCarryCatalogueIdsAndShowInPriceOrder) {
    ASSERT_NO_FATAL_FAILURE(Abrir());
    std::vector<int> mostrados;
    // Reads the children of the shop's container, since their order is what the player sees. Skin
    // 5 costs nothing, 2 and 6 cost 5 diamonds, 3 costs 20 coins, 1 and 4 cost 50, which gives 5,
    // 2, 6, 3, 1, 4.
    for (Transform* t : menu->localSkins->children()) mostrados.push_back(t->gameObject().GetComponent<PainelSkin>()->ID);
    EXPECT_EQ(mostrados, (std::vector<int>{5, 2, 6, 3, 1, 4})) << "equal prices keep catalogue order";
    struct Case {
        int id;
        std::string preco;
        bool iconeDiamante;
    };
    // Skin 5 is the edge case: with both prices at zero it counts as a diamond skin and shows "0"
    // with the diamond icon.
    for (const Case& c : {Case{1, "50", false}, Case{2, "5", true}, Case{3, "20", false}, Case{5, "0", true}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Painel(c.id)->TxtValor->text(), c.preco);
        EXPECT_EQ(Painel(c.id)->imageMoedaDiamante->sprite == menu->imgDiamante, c.iconeDiamante);
    }
    EXPECT_TRUE(Marcas().empty());
}

TEST_F(ControleMenuTest, BuyingWithExactlyThePriceWearsTheSkinAndRefusesTheNextOne) {
    ASSERT_NO_FATAL_FAILURE(Abrir());
    // Exactly the price of skin 1, so a balance equal to the price must be enough: 50 - 50 = 0.
    Store().SalvarMoedas(50);
    Comprar(1, false);
    EXPECT_EQ(Store().LoadMoedas(), 0);
    // The fields are id, type, bought and in use.
    EXPECT_EQ(Store().LoadDadosSkins(1), (SalvarDados::DadosSkins{1, TipoSkin::chapeu, true, true}));
    EXPECT_EQ(Painel(1)->TxtValor->text(), "purchased");
    // The skin shop and the exchange each have their own coin text, and one purchase has to update
    // both.
    EXPECT_EQ(menu->TxtQtdMoedasSkins->text(), "0");
    EXPECT_EQ(menu->TxtQtdMoedasVenda->text(), "0");
    EXPECT_FALSE(menu->PainelConf->activeSelf());
    EXPECT_EQ(Vestidas(), std::vector<int>{1});
    EXPECT_EQ(Marcas(), std::vector<int>{1});

    recorder.events.clear();
    // Skin 3 costs 20 coins and the balance is now 0, so the panel opens but its price is red.
    Painel(3)->AbrirPainelConf();
    EXPECT_EQ(menu->TxtPainelConfMoeda->color, Color::Red()) << "the hint shows too few coins";
    menu->ConfirmaCompraSkinMoeda();
    // button1 comes from opening the panel, button2 from the refusal.
    EXPECT_EQ(Sons(), (std::vector<std::string>{"button1", "button2"}));
    EXPECT_TRUE(menu->PainelConf->activeSelf()) << "a refusal leaves the panel open";
    EXPECT_FALSE(Store().LoadDadosSkins(3).has_value());
    EXPECT_EQ(Store().LoadMoedas(), 0);
}

TEST_F(ControleMenuTest, FreeDiamondSkinIsBoughtWithNoDiamondsAndReplacesTheWornOne) {
    ASSERT_NO_FATAL_FAILURE(Abrir());
    // Pays for skin 3 to the last coin. No diamonds are stored, so skin 5 is then bought with 0
    // for a price of 0.
    Store().SalvarMoedas(20);
    Comprar(3, false);
    game->Frames(1);
    Comprar(5, true);
    EXPECT_EQ(Store().LoadDiamantes(), 0);
    EXPECT_EQ(Store().LoadDadosSkins(5), (SalvarDados::DadosSkins{5, TipoSkin::uniforme, true, true}));
    // The replaced skin stays bought and only loses its in-use flag. The two skins have different
    // types, so this also shows that just one skin is worn at a time, whatever its type.
    EXPECT_EQ(Store().LoadDadosSkins(3), (SalvarDados::DadosSkins{3, TipoSkin::capacete, true, false}));
    EXPECT_EQ(Painel(3)->TxtValor->text(), "purchased");
    EXPECT_EQ(Vestidas(), std::vector<int>{5});
    EXPECT_EQ(Marcas(), std::vector<int>{5});
}

TEST_F(ControleMenuTest, TappingTheWornPanelTakesItOffAndPutsItBackForFree) {
    ASSERT_NO_FATAL_FAILURE(Abrir());
    // 70 - 20 leaves 50 after the purchase. The same 50 at the end proves that taking the skin off
    // and putting it back cost nothing.
    Store().SalvarMoedas(70);
    Comprar(3, false);
    game->Frames(1);
    // The skin is bought and worn, so this tap takes it off; the next tap finds it bought but not
    // worn and puts it on.
    Painel(3)->AbrirPainelConf();
    game->Frames(1);
    EXPECT_TRUE(Vestidas().empty());
    EXPECT_FALSE(Store().LoadDadosSkins(3)->Usando);
    EXPECT_TRUE(Marcas().empty());
    Painel(3)->AbrirPainelConf();
    EXPECT_EQ(Vestidas(), std::vector<int>{3});
    EXPECT_TRUE(Store().LoadDadosSkins(3)->Usando);
    EXPECT_FALSE(menu->PainelConf->activeSelf()) << "no confirmation for a bought skin";
    EXPECT_EQ(Store().LoadMoedas(), 50);
}

TEST_F(ControleMenuTest, SecondConfirmOfTheSameSaleChargesNothing) {
    ASSERT_NO_FATAL_FAILURE(Abrir());
    Store().SalvarMoedas(200);
    Painel(1)->AbrirPainelConf();
    menu->ConfirmaCompraSkinMoeda();
    menu->ConfirmaCompraSkinMoeda();  // a second tap reaching the hidden button
    // One sale: 200 - 50 = 150. A second charge would leave 100.
    EXPECT_EQ(Store().LoadMoedas(), 150);
    // Two taps on a panel before it closes leave one preview, at index 2.
    Painel(3)->AbrirPainelConf();
    Painel(3)->AbrirPainelConf();
    game->Frames(1);
    // The panel has two children of its own, and the preview makes three. A preview left over from
    // the first tap would make four.
    EXPECT_EQ(menu->PainelConf->transform().childCount(), 3);
    menu->FecharPainel();
    // The closed preview leaves the child list only once a frame has run, so count after the
    // frame.
    game->Frames(1);
    EXPECT_EQ(menu->PainelConf->transform().childCount(), 2);
    menu->FecharPainel();  // with no preview: destroys nothing
    game->Frames(1);
    EXPECT_EQ(menu->PainelConf->transform().childCount(), 2);
}

TEST_F(ControleMenuTest, ResetWithNothingWornOnlyClicksAndResetTakesTheOutfitOff) {
    ASSERT_NO_FATAL_FAILURE(Abrir());
    menu->ResetarSkin();
    EXPECT_EQ(Sons(), std::vector<std::string>{"button1"});
    // The id is worked out from the element's address within kCatalogo, so the loop must take a
    // reference; a copy would have an unrelated address. No record may exist for ids 1 to 6.
    for (const SkinDeTeste& s : kCatalogo) EXPECT_FALSE(Store().LoadDadosSkins(&s - kCatalogo + 1).has_value());
    Store().SalvarMoedas(50);
    Comprar(1, false);
    menu->ResetarSkin();
    game->Frames(1);
    EXPECT_TRUE(Vestidas().empty());
    // Reset clears only the in-use flag; the skin remains bought.
    EXPECT_EQ(Store().LoadDadosSkins(1), (SalvarDados::DadosSkins{1, TipoSkin::chapeu, true, false}));
    EXPECT_TRUE(Marcas().empty());
}

TEST_F(ControleMenuTest, TwoRecordsInUseLeaveTheLaterOneWorn) {
    DataFolder::SetRoot(dados.path());
    {
        ASSERT_NO_FATAL_FAILURE(Abrir());
        // Written straight to the store, past the menu's rule of one worn skin, to make a state
        // that buying and tapping would not leave behind.
        Store().SalvarSkinsUsando(2, TipoSkin::oculos, true);
        Store().SalvarSkinsUsando(4, TipoSkin::roupa, true);
    }
    // The second start reads the two records from the same data folder. It wears skin 4 and also
    // clears the flag of skin 2 in the save, so the conflict does not come back.
    ASSERT_NO_FATAL_FAILURE(Abrir());
    EXPECT_EQ(Vestidas(), std::vector<int>{4});
    EXPECT_FALSE(Store().LoadDadosSkins(2)->Usando);
    EXPECT_TRUE(Store().LoadDadosSkins(4)->Usando);
    EXPECT_EQ(Marcas(), std::vector<int>{4});
}

TEST_F(ControleMenuTest, OpenPanelGuardAndSwitchingToTheExchange) {
    ASSERT_NO_FATAL_FAILURE(Abrir());
    menu->BtnAbrirSkins();
    // The skin shop is already open, so neither this press nor the next starts an animation. The
    // count stays at the one from the first press.
    menu->BtnAbrirVendas();
    menu->BtnAbrirSkins();
    EXPECT_EQ(recorder.Of("anim").size(), 1u) << "both open buttons are ignored while a shop is open";
    menu->BtnTrocaParaLoja();
    auto anims = recorder.Of("anim");
    // The list still holds the first opening at index 0. The switch adds two more: the skin shop
    // moves back, then the exchange moves forward.
    ASSERT_EQ(anims.size(), 3u);
    EXPECT_EQ(anims[1]["object"], "Canvas/PainelLojaSkins");
    EXPECT_EQ(anims[1]["state"], "MoveTras");
    EXPECT_EQ(anims[2]["object"], "Canvas/PainelLojaVendas");
    EXPECT_EQ(anims[2]["state"], "MoveFrente");
    EXPECT_EQ(Sons(), (std::vector<std::string>{"button0", "button0", "button0"}));
}

TEST_F(ControleMenuTest, CoinPacksGetIdsAndBonusTextsAndSellWhileDiamondsLast) {
    ASSERT_NO_FATAL_FAILURE(Abrir());
    ASSERT_EQ(menu->listaVendaMoeda.size(), 2u);
    // The scene gave both packs Id 7; the menu has renumbered them by place in the list.
    EXPECT_EQ(menu->listaVendaMoeda[0].Id, 1);
    EXPECT_EQ(menu->listaVendaMoeda[1].Id, 2);
    Transform* primeiro = menu->localVenda->GetChild(0);
    EXPECT_EQ(primeiro->Find("Bonus")->gameObject().GetComponent<Text>()->text(), "+ 20 Bonus");
    EXPECT_EQ(primeiro->Find("Moedas")->gameObject().GetComponent<Text>()->text(), "100");

    // Enough for two packs at 10 diamonds each and no more.
    Store().SalvarDiamantes(20);
    primeiro->gameObject().SendClick();
    EXPECT_TRUE(Sons().empty()) << "opening the pack panel plays nothing";
    // The panel spells the bonus word differently from the card above. The test pins both texts as
    // the player sees them, and EscritoPeloJogo accepts both.
    EXPECT_EQ(menu->txtQtdPainelMoedaBonus->text(), "+ 20 Bonuns");
    EXPECT_EQ(menu->txtPainelMoedaPreco->color, Color::White());
    menu->ConfirmaCompraMoeda();
    // Unlike the skin confirmation, the pack panel stays open after a sale, so a second confirm is
    // a second purchase. Each pays 100 + 20 coins, hence 240 in all.
    menu->ConfirmaCompraMoeda();
    EXPECT_EQ(Store().LoadDiamantes(), 0) << "exactly the price of two packs";
    EXPECT_EQ(Store().LoadMoedas(), 240);
    EXPECT_EQ(menu->TxtQtdDiamanteVenda->text(), "0");
    // No diamonds are left, so this confirm only plays button2 and the coins stay at 240.
    menu->ConfirmaCompraMoeda();
    EXPECT_EQ(Sons(), (std::vector<std::string>{"button1", "button1", "button2"}));
    EXPECT_EQ(Store().LoadMoedas(), 240);
    menu->FecharPainelCompraMoeda();
    EXPECT_EQ(Sons().back(), "button1");
    menu->ConfirmaCompraMoeda();  // the closed panel sells nothing
    // Two sales, one refusal and the closing click make four. A confirm that still worked on the
    // closed panel would add a fifth sound.
    EXPECT_EQ(Sons().size(), 4u);
}

TEST_F(ControleMenuTest, ShopSaveThatFailsIsRefusedAndCostsNothing) {
    // A folder under the name of the file the purchase writes second: the first write is undone.
    struct Caso {
        // nome labels the failure output, bloqueado is the save file that cannot be written, and
        // comprar makes the purchase that needs it.
        const char* nome;
        const char* bloqueado;
        std::function<void(ControleMenu&)> comprar;
    };
    const Caso casos[] = {
        {"a skin for coins", "DadosSkins1", [this](ControleMenu&) { Comprar(1, false); }},
        {"a coin pack", "Moedas", [](ControleMenu& m) {
             m.localVenda->GetChild(0)->gameObject().SendClick();
             m.ConfirmaCompraMoeda();
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Clears the saves of the case before, so both start from an empty store.
        std::filesystem::remove_all(DataFolder::Root());
        // Opened before the file is blocked, so only the purchase meets the failure, not the start
        // of the menu.
        ASSERT_NO_FATAL_FAILURE(Abrir());
        // In the pack case Moedas is the blocked file itself, so no coins are stored beforehand
        // and the expected balance is 0.
        if (std::string(c.bloqueado) != "Moedas") Store().SalvarMoedas(80);
        Store().SalvarDiamantes(30);
        // The inner folder keeps the blocking one from being empty, so a plain delete or a rename
        // onto it can't clear the way.
        std::filesystem::create_directories(DataFolder::Root() / c.bloqueado / "dentro");
        recorder.events.clear();
        c.comprar(*menu);
        // The pack costs 10 diamonds, so 20 here would mean that the first write was kept although
        // the coins failed to save.
        EXPECT_EQ(Store().LoadDiamantes(), 30);
        // For the skin, 30 coins would mean 80 - 50 was charged without a skin being recorded.
        EXPECT_EQ(Store().LoadMoedas(), std::string(c.bloqueado) != "Moedas" ? 80 : 0);
        EXPECT_FALSE(Store().LoadDadosSkins(1));
        ASSERT_FALSE(Sons().empty());
        EXPECT_EQ(Sons().back(), "button2") << "refused like a short balance";
        // After the undo no transaction file may remain.
        EXPECT_FALSE(DataFolder::Exists(SalvarDados::kArquivoTransacao));
        std::filesystem::remove_all(DataFolder::Root() / c.bloqueado);
    }
}

TEST_F(ControleMenuTest, MenuStartRestoresTheStoredSoundSwitch) {
    struct Caso {
        const char* nome;
        // Empty means that the key was never written. The stored sense is inverted: 1 is muted, 0
        // is audible.
        std::optional<int> sons;
        bool mudo;
    };
    for (const Caso& c : {Caso{"never switched", std::nullopt, false}, Caso{"switched off", 1, true},
                          Caso{"switched back on", 0, false}}) {
        SCOPED_TRACE(c.nome);
        Prefs::DeleteAll();
        if (c.sons) Prefs::SetInt("sons", *c.sons);
        // The switch is read when the menu starts, so each case needs a fresh start after its
        // preference is set.
        ASSERT_NO_FATAL_FAILURE(Abrir());
        ControleDeAudio* audio = ControleDeAudio::instance.get();
        ASSERT_NE(audio, nullptr);
        ASSERT_NE(audio->sonsFX, nullptr);
        EXPECT_EQ(audio->sonsFX->mute(), c.mudo);
    }
}

TEST(MenuDoJogo, ShopSellsTheSkinListOfTheLevelsUnderTheSameIds) {
    test::TempDir dados;
    DataFolder::SetRoot(dados.path());
    Prefs::DeleteAll();
    Prefs::SetInt("avisoLog", 1);
    {
        // Lives in an inner block so that the game is gone before the preferences are deleted and
        // the data root is reset below.
        test::Headless game;
        ASSERT_TRUE(game.engine().LoadBuildList());
        ASSERT_TRUE(game.engine().LoadSceneNow("Menu")) << game.engine().lastLoadError();
        game.Frames(1);
        ControleMenu* menu = ControleMenu::instance.get();
        ControleSkins* skins = ControleSkins::instance.get();
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(skins, nullptr);
        ASSERT_FALSE(skins->ListaSkins.empty());
        // Equal sizes come first, as the loop uses one index for both lists.
        ASSERT_EQ(menu->ListaSkins.size(), skins->ListaSkins.size());
        ASSERT_EQ(menu->listaPainelSkin.size(), skins->ListaSkins.size());
        for (size_t i = 0; i < skins->ListaSkins.size(); ++i) {
            SCOPED_TRACE(skins->ListaSkins[i].GoSkins.name);
            EXPECT_EQ(menu->ListaSkins[i].GoSkins.name, skins->ListaSkins[i].GoSkins.name);
            // Ids are places in the list counted from 1. Saved skins are kept under these ids, so
            // changing the order of the list would make old saves point at other skins.
            EXPECT_EQ(menu->ListaSkins[i].IDSkins, static_cast<int>(i + 1));
            EXPECT_EQ(menu->ListaSkins[i].Tipo, ControleSkins::TipoDoModelo(skins->ListaSkins[i].GoSkins));
        }
    }
    Prefs::DeleteAll();
    DataFolder::SetRoot({});
}

namespace {
using zb::test::Idioma;

// Reads a shipped table with the game's own parser, so the expected texts are split just as the
// game splits them. If a key occurs twice the last text wins. A missing file gives an empty table,
// which shows up later as a missing key.
std::map<std::string, std::string> Tabela(const std::string& idioma) {
    std::ifstream arquivo(test::ContentRoot() / "localization" / (idioma + ".txt"), std::ios::binary);
    std::stringstream texto;
    texto << arquivo.rdbuf();
    std::map<std::string, std::string> out;
    for (const auto& par : Traducao::Ler(texto.str()).pares) out[par.chave] = par.texto;
    return out;
}

/// A label a player reads as words: numbers, the close cross and the game's name stay as they are.
bool Palavras(const std::string& texto) {
    if (texto == "X" || texto == "ZUBIRU") return false;
    // unsigned char matters: isalpha is undefined for negative values, which bytes of accented
    // UTF-8 letters can be as plain char. "50" has no letter and gives false, "+ 20 Bonus" gives
    // true.
    for (unsigned char c : texto)
        if (std::isalpha(c)) return true;
    return false;
}

/// The texts the shop builds itself, English in every language: "purchased" and the bonuses.
bool EscritoPeloJogo(const std::string& texto) {
    // The amount in the middle is left open: "+ 20 Bonus" and "+ 75 Bonuns" both match.
    return texto == "purchased" ||
           (texto.starts_with("+ ") && (texto.ends_with(" Bonus") || texto.ends_with(" Bonuns")));
}
}  // namespace

TEST(MenuDoJogo, EveryShippedSkinPreviewSitsOnItsCardAndItsConfirmationPanelClearOfTheTexts) {
    test::TempDir dados;
    DataFolder::SetRoot(dados.path());
    Prefs::DeleteAll();
    Prefs::SetInt("avisoLog", 1);
    {
        test::Headless game;
        ASSERT_TRUE(game.engine().LoadBuildList());
        ASSERT_TRUE(game.engine().LoadSceneNow("Menu")) << game.engine().lastLoadError();
        game.Frames(1);
        ControleMenu* menu = ControleMenu::instance.get();
        ASSERT_NE(menu, nullptr);
        ASSERT_FALSE(menu->listaPainelSkin.empty());
        /// The rectangle of a widget in the panel's units: x0, y0, x1, y1.
        auto retangulo = [](const Transform& painel, const GameObject& o) {
            // Goes from the widget's units to world and from there into the panel's, so rectangles
            // of widgets at different depths can be compared.
            const Affine2 m = painel.LocalToWorld().Inverse() * o.transform().LocalToWorld();
            const auto* r = o.GetComponent<RectTransform>();
            // The lower corner as seen from the pivot. With size 100 x 40 and pivot 0.5, 0.5 it is
            // -50, -20, and the opposite corner is 50, 20.
            const Vec2 a{-r->pivot.x * r->size.x, -r->pivot.y * r->size.y};
            const Vec2 p = m.Apply(a), q = m.Apply(a + r->size);
            // min and max keep the corners in order even if a negative scale mirrors the widget.
            // Two opposite corners are enough only while widgets are not turned by odd angles. The
            // widget must have a RectTransform.
            return std::array<float, 4>{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
        };
        for (PainelSkin* painel : menu->listaPainelSkin) {
            SCOPED_TRACE(painel->gameObject().name);
            const Transform& t = painel->transform();
            const auto cartao = retangulo(t, t.Find("Cartao")->gameObject());
            const auto preco = retangulo(t, painel->TxtValor->gameObject());
            int partes = 0;
            for (auto* imagem : painel->LocalSkins->gameObject().GetComponentsInChildren<Image>(true)) {
                if (!imagem->enabled) continue;
                const auto r = retangulo(t, imagem->gameObject());
                EXPECT_GE(r[0], cartao[0]);
                EXPECT_LE(r[2], cartao[2]);
                EXPECT_LE(r[3], cartao[3]);
                // y grows upwards: the bottom of the preview must not be below the top of the
                // price text.
                EXPECT_GE(r[1], preco[3]) << "the preview reaches down into the price row";
                ++partes;
            }
            // Without this count, a card with no enabled image would pass, as the loop would check
            // nothing.
            EXPECT_GT(partes, 0) << "a card with no preview";

            // The enlarged preview on the confirmation panel: between the title and the price.
            menu->AbrirPainelConf(painel->ID, painel->Tipo);
            const Transform& conf = menu->PainelConf->transform();
            // The panel's two own children plus the preview, which is therefore at index 2 below.
            ASSERT_EQ(conf.childCount(), 3);
            const auto titulo = retangulo(conf, conf.Find("Moldura/Titulo")->gameObject());
            // A coin price of 1 or more is shown in the coin text; otherwise the diamond text is
            // used, also for a free skin.
            const Text* precoConf = painel->valor >= 1 ? menu->TxtPainelConfMoeda : menu->TxtPainelConfDiamante;
            const auto valor = retangulo(conf, precoConf->gameObject());
            const auto fundo = retangulo(conf, conf.Find("Moldura/Fundo")->gameObject());
            for (auto* imagem : conf.GetChild(2)->gameObject().GetComponentsInChildren<Image>(true)) {
                if (!imagem->enabled) continue;
                const auto r = retangulo(conf, imagem->gameObject());
                EXPECT_GE(r[0], fundo[0]);
                EXPECT_LE(r[2], fundo[2]);
                EXPECT_LE(r[3], titulo[1]) << "the enlarged preview covers the title";
                EXPECT_GE(r[1], valor[3]) << "the enlarged preview covers the price";
            }
            menu->FecharPainel();
            // Lets the closed preview go, so that the next card again finds three children.
            game.Frames(1);
        }
    }
    Prefs::DeleteAll();
    DataFolder::SetRoot({});
}

TEST(MenuDoJogo, EveryWordedLabelShowsTheDeviceLanguageFromTheVeryFirstStart) {
    const auto ingles = Tabela("English");
    const auto portugues = Tabela("Portuguese");
    struct Caso {
        const char* lang;
        const std::map<std::string, std::string>* tabela;
    };
    // Spanish stands for a language without a table of its own here and must fall back to English.
    for (const Caso& c : {Caso{"pt_BR", &portugues}, Caso{"en_US", &ingles}, Caso{"es_ES", &ingles}}) {
        SCOPED_TRACE(c.lang);
        Idioma idioma(c.lang);
        test::TempDir dados;
        DataFolder::SetRoot(dados.path());
        Prefs::DeleteAll();
        Prefs::SetInt("avisoLog", 1);
        // A fresh run: no table loaded before the menu's own.
        Traducao::stringList.clear();
        Traducao::currentLocalizationText.reset();
        {
            test::Headless game;
            ASSERT_TRUE(game.engine().LoadBuildList());
            ASSERT_TRUE(game.engine().LoadSceneNow("Menu")) << game.engine().lastLoadError();
            game.Frames(1);
            // Labels of hidden panels take their text when the panel is first shown.
            std::vector<GameObject*> pilha{game.engine().FindByPath("Canvas")};
            ASSERT_NE(pilha[0], nullptr);
            std::vector<GameObject*> todos;
            while (!pilha.empty()) {
                GameObject* o = pilha.back();
                pilha.pop_back();
                // A parent is switched on before its children are pushed, so each child becomes
                // active under an active parent and its label takes its text.
                o->SetActive(true);
                todos.push_back(o);
                for (Transform* filho : o->transform().children()) pilha.push_back(&filho->gameObject());
            }
            int rotulos = 0;
            for (GameObject* o : todos) {
                const Text* texto = o->GetComponent<Text>();
                const TxtTraducao* rotulo = o->GetComponent<TxtTraducao>();
                // A label with a key is checked even if its text has no letters. Without a key,
                // only texts that read as words go further.
                if (!texto || (!rotulo && !Palavras(texto->text()))) continue;
                if (!rotulo && EscritoPeloJogo(texto->text())) continue;
                SCOPED_TRACE(Engine::PathOf(*o) + " \"" + texto->text() + "\"");
                // ASSERT rather than EXPECT, because the lines below dereference rotulo.
                ASSERT_NE(rotulo, nullptr) << "a worded label without a translation key";
                ASSERT_EQ(ingles.count(rotulo->key), 1u) << rotulo->key;
                // Both tables are checked in each language case, so a key missing from one shows
                // up whichever language is running.
                ASSERT_EQ(portugues.count(rotulo->key), 1u) << rotulo->key;
                EXPECT_EQ(texto->text(), c.tabela->at(rotulo->key));
                ++rotulos;
            }
            // A lower bound, so that a walk which finds few or no labels does not pass unnoticed.
            EXPECT_GE(rotulos, 10) << "the play, shop, exchange and panel labels";
        }
        Prefs::DeleteAll();
        DataFolder::SetRoot({});
    }
    // These are static and outlive the game, so they are emptied to keep the last language out of
    // later tests.
    Traducao::stringList.clear();
    Traducao::currentLocalizationText.reset();
}

// A cloud restore replaces the store under an open menu: the menu then shows what the store holds,
// and taking off or changing the skin the restore deleted does not buy it back.
TEST_F(ControleMenuTest, RestoreUnderTheOpenMenuShowsTheRestoredStoreAndGivesNoSkinAway) {
    // SetUp dropped the templated objects, the cloud profile among them, so a bare FireFace is
    // added here. It has to be in the scene before Abrir loads it.
    cena["objects"].push_back({{"name", "Nuvem"}, {"components", {{{"type", "FireFace"}}}}});
    ASSERT_NO_FATAL_FAILURE(Abrir());
    FireFace* face = FireFace::instance.get();
    ASSERT_NE(face, nullptr);
    Store().SalvarMoedas(500);
    Store().SalvarDiamantes(9);
    Comprar(1, false);  // worn, 450 coins left
    ASSERT_EQ(Vestidas(), std::vector<int>{1});

    // The restored store lists only skin 3. Skin 1, bought and worn a moment ago, is absent and
    // must vanish from both the store and the figure.
    face->json = R"({"Diamantes":3,"moedas":70,"FaseAtual":0,"skins":[{"ID":3}]})";
    face->RecuperaDados();
    game->Frames(1);

    EXPECT_EQ(menu->TxtQtdMoedasSkins->text(), "70");
    EXPECT_EQ(menu->TxtQtdMoedasVenda->text(), "70");
    EXPECT_EQ(menu->TxtQtdDiamanteSkins->text(), "3");
    EXPECT_EQ(menu->TxtQtdDiamanteVenda->text(), "3");
    EXPECT_EQ(Painel(1)->TxtValor->text(), "50") << "the deleted skin is for sale again";
    EXPECT_EQ(Painel(3)->TxtValor->text(), "purchased");
    EXPECT_TRUE(Vestidas().empty()) << "a restored skin is bought, not worn";
    EXPECT_TRUE(Marcas().empty());

    struct Caso {
        const char* nome;
        std::function<void()> fazer;
    };
    // The cases share one running menu and build on each other in this order; the final check
    // relies on the second one.
    const Caso casos[] = {
        {"take off", [&] { menu->ResetarSkin(); }},
        {"wear the restored skin", [&] { Painel(3)->AbrirPainelConf(); }},
        {"tap the deleted skin's panel", [&] { Painel(1)->AbrirPainelConf(); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        c.fazer();
        game->Frames(1);
        EXPECT_FALSE(Store().LoadDadosSkins(1).has_value()) << "no free skin";
        // Skin 3 is already bought, so wearing it is free, and tapping skin 1 at most offers it
        // for 50 without a confirm. The restored 70 coins must stay untouched.
        EXPECT_EQ(Store().LoadMoedas(), 70);
    }
    // Skin 3 is still worn from the second case; the tap on the unbought skin 1 did not replace
    // it.
    EXPECT_EQ(Vestidas(), std::vector<int>{3});
}
