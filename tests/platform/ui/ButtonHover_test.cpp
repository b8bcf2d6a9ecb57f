// The hover look of buttons: a mouse that rests over a clickable button with no button held
// makes it grow a little, as drawn on the headless screen; touches and presses never hover.
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "platform/headless/HeadlessScreen.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Widgets.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;

namespace {

json Botao(const std::string& name, float x, bool clickable) {
    return {{"name", name},
            {"position", {x, 0, 0}},
            {"components",
             {{{"type", "RectTransform"}, {"size", {200, 200}}},
              {{"type", "Image"}, {"color", {1, 1, 1, 1}}},
              {{"type", "Button"}, {"interactable", clickable}}}}};
}

class HoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        game = std::make_unique<test::Headless>(dir.path());
        std::string error;
        renderer = CreateHeadlessScreen(game->engine(), error);
        ASSERT_NE(renderer, nullptr) << error;
        json camera = {{"name", "Main Camera"},
                       {"tag", "MainCamera"},
                       {"components", {{{"type", "Camera"}, {"orthographicSize", 9.6}, {"backgroundColor", {0, 0, 0, 1}}}}}};
        json canvas = {{"name", "Canvas"},
                       {"components", {{{"type", "Canvas"}}}},
                       {"children", {Botao("A", -250, true), Botao("B", 250, false)}}};
        ASSERT_TRUE(game->Load({{"objects", {camera, canvas}}}));
    }
    /// A mouse moved to `screen` with no button held, as the window reports it.
    void MouseTo(Vec2 screen) {
        game->engine().input().pointer = screen;
        game->Frames(1);
    }
    /// Red of the screen at a canvas point (reference pixels from the centre, y up).
    int RedAt(float x, float y) {
        RgbaImage img;
        EXPECT_TRUE(renderer->ReadScreen(img));
        size_t i = (static_cast<size_t>(960 - y) * img.width + static_cast<size_t>(540 + x)) * 4;
        return img.rgba[i];
    }
    Button& Of(const std::string& name) { return *game->engine().FindByPath("Canvas/" + name)->GetComponent<Button>(); }

    test::Recorder rec;
    test::TempDir dir;
    std::unique_ptr<test::Headless> game;
    Renderer* renderer = nullptr;
};

// Button A spans x -350..-150 on the canvas; grown by 6 % it reaches 6 pixels further out.
constexpr float kJustOutsideA = -147;
constexpr float kJustOutsideB = 353;
const Vec2 kOverA{540 - 250, 960}, kOverB{540 + 250, 960}, kNowhere{540, 1700};

}  // namespace

TEST_F(HoverTest, AMouseRestingOnAClickableButtonMakesItGrowUntilItLeaves) {
    game->Frames(1);
    EXPECT_LT(RedAt(kJustOutsideA, 0), 50) << "no pointer has moved yet: nothing hovers";

    MouseTo(kOverA);
    EXPECT_TRUE(Of("A").hovered());
    EXPECT_EQ(game->engine().hoveredObject(), &Of("A").gameObject());
    EXPECT_GT(RedAt(kJustOutsideA, 0), 200) << "the hovered button is drawn larger";

    MouseTo(kNowhere);
    EXPECT_FALSE(Of("A").hovered());
    EXPECT_LT(RedAt(kJustOutsideA, 0), 50);

    MouseTo(kOverB);
    EXPECT_FALSE(Of("B").hovered()) << "a button that is not clickable has no hover look";
    EXPECT_EQ(game->engine().hoveredObject(), &Of("B").gameObject());
    EXPECT_LT(RedAt(kJustOutsideB, 0), 50);

    // Held down, the button looks pressed, not hovered; released, the resting mouse hovers again.
    MouseTo(kOverA);
    game->Press(kOverA);
    EXPECT_TRUE(Of("A").pressed());
    EXPECT_FALSE(Of("A").hovered());
    EXPECT_LT(RedAt(kJustOutsideA, 0), 50);
    game->Release(kOverA);
    game->Frames(1);
    EXPECT_TRUE(Of("A").hovered());
}

TEST_F(HoverTest, TouchesAndScriptedPressesNeverHover) {
    // A touch moves the pointer only while it is down: press, drag and release across A.
    game->Press(kNowhere);
    game->Drag(kOverA);
    game->Release(kOverA);
    game->Frames(3);
    EXPECT_EQ(game->engine().hoveredObject(), nullptr);
    EXPECT_FALSE(Of("A").hovered());
    game->Press(kOverA);
    game->Release(kOverA);
    game->Frames(1);
    EXPECT_FALSE(Of("A").hovered());
    EXPECT_LT(RedAt(kJustOutsideA, 0), 50);
}
