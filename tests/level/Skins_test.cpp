// The hero's outfit in a level: the skin list, dressing the hero with the skin in use by the
// placement rule of each kind, the victory pose copy and the outfit fade on a loss, with the
// skin templates of the game's content.
#include <gtest/gtest.h>

#include "level/ControleDeJogo.h"
#include "level/ControleSkins.h"
#include "level/IdentificaSkins.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/PreferenceStore.h"
#include "progress/SalvarDados.h"
#include "support/Headless.h"
#include "support/GameOnDataFolder.h"
#include "support/SceneJson.h"

using namespace zb;
using nlohmann::json;

namespace {

// The victory and loss tests measure against this number: the pose's body must come out at 10 + 17
// = 27, while the hero in the level stays at 10.
constexpr int kOrdemCorpo = 10;
// The order matters. The skin at index i gets id i + 1, and the tests write ids as plain numbers:
// 3 is the crown at index 2, 8 the shirt at index 7, 9 the tie at index 8. A name put in the
// middle shifts the ids after it, so kTipos, IdDe and those numbers must move with it.
const std::vector<std::string> kLista = {"SkinChapeuCoco",     "SkinChapeuPalha",  "SkinCoroa",
                                         "SkinOculosSol",      "SkinOculosRedondos", "SkinCapaceteObra",
                                         "SkinCapaceteViking", "SkinCamiseta",     "SkinGravata",
                                         "SkinUniformeBombeiro", "SkinUniformeAstronauta"};
// Runs parallel to kLista, one kind for each name at the same index. Usando takes the kind it
// saves from here, and the first test compares these entries with the kinds the game read from the
// templates.
const std::vector<TipoSkin> kTipos = {TipoSkin::chapeu,   TipoSkin::chapeu,   TipoSkin::chapeu,  TipoSkin::oculos,
                                      TipoSkin::oculos,   TipoSkin::capacete, TipoSkin::capacete, TipoSkin::roupa,
                                      TipoSkin::roupa,    TipoSkin::uniforme, TipoSkin::uniforme};
/// Ids of one skin of each kind in the list above.
int IdDe(TipoSkin t) {
    // Each id is the first of its kind in kLista: glasses start at index 3, so 4; helmets at index
    // 5, so 6. Callers subtract one again to reach the name.
    switch (t) {
        case TipoSkin::chapeu: return 1;
        case TipoSkin::oculos: return 4;
        case TipoSkin::capacete: return 6;
        case TipoSkin::roupa: return 8;
        case TipoSkin::uniforme: return 10;
    }
    // Ids start at 1, so 0 stands for no skin.
    return 0;
}

using test::Obj;

/// A level whose hero body already wears copies of the given kinds (in child order).
json Level(const std::vector<TipoSkin>& vestido = {}) {
    json lista = json::array();
    for (auto& n : kLista) lista.push_back({{"GoSkins", n}});
    json corpo = Obj("Corpo", {{{"type", "Animator"}}, {{"type", "SpriteRenderer"}, {"sortingOrder", kOrdemCorpo}}});
    // The old children are named Velho0, Velho1 and so on, unlike any skin in kLista, so a test
    // can tell the new copy from them by name. Their sprite is empty; what counts is the kind in
    // IdentificaSkins and their place in the list.
    for (size_t i = 0; i < vestido.size(); ++i)
        corpo["children"].push_back(Obj("Velho" + std::to_string(i),
                                        {{{"type", "SpriteRenderer"}},
                                         {{"type", "IdentificaSkins"}, {"tipo", static_cast<int>(vestido[i])}}}));
    json hero = Obj("Hero", json::array(), {corpo});
    hero["tag"] = "Hero";
    hero["position"] = {-2, -4.6, 0};
    json inimigo = Obj("Inimigo");
    inimigo["tag"] = "Inimigo";
    json camera = Obj("Main Camera", {{{"type", "Camera"}, {"orthographicSize", 8}}});
    camera["tag"] = "MainCamera";
    return {{"objects",
             {Obj("Persistentes", {{{"type", "SalvarDados"}}, {{"type", "ControleSkins"}, {"ListaSkins", lista}}}), hero,
              inimigo, camera, Obj("FundoDeTela", {{{"type", "SpriteRenderer"}}}), Obj("Canvas", {{{"type", "Canvas"}}}, {Obj("ImgTempo", {{{"type", "Image"}}}, {Obj("TxtTempo", {{{"type", "Text"}}})})}),
              Obj("ControleDeJogo", {{{"type", "ControleDeJogo"}, {"tempo", 40}}})}}};
}

// Each Open loads a fresh scene, but the data folder outlives it: skin records written in one
// round of a loop are still there in the next unless the test removes them.
class SkinsTest : public test::GameOnDataFolder {
protected:
    /// Loads the level; `antes` runs after the scene-start steps, before the first frame.
    void Open(const std::vector<TipoSkin>& vestido = {}, std::function<void()> antes = {}) {
        ASSERT_TRUE(game.Load(Level(vestido), "Fase2", 3));
        // Records of worn skins have to be written at this point. SalvarDados comes with the
        // scene, so there is no instance to save through before the load, and the first frame
        // already dresses the hero from what is stored.
        if (antes) antes();
        game.Frames(1);
        // Taken again on each Open because the scene just loaded brings its own ControleDeJogo. A
        // pointer kept from an earlier Open belongs to the scene before.
        jogo = ControleDeJogo::instance.get();
        ASSERT_NE(jogo, nullptr);
    }
    // Gives the names in child order, so comparing the result with a list checks the number of
    // children and their order as well as the names.
    std::vector<std::string> Filhos(Transform& t) {
        std::vector<std::string> out;
        for (Transform* c : t.children()) out.push_back(c->gameObject().name);
        return out;
    }
    // The id must lie from 1 to the size of kTipos, since id - 1 is used as an index, and a level
    // must be loaded for SalvarDados to exist. With usando false the skin is recorded as bought
    // but not worn.
    void Usando(int id, bool usando) { SalvarDados::instance->SalvarSkinsUsando(id, kTipos[static_cast<size_t>(id - 1)], usando); }

