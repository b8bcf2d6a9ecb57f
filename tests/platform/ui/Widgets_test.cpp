// Layout containers placing their children, and scrolling lists dragged by hand, also when the
// drag starts on one of their buttons; the content methods a click calls.
#include <gtest/gtest.h>

#include "platform/core/Registry.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/ui/Widgets.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;

namespace {

/// Records the content methods called on it; `tag` tells two of them apart.
class CallProbe : public Component {
    ZB_COMPONENT(CallProbe)
public:
    std::string tag;
    std::vector<std::string> calls;
    void Reflect(Fields& f) override {
        f("tag", tag);
        f.Method("Say", [this](std::string s) { calls.push_back(tag + " say " + s); });
        if (tag == "second") f.Method("Count", [this](int n) { calls.push_back(tag + " count " + std::to_string(n)); });
    }
};
ZB_REGISTER_COMPONENT(CallProbe)

json Item(const std::string& name, Vec2 size) {
    return {{"name", name}, {"components", {{{"type", "RectTransform"}, {"size", {size.x, size.y}}}}}};
}

TEST(LayoutGroup, PlacesActiveChildrenInARowAColumnOrAGrid) {
    struct Case {
        const char* what;
        json layout;
        Vec2 area;
        std::vector<Vec2> expected;  // local positions of A, B, C (B is switched off in the last case)
        bool hideB = false;
    } cases[] = {
        {"row from the left, with padding", {{"kind", 0}, {"spacing", 10}, {"padding", {20, 0}}}, {600, 100},
         {{-230, 0}, {-120, 0}, {0, 0}}},
        {"column from the top", {{"kind", 1}, {"spacing", 10}}, {200, 400}, {{0, 150}, {0, 40}, {0, -100}}},
        {"grid of two columns", {{"kind", 2}, {"spacing", 10}, {"cellSize", {100, 100}}, {"columns", 2}}, {400, 400},
         {{-55, 150}, {55, 150}, {-55, 40}}},
        {"grid fitting the width", {{"kind", 2}, {"spacing", 0}, {"cellSize", {100, 100}}}, {300, 300},
         {{-100, 100}, {0, 100}, {100, 100}}},
        {"switched-off children leave no gap", {{"kind", 0}, {"spacing", 0}}, {600, 100},
         {{-250, 0}, {0, 0}, {-140, 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Headless game;
        json layout = c.layout;
        layout["type"] = "LayoutGroup";
        json b = Item("B", {100, 100});
        if (c.hideB) b["active"] = false;
        ASSERT_TRUE(game.Load({{"objects",
                                {{{"name", "List"},
                                  {"components", {{{"type", "RectTransform"}, {"size", {c.area.x, c.area.y}}}, layout}},
                                  {"children", {Item("A", {100, 100}), b, Item("C", {120, 160})}}}}}}));
        game.Frames(1);
        const char* names[] = {"List/A", "List/B", "List/C"};
        for (int i = 0; i < 3; ++i) {
            if (c.hideB && i == 1) continue;
            Vec3 p = game.engine().FindByPath(names[i])->transform().localPosition;
            EXPECT_FLOAT_EQ(p.x, c.expected[i].x) << names[i];
            EXPECT_FLOAT_EQ(p.y, c.expected[i].y) << names[i];
        }
    }
}

TEST(Widgets, SizesTheRendererTurnsIntoPixelsAreBoundedAtLoad) {
    struct Case {
        const char* what;
        json component;
        const char* mentions;  // nullptr: it loads
    } cases[] = {
        {"a font two billion pixels high", {{"type", "Text"}, {"text", "Zubiru"}, {"fontSize", 2000000000}}, "Text: fontSize must be from 1 to 1000"},
        {"a font of no size", {{"type", "Text"}, {"text", "Zubiru"}, {"fontSize", 0}}, "Text: fontSize must be from 1 to 1000"},
        {"the largest font", {{"type", "Text"}, {"text", "Zubiru"}, {"fontSize", 1000}}, nullptr},
        {"a rect of 1e30 pixels", {{"type", "RectTransform"}, {"size", {1e30, 10}}}, "RectTransform: size must be at most 100000"},
        {"the largest rect", {{"type", "RectTransform"}, {"size", {100000, -100000}}}, nullptr},
        {"a grid of two billion columns", {{"type", "LayoutGroup"}, {"kind", 2}, {"columns", 2000000000}}, "LayoutGroup: columns must be from 0 to 1000"},
        {"a grid cell of 1e30 pixels", {{"type", "LayoutGroup"}, {"kind", 2}, {"cellSize", {1e30, 10}}}, "LayoutGroup: spacing, cellSize"},
    };
    for (const Case& c : cases) {
        test::Headless game;
        json scene = {{"objects", {{{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", {{{"name", "W"}, {"components", {c.component}}}}}}}}};
        bool loaded = game.Load(scene, "Bounds");
        EXPECT_EQ(loaded, c.mentions == nullptr) << c.what << ": " << game.engine().lastLoadError();
        if (c.mentions) {
            EXPECT_NE(game.engine().lastLoadError().find(c.mentions), std::string::npos) << c.what << ": " << game.engine().lastLoadError();
            EXPECT_NE(game.engine().lastLoadError().find("Canvas/W"), std::string::npos) << c.what;
        }
    }
}

TEST(LayoutGroup, AGridOfCellsWithNoWidthIsOneColumn) {
    // A cell as wide as the spacing is negative leaves no step between columns to divide by.
    test::Headless game;
    json layout = {{"type", "LayoutGroup"}, {"kind", 2}, {"spacing", -100}, {"cellSize", {100, 50}}};
    json scene = {{"objects",
                   {{{"name", "Canvas"},
                     {"components", {{{"type", "Canvas"}}}},
                     {"children",
                      {{{"name", "Grid"},
                        {"components", {{{"type", "RectTransform"}, {"size", {400, 400}}}, layout}},
                        {"children", {Item("A", {100, 50}), Item("B", {100, 50})}}}}}}}}};
    ASSERT_TRUE(game.Load(scene)) << game.engine().lastLoadError();
    game.Frames(1);
    const Vec3 a = game.engine().FindByPath("Canvas/Grid/A")->transform().localPosition;
    const Vec3 b = game.engine().FindByPath("Canvas/Grid/B")->transform().localPosition;
    // One column: the second child goes on the next row (under the sanitizers the division by
    // the empty step shows on its own).
    EXPECT_EQ(a.x, b.x);
    EXPECT_NE(a.y, b.y);
}

TEST(LayoutGroup, AColumnGrowsToHoldItsChildrenBeforePlacingThem) {
    test::Headless game;
    json items = json::array();
    for (int i = 0; i < 5; ++i) items.push_back(Item("I" + std::to_string(i), {100, 100}));
    ASSERT_TRUE(game.Load({{"objects",
                            {{{"name", "Content"},
                              {"components", {{{"type", "RectTransform"}, {"size", {200, 100}}}, {{"type", "LayoutGroup"}, {"kind", 1}, {"spacing", 10}}}},
                              {"children", items}}}}}));
    game.Frames(1);
    GameObject* content = game.engine().Find("Content");
    EXPECT_FLOAT_EQ(content->GetComponent<RectTransform>()->size.y, 540);
    Vec3 first = content->transform().GetChild(0)->localPosition;
    EXPECT_FLOAT_EQ(first.y, 220);  // the top of the grown column
    game.Frames(1);
    EXPECT_EQ(content->transform().GetChild(0)->localPosition, first);
}

/// A 400-high scrolling area over a 1000-high list of buttons 200 high.
class ScrollTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_NE(CreateHeadlessScreen(game.engine(), error), nullptr) << error;
        json buttons = json::array();
        for (int i = 0; i < 5; ++i)
            buttons.push_back({{"name", "Btn" + std::to_string(i)},
                               {"components", {{{"type", "RectTransform"}, {"size", {400, 200}}}, {{"type", "Image"}}, {{"type", "Button"}}}}});
        json content = {{"name", "Content"},
                        {"position", {0, -300, 0}},  // its top at the area's top
                        {"components", {{{"type", "RectTransform"}, {"size", {400, 1000}}}, {{"type", "LayoutGroup"}, {"kind", 1}, {"spacing", 0}}}},
                        {"children", buttons}};
        json area = {{"name", "Area"},
                     {"components", {{{"type", "RectTransform"}, {"size", {400, 400}}}, {{"type", "Image"}}, {{"type", "ScrollRect"}, {"content", "Canvas/Area/Content"}}}},
                     {"children", {content}}};
        ASSERT_TRUE(game.Load({{"objects", {{{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", {area}}}}}}));
        for (int i = 0; i < 5; ++i)
            game.engine().Find("Canvas/Area/Content/Btn" + std::to_string(i))->GetComponent<Button>()->AddListener([this, i] {
                clicks.push_back(i);
            });
        game.Frames(1);
    }
    float ContentY() { return game.engine().Find("Canvas/Area/Content")->transform().localPosition.y; }
    void Swipe(Vec2 from, Vec2 to) {
        game.Press(from);
        for (int i = 1; i <= 5; ++i) game.Drag(from + (to - from) * (i / 5.0f));
        game.Release(to);
    }
    test::Headless game;
    std::vector<int> clicks;
};

TEST_F(ScrollTest, ADragThatStartsOnAButtonScrollsTheListAndDoesNotClick) {
    Swipe({540, 1060}, {540, 760});  // up by 300 screen pixels, starting on the second button
    EXPECT_FLOAT_EQ(ContentY(), 0);
    EXPECT_TRUE(clicks.empty());
    game.Press({540, 860});  // a tap still clicks the button now under the pointer
    game.Release({540, 860});
    EXPECT_EQ(clicks, std::vector<int>{2});
}

TEST_F(ScrollTest, ScrollingStopsAtBothEndsOfTheList) {
    Swipe({540, 1100}, {540, 100});
    EXPECT_FLOAT_EQ(ContentY(), 300);  // the list's bottom at the area's bottom
    Swipe({540, 800}, {540, 1800});
    EXPECT_FLOAT_EQ(ContentY(), -300);
}

TEST(Widgets, AClickCallsTheFirstComponentThatDeclaresEachMethodAndLogsAMethodNoneDeclares) {
    test::Recorder recorder;
    test::Headless game;
    json target = {{"name", "T"},
                   {"components", {{{"type", "CallProbe"}, {"tag", "first"}}, {{"type", "CallProbe"}, {"tag", "second"}}}}};
    json calls = {{{"target", "T"}, {"method", "Say"}, {"argument", "hi"}},
                  {{"target", "T"}, {"method", "Count"}, {"argument", "7"}},
                  {{"target", "T"}, {"method", "Missing"}}};
    json button = {{"name", "Btn"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Button"}, {"onClick", calls}}}}};
    ASSERT_TRUE(game.Load({{"objects", {target, button}}})) << game.engine().lastLoadError();
    game.Frames(1);
    game.engine().FindByPath("Btn")->GetComponent<Button>()->OnClick();
    auto probes = game.engine().FindByPath("T")->GetComponents<CallProbe>();
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(probes[0]->calls, (std::vector<std::string>{"first say hi"}));
    EXPECT_EQ(probes[1]->calls, (std::vector<std::string>{"second count 7"}));
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(recorder.errors[0], "button Btn: no method Missing on T");
}

}  // namespace
