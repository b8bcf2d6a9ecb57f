// A still screen is not drawn again: the frame's logic runs, but when nothing that is drawn has
// changed since the last presented frame the screen keeps its picture. Any change of a drawn
// property, an animation, an Invalidate and a window resize make the next frame draw, and a
// skipped frame's screen is always the picture that drawing afresh would give.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <fstream>
#include <functional>

#include "level/LevelFixture.h"
#include "level/ControleDeUI.h"
#include "locks/TravaNew.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/sdl/SdlRenderDevice.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Widgets.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

/// A tint is multiplied into a sprite's image once it is asked for again, instead of applied
/// while copying: the two round differently by a step or two of 255.
constexpr int kRounding = 2;

using test::WriteFile;

/// A camera, two sprites (one masked), a mask and a canvas with an image, a filled image, a
/// button and a text, on a content folder of the test's own.
json StillScene() {
    json sprite = {{"type", "SpriteRenderer"}, {"sprite", "sq"}, {"color", {1, 0, 0, 1}}};
    json masked = sprite;
    masked["maskInteraction"] = 1;
    auto ui = [](const std::string& name, Vec2 at, json components) {
        components.push_back({{"type", "RectTransform"}, {"size", {300, 120}}});
        return json{{"name", name}, {"position", {at.x, at.y, 0}}, {"components", components}};
    };
    json canvas = {{"name", "Canvas"},
                   {"components", json::array({{{"type", "Canvas"}}})},
                   {"children",
                    {ui("Img", {-300, 600}, json::array({{{"type", "Image"}, {"color", {0, 0, 1, 1}}}})),
                     ui("Fill", {300, 600},
                        json::array({{{"type", "Image"}, {"fillMethod", 1}, {"fillAmount", 0.5}}})),
                     ui("Btn", {-300, -600}, json::array({{{"type", "Image"}}, {{"type", "Button"}}})),
                     ui("Txt", {300, -600}, json::array({{{"type", "Text"}, {"text", "Fase 1"}}}))}}};
    return {{"objects",
             {{{"name", "Main Camera"},
               {"tag", "MainCamera"},
               {"position", {0, 0, -10}},
               {"components", json::array({{{"type", "Camera"}, {"orthographicSize", 9.6}}})}},
              {{"name", "A"}, {"position", {-2, 0, 0}}, {"components", json::array({sprite})}},
              {{"name", "B"}, {"position", {2, 0, 0}}, {"components", json::array({masked})}},
              {{"name", "Mask"},
               {"position", {2, 0, 0}},
               {"components", json::array({{{"type", "SpriteMask"}, {"size", {0.5, 0.5}}}})}},
              canvas}}};
}

class StillFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir.path() / "sprites" / "sq.json",
                  R"({"size": [1, 1], "pixelsPerUnit": 32, "shapes": [{"type": "rect", "size": [1, 1], "fill": "#ffffff"}]})");
        WriteFile(dir.path() / "sprites" / "ring.json",
                  R"({"size": [1, 1], "pixelsPerUnit": 32, "shapes": [{"type": "circle", "radius": 0.5, "fill": "#00ff00"}]})");
        // A sprite that slides right for half a second and then holds.
        WriteFile(dir.path() / "animations" / "Slide.json",
                  R"({"states": {"Go": {"length": 0.5, "loop": false,
                        "tracks": [{"path": "", "property": "position", "keys": [[0, [-2, 0]], [0.5, [0, 0]]]}]}}})");
        fs::create_directory_symlink(test::ContentRoot() / "fonts", dir.path() / "fonts");
        game = std::make_unique<test::Headless>(dir.path());
        std::string error;
        renderer = CreateHeadlessScreen(game->engine(), error);
        ASSERT_NE(renderer, nullptr) << error;
    }

    /// The screen as the last drawn frame left it is what drawing the current frame afresh gives.
    void ExpectScreenIsCurrent() {
        RgbaImage screen;
        ASSERT_TRUE(renderer->ReadScreen(screen));
        auto fresh = renderer->RenderFrame();
        ASSERT_TRUE(fresh);
        ASSERT_EQ(screen.rgba.size(), fresh->rgba.size());
        int worst = 0;
        for (size_t i = 0; i < screen.rgba.size(); ++i) worst = std::max(worst, std::abs(screen.rgba[i] - fresh->rgba[i]));
        EXPECT_LE(worst, kRounding) << "the screen shows an old picture";
    }

    test::Recorder rec;
    test::TempDir dir;
    std::unique_ptr<test::Headless> game;
    Renderer* renderer = nullptr;
};

