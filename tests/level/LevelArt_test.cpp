// The level's pictures: every shipped sprite draws, every sprite that the templates and the
// levels name exists, pipes meet in fittings, and a leak that ends the level brings gas over the
// screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "level/LevelFixture.h"
#include "level/MoverTrail.h"
#include "platform/core/Log.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/vector/VectorSprite.h"

using namespace zb;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {
json ReadJson(const fs::path& file) {
    std::ifstream in(file);
    return json::parse(in);
}

/// Every non-empty text value of `key` anywhere in `j`.
void ValuesOf(const json& j, const std::string& key, std::set<std::string>& out) {
    if (j.is_object()) {
        for (auto& [k, value] : j.items()) {
            if (k == key && value.is_string() && !value.get<std::string>().empty()) out.insert(value.get<std::string>());
            ValuesOf(value, key, out);
        }
    } else if (j.is_array()) {
        for (const json& v : j) ValuesOf(v, key, out);
    }
}

std::string SpriteName(const fs::path& file, const fs::path& root) {
    std::string name = fs::relative(file, root).replace_extension().generic_string();
    return name;
}
}  // namespace

TEST(LevelArt, EveryShippedSpriteRasterizesWithinItsLimits) {
    const fs::path root = test::ContentRoot() / "sprites";
    int count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".json") continue;
        ++count;
        std::string error;
        auto sprite = RasterizeSprite(ReadJson(entry.path()), error);
        ASSERT_TRUE(sprite) << SpriteName(entry.path(), root) << ": " << error;
        EXPECT_GT(sprite->image.width, 0) << SpriteName(entry.path(), root);
        EXPECT_GT(sprite->image.height, 0) << SpriteName(entry.path(), root);
    }
    EXPECT_GT(count, 0) << "no sprites found under " << root;
}

TEST(LevelArt, EverySpriteAndAnimationThatScenesTemplatesAndLevelsNameExists) {
    const fs::path content = test::ContentRoot();
    std::map<std::string, std::string> nomes;  // "sprites/cano" -> the first file that names it
    auto collect = [&](const json& j, const std::string& source) {
        for (auto [chave, pasta] : {std::pair{"sprite", "sprites"}, std::pair{"controller", "animations"}}) {
            std::set<std::string> here;
            ValuesOf(j, chave, here);
            for (const std::string& n : here) nomes.emplace(std::string(pasta) + "/" + n, source);
        }
    };
    for (const char* pasta : {"templates", "scenes"})
        for (const auto& entry : fs::directory_iterator(content / pasta))
            if (entry.path().extension() == ".json") collect(ReadJson(entry.path()), entry.path().filename().string());
    // The built levels carry what the level builder adds itself: background, pipe fittings,
    // force-zone fields, the handle stock, the tutorial's hand.
    for (const auto& entry : fs::directory_iterator(content / "levels")) {
        if (entry.path().extension() != ".json") continue;
        std::string name = entry.path().stem().string();
        std::string error;
        auto scene = level::LoadLevel(content, name, error);
        ASSERT_TRUE(scene) << name << ": " << error;
        collect(*scene, name);
    }
    ASSERT_FALSE(nomes.empty());
    for (const auto& [nome, onde] : nomes)
        EXPECT_TRUE(fs::exists(content / (nome + ".json"))) << nome << " named by " << onde << " has no description";
}

