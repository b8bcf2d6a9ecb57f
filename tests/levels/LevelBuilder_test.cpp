// The level builder: descriptions expand into scenes with the names the level looks up, and bad
// descriptions are refused with a message naming the level and the item.
#include <gtest/gtest.h>

#include <fstream>

#include "level/Hero.h"
#include "level/LevelFixture.h"
#include "level/MoverTrail.h"
#include "levels/LevelBuilder.h"
#include "locks/AtivarLocalPuxador.h"
#include "locks/ColocarPuxador.h"
#include "locks/TravaNew.h"
#include "locks/UsarPuxador.h"
#include "platform/physics/Collider2D.h"
#include "platform/ui/Widgets.h"

using namespace zb;
using nlohmann::json;

namespace {
// The gas runs from (0, 2) down to (0, 0), round the U through (1, 0) and (1, -1), and ends at (1,
// -3), just above the enemy at (1, -3.2). The lock sits across the first pipe. Fields left out,
// such as tempo, take the builder's defaults. The tests break or extend a fresh copy.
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
    // Made before the level loads, so errors reported during the load are in its list when the
    // last check reads it.
    test::Recorder rec;
    test::LevelGame game;
    std::string error;
    auto scene = level::BuildLevel(Minimo(), test::ContentRoot(), error);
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
    // Minimo gives no tempo, so 40 is the builder's default countdown.
    EXPECT_EQ(game.jogo()->tempo, 40);

    GameObject* caminho = e.Find("Caminho1");
    ASSERT_NE(caminho, nullptr);
    std::vector<std::string> pecas;
    for (Transform* t : caminho->transform().children()) pecas.push_back(t->gameObject().name);
    EXPECT_EQ(pecas, (std::vector<std::string>{"Cano", "CanoEmU", "Cano"}));
    std::vector<Weak<Transform>> pontos;
    // Gathers the way points of all the pieces in order. A straight piece gives one and the U
    // gives two, so there are four: (0, 0), (1, 0), (1, -1), (1, -3). The path's start is not
    // among them.
    MoverTrail::PontosDoCaminho(*caminho, pontos);
    ASSERT_EQ(pontos.size(), 4u);
    EXPECT_EQ(pontos[2]->position(), Vec3(1, -1, 0));

    GameObject* trava = e.Find("Trava1");
    ASSERT_NE(trava, nullptr);
    auto* t = trava->GetComponent<TravaNew>();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->Montada());
    // A lock with a handle can be pulled from the start; one described with handle "none" starts
    // with Travado set, as the next test shows.
    EXPECT_FALSE(t->Travado);
    EXPECT_EQ(t->FerroPuxado->tag, "Puxador");
    EXPECT_EQ(t->FerroPuxado->layer, TravaNew::kCamadaParado);
    EXPECT_EQ(e.Find("Gas1")->tag, "LinhaGas");
    EXPECT_TRUE(rec.errors.empty()) << rec.errors.front();
}

TEST(LevelBuilder, LockLayoutSnapsAlongTheAxisAndPlacesBarAnchorsAndCarrier) {
    test::LevelGame game;
    json d = Minimo();
    // Three locks, each showing one rule: a horizontal one with a bar of length 2 moved off
    // centre, a vertical one without a handle, and one with PosCerta false, which keeps its place
    // exactly as given.
    d["locks"] = json::parse(R"([{"at": [2.5, 1.3], "angle": 0, "tamanhoFerro": 2, "PosFerro": 0.5, "handle": "right"},
                                 {"at": [-3.5, 1.5], "angle": 90, "handle": "none"},
                                 {"at": [1.4, 0.2], "angle": 0, "PosCerta": false}])");
    std::string error;
    auto scene = level::BuildLevel(d, test::ContentRoot(), error);
    ASSERT_TRUE(scene) << error;
    ASSERT_TRUE(game.Load(*scene, "FaseTeste")) << game.engine().lastLoadError();
    auto* a = game.engine().Find("Trava1")->GetComponent<TravaNew>();
    // The snap works along the bar's axis, here x, and leaves y at 1.3. 2.5 lies midway between 2
    // and 3, and such ties go to the even number.
    EXPECT_EQ(a->transform().localPosition, Vec3(2, 1.3f, 0)) << "2.5 goes to the even neighbour";
    EXPECT_EQ(a->FerroPuxado->transform().localScale, Vec3(2, 1, 1));
    // The place of the handle's arc and the pull distance both grow with the bar, so at length 2
    // each is twice its value for length 1.
    EXPECT_FLOAT_EQ(a->posArcos[1]->localPosition.x, 2 * TravaNew::kDistanciaArco);
    EXPECT_FLOAT_EQ(a->PosPuxador->localPosition.x, 0.5f);
    EXPECT_FLOAT_EQ(a->move, 2 * 1.3f);
    EXPECT_TRUE(a->direita);
    auto* b = game.engine().Find("Trava2")->GetComponent<TravaNew>();
    EXPECT_EQ(b->transform().localPosition, Vec3(-3.5f, 2, 0)) << "a vertical lock snaps y; 1.5 goes to 2";
    EXPECT_TRUE(b->Travado);
    auto* c = game.engine().Find("Trava3")->GetComponent<TravaNew>();
    // Snapped, x would have become 1. With PosCerta false both coordinates stay as written.
    EXPECT_EQ(c->transform().localPosition, Vec3(1.4f, 0.2f, 0));
}