TEST_F(StillFramesTest, AnUnchangedFrameIsSkippedAndAChangeOfAnyDrawnPropertyDrawsTheNextOne) {
    auto sprite = [](GameObject& o) { return o.GetComponent<SpriteRenderer>(); };
    struct Case {
        const char* what;
        const char* object;
        std::function<void(GameObject&)> change;
    } cases[] = {
        {"sprite moved", "A", [](GameObject& o) { o.transform().localPosition.x += 0.25f; }},
        {"sprite turned", "A", [](GameObject& o) { o.transform().localEulerAngles.z = 20; }},
        {"sprite scaled", "A", [](GameObject& o) { o.transform().localScale = {1.5f, 1, 1}; }},
        {"sprite tinted", "A", [&](GameObject& o) { sprite(o)->color = {0, 1, 0, 1}; }},
        {"sprite faded", "A", [&](GameObject& o) { sprite(o)->color.a = 0.5f; }},
        {"another sprite", "A", [&](GameObject& o) { sprite(o)->sprite = "ring"; }},
        {"sprite flipped", "A", [&](GameObject& o) { sprite(o)->flipX = true; }},
        {"sprite resized", "A", [&](GameObject& o) { sprite(o)->size = {2, 1}; }},
        {"sprite reordered", "A", [&](GameObject& o) { sprite(o)->sortingOrder = 5; }},
        {"sprite switched off", "A", [&](GameObject& o) { sprite(o)->enabled = false; }},
        {"object switched off", "A", [](GameObject& o) { o.SetActive(false); }},
        {"object on another layer", "A", [](GameObject& o) { o.layer = 3; }},
        {"mask moved", "Mask", [](GameObject& o) { o.transform().localPosition.y += 0.2f; }},
        {"mask off", "Mask", [](GameObject& o) { o.SetActive(false); }},
        {"camera moved", "Main Camera", [](GameObject& o) { o.transform().localPosition.x += 0.5f; }},
        {"camera zoomed", "Main Camera", [](GameObject& o) { o.GetComponent<Camera>()->orthographicSize = 8; }},
        {"camera background", "Main Camera",
         [](GameObject& o) { o.GetComponent<Camera>()->backgroundColor = {0.2f, 0.3f, 0.4f, 1}; }},
        {"camera culling", "Main Camera", [](GameObject& o) { o.GetComponent<Camera>()->cullingMask = 2; }},
        {"image colour", "Canvas/Img", [](GameObject& o) { o.GetComponent<Image>()->color = {1, 1, 0, 1}; }},
        {"image sprite", "Canvas/Img", [](GameObject& o) { o.GetComponent<Image>()->sprite = "ring"; }},
        {"image fill", "Canvas/Fill", [](GameObject& o) { o.GetComponent<Image>()->fillAmount = 0.75f; }},
        {"image fill kind", "Canvas/Fill",
         [](GameObject& o) { o.GetComponent<Image>()->fillMethod = FillMethod::Radial360; }},
        {"rect resized", "Canvas/Img", [](GameObject& o) { o.GetComponent<RectTransform>()->size = {200, 300}; }},
        {"ui moved", "Canvas/Img", [](GameObject& o) { o.transform().localPosition.y -= 40; }},
        {"ui switched off", "Canvas/Img", [](GameObject& o) { o.SetActive(false); }},
        {"button not clickable", "Canvas/Btn", [](GameObject& o) { o.GetComponent<Button>()->interactable = false; }},
        {"text", "Canvas/Txt", [](GameObject& o) { o.GetComponent<Text>()->SetText("Fase 2"); }},
        {"text colour", "Canvas/Txt", [](GameObject& o) { o.GetComponent<Text>()->color = {1, 0, 0, 1}; }},
        {"text size", "Canvas/Txt", [](GameObject& o) { o.GetComponent<Text>()->fontSize = 60; }},
        {"text bold", "Canvas/Txt", [](GameObject& o) { o.GetComponent<Text>()->bold = true; }},
        {"text outline", "Canvas/Txt", [](GameObject& o) { o.GetComponent<Text>()->outline = {0, 0, 0, 1}; }},
        {"text alignment", "Canvas/Txt", [](GameObject& o) { o.GetComponent<Text>()->alignment = TextAlign::Left; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(game->Load(StillScene())) << game->engine().lastLoadError();
        game->Frames(2);
        std::uint64_t presented = renderer->framesPresented(), skipped = renderer->framesSkipped();
        game->Frames(3);  // nothing changes: nothing is drawn
        EXPECT_EQ(renderer->framesPresented(), presented);
        EXPECT_EQ(renderer->framesSkipped(), skipped + 3);
        GameObject* o = game->engine().Find(c.object);
        ASSERT_NE(o, nullptr);
        c.change(*o);
        game->Frames(1);
        EXPECT_EQ(renderer->framesPresented(), presented + 1);
        ExpectScreenIsCurrent();
        game->Frames(1);  // and once shown, still again
        EXPECT_EQ(renderer->framesPresented(), presented + 1);
    }
}

TEST_F(StillFramesTest, AnAnimationDrawsEveryFrameUntilItHoldsAndInvalidateDrawsOnce) {
    json scene = StillScene();
    scene["objects"][1]["components"].push_back({{"type", "Animator"}, {"controller", "Slide"}});
    ASSERT_TRUE(game->Load(scene)) << game->engine().lastLoadError();
    game->Frames(3);
    std::uint64_t presented = renderer->framesPresented();
    game->engine().Find("A")->GetComponent<Animator>()->Play("Go");
    game->Frames(20);  // a third of a second into the half-second slide
    EXPECT_EQ(renderer->framesPresented(), presented + 20);
    ExpectScreenIsCurrent();
    game->Frames(30);  // the slide ends and holds its last pose
    std::uint64_t held = renderer->framesPresented();
    EXPECT_LT(held, presented + 50);
    game->Frames(5);
    EXPECT_EQ(renderer->framesPresented(), held);
    ExpectScreenIsCurrent();

    renderer->Invalidate();
    game->Frames(2);
    EXPECT_EQ(renderer->framesPresented(), held + 1);
}

TEST_F(StillFramesTest, ACaptureOfAStillScreenShowsTheCurrentPicture) {
    ASSERT_TRUE(game->Load(StillScene())) << game->engine().lastLoadError();
    game->Frames(5);
    EXPECT_GT(renderer->framesSkipped(), 0u);
    fs::path png = dir.path() / "still.png";
    ASSERT_TRUE(renderer->CaptureScreen(png));
    EXPECT_GT(fs::file_size(png), 0u);
    ExpectScreenIsCurrent();
}

/// A game level played headless: every frame that is skipped leaves on the screen the picture
/// that drawing it would have given, while the gas flows and once the level is paused (its
/// idle animations and the gas frozen, the pause panel shown).
TEST(StillFramesInTheGame, SkippedFramesOfALevelShowTheCurrentPictureAndOnlyAPausedLevelIsStill) {
    test::Recorder rec;
    test::LevelGame game;
    std::string error;
    Renderer* renderer = CreateHeadlessScreen(game.engine(), error);
    ASSERT_NE(renderer, nullptr) << error;
    ASSERT_TRUE(game.Open("Fase4")) << game.engine().lastLoadError();
    game.headless().Frames(2);
    for (const char* trava : {"Trava1", "Trava2"})
        if (GameObject* t = game.engine().Find(trava)) t->GetComponent<TravaNew>()->PosPuxador->gameObject().SetActive(false);
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "gas flowing");
        if (paused) {
            ASSERT_NE(ControleDeUI::instance.get(), nullptr);
            ControleDeUI::instance->BtnPause();
        }
        int skipped = 0, stale = 0;
        const int frames = 90;
        for (int i = 0; i < frames; ++i) {
            std::uint64_t before = renderer->framesSkipped();
            game.headless().Frames(1);
            if (renderer->framesSkipped() == before) continue;
            ++skipped;
            RgbaImage screen;
            ASSERT_TRUE(renderer->ReadScreen(screen));
            auto fresh = renderer->RenderFrame();
            ASSERT_TRUE(fresh);
            int worst = 0;
            for (size_t k = 0; k < screen.rgba.size(); ++k) worst = std::max(worst, std::abs(screen.rgba[k] - fresh->rgba[k]));
            if (worst > kRounding) ++stale;
        }
        EXPECT_EQ(stale, 0);
        if (paused) EXPECT_GT(skipped, frames / 2) << "a paused level is still";
        else EXPECT_EQ(skipped, 0) << "the gas moves: its frames are drawn";
    }
}