TEST(LevelArt, EveryPipeEndCarriesOneFittingDrawnOverThePipesAndUnderTheGas) {
    test::Recorder rec;
    test::LevelGame game;
    // A feed pipe into the head's start, then straight, U and straight pieces: five points, two
    // of them where three pipe ends meet.
    json d = json::parse(R"({
      "pipes": [{"from": [0, 4], "to": [0, 2]}],
      "paths": [{"start": [0, 2], "pieces": [{"cano": "reto", "to": [0, 0]}, {"cano": "U", "to": [[1.5, 0], [1.5, -2]]}]}],
      "locks": [{"at": [0, 1], "angle": 0, "handle": "left"}],
      "hero": {"at": [-2, -3]},
      "enemies": [{"at": [1.5, -2.2]}]
    })");
    std::string error;
    auto scene = level::BuildLevel(d, test::ContentRoot(), error);
    ASSERT_TRUE(scene) << error;
    ASSERT_TRUE(game.Load(*scene, "FaseTeste")) << game.engine().lastLoadError();
    game.Frames(1);

    int ordemCanos = INT32_MIN;
    std::vector<Vec3> juntas;
    std::function<void(Transform&)> visitar = [&](Transform& t) {
        GameObject& o = t.gameObject();
        if (auto* s = o.GetComponent<SpriteRenderer>()) {
            if (s->sprite == "cano") ordemCanos = std::max(ordemCanos, s->sortingOrder);
            if (s->sprite == "cano_junta") {
                EXPECT_EQ(o.name, "Junta");
                EXPECT_EQ(t.parent()->gameObject().name, "Tubo") << "a fitting rides on its pipe";
                juntas.push_back(t.position());
            }
        }
        for (Transform* filho : t.children()) visitar(*filho);
    };
    for (GameObject* raiz : game.engine().Roots()) visitar(raiz->transform());

    const Vec2 pontos[] = {{0, 4}, {0, 2}, {0, 0}, {1.5f, 0}, {1.5f, -2}};
    EXPECT_EQ(juntas.size(), std::size(pontos)) << "one fitting per point, however many pipes end there";
    for (Vec2 p : pontos) {
        auto n = std::count_if(juntas.begin(), juntas.end(), [&](Vec3 j) { return std::abs(j.x - p.x) < 1e-4f && std::abs(j.y - p.y) < 1e-4f; });
        EXPECT_EQ(n, 1) << "fittings at (" << p.x << ", " << p.y << ")";
    }

    // Over every pipe, whichever is drawn last at a point; not over the gas line of the head.
    ASSERT_NE(ordemCanos, INT32_MIN);
    GameObject* junta = game.Path("Caminho1/Cano/Tubo/Junta");
    ASSERT_TRUE(junta);
    int ordemJunta = junta->GetComponent<SpriteRenderer>()->sortingOrder;
    auto* trilha = game.engine().FindWithTag("LinhaGas")->GetComponent<MoverTrail>();
    ASSERT_TRUE(trilha);
    EXPECT_GT(ordemJunta, ordemCanos);
    EXPECT_LE(ordemJunta, trilha->ordemLinha);

    // The fittings are pictures only: the U's way points are still its own two children.
    EXPECT_EQ(game.Path("Caminho1/CanoEmU")->transform().children().size(), 4u) << "PosLinha, PosLinha2 and two pipes";
}

TEST(LevelArt, LeakThatEndsTheLevelRaisesGasOverTheScreenFromTheBottom) {
    test::Recorder rec;
    test::LevelGame game;
    json d = json::parse(R"({
      "paths": [{"start": [0, 2], "pieces": [{"cano": "reto", "to": [0, -2]}]}],
      "locks": [{"at": [0, 1], "angle": 0, "handle": "left"}],
      "leaks": [{"at": [0, -1], "size": [0.8, 0.8]}],
      "hero": {"at": [-2, -3]},
      "enemies": [{"at": [2, -3]}]
    })");
    std::string error;
    auto scene = level::BuildLevel(d, test::ContentRoot(), error);
    ASSERT_TRUE(scene) << error;
    ASSERT_TRUE(game.Load(*scene, "FaseTeste")) << game.engine().lastLoadError();
    game.Frames(5);
    EXPECT_EQ(game.engine().Find("GasTela"), nullptr) << "no gas over the screen before a leak";

    game.Swipe({0, 1}, {-1.5f, 1});
    for (int i = 0; i < 600 && !game.jogo()->JogoAcabou(); ++i) game.Frames(1);
    ASSERT_EQ(game.jogo()->Causa(), CausaDerrota::Vazamento) << "the gas reached the leak";
    game.Frames(1);
    GameObject* tela = game.engine().Find("GasTela");
    ASSERT_TRUE(tela) << "the leak brings the gas over the screen";

    auto nuvens = [&] {
        std::vector<std::pair<float, float>> out;  // (height, opacity) of every cloud
        for (Transform* filho : tela->transform().children())
            if (auto* s = filho->gameObject().GetComponent<SpriteRenderer>()) out.emplace_back(filho->position().y, s->color.a);
        std::sort(out.begin(), out.end());
        return out;
    };
    auto inicio = nuvens();
    ASSERT_GE(inicio.size(), 3u);
    for (auto [y, a] : inicio) EXPECT_LT(a, 0.2f) << "a cloud at " << y << " shows at once";

    game.Seconds(0.6);
    auto meio = nuvens();
    EXPECT_GT(meio.front().second, meio.back().second) << "the gas rises from the bottom";

    game.Seconds(2.0);
    auto fim = nuvens();
    for (auto [y, a] : fim) EXPECT_GT(a, 0.25f) << "a cloud at " << y << " stays faint";
    // From the bottom of the screen to its upper half (the camera shows y from -8 to 8).
    EXPECT_LT(fim.front().first, -5.0f);
    EXPECT_GT(fim.back().first, 3.0f);
}