TEST(LevelBuilder, RefusesBadDescriptionsNamingTheLevelAndTheItem) {
    // One way to spoil a good description: estragar changes a fresh Minimo, and esperado is text
    // the error must contain. Items are numbered from 1 in the messages, so paths[0] is "path 1".
    struct Caso {
        const char* nome;
        std::function<void(json&)> estragar;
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
        // A fresh copy for each case, so the damage from one cannot cause the refusal of the next.
        json d = Minimo();
        caso.estragar(d);
        std::string error;
        EXPECT_FALSE(level::BuildLevel(d, test::ContentRoot(), error)) << caso.nome;
        // Looks for a part of the message, so the wording after the level, the item and the reason
        // may change without breaking the test.
        EXPECT_NE(error.find(caso.esperado), std::string::npos) << caso.nome << ": " << error;
    }
}

TEST(LevelBuilder, RefusesALockTemplateWithAMissingPart) {
    // The templates are copied and the damage is done to the copy, because the other tests build
    // their levels from the real content folder.
    test::TempDir dir;
    // The folder has to exist before the loop, since copy_file does not create it.
    std::filesystem::create_directories(dir.path() / "templates");
    for (auto& f : std::filesystem::directory_iterator(test::ContentRoot() / "templates"))
        std::filesystem::copy_file(f.path(), dir.path() / "templates" / f.path().filename());
    std::ifstream in(test::ContentRoot() / "templates" / "Trava.json");
    json trava = json::parse(in);
    // One part is left where the builder needs a pair. The path itself names a part in the
    // template's usual form, so the count is what gets refused.
    trava["components"][0]["GoLimitesTras"] = json::array({"PosPuxador/FerroPuxado/LimiteEsq"});
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before BuildLevel reads it; a named stream would still hold the text in its buffer.
    std::ofstream(dir.path() / "templates" / "Trava.json", std::ios::trunc) << trava.dump();
    std::string error;
    EXPECT_FALSE(level::BuildLevel(Minimo(), dir.path(), error));
    EXPECT_NE(error.find("FaseTeste: template Trava: GoLimitesTras needs exactly two parts"), std::string::npos) << error;
}

TEST(LevelBuilder, SceneSourceServesOnlyLevelNamesWithADescription) {
    test::Recorder rec;
    test::LevelGame game;
    EXPECT_TRUE(game.Open("Fase1")) << game.engine().lastLoadError();
    EXPECT_EQ(game.engine().activeScene().name, "Fase1");
    // This name starts like a level but holds path separators, so it must be turned down as a
    // name. Fase999 has the right form and fails because it has no description.
    EXPECT_FALSE(game.Open("Fase1/../../x"));
    EXPECT_FALSE(game.Open("Fase999"));
}

TEST(LevelBuilder, EveryShippedLevelBuilds) {
    int levels = 0;
    for (const auto& entry : std::filesystem::directory_iterator(test::ContentRoot() / "levels")) {
        const std::string name = entry.path().stem().string();
        // rfind with position 0 can match at the very start alone, so this keeps the names that
        // begin with Fase and skips other files.
        if (entry.path().extension() != ".json" || name.rfind("Fase", 0) != 0) continue;
        ++levels;
        std::string error;
        auto scene = level::LoadLevel(test::ContentRoot(), name, error);
        EXPECT_TRUE(scene) << error;
    }
    // Without a lower bound the test would pass on an empty folder, having built nothing.
    EXPECT_GE(levels, 30);
}

