// The scene loader against hostile descriptions: trees too deep to walk (written in a file, built in
// code or stacked through template copies) and numbers no float holds are load errors naming the
// file and the field, and the open scene stays.
#include <gtest/gtest.h>

#include <fstream>

#include "support/Headless.h"

using namespace zb;
using nlohmann::json;

namespace {

/// A chain of `depth` objects, each the only child of the one above it; the innermost is `leaf`.
/// Built by moves, so that no recursive copy of the deep value is made here.
json Chain(int depth, json leaf = {{"name", "Leaf"}}) {
    json inner = std::move(leaf);
    for (int i = 1; i < depth; ++i) {
        json o = json::object();
        o["name"] = "N";
        o["children"] = json::array();
        o["children"].push_back(std::move(inner));
        inner = std::move(o);
    }
    return inner;
}

json SceneOf(json root) {
    json scene = json::object();
    scene["objects"] = json::array();
    scene["objects"].push_back(std::move(root));
    return scene;
}

class SceneBuilderTest : public ::testing::Test {
protected:
    test::Recorder recorder;
    test::TempDir content;
    std::unique_ptr<test::Headless> game = std::make_unique<test::Headless>(content.path());

    void SetUp() override { ASSERT_TRUE(game->Load({{"objects", {{{"name", "Kept"}}}}}, "Good")); }
    void Write(const std::string& file, const std::string& text) { content.Write(file, text); }
    void ExpectRefusedAndSceneKept(const std::string& what, const std::string& mentions) {
        const std::string& error = game->engine().lastLoadError();
        EXPECT_NE(error.find(mentions), std::string::npos) << what << ": " << error;
        EXPECT_EQ(game->engine().activeScene().name, "Good") << what;
        EXPECT_NE(game->engine().FindByPath("Kept"), nullptr) << what;
    }
};

}  // namespace

TEST_F(SceneBuilderTest, TreeDeeperThanTheBoundIsRefusedAtAnyDepthAndTheBoundItselfLoads) {
    for (int depth : {65, 1000, 100000}) {
        EXPECT_FALSE(game->Load(SceneOf(Chain(depth)), "Deep")) << depth;
        ExpectRefusedAndSceneKept(std::to_string(depth) + " objects", "\"children\" nested deeper than 64 objects");
        EXPECT_NE(game->engine().lastLoadError().find("scene Deep"), std::string::npos);
    }
    ASSERT_TRUE(game->Load(SceneOf(Chain(64)), "AtTheBound")) << game->engine().lastLoadError();
    EXPECT_NE(game->engine().Find("Leaf"), nullptr);
}

TEST_F(SceneBuilderTest, SceneFileOfOneHundredThousandNestedChildrenIsRefusedWhileRead) {
    std::string text = "{\"objects\": [";
    for (int i = 0; i < 100000; ++i) text += "{\"name\": \"N\", \"children\": [";
    text += "{\"name\": \"Leaf\"}";
    for (int i = 0; i < 100000; ++i) text += "]}";
    text += "]}";
    Write("scenes/Menu.json", text);
    EXPECT_FALSE(game->engine().LoadSceneNow("Menu"));
    ExpectRefusedAndSceneKept("deep file", "scenes/Menu.json: nested deeper than 64 levels");
}

TEST_F(SceneBuilderTest, TemplateCopiesCountTowardTheTreeDepth) {
    // Three templates of 25 objects each, the deepest object of each a copy of the next: each file
    // is shallow, the tree they make is 73 objects deep.
    for (int k = 1; k <= 3; ++k) {
        json leaf = k < 3 ? json{{"template", "Chain" + std::to_string(k + 1)}, {"name", "Next"}} : json{{"name", "Leaf"}};
        Write("templates/Chain" + std::to_string(k) + ".json", Chain(25, leaf).dump());
    }
    EXPECT_FALSE(game->Load(SceneOf({{"template", "Chain1"}, {"name", "Root"}}), "Stacked"));
    ExpectRefusedAndSceneKept("73 objects through templates", "\"children\" nested deeper than 64 objects");
    EXPECT_EQ(game->engine().Instantiate(TemplateRef{"Chain1"}, {0, 0, 0}, 0), nullptr);
    // Two of them (49 objects) are within the bound.
    ASSERT_TRUE(game->Load(SceneOf({{"template", "Chain2"}, {"name", "Root"}}), "Two")) << game->engine().lastLoadError();
    EXPECT_NE(game->engine().Find("Leaf"), nullptr);
}

TEST_F(SceneBuilderTest, NumbersNoFloatHoldsAreRefusedNamingTheField) {
    struct Case {
        const char* what;
        json object;
        const char* mentions;
    };
    std::vector<Case> cases = {
        {"position", {{"name", "X"}, {"position", {1e300, 0}}}, "position:"},
        {"rotation", {{"name", "X"}, {"rotation", 1e39}}, "rotation:"},
        {"scale", {{"name", "X"}, {"scale", -1e300}}, "scale:"},
        {"a float field", {{"name", "X"}, {"components", {{{"type", "Camera"}, {"orthographicSize", 1e300}}}}},
         "field orthographicSize"},
        {"a vector field", {{"name", "X"}, {"components", {{{"type", "SpriteRenderer"}, {"size", {1e30, 1e300}}}}}},
         "field size"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(game->Load(SceneOf(c.object), "Bad")) << c.what;
        ExpectRefusedAndSceneKept(c.what, c.mentions);
        EXPECT_NE(game->engine().lastLoadError().find("object X"), std::string::npos) << c.what;
    }
    // The largest float itself is a number like any other.
    EXPECT_TRUE(game->Load(SceneOf({{"name", "X"}, {"position", {3.4e38, 0}}}), "Edge")) << game->engine().lastLoadError();
}