    ControleDeJogo* jogo = nullptr;
};

// Looks the body up anew on each call, so it follows the scene now loaded. It needs a level built
// by Level, as the result of the search is used directly.
Transform& CorpoDe(Engine& e) { return e.FindByPath("Hero/Corpo")->transform(); }

}  // namespace

// The level lists the skins by name alone. The ids and kinds checked here must therefore have been
// filled in while the level started.
TEST_F(SkinsTest, LevelStartNumbersTheListAndReadsEachKindFromItsTemplate) {
    Open();
    ControleSkins* skins = ControleSkins::instance.get();
    ASSERT_NE(skins, nullptr);
    ASSERT_EQ(skins->ListaSkins.size(), kLista.size());
    std::set<TipoSkin> kinds;
    for (size_t i = 0; i < kLista.size(); ++i) {
        EXPECT_EQ(skins->ListaSkins[i].IDSkins, static_cast<int>(i + 1)) << kLista[i];
        EXPECT_EQ(skins->ListaSkins[i].Tipo, kTipos[i]) << kLista[i];
        kinds.insert(skins->ListaSkins[i].Tipo);
    }
    EXPECT_EQ(kinds.size(), 5u) << "every kind has at least one skin";
    EXPECT_EQ(SalvarDados::QtdSkins(), static_cast<int>(kLista.size())) << "the store wipes every skin of the list";
    EXPECT_TRUE(recorder.errors.empty()) << recorder.errors.front();
}

TEST_F(SkinsTest, EverySkinTemplateIsDrawnAndMarked) {
    Open();
    int comPartes = 0;
    for (auto& nome : kLista) {
        GameObject* copia = game.engine().Instantiate(TemplateRef{nome}, {0, 0, 0}, 0);
        ASSERT_NE(copia, nullptr) << nome;
        ASSERT_NE(copia->GetComponent<IdentificaSkins>(), nullptr) << nome;
        auto* sr = copia->GetComponent<SpriteRenderer>();
        ASSERT_NE(sr, nullptr) << nome;
        EXPECT_FALSE(sr->sprite.empty()) << nome;
        for (Transform* parte : copia->transform().children())
            EXPECT_NE(parte->gameObject().GetComponent<SpriteRenderer>(), nullptr) << nome << " part";
        // The comparison adds 1 for a template that has child parts and 0 for one made of a single
        // sprite.
        comPartes += copia->transform().childCount() > 0;
        Destroy(*copia);
    }
    EXPECT_GE(comPartes, 3);
    // The errors are read one frame after the last copy is destroyed, so an error raised while the
    // copies go away counts too.
    game.Frames(1);
    EXPECT_TRUE(recorder.errors.empty()) << recorder.errors.front();
}

