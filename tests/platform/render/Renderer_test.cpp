// What the player sees: pixels of small scenes drawn on the headless screen (sorting, tint,
// masks, render textures, image effects, UI fill and text, gizmos), screen captures, and which
// UI element a press reaches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <fstream>

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "platform/core/Registry.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/render/Camera.h"
#include "platform/render/Gizmos.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/Widgets.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

using Rgba = std::array<int, 4>;

/// Draws one gizmo sphere at its object.
class GizmoProbe : public Component {
    ZB_COMPONENT(GizmoProbe)
public:
    // Under the test camera the radius of 0.5 units is 50 pixels on screen.
    void OnDrawGizmos(Gizmos& g) override { g.DrawSphere(transform().position(), 0.5f, {1, 1, 0, 1}); }
};
ZB_REGISTER_COMPONENT(GizmoProbe)

// A braced list of one may arrive as that one item (compilers differ): wrap it again.
json List(json j) { return j.is_object() ? json::array({std::move(j)}) : j; }

// The orthographic size is half the visible height: 19.2 units over 1920 pixels give the 100
// pixels per unit the probes rely on. Keys in `extra` replace those of the camera component, not
// of the object. In this namespace the function hides the component type of the same name, which
// is why the tests write zb::Camera for the type.
json Camera(json extra = json::object()) {
    json cam = {{"type", "Camera"}, {"orthographicSize", 9.6}, {"backgroundColor", {0, 0, 0, 1}}};
    cam.update(extra);
    return {{"name", "Main Camera"}, {"tag", "MainCamera"}, {"position", {0, 0, -10}}, {"components", {cam}}};
}

// `extra` is merged last, so it can replace a default as well as add a field: {"sprite", "two"}
// takes the place of "sq".
json Sprite(const std::string& name, Vec2 at, Color color, int order = 0, json extra = json::object()) {
    json c = {{"type", "SpriteRenderer"}, {"sprite", "sq"}, {"color", {color.r, color.g, color.b, color.a}},
              {"sortingOrder", order}};
    c.update(extra);
    return {{"name", name}, {"position", {at.x, at.y, 0}}, {"components", {c}}};
}

// The components go through List first because push_back needs an array; a single component that
// arrived as a plain object would make it throw.
json UiObject(const std::string& name, Vec2 at, Vec2 size, json components, json children = json::array()) {
    components = List(std::move(components));
    components.push_back({{"type", "RectTransform"}, {"size", {size.x, size.y}}});
    return {{"name", name}, {"position", {at.x, at.y, 0}}, {"components", components}, {"children", List(children)}};
}

json CanvasWith(json children, int order = 0) {
    return {{"name", "Canvas"}, {"components", {{{"type", "Canvas"}, {"sortingOrder", order}}}}, {"children", List(children)}};
}

using test::WriteFile;

/// A headless engine with the software screen, on a content folder of its own: a white unit
/// square sprite "sq" (100 pixels on screen under the test camera) and the game's fonts.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override { Start(true); }

    void Start(bool withFonts) {
        // The sprite and the fonts are put in the folder before the engine is made on it.
        WriteFile(dir.path() / "sprites" / "sq.json",
                  R"({"size": [1, 1], "pixelsPerUnit": 32, "shapes": [{"type": "rect", "size": [1, 1], "fill": "#ffffff"}]})");
        if (withFonts) fs::create_directory_symlink(test::ContentRoot() / "fonts", dir.path() / "fonts");
        game = std::make_unique<test::Headless>(dir.path());
        std::string error;
        renderer = CreateHeadlessScreen(game->engine(), error);
        // A fatal failure here, within SetUp, keeps the test body from running, so the tests can
        // use `renderer` without checking it.
        ASSERT_NE(renderer, nullptr) << error;
    }

    void Load(json objects) {
        // The assertion leaves this helper and not the calling test: after a failed load the test
        // is marked as failed but carries on.
        ASSERT_TRUE(game->Load({{"objects", List(std::move(objects))}})) << game->engine().lastLoadError();
    }

    // Each call also moves the game on by one frame, so two calls in a row show two successive
    // frames. The image is a copy and can be compared with later ones.
    RgbaImage Frame() {
        game->Frames(1);
        RgbaImage img;
        EXPECT_TRUE(renderer->ReadScreen(img));
        return img;
    }
    // Rows run from the top with four bytes a pixel. There is no bounds check, so the point must
    // lie inside the image.
    static Rgba At(const RgbaImage& img, int x, int y) {
        size_t i = (static_cast<size_t>(y) * img.width + x) * 4;
        return {img.rgba[i], img.rgba[i + 1], img.rgba[i + 2], img.rgba[i + 3]};
    }
    /// The pixel at a world point of the test camera (100 pixels per unit, origin at the centre).
    static Rgba World(const RgbaImage& img, float x, float y) {
        // World y points up and image rows go down, hence the minus: (2, 3) is pixel (740, 660).
        // This holds for a camera at the origin with the default size, not for one that a test has
        // moved.
        return At(img, static_cast<int>(540 + x * 100), static_cast<int>(960 - y * 100));
    }
    /// The pixel at a canvas point (reference pixels from the centre, y up).
    static Rgba Ui(const RgbaImage& img, float x, float y) {
        // One reference pixel is one screen pixel at 1080 x 1920, so (0, 250) is pixel (540, 710).
        return At(img, static_cast<int>(540 + x), static_cast<int>(960 - y));
    }

    test::Recorder rec;
    test::TempDir dir;
    // Declared after the recorder and the folder, so the game is destroyed before either of them.
    std::unique_ptr<test::Headless> game;
    Renderer* renderer = nullptr;
};

// Compares red, green and blue, each within 3 to allow for rounding in blends. Alpha is not
// compared.
MATCHER_P(Near, expected, "") {
    for (int i = 0; i < 3; ++i)
        if (std::abs(arg[i] - expected[i]) > 3) return false;
    return true;
}

const Rgba kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255},
    kWhite{255, 255, 255, 255}, kMagenta{255, 0, 255, 255};

TEST_F(RenderTest, HigherSortingOrderDrawsOverLowerAndEqualOrdersFollowTheHierarchy) {
    // Red spans x -0.5 to 0.5 and blue -0.1 to 0.9, so 0.2 lies in both and 0.7 in blue alone. The
    // second pair overlaps from 2.9 to 3.5.
    Load({Camera(), Sprite("Red", {0, 0}, {1, 0, 0, 1}, 1), Sprite("Blue", {0.4f, 0}, {0, 0, 1, 1}, 0),
          Sprite("GreenFirst", {3, 0}, {0, 1, 0, 1}, 2), Sprite("BlueLater", {3.4f, 0}, {0, 0, 1, 1}, 2)});
    RgbaImage img = Frame();
    EXPECT_THAT(World(img, 0.2f, 0), Near(kRed));   // order 1 over order 0, though listed first
    EXPECT_THAT(World(img, 0.7f, 0), Near(kBlue));  // the part of the blue one that is not covered
    EXPECT_THAT(World(img, 3.2f, 0), Near(kBlue));  // same order: the later object on top
    EXPECT_THAT(World(img, -2, 0), Near(kBlack));   // the camera's background
}

