// The level builder: descriptions expand into scenes with the names the level looks up, and bad
// descriptions are refused with a message naming the level and the item.
#include <gtest/gtest.h>

#include <fstream>

#include "level/LevelBuilder.h"
#include "level/MoverTrail.h"
#include "platform/ui/Widgets.h"
#include "locks/TravaNew.h"
#include "level/LevelFixture.h"

using namespace zb;
using nlohmann::json;

namespace {
// Smallest description the tests start from; each call parses it afresh, so a test can spoil its
// own copy. The path runs from (0, 2) straight to (0, 0), through the U by (1, 0) and (1, -1),
// then down to (1, -3).
json Minimo() {
    return json::parse(R"({
      "name": "FaseTeste",
      "paths": [{"start": [0, 2], "pieces": [{"cano": "reto", "to": [0, 0]}, {"cano": "U", "to": [[1, 0], [1, -1]]},
                                              {"cano": "reto", "to": [1, -3]}]}],
      "locks": [{"at": [0, 1], "angle": 0, "handle": "left"}],
      "hero": {"at": [-2, -3]},
      "enemies": [{"at": [1, -3.2]}]
    })");
}
}  // namespace

TEST(LevelBuilder, ExpandsIntoTheObjectsTheLevelLooksUp) {
    test::Recorder rec;
    test::LevelGame game;
    std::string error;
    auto scene = level::BuildLevel(Minimo(), test::ContentRoot(), error);
    // Stops the test here on failure, because the next line dereferences the scene.
    ASSERT_TRUE(scene) << error;
    ASSERT_TRUE(game.Load(*scene, "FaseTeste")) << game.engine().lastLoadError();
    Engine& e = game.engine();
    EXPECT_NE(e.FindWithTag("MainCamera"), nullptr);
    EXPECT_NE(e.FindWithTag("Hero"), nullptr);
    EXPECT_EQ(e.FindAllWithTag("Inimigo").size(), 1u);
    EXPECT_NE(e.Find("FundoDeTela"), nullptr);
    GameObject* img = e.Find("ImgTempo");
    ASSERT_NE(img, nullptr);
    ASSERT_NE(img->transform().GetChild(0), nullptr);
    EXPECT_NE(img->transform().GetChild(0)->gameObject().GetComponent<Text>(), nullptr);
    ASSERT_NE(game.jogo(), nullptr);
    // The description gives no time, so 40 is what a level gets by default.
    EXPECT_EQ(game.jogo()->tempo, 40);

    GameObject* caminho = e.Find("Caminho1");
    ASSERT_NE(caminho, nullptr);
    std::vector<std::string> pecas;
    for (Transform* t : caminho->transform().children()) pecas.push_back(t->gameObject().name);
    EXPECT_EQ(pecas, (std::vector<std::string>{"Cano", "CanoEmU", "Cano"}));
    std::vector<Transform*> pontos;
    MoverTrail::PontosDoCaminho(*caminho, pontos);
    // A straight piece gives one way point and a U gives two: 1 + 2 + 1 = 4. The start is not
    // counted, so index 2 is the lower end of the U, (1, -1).
    ASSERT_EQ(pontos.size(), 4u);
    EXPECT_EQ(pontos[2]->position(), Vec3(1, -1, 0));

    GameObject* trava = e.Find("Trava1");
    ASSERT_NE(trava, nullptr);
    auto* t = trava->GetComponent<TravaNew>();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->Montada());
    // A lock with a handle starts free; the next test shows that "none" makes it start locked.
    EXPECT_FALSE(t->Travado);
    EXPECT_EQ(t->FerroPuxado->tag, "Puxador");
    EXPECT_EQ(t->FerroPuxado->layer, TravaNew::kCamadaParado);
    EXPECT_EQ(e.Find("Gas1")->tag, "LinhaGas");
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(rec.errors.empty()) << rec.errors.front();
}

// Three locks cover the layout cases: a flat one with a longer bar, an upright one without a
// handle, and one that opts out of snapping with PosCerta false.
TEST(LevelBuilder, LockLayoutSnapsAlongTheAxisAndPlacesBarAnchorsAndCarrier) {
    test::LevelGame game;
    json d = Minimo();
    d["locks"] = json::parse(R"([{"at": [2.5, 1.3], "angle": 0, "tamanhoFerro": 2, "PosFerro": 0.5, "handle": "right"},
                                 {"at": [-3.5, 1.5], "angle": 90, "handle": "none"},
                                 {"at": [1.4, 0.2], "angle": 0, "PosCerta": false}])");
    std::string error;
    auto scene = level::BuildLevel(d, test::ContentRoot(), error);
    ASSERT_TRUE(scene) << error;
    ASSERT_TRUE(game.Load(*scene, "FaseTeste")) << game.engine().lastLoadError();
    auto* a = game.engine().Find("Trava1")->GetComponent<TravaNew>();
    // Only x snaps on a flat lock, so y keeps 1.3. Halves go to the even number: 2.5 becomes 2
    // here, while 1.5 becomes 2 on the upright lock below.
    EXPECT_EQ(a->transform().localPosition, Vec3(2, 1.3f, 0)) << "2.5 goes to the even neighbour";
    EXPECT_EQ(a->FerroPuxado->transform().localScale, Vec3(2, 1, 1));
    // The bar length of 2 scales the bar, the anchor distance and the travel alike, whereas
    // PosFerro is used as given for the handle's x.
    EXPECT_FLOAT_EQ(a->posArcos[1]->localPosition.x, 2 * TravaNew::kDistanciaArco);
    EXPECT_FLOAT_EQ(a->PosPuxador->localPosition.x, 0.5f);
    EXPECT_FLOAT_EQ(a->move, 2 * 1.3f);
    EXPECT_TRUE(a->direita);
    auto* b = game.engine().Find("Trava2")->GetComponent<TravaNew>();
    EXPECT_EQ(b->transform().localPosition, Vec3(-3.5f, 2, 0)) << "a vertical lock snaps y; 1.5 goes to 2";
    EXPECT_TRUE(b->Travado);
    auto* c = game.engine().Find("Trava3")->GetComponent<TravaNew>();
    // Snapping would have moved x from 1.4 to 1; with PosCerta false both coordinates stay as
    // written.
    EXPECT_EQ(c->transform().localPosition, Vec3(1.4f, 0.2f, 0));
}