TEST_F(SkinsTest, PlacementOfTheNewSkinAmongTheOldChildrenByKind) {
    struct Case {
        TipoSkin nova;
        std::vector<TipoSkin> vestido;  // the body's children before the call
        int posicao;                    // the new copy's index among the body's children
    };
    using T = TipoSkin;
    // Read together, the rows give the rule: a hat or a uniform goes last and clothes go first.
    // Glasses and a helmet take the index of a hat already worn, which pushes the hat up by one;
    // glasses without a hat go last, even after a helmet.
    const Case cases[] = {
        {T::chapeu, {}, 0},
        {T::chapeu, {T::roupa, T::oculos}, 2},
        {T::oculos, {}, 0},
        {T::oculos, {T::chapeu}, 0},
        {T::oculos, {T::roupa}, 1},  // position 2 of two children: last
        {T::oculos, {T::roupa, T::capacete}, 2},
        {T::oculos, {T::roupa, T::chapeu}, 1},
        {T::capacete, {}, 0},
        {T::capacete, {T::roupa, T::chapeu}, 1},
        {T::capacete, {T::chapeu, T::roupa}, 0},
        {T::roupa, {T::chapeu, T::oculos}, 0},
        {T::uniforme, {T::chapeu, T::oculos}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(c.nova)) + " over " + std::to_string(c.vestido.size()));
        Open(c.vestido);
        Transform& corpo = CorpoDe(game.engine());
        // Calls the dressing directly, without a saved record, so the body holds just the children
        // from the case when the new skin arrives.
        jogo->AtivarSkin(IdDe(c.nova));
        std::string nome = kLista[static_cast<size_t>(IdDe(c.nova) - 1)];
        // Checked before a frame runs, while the old children are still attached. Only now can the
        // new copy's index among them be seen; one frame later it is the sole child at index 0.
        ASSERT_EQ(corpo.childCount(), static_cast<int>(c.vestido.size()) + 1);
        EXPECT_EQ(corpo.GetChild(c.posicao)->gameObject().name, nome);
        game.Frames(1);
        EXPECT_EQ(Filhos(corpo), std::vector<std::string>{nome}) << "the old children are gone at the end of the frame";
        // The copy keeps the template's local placement relative to the body.
        const json* t = game.engine().TemplateJson(nome);
        // Compared as a local position because the hero stands at (-2, -4.6): a copy that kept the
        // template's numbers as a world position would lie away from the body.
        Vec3 local = corpo.GetChild(0)->localPosition;
        EXPECT_FLOAT_EQ(local.x, (*t)["position"][0].get<float>());
        EXPECT_FLOAT_EQ(local.y, (*t)["position"][1].get<float>());
    }
}