TEST(LevelBuilder, RefusesSizesAndCountsBeyondItsBoundsNamingTheItemAndTheField) {
    // This zone is valid as it stands. Each case changes one field of it, so that field is the
    // only ground for refusal.
    const json zona = json::parse(R"({"at": [0, -1], "size": [3, 1], "forceMagnitude": 1, "forceAngle": 0})");
    // Returns a function that puts the zone with the given size into a description. It holds
    // copies of zona and size because the function is stored in the table and runs after this call
    // has ended.
    auto comZona = [zona](json size) {
        return [zona, size](json& d) {
            d["forces"] = json::array({zona});
            d["forces"][0]["size"] = size;
        };
    };
    // Replaces the list under chave with n copies of one valid item. With n = 65 just the count is
    // wrong, one above the limit of 64.
    auto muitos = [](const char* chave, json item, std::size_t n) {
        return [chave, item, n](json& d) { d[chave] = json::array(); for (std::size_t i = 0; i < n; ++i) d[chave].push_back(item); };
    };
    struct Caso {
        const char* nome;
        std::function<void(json&)> estragar;
        const char* esperado;
    };
    // A size meets two limits. Numbers beyond 1000 are refused while the field is read, so 1e6 and
    // 1e30 get that message; 51 passes it and is stopped by the zone's own limit of 50.
    std::vector<Caso> casos = {
        // A million units on each side: 1.2e12 chevrons, never finished.
        {"force zone of [1e6, 1e6]", comZona({1e6, 1e6}), "FaseTeste: force zone 1 size: lies beyond 1000 world units"},
        // No int holds the chevron count of 1e30 units.
        {"force zone of [1e30, 1]", comZona({1e30, 1}), "FaseTeste: force zone 1 size: lies beyond"},
        {"force zone wider than its bound", comZona({51, 1}), "FaseTeste: force zone 1: \"size\" must be above 0 and at most 50"},
        {"force zone of no width", comZona({0, 1}), "FaseTeste: force zone 1: \"size\" must be above 0"},
        {"force zone turned inside out", comZona({-2, 1}), "FaseTeste: force zone 1: \"size\" must be above 0"},
        {"force beyond any float", [zona](json& d) { d["forces"] = json::array({zona}); d["forces"][0]["forceMagnitude"] = 1e300; },
         "FaseTeste: force zone 1: \"forceMagnitude\" is out of range"},
        {"point beyond any float", [](json& d) { d["enemies"][0]["at"] = {1e300, 0}; }, "FaseTeste: enemy 1 at: lies beyond"},
        {"leak of 1e30 units", [](json& d) { d["leaks"] = json::parse(R"([{"at": [3, 3], "size": [1e30, 1]}])"); },
         "FaseTeste: leak 1 size: lies beyond"},
        {"camera of 1e30 units", [](json& d) { d["camera"] = 1e30; }, "FaseTeste: camera:"},
        {"gas speed beyond any float", [](json& d) { d["paths"][0]["tempo"] = -1e300; }, "FaseTeste: path 1: \"tempo\" is out of range"},
        {"a billion steps in a lock", [](json& d) { d["locks"][0]["QtdGuias"] = 1e9; }, "FaseTeste: lock 1: QtdGuias must be from 1 to 64"},
        {"65 enemies", muitos("enemies", json::parse(R"({"at": [1, -3.2]})"), 65), "FaseTeste: enemies: \"enemies\" lists more than 64"},
        {"65 pipes", muitos("pipes", json::parse(R"({"from": [3, 3], "to": [3, 4]})"), 65), "FaseTeste: pipes: \"pipes\" lists more than 64"},
        {"65 heroes", muitos("hero", json::parse(R"({"at": [-2, -3]})"), 65), "FaseTeste: hero: \"hero\" lists more than 64"},
        {"65 pieces in a path",
         [](json& d) {
             json& pecas = d["paths"][0]["pieces"];
             // Minimo's path already has 3 pieces, so 62 more make 65. The reference must point
             // into d, or the pieces would be added to a copy.
             for (int i = 0; i < 62; ++i) pecas.push_back(json::parse(R"({"cano": "reto", "to": [1, -3]})"));
         },
         "FaseTeste: path 1: \"pieces\" lists more than 64"},
        {"leaks that are no list", [](json& d) { d["leaks"] = json::parse(R"({"a": {"at": [3, 3]}})"); }, "FaseTeste: leaks: \"leaks\" must be a list"},
    };
    for (auto& caso : casos) {
        json d = Minimo();
        caso.estragar(d);
        std::string error;
        EXPECT_FALSE(level::BuildLevel(d, test::ContentRoot(), error)) << caso.nome;
        EXPECT_NE(error.find(caso.esperado), std::string::npos) << caso.nome << ": " << error;
    }
    // At its bounds a description still builds: a zone of 50 by 50 units, 64 enemies.
    json d = Minimo();
    // The helpers return functions, applied here at once to d. Together with the cases of 51 and
    // 65 this pins both limits exactly: 50 and 64 are still allowed.
    comZona({50, 50})(d);
    muitos("enemies", json::parse(R"({"at": [1, -3.2]})"), 64)(d);
    std::string error;
    EXPECT_TRUE(level::BuildLevel(d, test::ContentRoot(), error)) << error;
}