// Each case breaks one thing in a fresh minimal description, so the message can only come from
// that change. Messages count items from 1: spoiling paths[0] must name path 1, and the branch
// pushed after it is path 2.
TEST(LevelBuilder, RefusesBadDescriptionsNamingTheLevelAndTheItem) {
    struct Caso {
        const char* nome;
        std::function<void(json&)> estragar;
        // Text that must occur somewhere in the message; the rest of the wording is free.
        const char* esperado;
    };
    std::vector<Caso> casos = {
        {"path without pieces", [](json& d) { d["paths"][0]["pieces"] = json::array(); }, "FaseTeste: path 1: gives no way point"},
        {"lock at 45 degrees", [](json& d) { d["locks"][0]["angle"] = 45; }, "FaseTeste: lock 1: angle 45"},
        {"unknown piece", [](json& d) { d["paths"][0]["pieces"][0]["cano"] = "curva"; }, "FaseTeste: path 1 piece 1:"},
        {"junction to a missing path", [](json& d) { d["junctions"] = json::parse(R"([{"at": [0, 0], "linhas": [7]}])"); },
         "FaseTeste: junction 1: switches on path 7, which does not exist"},
        {"branch under an unknown piece", [](json& d) { d["paths"].push_back(json::parse(R"({"under": "Y9", "pieces": [{"cano": "reto", "to": [0, 0]}]})")); },
         "FaseTeste: path 2: starts under \"Y9\""},
        {"no enemy", [](json& d) { d["enemies"] = json::array(); }, "FaseTeste: enemies:"},
        {"unknown key", [](json& d) { d["locks"][0]["cor"] = "red"; }, "FaseTeste: lock 1: unknown key \"cor\""},
        {"bad point", [](json& d) { d["hero"]["at"] = json::array({1}); }, "FaseTeste: hero at:"},
    };
    for (auto& caso : casos) {
        json d = Minimo();
        caso.estragar(d);
        std::string error;
        EXPECT_FALSE(level::BuildLevel(d, test::ContentRoot(), error)) << caso.nome;
        // The case name is printed with the actual message, since all cases share this one check.
        EXPECT_NE(error.find(caso.esperado), std::string::npos) << caso.nome << ": " << error;
    }
}

// Works on a temporary copy of the templates, so the real content stays untouched while one lock
// part is removed.
TEST(LevelBuilder, RefusesALockTemplateWithAMissingPart) {
    test::TempDir dir;
    // The folder must exist before the loop, as copy_file does not create parent folders.
    std::filesystem::create_directories(dir.path() / "templates");
    for (auto& f : std::filesystem::directory_iterator(test::ContentRoot() / "templates"))
        std::filesystem::copy_file(f.path(), dir.path() / "templates" / f.path().filename());
    std::ifstream in(test::ContentRoot() / "templates" / "Trava.json");
    json trava = json::parse(in);
    // Leaves one part in a list that needs two, to provoke the count error.
    trava["components"][0]["GoLimitesTras"] = json::array({"PosPuxador/FerroPuxado/LimiteEsq"});
    // The temporary stream closes at the end of this statement, so the changed template is fully
    // written before BuildLevel reads it.
    std::ofstream(dir.path() / "templates" / "Trava.json", std::ios::trunc) << trava.dump();
    std::string error;
    EXPECT_FALSE(level::BuildLevel(Minimo(), dir.path(), error));
    EXPECT_NE(error.find("FaseTeste: template Trava: GoLimitesTras needs exactly two parts"), std::string::npos) << error;
}

// Names are opened through the engine, which reaches the builder registered by the fixture. The
// first refused name begins like a valid level but does not match as a whole; the second has the
// right form but no description.
TEST(LevelBuilder, SceneSourceServesOnlyLevelNamesWithADescription) {
    test::Recorder rec;
    test::LevelGame game;
    EXPECT_TRUE(game.Open("Fase1")) << game.engine().lastLoadError();
    EXPECT_EQ(game.engine().activeScene().name, "Fase1");
    EXPECT_FALSE(game.Open("Fase1/../../x"));
    EXPECT_FALSE(game.Open("Fase999"));
}

// Builds Fase1 to Fase5 from their own descriptions without running them. A failure does not end
// the loop, so one run reports every level among these that fails.
TEST(LevelBuilder, EveryShippedLevelBuilds) {
    for (int n = 1; n <= 5; ++n) {
        std::string error;
        auto scene = level::LoadLevel(test::ContentRoot(), "Fase" + std::to_string(n), error);
        EXPECT_TRUE(scene) << error;
    }
}
