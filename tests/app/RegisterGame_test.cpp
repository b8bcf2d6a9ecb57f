// RegisterGame: every component type that the content names, and every one the level builder
// writes into a level, is known once the game is registered; registering again changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/RegisterGame.h"
#include "levels/LevelBuilder.h"
#include "platform/core/ContentJson.h"
#include "platform/core/Registry.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;

namespace {

// The "type" of every component of an object and of its children, at any depth.
void TiposDe(const json& objeto, std::set<std::string>& tipos) {
    if (!objeto.is_object()) return;
    if (auto c = objeto.find("components"); c != objeto.end() && c->is_array())
        for (const json& componente : *c)
            if (componente.is_object() && componente.contains("type")) tipos.insert(componente["type"].get<std::string>());
    if (auto filhos = objeto.find("children"); filhos != objeto.end() && filhos->is_array())
        for (const json& filho : *filhos) TiposDe(filho, tipos);
    if (auto objetos = objeto.find("objects"); objetos != objeto.end() && objetos->is_array())
        for (const json& o : *objetos) TiposDe(o, tipos);
}

json Ler(const std::filesystem::path& arquivo) {
    std::string erro;
    std::optional<json> lido = ReadContentJson(arquivo, erro, {.comments = true});
    EXPECT_TRUE(lido) << erro;
    return lido ? *lido : json();
}

}  // namespace

TEST(RegisterGame, EveryComponentTypeOfTheContentAndTheBuiltLevelsIsKnown) {
    const std::filesystem::path content = test::ContentRoot();
    std::set<std::string> tipos;
    for (const char* pasta : {"scenes", "templates"})
        for (const auto& arquivo : std::filesystem::directory_iterator(content / pasta))
            if (arquivo.path().extension() == ".json") TiposDe(Ler(arquivo.path()), tipos);
    int niveis = 0;
    for (const auto& arquivo : std::filesystem::directory_iterator(content / "levels")) {
        if (arquivo.path().extension() != ".json") continue;
        std::string erro;
        std::optional<json> cena = level::LoadLevel(content, arquivo.path().stem().string(), erro);
        ASSERT_TRUE(cena) << erro;
        TiposDe(*cena, tipos);
        ++niveis;
    }
    ASSERT_GT(niveis, 0);
    // The game's controllers of every layer, the engine's widgets and colliders, the lock.
    for (const char* esperado : {"CenaAtual", "SalvarDados", "ControleDeJogo", "TravaNew", "FireFace", "Button", "BoxCollider2D"})
        EXPECT_TRUE(tipos.count(esperado)) << esperado << " is named by no content: the walk missed it";
    for (const std::string& tipo : tipos) EXPECT_TRUE(ComponentRegistry::Known(tipo)) << tipo << " is not registered";
}

TEST(RegisterGame, ASecondCallRegistersNothingTwice) {
    const size_t antes = ComponentRegistry::Names().size();
    test::Recorder log;
    app::RegisterGame();
    EXPECT_EQ(ComponentRegistry::Names().size(), antes);
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
}