TEST(LevelBuilder, LevelFileOfTwoHundredThousandBracketsIsRefusedWhileRead) {
    test::TempDir content;
    std::filesystem::create_directories(content.path() / "levels");
    std::string text = Minimo().dump();
    // Drops the closing brace of the dumped object so that one more key can be appended; the text
    // added below ends with a new brace.
    text.pop_back();
    // The brackets are balanced, so the text is valid JSON and its depth is the only ground for
    // refusal. They stand under the comment key, which shows that the limit applies while the file
    // is read, before anything looks at which keys matter.
    text += ", \"//\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
    std::ofstream(content.path() / "levels" / "Fase7.json") << text;
    std::string error;
    EXPECT_FALSE(level::LoadLevel(content.path(), "Fase7", error));
    // Compared in full, unlike the other messages: the level, the file and the limit must all be
    // named.
    EXPECT_EQ(error, "Fase7: levels/Fase7.json: nested deeper than 64 levels of arrays and objects");
    // Cleared so that the second check cannot pass on text left by the first.
    error.clear();
    EXPECT_FALSE(level::ReadLevelDescription(content.path(), "Fase7", error));
    EXPECT_NE(error.find("nested deeper than 64 levels"), std::string::npos) << error;
}

namespace {
/// A level whose only lock waits for a spare handle; the gas then runs down to the enemy.
json ConPuxadores(int puxadores) {
    // Taking the handle off leaves the lock closed until a spare one is dropped on it. A count of
    // 0 gives a bare lock with nothing to put on it, which the stock test uses.
    json d = Minimo();
    d["locks"][0]["handle"] = "none";
    d["QtdPuxadores"] = puxadores;
    return d;
}
}  // namespace