TEST(StillFramesInTheWindow, AStillWindowSkipsItsFramesAndAResizeDrawsTheNextOne) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    test::Recorder rec;
    test::Headless game;
    json camera = {{"name", "Main Camera"}, {"tag", "MainCamera"}, {"components", json::array({{{"type", "Camera"}}})}};
    ASSERT_TRUE(game.Load({{"objects", json::array({camera})}}));
    Engine& e = game.engine();
    std::vector<std::uint64_t> presented;
    WindowOptions options;
    options.beforeFrame = [&](std::uint64_t frame) {
        if (Renderer* r = e.GetSystem<Renderer>()) presented.push_back(r->framesPresented());
        if (frame == 10) SDL_SetWindowSize(static_cast<SdlRenderDevice&>(e.GetSystem<Renderer>()->device()).window(), 800, 700);
        return frame < 20;
    };
    int rc = RunWindow(e, nullptr, options);
    if (rc != 0 && !rec.errors.empty() && rec.errors[0].find("video") != std::string::npos)
        GTEST_SKIP() << "no off-screen video driver: " << rec.errors[0];
    ASSERT_EQ(rc, 0) << (rec.errors.empty() ? "" : rec.errors[0]);
    ASSERT_EQ(presented.size(), 21u);
    // Frames 0 to 9 ran before the resize: the first few were drawn (the window's own events
    // at opening), then the still screen was not.
    EXPECT_GE(presented[10], 1u);
    EXPECT_EQ(presented[10], presented[6]);
    // The resize draws the frame after it, and then the screen is still again.
    EXPECT_GT(presented[12], presented[10]);
    EXPECT_EQ(presented[20], presented[15]);
}

}  // namespace
