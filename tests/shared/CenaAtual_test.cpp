// The level context after every scene load: the level number, the scene name and the number of
// levels, and the one context that survives the loads.
#include <gtest/gtest.h>

#include "platform/core/Registry.h"
#include "shared/CenaAtual.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;

namespace {

/// Records what the context holds when a scene's first-frame steps run.
class LeitorFase : public Component {
    ZB_COMPONENT(LeitorFase)
public:
    static inline std::vector<int> vistas;
    void Start() override { vistas.push_back(CenaAtual::instance ? CenaAtual::instance->Fase : -99); }
};
ZB_REGISTER_COMPONENT(LeitorFase)

json Contexto(const std::string& nome, std::vector<Color> cores) {
    json lista = json::array();
    for (const Color& c : cores) lista.push_back({c.r, c.g, c.b, c.a});
    return {{"name", nome}, {"components", {{{"type", "CenaAtual"}, {"CorFundoTela", lista}}}}};
}

class CenaAtualTest : public ::testing::Test {
protected:
    void SetUp() override {
        LeitorFase::vistas.clear();
        std::vector<std::string> build = {"Menu", "MenuFases"};
        for (int n = 1; n <= 30; ++n) build.push_back("Fase" + std::to_string(n));
        game.engine().SetBuildList(build);
        // Every scene holds a reader; the levels also hold a second context of their own.
        game.engine().AddSceneSource([](const std::string& name, std::string&) -> std::optional<json> {
            json objects = {{{"name", "Leitor"}, {"components", {{{"type", "LeitorFase"}}}}}};
            if (name.starts_with("Fase")) objects.push_back(Contexto("Copia", {Color::Red()}));
            return json{{"objects", objects}};
        });
        ASSERT_TRUE(game.engine().LoadSceneNow("Menu"));
    }
    test::Recorder recorder;
    test::Headless game;
};

}  // namespace

TEST_F(CenaAtualTest, LevelNumberSceneNameAndLevelCountAfterEveryLoad) {
    // The menu itself has no context; the first one comes with a scene built here.
    ASSERT_TRUE(game.Load({{"objects", {Contexto("Contexto", {Color::Green(), Color::White()})}}}, "Menu", 0));
    CenaAtual* cena = CenaAtual::instance.get();
    ASSERT_NE(cena, nullptr);
    EXPECT_EQ(cena->Fase, -1);
    EXPECT_EQ(cena->NomeCena, "Menu");
    EXPECT_EQ(cena->QtdFases, 30) << "32 scenes in the build";

    struct Case {
        std::string load;
        int index;  // -1: by name
        int fase;
        std::string nome;
    };
    const Case cases[] = {
        {"MenuFases", -1, 0, "MenuFases"},
        {"Fase7", -1, 7, "Fase7"},
        {"", 0, -1, "Menu"},
        {"", 1, 0, "MenuFases"},
        {"Fase30", -1, 30, "Fase30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.load.empty() ? "index " + std::to_string(c.index) : c.load);
        LeitorFase::vistas.clear();
        if (c.index >= 0) SceneManager::LoadScene(c.index);
        else SceneManager::LoadScene(c.load);
        game.Frames(2);
        ASSERT_EQ(CenaAtual::instance.get(), cena) << "the first context stays";
        EXPECT_EQ(cena->Fase, c.fase);
        EXPECT_EQ(cena->NomeCena, c.nome);
        EXPECT_EQ(cena->QtdFases, 30);
        EXPECT_EQ(LeitorFase::vistas, std::vector<int>{c.fase}) << "first-frame steps see the new level";
        EXPECT_EQ(cena->CorFundoTela, (std::vector<Color>{Color::Green(), Color::White()}));
        EXPECT_EQ(game.engine().Find("Copia"), nullptr) << "a later copy removes itself";
    }
}
