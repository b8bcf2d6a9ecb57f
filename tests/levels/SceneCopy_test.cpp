// A level kept once and opened as a copy, as the solver opens it for every state it tries: each
// copy is the scene its description builds, and a copy keeps nothing of the one before it.
#include <gtest/gtest.h>

#include <functional>

#include "app/LevelCheck.h"
#include "app/Solver.h"
#include "levels/LevelBuilder.h"
#include "locks/TravaNew.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneBuilder.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;

namespace {

/// A reference to another root is written "#<id>"; the id differs from one load to the next, the
/// path of the object it names does not.
void NameByPath(json& j, Engine& engine) {
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        if (s.size() > 1 && s[0] == '#') {
            GameObject* o = engine.FindById(std::stoull(s.substr(1)));
            j = o ? "@" + Engine::PathOf(*o) : std::string("@gone");
        }
    } else if (j.is_structured()) {
        for (auto& item : j) NameByPath(item, engine);
    }
}

/// Every object of the open scene with its editor-set fields.
json Dump(Engine& engine) {
    json out = json::array();
    for (GameObject* root : engine.Roots()) out.push_back(SceneBuilder::Write(*root));
    NameByPath(out, engine);
    return out;
}

json LevelScene(const std::string& name) {
    std::string error;
    std::optional<json> scene = level::LoadLevel(test::ContentRoot(), name, error);
    if (!scene) throw std::runtime_error(name + ": " + error);
    return *scene;
}

}  // namespace

/// An engine that has opened nothing yet: objects get the same ids in the same order in each
/// (an enemy's pace follows its id).
std::unique_ptr<Engine> FreshEngine() { return app::MotorDeSimulacao(test::ContentRoot()); }

/// The open scene of a fresh engine (objects get the same ids in the same order in each: an
/// enemy's pace follows its id), after `open` and `play`. One engine at a time: a level's
/// controllers are the only ones of their kind.
json OpenedInAFreshEngine(const std::function<void(Engine&)>& open, const std::function<void(Engine&)>& play = {}) {
    auto engine = app::MotorDeSimulacao(test::ContentRoot());
    open(*engine);
    if (play) {
        play(*engine);
        open(*engine);
    }
    return Dump(*engine);
}

TEST(SceneCopy, EveryLevelOpensFromItsKeptCopyAsItsDescriptionBuildsIt) {
    std::string error;
    std::vector<std::string> levels = app::LevelsOfBuild(test::ContentRoot(), error);
    ASSERT_FALSE(levels.empty()) << error;
    SilentLog quiet;
    for (const std::string& name : levels) {
        SCOPED_TRACE(name);
        json scene = LevelScene(name);
        json built = OpenedInAFreshEngine([&](Engine& e) { ASSERT_TRUE(e.LoadSceneFromJson(name, scene)); });
        SceneCopy copy;
        json copied = OpenedInAFreshEngine([&](Engine& e) {
            if (copy.empty()) {
                ASSERT_TRUE(copy.Keep(e, "scene " + name, scene, error)) << error;
            }
            e.LoadSceneFromCopy(name, copy);
            EXPECT_EQ(e.activeScene().name, name);
        });
        ASSERT_GT(built.size(), 3u);
        ASSERT_TRUE(built == copied) << json::diff(built, copied).dump();
    }
}

TEST(SceneCopy, ACopyKeepsNothingOfTheCopyBeforeIt) {
    SilentLog quiet;
    json scene = LevelScene("Fase98");
    // Plays on the open level and changes what a copy could share with the kept scene: fields,
    // places, lists, and an object that goes.
    auto play = [](Engine& engine) {
        std::vector<GameObject*> roots = engine.Roots();
        ASSERT_GT(roots.size(), 3u);
        for (GameObject* root : roots) {
            root->transform().localPosition.x += 3;
            root->name += "Moved";
            for (TravaNew* lock : root->GetComponentsInChildren<TravaNew>(true)) {
                lock->tamanhoFerro = 7;
                lock->LocalPuxadores.clear();
                lock->posArcos.push_back(&root->transform());
            }
        }
        engine.Destroy(*roots[1]);
        engine.RunFrames(120);
    };
    json played = OpenedInAFreshEngine([&](Engine& e) { e.LoadSceneFromJson("Fase98", scene); }, [&](Engine& e) {
        json first = Dump(e);
        play(e);
        ASSERT_FALSE(Dump(e) == first) << "the play changed the level";
    });
    SceneCopy copy;
    std::string error;
    json copied = OpenedInAFreshEngine(
        [&](Engine& e) {
            if (copy.empty()) {
                ASSERT_TRUE(copy.Keep(e, "scene Fase98", scene, error)) << error;
            }
            e.LoadSceneFromCopy("Fase98", copy);
        },
        play);
    EXPECT_TRUE(played == copied) << json::diff(played, copied).dump();
}