TEST_F(SkinsTest, TheSkinInUseDressesTheHeroAtTheFirstFrame) {
    struct Case {
        const char* nome;
        std::vector<std::pair<int, bool>> registros;  // id, Usando
        std::vector<std::string> veste;
    };
    const Case cases[] = {
        {"nothing bought", {}, {}},
        {"clothes in use", {{8, true}}, {"SkinCamiseta"}},
        {"bought, not worn", {{3, false}}, {}},
        {"two in use: the later one wins", {{2, true}, {5, true}}, {"SkinOculosRedondos"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nome);
        Open({}, [&] {
            for (auto [id, usando] : c.registros) Usando(id, usando);
        });
        game.Frames(1);
        EXPECT_EQ(Filhos(CorpoDe(game.engine())), c.veste);
        // The records stay in the data folder across the next Open. Without this removal the shirt
        // saved by the second case would still be worn in the third, which expects a bare hero.
        for (int id = 1; id <= static_cast<int>(kLista.size()); ++id) DataFolder::Remove("/DadosSkins" + std::to_string(id));
    }
}

TEST_F(SkinsTest, ADamagedSkinFileCostsThatSkinAloneNotTheLevelStart) {
    Open({}, [&] {
        // Skin 9 comes after the damaged skin 4 in the list, so a walk up the ids that broke off
        // at 4 would leave the hero without the tie.
        Usando(9, true);
        std::vector<std::uint8_t> lixo = {1, 2, 3};
        ASSERT_TRUE(DataFolder::WriteAtomic("/DadosSkins4", lixo));
    });
    game.Frames(1);
    EXPECT_EQ(Filhos(CorpoDe(game.engine())), std::vector<std::string>{"SkinGravata"});
    EXPECT_NE(jogo->contagemId(), 0u) << "the countdown still started";
    EXPECT_FALSE(recorder.errors.empty()) << "the damaged file is reported";
}

TEST_F(SkinsTest, VictoryPoseIsALargerCopyAboveTheLevelWithTheOutfitRaised) {
    // The bare pass has to come first: the crown's record, once written, stays in the data folder
    // and would dress the hero in a later pass.
    for (bool vestido : {false, true}) {
        SCOPED_TRACE(vestido ? "wearing the crown" : "no outfit");
        recorder.events.clear();
        Open({}, [&] {
            if (vestido) Usando(3, true);
        });
        game.Frames(1);
        jogo->CriarZubiruWin();
        GameObject* copia = game.engine().Find("Hero(Clone)");
        ASSERT_NE(copia, nullptr);
        EXPECT_EQ(copia->transform().position(), (Vec3{0, 1.4f, 0}));
        EXPECT_EQ(copia->transform().localScale, (Vec3{1.2f, 1.2f, 1}));
        // The hero built by Level has the body as its one child, so child 0 of the copy is the
        // copied body.
        Transform* corpo = copia->transform().GetChild(0);
        EXPECT_EQ(corpo->gameObject().GetComponent<Animator>()->currentState(), "ZubiruComemoraçao");
        EXPECT_EQ(corpo->gameObject().GetComponent<SpriteRenderer>()->sortingOrder, kOrdemCorpo + 17);
        EXPECT_EQ(CorpoDe(game.engine()).gameObject().GetComponent<SpriteRenderer>()->sortingOrder, kOrdemCorpo)
            << "the hero in the level is left as it was";
        if (!vestido) {
            EXPECT_EQ(corpo->childCount(), 0);
            continue;
        }
        GameObject& skin = corpo->GetChild(0)->gameObject();
        // The whole figure rises by the same 17, which keeps its layers in order: body 27, crown
        // 28, the crown's parts 29. Raising the body alone would draw it over its own outfit.
        EXPECT_EQ(skin.GetComponent<SpriteRenderer>()->sortingOrder, 11 + 17);
        ASSERT_EQ(skin.transform().childCount(), 3);
        for (Transform* p : skin.transform().children()) {
            auto* sr = p->gameObject().GetComponent<SpriteRenderer>();
            EXPECT_EQ(sr->sortingOrder, 12 + 17);
            EXPECT_EQ(sr->maskInteraction, MaskInteraction::None);
        }
    }
}

TEST_F(SkinsTest, LossFadesTheOutfitInTwentyStepsOfElevenHundredths) {
    Open({}, [&] { Usando(3, true); });  // the crown: three parts
    game.Frames(1);
    GameObject& skin = CorpoDe(game.engine()).GetChild(0)->gameObject();
    // The skin's own renderer comes first and its three parts follow. Index 0 is the yardstick the
    // others are compared with in each frame.
    std::vector<SpriteRenderer*> srs = {skin.GetComponent<SpriteRenderer>()};
    for (Transform* p : skin.transform().children()) srs.push_back(p->gameObject().GetComponent<SpriteRenderer>());
    ASSERT_EQ(srs.size(), 4u);
    srs[1]->color = {1, 1, 1, 0.5f};  // every step sets the colour, whatever it was

    double t0 = game.engine().time();
    jogo->StartCoroutine(jogo->AnimaSkinDerrota());
    // No frame has run since StartCoroutine, so the raised order and the first colour are set by
    // the part of the fade that runs at once, before its first wait.
    EXPECT_EQ(srs[0]->sortingOrder, 11 + 10);
    std::vector<std::pair<double, float>> alfas = {{t0, srs[0]->color.a}};
    // The fade needs about 19 x 7 = 133 frames, so 200 leave room for it to end and for an
    // unwanted further step to show up as an extra entry.
    for (int f = 0; f < 200; ++f) {
        game.Frames(1);
        // Notes a value only when it differs from the last one, so the list holds one entry for
        // each step and not one for each frame.
        if (srs[0]->color.a != alfas.back().second) alfas.emplace_back(game.engine().time(), srs[0]->color.a);
        for (SpriteRenderer* sr : srs) ASSERT_EQ(sr->color, srs[0]->color) << "the parts fade with the skin";
    }
    ASSERT_EQ(alfas.size(), 20u);
    EXPECT_FLOAT_EQ(alfas[0].second, 1.0f);
    EXPECT_NEAR(alfas[1].second, 0.95f, 1e-5);
    // The steps go down by 0.05, and 1 - 18 x 0.05 = 0.10. The same rule would give 0.05 for the
    // next one, but the last step must be exactly 0, or a faint outfit would stay on screen.
    EXPECT_NEAR(alfas[18].second, 0.10f, 1e-5);
    EXPECT_EQ(alfas[19].second, 0.0f) << "the last step draws the outfit fully transparent";
    // Each 0.11 s wait ends on the next frame boundary, seven frames: the last colour lands at
    // step 19, about 2.2 s in.
    EXPECT_NEAR(alfas[19].first - t0, 19 * 7 / 60.0, 1.5 / 60);
    EXPECT_EQ(CorpoDe(game.engine()).gameObject().GetComponent<SpriteRenderer>()->color, Color::White())
        << "only the outfit fades";
}

TEST_F(SkinsTest, LossFadeWithoutAnOutfitEndsAtOnce) {
    Open();
    game.Frames(1);
    // The body has no child here, so the fade must cope with finding no skin: it may neither add
    // one nor raise the body's own sorting order.
    jogo->StartCoroutine(jogo->AnimaSkinDerrota());
    EXPECT_EQ(CorpoDe(game.engine()).childCount(), 0);
    EXPECT_EQ(CorpoDe(game.engine()).gameObject().GetComponent<SpriteRenderer>()->sortingOrder, kOrdemCorpo);
}