TEST(LevelBuilder, SpareHandlesGetAStockWhoseHandleCanBeDroppedOnASlot) {
    test::Recorder rec;
    test::LevelGame game;
    std::string error;
    auto scene = level::BuildLevel(ConPuxadores(2), test::ContentRoot(), error);
    ASSERT_TRUE(scene) << error;
    ASSERT_TRUE(game.Load(*scene, "FaseTeste")) << game.engine().lastLoadError();
    game.Frames(2);
    Engine& e = game.engine();
    GameObject* estoque = e.Find("EstoquePuxador");
    ASSERT_NE(estoque, nullptr);
    auto* usar = estoque->GetComponent<UsarPuxador>();
    ASSERT_NE(usar, nullptr);
    ASSERT_NE(usar->Puxador, nullptr);
    EXPECT_EQ(usar->Puxador->tag, "ArcoPuxador");
    EXPECT_FALSE(usar->Puxador->activeSelf()) << "the spare handle is stored until it is dragged";
    EXPECT_NE(usar->Puxador->GetComponent<AtivarLocalPuxador>(), nullptr);

    TravaNew* t = e.Find("Trava1")->GetComponent<TravaNew>();
    ASSERT_TRUE(t->Travado);
    // Index 0 is the left side and 1 the right, in LocalPuxadores and posArcos alike. A slot with
    // its sides swapped would place the handle at the wrong end.
    for (int lado = 0; lado < 2; ++lado) {
        auto* colocar = t->LocalPuxadores[lado]->GetComponent<ColocarPuxador>();
        ASSERT_NE(colocar, nullptr);
        EXPECT_EQ(colocar->trava, t);
        EXPECT_EQ(colocar->ladoDireito, lado == 1);
        EXPECT_NE(t->LocalPuxadores[lado]->GetComponent<CircleCollider2D>(), nullptr);
        EXPECT_EQ(t->LocalPuxadores[lado]->transform().position(), t->posArcos[lado]->position())
            << "a slot lies where its handle will be";
    }

    // A real drag: from the stock over the bar, held on the left slot, released there.
    Vec2 de = estoque->transform().position().xy();
    // The slot's position can be read while it is still hidden; it shows once a handle is dragged
    // over the bar.
    Vec2 ate = t->LocalPuxadores[0]->transform().position().xy();
    test::Headless& h = game.headless();
    h.Press(test::LevelGame::ToScreen(de));
    // Six equal steps in a straight line, each a sixth of the way: s = 3 is halfway and s = 6 is
    // the slot. A single jump would not carry the handle along the way between.
    for (int s = 1; s <= 6; ++s) h.Drag(test::LevelGame::ToScreen(de + (ate - de) * (static_cast<float>(s) / 6)));
    // Holds the handle still on the slot for six more drags before the release, so that the slots
    // are showing and the handle is over one when it is let go.
    for (int f = 0; f < 6; ++f) h.Drag(test::LevelGame::ToScreen(ate));
    EXPECT_TRUE(t->LocalPuxadores[0]->activeSelf()) << "the slots show over the locked bar";
    h.Release(test::LevelGame::ToScreen(ate));
    game.Frames(1);
    EXPECT_FALSE(t->Travado);
    EXPECT_FALSE(t->direita) << "the left slot places the left handle";
    // The stock began with 2. The count drops by one when the handle is placed, and the label must
    // show the same number.
    EXPECT_EQ(game.jogo()->QtdPuxadores(), 1);
    EXPECT_EQ(e.FindWithTag("TxtQtdPuxador")->GetComponent<Text>()->text(), "1");
    EXPECT_FALSE(usar->Puxador->activeSelf()) << "the spare handle went back into the stock";

    // The lock now opens with a pull toward its handle and the gas wins.
    game.Swipe(t->transform().position().xy(), t->transform().position().xy() + Vec2{-1.5f, 0});
    // Waits at most 12 seconds of game time at 60 frames a second and stops as soon as the level
    // ends. The checks below then tell a win from time running out.
    for (int i = 0; i < 60 * 12 && !game.jogo()->JogoAcabou(); ++i) game.Frames(1);
    EXPECT_TRUE(game.jogo()->JogoAcabou());
    EXPECT_EQ(game.jogo()->Base(), EstadoFase::Ganhou);
    for (const std::string& erro : rec.errors)
        EXPECT_NE(erro.find("no save store"), std::string::npos) << erro;  // the test level has none
}

TEST(LevelBuilder, StockOnlyWhereASpareHandleHasALockToGoTo) {
    // The stock needs both a spare handle and a lock without one. The first row has both, and each
    // of the others lacks one of the two.
    struct Caso {
        const char* nome;
        int puxadores;
        const char* lado;
        bool estoque;
    } casos[] = {
        {"spare handles and a lock without one", 1, "none", true},
        {"no spare handles", 0, "none", false},
        {"every lock has its handle", 2, "left", false},
    };
    for (const Caso& c : casos) {
        json d = ConPuxadores(c.puxadores);
        // Replaces the "none" set by ConPuxadores, so a row can combine spare handles with a lock
        // that already has its own.
        d["locks"][0]["handle"] = c.lado;
        std::string error;
        auto scene = level::BuildLevel(d, test::ContentRoot(), error);
        ASSERT_TRUE(scene) << error;
        bool achou = false;
        // Searches the built scene directly, without starting a game. An object without a name
        // counts as an empty name, and one match is enough.
        for (const json& o : (*scene)["objects"]) achou = achou || o.value("name", "") == "EstoquePuxador";
        EXPECT_EQ(achou, c.estoque) << c.nome;
    }
}