TEST_F(RenderTest, EqualOrdersFollowTheHierarchyThroughSwitchesMovesCopiesAndPersistence) {
    // Red "Other" first, then "Pair" holding red A and blue B, all on the same spot at order 0:
    // the one latest in the hierarchy shows. Each case changes the scene after a first frame.
    struct Case {
        const char* what;
        std::function<void(Engine&)> change;
        Rgba shown;
    };
    // The result is dereferenced unchecked, so each path in the cases must name an object that
    // exists at that moment.
    auto find = [](Engine& e, const char* path) -> GameObject& { return *e.FindByPath(path); };
    auto redSprite = [](GameObject& o) {
        auto* s = o.AddComponent<SpriteRenderer>();
        s->sprite = "sq";
        s->color = {1, 0, 0, 1};
    };
    const Case cases[] = {
        {"nothing changed", [](Engine&) {}, kBlue},
        {"A switched off and on", [&](Engine& e) { find(e, "Pair/A").SetActive(false), find(e, "Pair/A").SetActive(true); }, kBlue},
        {"the pair switched off and on", [&](Engine& e) { find(e, "Pair").SetActive(false), find(e, "Pair").SetActive(true); }, kBlue},
        {"A's sprite switched off and on",
         [&](Engine& e) {
             auto* s = find(e, "Pair/A").GetComponent<SpriteRenderer>();
             s->enabled = false;
             // A frame is drawn while the sprite is off, so switching it on has to put it back in
             // its old place below B, not on top as the newest.
             e.RunFrames(1);
             s->enabled = true;
         },
         kBlue},
        {"B's sprite switched off", [&](Engine& e) { find(e, "Pair/B").GetComponent<SpriteRenderer>()->enabled = false; }, kRed},
        {"B switched off", [&](Engine& e) { find(e, "Pair/B").SetActive(false); }, kRed},
        {"A moved after B", [&](Engine& e) { find(e, "Pair/A").transform().SetSiblingIndex(1); }, kRed},
        {"A moved to the roots", [&](Engine& e) { find(e, "Pair/A").transform().SetParent(nullptr); }, kRed},
        {"B moved under Other", [&](Engine& e) { find(e, "Pair/B").transform().SetParent(&find(e, "Other").transform()); }, kRed},
        {"a sprite made at run time", [&](Engine& e) { redSprite(e.CreateObject("Late")); }, kRed},
        {"a sprite made at run time and put first",
         [&](Engine& e) {
             // Created as the last child of Pair, then moved before A. B is still the latest in
             // the hierarchy and covers it.
             GameObject& o = e.CreateObject("Early", &find(e, "Pair").transform());
             redSprite(o);
             o.transform().SetSiblingIndex(0);
         },
         kBlue},
        {"a sprite added to A", [&](Engine& e) { redSprite(find(e, "Pair/A")); }, kBlue},
        {"a copy of A", [&](Engine& e) { e.Instantiate(find(e, "Pair/A"), {0, 0, 0}, 0); }, kRed},
        // Last: what survives loads would stay over the scenes of the cases after it.
        {"Other made to survive loads", [&](Engine& e) { e.DontDestroyOnLoad(find(e, "Other")); }, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load({Camera(), Sprite("Other", {0, 0}, {1, 0, 0, 1}),
              {{"name", "Pair"},
               {"children", {Sprite("A", {0, 0}, {1, 0, 0, 1}), Sprite("B", {0, 0}, {0, 0, 1, 1})}}}});
        // Draws a frame before the change, so that the renderer has already settled an order which
        // the change must then correct.
        ASSERT_THAT(World(Frame(), 0, 0), Near(kBlue));
        c.change(game->engine());
        EXPECT_THAT(World(Frame(), 0, 0), Near(c.shown));
    }
}

TEST_F(RenderTest, TwoCanvasesOfTheSameOrderKeepTheirHierarchyOrderForDrawingAndPresses) {
    json green = {{"type", "Image"}, {"color", {0, 1, 0, 1}}, {"raycastTarget", true}};
    json blue = {{"type", "Image"}, {"color", {0, 0, 1, 1}}, {"raycastTarget", true}};
    json first = CanvasWith({UiObject("Green", {0, 0}, {300, 300}, {green})});
    json second = CanvasWith({UiObject("Blue", {0, 0}, {300, 300}, {blue})});
    first["name"] = "First";
    second["name"] = "Second";
    // A canvas inside a canvas is drawn as part of it, not again on its own.
    json inner = CanvasWith({UiObject("Red", {200, 0}, {100, 100}, {{{"type", "Image"}, {"color", {1, 0, 0, 1}}}})}, 50);
    second["children"].push_back(inner);
    Load({Camera(), first, second});
    Engine& e = game->engine();
    // The steps run on one loaded scene, one after the other. After each of them Second must still
    // be on top, for drawing and for presses alike.
    for (const char* step : {"loaded", "first canvas switched off and on", "first canvas's component switched off and on"}) {
        SCOPED_TRACE(step);
        if (std::string(step) == "first canvas switched off and on") {
            e.FindByPath("First")->SetActive(false);
            e.FindByPath("First")->SetActive(true);
        } else if (std::string(step) != "loaded") {
            auto* canvas = e.FindByPath("First")->GetComponent<Canvas>();
            canvas->enabled = false;
            // A frame is drawn while the first canvas is off, so it has to return to its place
            // under Second. In the step before, off and on follow each other with no frame
            // between.
            EXPECT_THAT(Ui(Frame(), 0, 0), Near(kBlue));
            canvas->enabled = true;
        }
        RgbaImage shot = Frame();
        EXPECT_THAT(Ui(shot, 0, 0), Near(kBlue));
        EXPECT_THAT(Ui(shot, 200, 0), Near(kRed));
        EXPECT_EQ(e.HitTest({540, 960}), e.FindByPath("Second/Blue"));
    }
    // The inner canvas's own order does not lift it over a canvas drawn after its outer one.
    e.FindByPath("First")->transform().SetParent(nullptr);  // a root already: stays first
    // Surviving loads moves First behind the scene's own roots, so its green image now covers
    // Second's blue one.
    e.DontDestroyOnLoad(*e.FindByPath("First"));           // now after every scene root
    RgbaImage shot = Frame();
    EXPECT_THAT(Ui(shot, 0, 0), Near(kGreen));
    EXPECT_THAT(Ui(shot, 200, 0), Near(kRed));  // the green image is 300 wide: 200 is beyond it
    EXPECT_EQ(e.HitTest({540, 960}), e.FindByPath("First/Green"));
}

TEST(RenderLateScreen, AScreenMadeAfterTheSceneDrawsWhatWasAlreadyThereInHierarchyOrder) {
    test::Recorder rec;
    test::TempDir dir;
    WriteFile(dir.path() / "sprites" / "sq.json",
              R"({"size": [1, 1], "pixelsPerUnit": 32, "shapes": [{"type": "rect", "size": [1, 1], "fill": "#ffffff"}]})");
    test::Headless game(dir.path());
    json pair = {{"name", "Pair"}, {"children", {Sprite("Red", {0, 0}, {1, 0, 0, 1}), Sprite("Blue", {0, 0}, {0, 0, 1, 1})}}};
    ASSERT_TRUE(game.Load({{"objects", {Camera(), pair}}}));
    // Made first, but moved after the blue one before there is a screen.
    game.engine().FindByPath("Pair/Red")->transform().SetSiblingIndex(1);
    // The screen comes only after the scene is loaded and reordered, so it cannot have followed
    // the changes as they happened and must find the sprites and their order in the scene as it
    // stands.
    std::string error;
    Renderer* renderer = CreateHeadlessScreen(game.engine(), error);
    ASSERT_NE(renderer, nullptr) << error;
    game.Frames(1);
    RgbaImage img;
    ASSERT_TRUE(renderer->ReadScreen(img));
    size_t centre = (static_cast<size_t>(960) * img.width + 540) * 4;
    // An exact comparison, alpha included, unlike the Near matcher.
    EXPECT_EQ((Rgba{img.rgba[centre], img.rgba[centre + 1], img.rgba[centre + 2], img.rgba[centre + 3]}), kRed);
}

TEST_F(RenderTest, TintMultipliesColourAndAlphaFadesAndASwitchedOffSpriteIsNotDrawn) {
    json off = Sprite("Off", {-3, 0}, {1, 1, 1, 1});
    json hidden = Sprite("Hidden", {-5, 0}, {1, 1, 1, 1});
    hidden["active"] = false;
    // Half-transparent green over blue gives 0.5 x 255 in both channels, about 128 green and 127
    // blue. "Clear" has alpha 0 and must leave the background untouched.
    Load({Camera({{"backgroundColor", {0, 0, 1, 1}}}), Sprite("Half", {0, 0}, {0, 1, 0, 0.5f}),
          Sprite("Clear", {2, 0}, {1, 1, 1, 0}), off, hidden});
    // Switches off the component of an active object, whereas "Hidden" is inactive as a whole.
    // Neither may be drawn.
    game->engine().Find("Off")->GetComponent<SpriteRenderer>()->enabled = false;
    RgbaImage img = Frame();
    EXPECT_THAT(World(img, 0, 0), Near(Rgba{0, 128, 127, 255}));  // half green over blue
    EXPECT_THAT(World(img, 2, 0), Near(kBlue));
    EXPECT_THAT(World(img, -3, 0), Near(kBlue));
    EXPECT_THAT(World(img, -5, 0), Near(kBlue));
}

TEST_F(RenderTest, SpriteMasksClipTheSpritesThatInteractWithThem) {
    // A long bar crosses a mask area 2 units wide: inside-mask bars show only within it,
    // outside-mask bars only beyond it, the others everywhere.
    struct Case {
        // 0 ignores masks, 1 shows the sprite inside them and 2 outside them.
        int interaction;
        Rgba atCentre, beyondMask;
    } cases[] = {{0, kRed, kRed}, {1, kRed, kBlack}, {2, kBlack, kRed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interaction);
        json bar = Sprite("Bar", {0, 0}, {1, 0, 0, 1}, 0, {{"size", {6, 0.5}}, {"maskInteraction", c.interaction}});
        // The mask covers x -0.5 to 1.5, off the bar's centre. The probes at 1.3 and 1.7 stand on
        // either side of its right edge, while the bar itself reaches from -3 to 3.
        json mask = {{"name", "Guide"}, {"position", {0.5, 0, 0}}, {"components", {{{"type", "SpriteMask"}, {"size", {2, 2}}}}}};
        Load({Camera(), mask, bar});
        RgbaImage img = Frame();
        EXPECT_THAT(World(img, 0.5f, 0), Near(c.atCentre));
        EXPECT_THAT(World(img, 1.3f, 0), Near(c.atCentre));
        EXPECT_THAT(World(img, 1.7f, 0), Near(c.beyondMask));
        EXPECT_THAT(World(img, -2, 0), Near(c.beyondMask));
    }
}

TEST_F(RenderTest, TwoOverlappingMasksShowATranslucentSpriteOnceInEachPlace) {
    json bar = Sprite("Bar", {0, 0}, {1, 1, 1, 0.5f}, 0, {{"size", {6, 0.5}}, {"maskInteraction", 1}});
    auto mask = [](const char* name, float x) {
        return json{{"name", name}, {"position", {x, 0, 0}}, {"components", {{{"type", "SpriteMask"}, {"size", {2, 2}}}}}};
    };
    // The masks cover -1 to 1 and 0 to 2, so 0.5 lies in both. White at half alpha over black is
    // 128 when blended once; drawn once per mask it would be about 191.
    Load({Camera(), mask("A", 0), mask("B", 1), bar});
    RgbaImage img = Frame();
    EXPECT_THAT(World(img, 0.5f, 0), Near(Rgba{128, 128, 128, 255}));  // in both masks, blended once
    EXPECT_THAT(World(img, -0.5f, 0), Near(Rgba{128, 128, 128, 255}));
    EXPECT_THAT(World(img, 2.5f, 0), Near(kBlack));
}

TEST_F(RenderTest, ASecondCameraDrawsIntoARenderTextureThatASpriteShows) {
    // The texture gets its size before the scene that draws into it and shows it is loaded.
    renderer->SetRenderTextureSize("mini", 200, 200);
    // This camera stands 100 units to the side, far beyond the 5.4 units the main camera sees each
    // way, so the red square can reach the main picture only through the texture.
    json second = {{"name", "MiniCam"},
                   {"position", {100, 0, -10}},
                   {"components", {{{"type", "Camera"}, {"orthographicSize", 1}, {"targetTexture", "mini"},
                                    {"backgroundColor", {0, 0, 1, 1}}}}}};
    json far = Sprite("FarRed", {100, 0}, {1, 0, 0, 1});
    // The 4 x 4 sprite shows the 2 x 2 units the second camera sees, at twice the size. The unit
    // square fills -1 to 1 of it, 1.5 falls on the blue around it, and 3 is past the sprite's edge
    // at 2.
    json screen = Sprite("Screen", {0, 0}, {1, 1, 1, 1}, 0, {{"sprite", "rt:mini"}, {"size", {4, 4}}});
    Load({Camera(), second, far, screen});
    RgbaImage img = Frame();
    EXPECT_THAT(World(img, 0, 0), Near(kRed));        // the red square fills the middle of the image
    EXPECT_THAT(World(img, 1.5f, 1.5f), Near(kBlue));  // the second camera's background around it
    EXPECT_THAT(World(img, 3, 0), Near(kBlack));      // outside the screen sprite
}

TEST_F(RenderTest, AnImageEffectReadsTheCameraImageAndWritesTheOneShown) {
    Load({Camera(), Sprite("Red", {0, 0}, {1, 0, 0, 1})});
    Rgba seen{};
    // The effect reads from `src` and writes its result to `dst`. It inverts the three colours and
    // leaves the alpha bytes of `dst` as it was given them, so red comes out cyan and the black
    // background white.
    game->engine().Find("Main Camera")->GetComponent<zb::Camera>()->imageEffect = [&](const PixelView& src, PixelView& dst) {
        size_t centre = (static_cast<size_t>(src.height / 2) * src.width + src.width / 2) * 4;
        seen = {src.rgba[centre], src.rgba[centre + 1], src.rgba[centre + 2], src.rgba[centre + 3]};
        for (size_t i = 0; i < dst.rgba.size(); i += 4)
            for (int k = 0; k < 3; ++k) dst.rgba[i + k] = static_cast<std::uint8_t>(255 - src.rgba[i + k]);
    };
    RgbaImage img = Frame();
    EXPECT_THAT(seen, Near(kRed));
    EXPECT_THAT(World(img, 0, 0), Near(Rgba{0, 255, 255, 255}));
    EXPECT_THAT(World(img, -3, 0), Near(kWhite));
}

TEST_F(RenderTest, CanvasesDrawOverTheWorldInTheirSortingOrder) {
    json img = {{"type", "Image"}, {"color", {0, 1, 0, 1}}};
    json img2 = {{"type", "Image"}, {"color", {0, 0, 1, 1}}};
    json high = CanvasWith({UiObject("Blue", {0, 0}, {300, 300}, {img2})}, 5);
    high["name"] = "High";
    // Green spans -50 to 250 and blue -150 to 150: both lie at 0, green alone at 200. The sprite's
    // order of 1000 counts among the world's sprites and does not lift it over a canvas.
    Load({Camera(), high, CanvasWith({UiObject("Green", {100, 0}, {300, 300}, {img})}, 0),
          Sprite("Red", {0, 0}, {1, 0, 0, 1}, 1000)});
    RgbaImage shot = Frame();
    EXPECT_THAT(Ui(shot, 0, 0), Near(kBlue));     // the higher canvas, though it comes first
    EXPECT_THAT(Ui(shot, 200, 0), Near(kGreen));  // the lower canvas, over the world
}

TEST_F(RenderTest, ImageFillShowsItsShareHorizontallyVerticallyAndClockwiseFromTheTop) {
    // A white 400 x 400 image at the centre; probes 100 reference pixels from the centre.
    struct Case {
        // 1 fills from the left, 2 from the bottom, 3 clockwise from the top; 0 shows the whole
        // image whatever the amount.
        int method;
        // The share of the image that shows. Horizontally 0.3 reaches from -200 to -80, taking in
        // the probes at -150 and -100. Vertically 0.7 reaches up to 80, above the side probes at 0
        // and below those at 100. Clockwise 0.6 is 216 degrees, past the bottom probe at 184 and
        // short of the left one at 270.
        float amount;
        Rgba left, right, top, bottom, topRight, topLeft;
    } cases[] = {
        {1, 0.3f, kWhite, kBlack, kBlack, kBlack, kBlack, kWhite},
        {1, 0.6f, kWhite, kBlack, kWhite, kWhite, kBlack, kWhite},
        {2, 0.4f, kBlack, kBlack, kBlack, kWhite, kBlack, kBlack},
        {2, 0.7f, kWhite, kWhite, kBlack, kWhite, kBlack, kBlack},
        // Probe angles clockwise from the top: top 4, top right 45, right 90, bottom 184,
        // left 270, top left 315 degrees.
        {3, 0.2f, kBlack, kBlack, kWhite, kBlack, kWhite, kBlack},
        {3, 0.6f, kBlack, kWhite, kWhite, kWhite, kWhite, kBlack},
        {3, 0.8f, kWhite, kWhite, kWhite, kWhite, kWhite, kBlack},
        {3, 0, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack},
        {0, 0.1f, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite},  // no fill method: whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << c.method << " amount " << c.amount);
        json image = {{"type", "Image"}, {"fillMethod", c.method}, {"fillAmount", c.amount}};
        Load({Camera(), CanvasWith({UiObject("Fill", {0, 0}, {400, 400}, {image})})});
        RgbaImage img = Frame();
        EXPECT_THAT(Ui(img, -150, 0), Near(c.left));
        EXPECT_THAT(Ui(img, 150, 0), Near(c.right));
        // Ten pixels off the axis, because the clockwise fill begins exactly at the top, where a
        // probe would sit on its edge.
        EXPECT_THAT(Ui(img, 10, 150), Near(c.top));
        EXPECT_THAT(Ui(img, -10, -150), Near(c.bottom));
        EXPECT_THAT(Ui(img, 100, 100), Near(c.topRight));
        EXPECT_THAT(Ui(img, -100, 100), Near(c.topLeft));
    }
}

TEST_F(RenderTest, ButtonsLookPressedWhileHeldAndDimmedWhileNotClickable) {
    json image = {{"type", "Image"}, {"color", {1, 1, 1, 1}}};
    Load({Camera(), CanvasWith({UiObject("On", {-200, 0}, {200, 200}, {image, {{"type", "Button"}}}),
                                UiObject("Off", {200, 0}, {200, 200}, {image, {{"type", "Button"}, {"interactable", false}}})})});
    RgbaImage idle = Frame();
    EXPECT_THAT(Ui(idle, -200, 0), Near(kWhite));
    EXPECT_THAT(Ui(idle, 200, 0), Near(Rgba{99, 99, 99, 255}));  // 0.78 white at half alpha over black
    // Pixel 340 is 200 left of the centre, the middle of the "On" button.
    game->Press({340, 960});
    RgbaImage held;
    // The screen is read straight after the press, with no further frame run by the test, and must
    // already show the held look: 0.78 x 255 is about 199.
    ASSERT_TRUE(renderer->ReadScreen(held));
    EXPECT_THAT(Ui(held, -200, 0), Near(Rgba{199, 199, 199, 255}));
}

/// Lit pixels of a label: how many, and the leftmost and rightmost column.
struct Ink {
    // The first lit pixel replaces both limits. With none lit, the count stays 0 and left stays
    // greater than right.
    int count = 0, left = 1 << 30, right = -1;
};
// The right and bottom limits are exclusive. Only the red channel is looked at, which is enough
// for white text on black.
Ink InkIn(const RgbaImage& img, int x0, int y0, int x1, int y1) {
    Ink ink;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            size_t i = (static_cast<size_t>(y) * img.width + x) * 4;
            if (img.rgba[i] > 128) {
                ++ink.count;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
        }
    return ink;
}

TEST_F(RenderTest, TextsDrawPortugueseLettersInsideTheirLabelByAlignment) {
    // Alignment 0 is left, 1 centre and 2 right.
    auto label = [](const char* name, float y, int align) {
        json text = {{"type", "Text"}, {"text", "Faça o gás chegar"}, {"fontSize", 60}, {"alignment", align}};
        return UiObject(name, {0, y}, {1000, 100}, {text});
    };
    Load({Camera(), CanvasWith({label("Left", 400, 0), label("Centre", 0, 1), label("Right", -400, 2)})});
    RgbaImage img = Frame();
    EXPECT_TRUE(rec.errors.empty()) << rec.errors.front();
    // Label rows in screen pixels: each 100 high around its centre; the label spans x 40..1040.
    Ink left = InkIn(img, 0, 510, 1080, 610), centre = InkIn(img, 0, 910, 1010, 1010), right = InkIn(img, 0, 1310, 1080, 1410);
    // Makes sure there is text at all, as the equal counts below would also hold for three empty
    // labels.
    ASSERT_GT(left.count, 500);
    // Alignment moves the text without changing it, so the same words must light the same number
    // of pixels in all three labels.
    EXPECT_EQ(left.count, centre.count);
    EXPECT_EQ(left.count, right.count);
    EXPECT_LT(left.left, 60);
    EXPECT_GT(right.right, 1020);
    EXPECT_NEAR((centre.left + centre.right) / 2.0, 540, 4);
    EXPECT_THAT(Ui(img, 0, 250), Near(kBlack));  // between the labels

    // The accents are drawn: the same words without them leave other pixels.
    game->engine().Find("Canvas/Centre")->GetComponent<Text>()->SetText("Faca o gas chegar");
    RgbaImage plain = Frame();
    // Compares how much is lit, not where: the centred label shifts when its words change width.
    EXPECT_NE(InkIn(plain, 0, 910, 1080, 1010).count, centre.count);
}

TEST_F(RenderTest, AnOutlinedTextShowsItsOutlineAndLetterColoursAsTheyChange) {
    json text = {{"type", "Text"}, {"text", "Hi"}, {"fontSize", 120}, {"color", {1, 0, 0, 1}}, {"outline", {0, 0, 1, 1}}};
    Load({Camera(), CanvasWith({UiObject("Label", {0, 0}, {600, 200}, {text})})});
    Text* label = game->engine().Find("Canvas/Label")->GetComponent<Text>();
    // Pixels of the label's area by their strongest channel.
    auto count = [&](const RgbaImage& img) {
        // A pixel counts for a channel when that one is above 200 and the other two are below 60.
        // Black and the mixed pixels where letters meet their outline count for none.
        std::array<int, 3> n{};
        // The label's 600 x 200 pixels around the centre: columns 240 to 839 and rows 860 to 1059.
        for (int y = 860; y < 1060; ++y)
            for (int x = 240; x < 840; ++x) {
                Rgba p = At(img, x, y);
                for (int k = 0; k < 3; ++k)
                    if (p[k] > 200 && p[(k + 1) % 3] < 60 && p[(k + 2) % 3] < 60) ++n[static_cast<size_t>(k)];
            }
        return n;
    };
    // The steps build on each other: the green outline of the second is still there when the third
    // turns the letters blue, and the fourth leaves blue letters alone.
    struct Step {
        const char* what;
        std::function<void()> change;
        bool red, green, blue;
    } steps[] = {
        {"red letters outlined in blue", [] {}, true, false, true},
        {"outline turned green", [&] { label->outline = {0, 1, 0, 1}; }, true, true, false},
        {"letters turned blue", [&] { label->color = {0, 0, 1, 1}; }, false, true, true},
        {"outline taken off", [&] { label->outline = {0, 0, 0, 0}; }, false, false, true},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.change();
        for (int frame = 0; frame < 2; ++frame) {  // the second frame draws from what the first kept
            auto n = count(Frame());
            // More than 200 pixels count as shown, so a few stray ones at the edges do not decide.
            EXPECT_EQ(n[0] > 200, st.red) << n[0];
            EXPECT_EQ(n[1] > 200, st.green) << n[1];
            EXPECT_EQ(n[2] > 200, st.blue) << n[2];
        }
    }
}

TEST_F(RenderTest, ChangingTextsDoNotPileUpRenderedTextures) {
    Load({Camera(), CanvasWith({UiObject("Timer", {0, 0}, {600, 100}, {{{"type", "Text"}, {"text", "0"}}})})});
    Text* timer = game->engine().Find("Canvas/Timer")->GetComponent<Text>();
    // 400 different texts, each drawn in a frame of its own. If every one were kept, the count
    // would end at 400, well over the bound.
    for (int i = 0; i < 400; ++i) {
        timer->SetText(std::to_string(i));
        game->Frames(1);
    }
    EXPECT_LE(renderer->cachedTextCount(), 257u);
}

TEST_F(RenderTest, ASpriteRedrawnAfterItsSizeTurnFlipOrTintChangesShowsTheChange) {
    // A two-colour bar, red on the left and blue on the right: 2 x 1 units, 200 x 100 pixels on
    // screen. After two frames have kept its resampled (and tinted) image, each change must show
    // at once, and still after a frame more (when a tint asked for again is kept too).
    WriteFile(dir.path() / "sprites" / "two.json",
              R"({"size": [2, 1], "pixelsPerUnit": 16, "shapes": [
                   {"type": "rect", "center": [-0.5, 0], "size": [1, 1], "fill": "#ff0000"},
                   {"type": "rect", "center": [0.5, 0], "size": [1, 1], "fill": "#0000ff"}]})");
    struct Case {
        const char* what;
        std::function<void(GameObject&)> change;
        std::vector<std::pair<Vec2, Rgba>> expected;  // world point, colour
        // The last two cases start under another tint, so that an image kept with the old colour
        // would show: green turns both halves of the bar black, and magenta must then bring back
        // red and blue.
        Color before = Color::White();                 // the tint of the first frames
    } cases[] = {
        {"unchanged", [](GameObject&) {}, {{{-0.7f, 0}, kRed}, {{0.7f, 0}, kBlue}, {{1.3f, 0}, kBlack}}},
        {"wider", [](GameObject& g) { g.GetComponent<SpriteRenderer>()->size = {4, 1}; },
         {{{-1.5f, 0}, kRed}, {{1.5f, 0}, kBlue}, {{2.3f, 0}, kBlack}}},
        {"taller", [](GameObject& g) { g.transform().localScale = {1, 3, 1}; },
         {{{-0.7f, 1.3f}, kRed}, {{0.7f, -1.3f}, kBlue}, {{0, 1.7f}, kBlack}}},
        {"flipped", [](GameObject& g) { g.GetComponent<SpriteRenderer>()->flipX = true; },
         {{{-0.7f, 0}, kBlue}, {{0.7f, 0}, kRed}}},
        {"turned a quarter", [](GameObject& g) { g.transform().localEulerAngles = {0, 0, 90}; },
         {{{0, -0.7f}, kRed}, {{0, 0.7f}, kBlue}, {{0.8f, 0}, kBlack}}},
        {"turned slightly", [](GameObject& g) { g.transform().localEulerAngles = {0, 0, 30}; },
         {{{-0.6f, -0.35f}, kRed}, {{0.6f, 0.35f}, kBlue}, {{0.9f, -0.4f}, kBlack}}},
        {"tinted", [](GameObject& g) { g.GetComponent<SpriteRenderer>()->color = {0, 1, 1, 1}; },
         {{{-0.7f, 0}, kBlack}, {{0.7f, 0}, kBlue}}},
        {"faded", [](GameObject& g) { g.GetComponent<SpriteRenderer>()->color = {1, 1, 1, 0.5f}; },
         {{{-0.7f, 0}, Rgba{128, 0, 0, 255}}, {{0.7f, 0}, Rgba{0, 0, 128, 255}}}},
        {"another sprite", [](GameObject& g) { g.GetComponent<SpriteRenderer>()->sprite = "sq"; },
         {{{-0.3f, 0}, kWhite}, {{0.3f, 0}, kWhite}, {{0.7f, 0}, kBlack}}},
        {"tinted anew", [](GameObject& g) { g.GetComponent<SpriteRenderer>()->color = {1, 0, 1, 1}; },
         {{{-0.7f, 0}, kRed}, {{0.7f, 0}, kBlue}}, {0, 1, 0, 1}},
        {"untinted", [](GameObject& g) { g.GetComponent<SpriteRenderer>()->color = {1, 1, 1, 1}; },
         {{{-0.7f, 0}, kRed}, {{0.7f, 0}, kBlue}}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load({Camera(), Sprite("Bar", {0, 0}, c.before, 0, {{"sprite", "two"}})});
        // Two frames with the same look let the renderer keep both the resampled image and, for a
        // tint used in frames running, its tinted copy before the change comes.
        game->Frames(2);
        c.change(*game->engine().Find("Bar"));
        for (int frame = 0; frame < 2; ++frame) {
            RgbaImage img = Frame();
            for (const auto& [at, colour] : c.expected)
                EXPECT_THAT(World(img, at.x, at.y), Near(colour)) << at.x << ", " << at.y << " frame " << frame;
        }
    }
}

TEST_F(RenderTest, AScreenWideSpriteShowsTheBackgroundThroughWhatIsNotOpaque) {
    // The first sprite covers the whole screen; after several frames the background still shows
    // through it where it is not opaque, and at once when it is switched off.
    struct Case {
        const char* what;
        Color tint;
        // The screen is 10.8 x 19.2 units, so 12 x 20 covers it. A width of 10.6 leaves 0.1 units,
        // 10 pixels, free on each side, where the edge probe at x = 2 finds the background.
        Vec2 size;
        Rgba atCentre, atEdge;
    } cases[] = {
        {"opaque", {1, 1, 1, 1}, {12, 20}, kWhite, kWhite},
        {"translucent", {1, 1, 1, 0.5f}, {12, 20}, Rgba{128, 128, 255, 255}, Rgba{128, 128, 255, 255}},
        {"opaque, short of the edge", {1, 1, 1, 1}, {10.6f, 20}, kWhite, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load({Camera({{"backgroundColor", {0, 0, 1, 1}}}),
              Sprite("Wall", {0, 0}, c.tint, 0, {{"size", {c.size.x, c.size.y}}})});
        game->Frames(3);
        RgbaImage img = Frame();
        EXPECT_THAT(World(img, 0, 0), Near(c.atCentre));
        EXPECT_THAT(At(img, 2, 960), Near(c.atEdge));
        // With the wall gone, the very next frame must clear to blue again; a clear still left out
        // would keep the old wall on the screen.
        game->engine().Find("Wall")->SetActive(false);
        img = Frame();
        EXPECT_THAT(World(img, 0, 0), Near(kBlue));
    }
}

TEST_F(RenderTest, ASpriteScaledEveryFrameKeepsABoundedNumberOfResampledImages) {
    Load({Camera(), Sprite("Grow", {0, 0}, {1, 1, 1, 1})});
    GameObject* grow = game->engine().Find("Grow");
    for (int i = 0; i < 600; ++i) {
        grow->transform().localScale = {0.2f + i * 0.01f, 0.1f, 1};  // 20 to 619 pixels wide, 10 high
        game->Frames(1);
    }
    // Each of the 600 widths differs by a pixel and needs an image of its own, so without dropping
    // any the count would pass this bound.
    EXPECT_LE(renderer->cachedPlacedCount(), 513u);
    RgbaImage img = Frame();  // 6.19 units wide now
    // The last scale is 0.2 + 5.99 = 6.19, which puts the edge at 3.095, between the two probes.
    // The image shown is thus the newest and not a kept one of nearly the same size.
    EXPECT_THAT(World(img, 3.05f, 0), Near(kWhite));
    EXPECT_THAT(World(img, 3.15f, 0), Near(kBlack));
}

TEST_F(RenderTest, AnEffectWithAReachOverAClearBackgroundIsHandedOnlyThePartAroundTheSprites) {
    // The effect paints every pixel it is handed green: what it is handed shows.
    json gasCam = {{"name", "GasCam"},
                   {"position", {0, 0, -10}},
                   {"components", {{{"type", "Camera"}, {"orthographicSize", 9.6}, {"depth", 1}, {"cullingMask", 1 << 8},
                                    {"backgroundColor", {0, 0, 0, 0}}}}}};
    json gas = Sprite("Gas", {2, 3}, {1, 1, 1, 1});
    gas["layer"] = 8;
    struct Case {
        const char* what;
        // How many pixels beyond its input the effect can paint; -1 sets no such limit and the
        // whole image is handed over.
        int reach;
        float backgroundAlpha;
        int seenWidth;  // of the image handed to the effect
        Rgba atSprite, nearSprite, farAway;
    } cases[] = {
        {"whole image without a reach", -1, 0, 1080, kGreen, kGreen, kGreen},
        {"part with a reach", 20, 0, 143, kGreen, kGreen, kBlack},
        {"whole image over an opaque background", 20, 1, 1080, kGreen, kGreen, kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load({Camera({{"cullingMask", ~(1 << 8)}}), gasCam, gas});
        auto* cam = game->engine().Find("GasCam")->GetComponent<zb::Camera>();
        cam->backgroundColor.a = c.backgroundAlpha;
        cam->imageEffectReach = c.reach;
        // The part handed over starts on a multiple of this many pixels, which is what moves its
        // left side from 669 to 668.
        cam->imageEffectGrid = 4;
        int seenWidth = 0;
        // Recording the width here gives the size really handed over, and painting everything
        // green shows on the screen where that part was put.
        cam->imageEffect = [&](const PixelView& src, PixelView& dst) {
            seenWidth = src.width;
            for (size_t i = 0; i < dst.rgba.size(); i += 4) {
                dst.rgba[i] = 0;
                dst.rgba[i + 1] = 255;
                dst.rgba[i + 2] = 0;
                dst.rgba[i + 3] = 255;
            }
        };
        RgbaImage img = Frame();
        // The sprite covers x 690 to 790; with a pixel of slack and a reach of 20 the part
        // handed over runs from 668 (a multiple of 4, down from 669) to 811.
        EXPECT_EQ(seenWidth, c.seenWidth);
        EXPECT_THAT(World(img, 2, 3), Near(c.atSprite));
        // Pixel 800, ten past the sprite's edge at 790 but within the reach, so the effect paints
        // it in all three cases.
        EXPECT_THAT(World(img, 2.6f, 3), Near(c.nearSprite));
        EXPECT_THAT(World(img, -3, -3), Near(c.farAway));
    }
}

TEST_F(RenderTest, GizmoSpheresAreDrawnOnlyWhenTheOverlayIsOn) {
    Load({Camera(), {{"name", "Probe"}, {"position", {1, 1, 0}}, {"components", {{{"type", "GizmoProbe"}}}}}});
    EXPECT_THAT(World(Frame(), 1, 1), Near(kBlack));
    // The same object showed nothing in the frame before, so the sphere comes from the overlay.
    // The probe at 1.7 is 0.7 from its centre, beyond the radius of 0.5.
    renderer->SetGizmos(true);
    RgbaImage img = Frame();
    EXPECT_THAT(World(img, 1, 1), Near(Rgba{255, 255, 0, 255}));
    EXPECT_THAT(World(img, 1.7f, 1), Near(kBlack));
}

TEST_F(RenderTest, ScreenToWorldFollowsTheMainCamera) {
    json cam = Camera();
    cam["position"] = {2, -1, -10};
    Load({cam});
    // 100 pixels right and 50 down of the centre are +1 and -0.5 units, added to the camera's
    // position at (2, -1).
    Vec2 w = game->engine().ScreenToWorld({540 + 100, 960 + 50});
    EXPECT_NEAR(w.x, 3, 1e-4);
    EXPECT_NEAR(w.y, -1.5, 1e-4);
}

TEST_F(RenderTest, CaptureWritesAPngAtAMultipleOfTheScreenSize) {
    Load({Camera(), Sprite("Red", {1, 0}, {1, 0, 0, 1})});
    game->Frames(1);
    fs::path png = dir.path() / "shot.png";
    ASSERT_TRUE(renderer->CaptureScreen(png, 2));
    int w = 0, h = 0, n = 0;
    // Asks for four channels whatever the file holds, so the pixel arithmetic below can count on
    // four bytes; `n` receives the file's own number and is not used.
    unsigned char* px = stbi_load(png.string().c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 2160);
    EXPECT_EQ(h, 3840);
    auto at = [&](int x, int y) {
        unsigned char* p = px + (static_cast<size_t>(y) * w + x) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    // Screen points are doubled along with the picture: column 640 is world x 1, the middle of the
    // sprite, and column 440 is world x -1.
    EXPECT_THAT(at(2 * 640, 2 * 960), Near(kRed));
    EXPECT_THAT(at(2 * 440, 2 * 960), Near(kBlack));
    stbi_image_free(px);
    // The temporary file beside the picture must be gone once the capture has succeeded.
    EXPECT_FALSE(fs::exists(dir.path() / "shot.png.tmp"));

    // A multiple of 0 and a folder that does not exist are both refused. Each logs one error, and
    // the total of two shows that the good capture above logged none.
    EXPECT_FALSE(renderer->CaptureScreen(png, 0));
    EXPECT_FALSE(renderer->CaptureScreen(dir.path() / "no-such-folder" / "shot.png"));
    EXPECT_EQ(rec.errors.size(), 2u);
}

TEST_F(RenderTest, CaptureNeverWritesThroughALinkPlantedAtItsTemporaryName) {
    Load({Camera(), Sprite("Red", {1, 0}, {1, 0, 0, 1})});
    game->Frames(1);
    const fs::path outside = dir.path() / "outside";
    const fs::path hard = dir.path() / "hard.png", soft = dir.path() / "soft.png";
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the links to the file are made.
    std::ofstream(outside) << "the player's other file";
    // Three ways for the temporary name to lead elsewhere: a second name of the same file, a link
    // to it, and a link to a file that does not exist yet. Opening the name and writing would
    // change the file in the first two cases and create one in the third.
    fs::create_hard_link(outside, dir.path() / "hard.png.tmp");
    fs::create_symlink(outside, dir.path() / "soft.png.tmp");
    fs::create_symlink(dir.path() / "made-outside", dir.path() / "dangling.png.tmp");
    for (const fs::path& png : {hard, soft, dir.path() / "dangling.png"}) {
        SCOPED_TRACE(png.string());
        // The capture must still succeed with the name taken, and the picture must be readable
        // under its final name.
        ASSERT_TRUE(renderer->CaptureScreen(png, 1));
        int w = 0, h = 0, n = 0;
        unsigned char* px = stbi_load(png.string().c_str(), &w, &h, &n, 4);
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(w, 1080);
        stbi_image_free(px);
    }
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "the player's other file");
    EXPECT_FALSE(fs::exists(dir.path() / "made-outside"));
}

TEST_F(RenderTest, WithoutDrawingEachFrameACaptureStillShowsTheCurrentFrameAndPressesStillLand) {
    renderer->SetDrawEveryFrame(false);
    Load({Camera({{"backgroundColor", {0, 0, 1, 1}}}), Sprite("Red", {0, 0}, {1, 0, 0, 1}),
          CanvasWith({UiObject("Btn", {0, -500}, {200, 200}, {{{"type", "Image"}}, {{"type", "Button"}}})})});
    int clicks = 0;
    game->engine().Find("Canvas/Btn")->GetComponent<Button>()->AddListener([&] { ++clicks; });
    // Near leaves alpha out, so this shows that neither the red sprite nor the blue background has
    // reached the screen.
    EXPECT_THAT(World(Frame(), 0, 0), Near(Rgba{0, 0, 0, 0}));  // the screen was never drawn
    // Draws the current frame on demand and hands it back, although drawing each frame is switched
    // off.
    auto shot = renderer->RenderFrame();
    ASSERT_TRUE(shot);
    EXPECT_THAT(World(*shot, 0, 0), Near(kRed));
    EXPECT_THAT(World(*shot, 2, 0), Near(kBlue));
    // The button lies 500 below the centre, at row 960 + 500. The press must find it from the
    // scene, since nothing of it was drawn on the screen.
    game->Press({540, 1460});
    game->Release({540, 1460});
    EXPECT_EQ(clicks, 1);
}

TEST_F(RenderTest, PresentedFramesAreCountedAndInvalidateMarksTheNextFrameAsOneToDraw) {
    Load({Camera(), Sprite("Red", {0, 0}, {1, 0, 0, 1})});
    EXPECT_TRUE(renderer->invalidated());  // nothing shown yet: the first frame must be drawn
    std::uint64_t before = renderer->framesPresented();
    game->Frames(3);
    // A frame in which nothing changed may be skipped instead of presented, so the two counts are
    // added up: each of the three frames is one or the other, and at least the first is presented.
    EXPECT_EQ(renderer->framesPresented() + renderer->framesSkipped(), before + 3);
    EXPECT_GE(renderer->framesPresented(), before + 1);
    EXPECT_FALSE(renderer->invalidated());
    // Nothing in the scene changes after this, so it is the mark alone that makes the next frame a
    // presented one. Presenting it clears the mark again.
    renderer->Invalidate();
    EXPECT_TRUE(renderer->invalidated());
    std::uint64_t presented = renderer->framesPresented();
    game->Frames(1);
    EXPECT_EQ(renderer->framesPresented(), presented + 1);
    EXPECT_FALSE(renderer->invalidated());
}

TEST_F(RenderTest, ASpriteWithAnUnknownShapeIsLoggedByFileAndDrawnAsAMagentaBox) {
    WriteFile(dir.path() / "sprites" / "broken.json", R"({"size": [1, 1], "shapes": [{"type": "hexagon"}]})");
    Load({Camera(), Sprite("Broken", {0, 0}, {1, 1, 1, 1}, 0, {{"sprite", "broken"}})});
    RgbaImage img = Frame();
    // Three more frames with the same broken sprite must not log the error again.
    game->Frames(3);
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_NE(rec.errors[0].find("broken.json"), std::string::npos) << rec.errors[0];
    EXPECT_THAT(World(img, 0, 0), Near(kMagenta));
}

class RenderWithoutFontsTest : public RenderTest {
protected:
    // Leaves out the link to the fonts; the rest of the fixture is the same.
    void SetUp() override { Start(false); }
};

TEST_F(RenderWithoutFontsTest, AMissingFontIsLoggedOnceByFileAndTheLabelShowsAMagentaBox) {
    Load({Camera(), CanvasWith({UiObject("Label", {0, 0}, {400, 100}, {{{"type", "Text"}, {"text", "Olá"}}})})});
    RgbaImage img = Frame();
    // The label is drawn in each of these frames too, yet the missing font may be logged just
    // once.
    game->Frames(5);
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_NE(rec.errors[0].find("DejaVuSans.ttf"), std::string::npos) << rec.errors[0];
    // The label reaches 200 pixels to each side and 50 up and down, so this point near its corner
    // is inside and 250 is outside. The box therefore marks the label's area and not merely a spot
    // at its centre.
    EXPECT_THAT(Ui(img, 150, 30), Near(kMagenta));
    EXPECT_THAT(Ui(img, 250, 0), Near(kBlack));
}

// ---- which element takes a press ----------------------------------------------------------

class UiPressTest : public RenderTest {
protected:
    /// A button at the centre (400 x 200) with a label child, a second button to its right, an
    /// overlay that may cover the first, and a hidden panel with a button over everything.
    void Build(bool clickable, bool overlay, bool overlayTakesPresses) {
        json image = {{"type", "Image"}};
        // The label has no button of its own: a press on it has to reach the one on its parent.
        json label = UiObject("Label", {0, 0}, {300, 100}, {{{"type", "Text"}, {"text", "Jogar"}}, {{"type", "Image"}, {"color", {0, 0, 0, 1}}}});
        json objects = json::array();
        objects.push_back(UiObject("BtnJogar", {0, 0}, {400, 200}, {image, {{"type", "Button"}, {"interactable", clickable}}}, {label}));
        objects.push_back(UiObject("BtnOutro", {400, 0}, {200, 200}, {image, {{"type", "Button"}}}));
        // Added after the buttons, so it is drawn over them; whether presses stop at it depends on
        // its raycastTarget.
        if (overlay)
            objects.push_back(UiObject("Overlay", {0, 0}, {1080, 400},
                                       {{{"type", "Image"}, {"color", {0, 0, 0, 0.2}}, {"raycastTarget", overlayTakesPresses}}}));
        json panel = UiObject("Painel", {0, 0}, {1080, 1920}, {image, {{"type", "Button"}}});
        // Hidden but last, so it would take each press if inactive objects were not passed over.
        panel["active"] = false;
        objects.push_back(panel);
        Load({Camera(), CanvasWith(objects)});
        // The listener keeps a copy of the pointer `name`, which points to a string literal and so
        // stays valid after the loop.
        for (const char* name : {"Canvas/BtnJogar", "Canvas/BtnOutro"})
            game->engine().Find(name)->GetComponent<Button>()->AddListener([this, name] { clicks.push_back(name); });
    }
    std::vector<std::string> clicks;
};

TEST_F(UiPressTest, AClickNeedsPressAndReleaseOnTheSameClickableButton) {
    // In canvas points: the label point is (60, -20), inside both the label and its button; the
    // other button's centre is (400, 0); and the empty point is 540 below the centre, under both
    // buttons.
    const Vec2 centre{540, 960}, onLabel{600, 980}, onOther{940, 960}, empty{540, 1500};
    struct Case {
        const char* what;
        bool clickable, overlay, overlayTakesPresses;
        Vec2 press, release;
        std::vector<std::string> expected;
    } cases[] = {
        {"press and release on it", true, false, false, centre, centre, {"Canvas/BtnJogar"}},
        {"on its label", true, false, false, onLabel, onLabel, {"Canvas/BtnJogar"}},
        {"released on another button", true, false, false, centre, onOther, {}},
        {"pressed elsewhere, released on it", true, false, false, empty, centre, {}},
        {"not clickable", false, false, false, centre, centre, {}},
        {"under an image that takes presses", true, true, true, centre, centre, {}},
        {"under an image that lets presses through", true, true, false, centre, centre, {"Canvas/BtnJogar"}},
        {"the other button", true, false, false, onOther, onOther, {"Canvas/BtnOutro"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list belongs to the fixture and would otherwise carry the clicks of one case into
        // the next.
        clicks.clear();
        Build(c.clickable, c.overlay, c.overlayTakesPresses);
        game->Press(c.press);
        // Moves the pointer to where it is let go before releasing, as a finger would, so a
        // release elsewhere is seen as a move away from the pressed button.
        game->Drag(c.release);
        game->Release(c.release);
        EXPECT_EQ(clicks, c.expected);
    }
}

TEST_F(UiPressTest, UiIsHitBeforeCollidersAndAShownPanelCoversWhatLiesBelow) {
    Build(true, false, false);
    EXPECT_GT(renderer->HitPriority(), 0);
    Engine& e = game->engine();
    // The label lies over this point too, but the hit is the button that holds it.
    EXPECT_EQ(e.HitTest({540, 960}), e.Find("Canvas/BtnJogar"));
    // The hidden panel spans this point, so finding nothing shows that it is ignored.
    EXPECT_EQ(e.HitTest({540, 1500}), nullptr);
    // Once shown, the panel is the last child and covers the screen, so it takes both points, the
    // button's included.
    e.FindByPath("Canvas/Painel")->SetActive(true);
    EXPECT_EQ(e.HitTest({540, 960}), e.FindByPath("Canvas/Painel"));
    EXPECT_EQ(e.HitTest({540, 1500}), e.FindByPath("Canvas/Painel"));
}

TEST_F(UiPressTest, AScrollingAreaClipsItsContentForDrawingAndPresses) {
    // The row spans 250 to 350 above the centre, while the area ends at 200, so at first none of
    // it can be seen or pressed.
    json row = UiObject("Row", {0, 300}, {300, 100}, {{{"type", "Image"}, {"color", {1, 0, 0, 1}}}, {{"type", "Button"}}});
    json content = UiObject("Content", {0, 0}, {400, 800}, json::array(), {row});
    json area = UiObject("Area", {0, 0}, {400, 400}, {{{"type", "ScrollRect"}, {"content", "Canvas/Area/Content"}}}, {content});
    Load({Camera(), CanvasWith({area})});
    RgbaImage img = Frame();
    EXPECT_THAT(Ui(img, 0, 300), Near(kBlack));  // the row lies above the area
    EXPECT_EQ(game->engine().HitTest({540, 660}), nullptr);
    // Moves the row to between 50 and 150, inside the area. Its middle at 100 is row 860 of the
    // screen, the point pressed below.
    game->engine().Find("Canvas/Area/Content")->transform().localPosition.y = -200;  // scrolled into view
    img = Frame();
    EXPECT_THAT(Ui(img, 0, 100), Near(kRed));
    EXPECT_EQ(game->engine().HitTest({540, 860}), game->engine().Find("Canvas/Area/Content/Row"));
}

}  // namespace

namespace {

TEST(SampleScene, LoadsEveryPieceWithoutErrorsAndItsButtonSetsTheStatusLine) {
    test::Recorder rec;
    test::Headless game;
    std::string error;
    Renderer* renderer = CreateHeadlessScreen(game.engine(), error);
    ASSERT_NE(renderer, nullptr) << error;
    ASSERT_TRUE(game.engine().LoadSceneNow("Sample")) << game.engine().lastLoadError();
    // Runs the scene for a while before looking at the log, so errors that appear only as its
    // objects run or are drawn are caught as well as those from loading.
    game.Seconds(1);
    EXPECT_TRUE(rec.errors.empty()) << rec.errors.front();

    // The title is drawn in its yellow near the top of the screen.
    RgbaImage img;
    // Read before the button is pressed, so the picture shows the scene as it first appears.
    ASSERT_TRUE(renderer->ReadScreen(img));
    int yellow = 0;
    for (int y = 120; y < 240; ++y)
        for (int x = 0; x < 1080; ++x) {
            const std::uint8_t* p = &img.rgba[(static_cast<size_t>(y) * 1080 + x) * 4];
            // High red and green with much less blue: this takes in the yellow of the title and
            // leaves out white, whose blue is too high.
            if (p[0] > 240 && p[1] > 200 && p[2] < 140) ++yellow;
        }
    EXPECT_GT(yellow, 2000);

    // Canvas point (0, -620), on the scene's button. The click is checked by its effect, the text
    // of the status line, and not by a listener.
    game.Press({540, 1580});
    game.Release({540, 1580});
    EXPECT_EQ(game.engine().Find("Canvas/TxtStatus")->GetComponent<Text>()->text(), "Botão clicado!");
}

}  // namespace