TEST(LevelBuilder, TwoHeroesAreCountedEachOnceAndTheLevelGoesOnWhileOneIsLeft) {
    // The lock lets the gas down the pipe; "hero" lists two, and the pipe ends at the one named.
    // The loss waits until no hero is left; the enemy lies away from the gas, so nothing else ends it.
    for (int alvo : {1, 2}) {
        SCOPED_TRACE("gas to hero " + std::to_string(alvo));
        json d = Minimo();
        json herois = json::parse(R"([{"at": [-3, -6]}, {"at": [3, -6]}])");
        // The chosen hero moves to (1, -3.2), just below the end of the pipe, where Minimo puts
        // its enemy. The other hero stays three units to the side at y = -6, out of the gas.
        herois[alvo - 1]["at"] = {1, -3.2};
        d["hero"] = herois;
        // The enemy has to leave the pipe's end too, or the gas would reach it and could end the
        // level as a win.
        d["enemies"] = json::parse(R"([{"at": [-1, -6]}])");
        test::Recorder rec;
        test::LevelGame game;
        std::string error;
        auto scene = level::BuildLevel(d, test::ContentRoot(), error);
        ASSERT_TRUE(scene) << error;
        ASSERT_TRUE(game.Load(*scene, "FaseTeste")) << game.engine().lastLoadError();
        game.Frames(2);
        ASSERT_EQ(game.engine().FindAllWithTag("Hero").size(), 2u);
        // The builder names the first hero Hero and the second Hero2, so the number in alvo picks
        // which of the two the gas reaches.
        Hero* atingido = game.engine().Find(alvo == 1 ? "Hero" : "Hero2")->GetComponent<Hero>();
        Hero* outro = game.engine().Find(alvo == 1 ? "Hero2" : "Hero")->GetComponent<Hero>();
        ASSERT_TRUE(atingido && outro);
        EXPECT_EQ(game.jogo()->QtdHerois(), 2);
        // Pulls the bar from the lock at (0, 1) to the left, toward its handle, which opens the
        // way for the gas.
        game.Swipe({0, 1}, {-1.5f, 1});
        // Runs until the count leaves 2, for at most 15 seconds of game time.
        for (int i = 0; i < 60 * 15 && game.jogo()->QtdHerois() == 2; ++i) game.Frames(1);
        // If each touch counted, these further seconds in the gas would take the count from 1 to 0
        // and end the level.
        game.Seconds(5);  // the gas goes on touching the hero
        EXPECT_TRUE(atingido->acabou);
        EXPECT_FALSE(outro->acabou);
        EXPECT_EQ(game.jogo()->QtdHerois(), 1) << "the reached hero counts once";
        EXPECT_FALSE(game.jogo()->JogoAcabou()) << "one hero is still left";
        EXPECT_EQ(game.jogo()->QtdInimigos(), 1);
    }
}

TEST(LevelBuilder, RefusesBadHeroListsAndTutorials) {
    // A tutorial needs a lock without a handle, a spare handle to drop on it, and a travas list
    // that names other locks that exist. Each tutorial row meets the rules except the one it is
    // about.
    struct Caso {
        const char* nome;
        std::function<void(json&)> estragar;
        const char* esperado;
    } casos[] = {
        {"empty hero list", [](json& d) { d["hero"] = json::array(); }, "FaseTeste: hero: every level needs one"},
        {"second hero without a place", [](json& d) { d["hero"] = json::parse(R"([{"at": [0, -3]}, {}])"); }, "FaseTeste: hero 2: needs \"at\""},
        {"tutorial on a lock with a handle",
         [](json& d) {
             // The spare handle is there, so the refusal can come only from the lock, which keeps
             // Minimo's left handle.
             d["QtdPuxadores"] = 1;
             d["tutorial"] = {{"lock", 1}};
         },
         "FaseTeste: tutorial: its lock must start without a handle"},
        {"tutorial without a spare handle",
         [](json& d) {
             // The lock is bare as required, but QtdPuxadores is not set and Minimo has none, so
             // there is no handle to teach with.
             d["locks"][0]["handle"] = "none";
             d["tutorial"] = {{"lock", 1}};
         },
         "FaseTeste: tutorial: needs a spare handle"},
        {"tutorial keeping a missing lock closed",
         [](json& d) {
             d["locks"][0]["handle"] = "none";
             d["QtdPuxadores"] = 1;
             // Minimo has a single lock, so 4 points past the end of the list.
             d["tutorial"] = {{"lock", 1}, {"travas", {4}}};
         },
         "FaseTeste: tutorial: lock 4 does not exist"},
        {"tutorial keeping its own lock closed",
         [](json& d) {
             d["locks"][0]["handle"] = "none";
             d["QtdPuxadores"] = 1;
             // The lock exists, so this passes the check of the row above. It is refused because
             // the same lock would have to open for the lesson and stay closed.
             d["tutorial"] = {{"lock", 1}, {"travas", {1}}};
         },
         "FaseTeste: tutorial: the lock it teaches on cannot also be kept closed"},
        {"negative spare handles", [](json& d) { d["QtdPuxadores"] = -1; }, "FaseTeste: QtdPuxadores:"},
    };
    for (auto& caso : casos) {
        json d = Minimo();
        caso.estragar(d);
        std::string error;
        EXPECT_FALSE(level::BuildLevel(d, test::ContentRoot(), error)) << caso.nome;
        EXPECT_NE(error.find(caso.esperado), std::string::npos) << caso.nome << ": " << error;
    }
}
