/*
 * Drives the sprite library through temporary content folders: sprite files are written, asked for
 * by name, and the returned image and the collected error lines are checked. The fixture base
 * supplies the library under test, its root folder, the Write helper and the error list that the
 * tests share. A sprite that cannot be loaded still yields an image, the placeholder, so failure
 * is recognised by comparing pixels and by counting errors. Several tests depend on the order of
 * steps, because an image or a fault is remembered from its first request until Clear or Forget.
 * The last test loads sprites from the project's own content folder instead.
 */
#include "platform/render/vector/SpriteLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "support/LibraryFixture.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

// The tests use library_, root_, errors_ and Write, which come from the base. The folder name
// passed to it is the one the tests write their sprite files under.
class SpriteLibraryTest : public test::LibraryFixture<SpriteLibrary> {
protected:
    SpriteLibraryTest() : LibraryFixture("sprites") {}
};

const char* kDot = R"({"size": [1, 1], "pixelsPerUnit": 8, "shapes": [{"type": "circle", "radius": 0.4, "fill": "#00ff00"}]})";

// Compares size and pixels with a freshly made placeholder, so it holds for a separate copy too.
// Pixels per unit and pivot are not compared.
bool IsPlaceholder(const SpriteImage& s) {
    SpriteImage p = MakePlaceholderSprite();
    return s.image.width == p.image.width && s.image.height == p.image.height && s.image.rgba == p.image.rgba;
}

TEST_F(SpriteLibraryTest, LoadsByNameAndKeepsTheImage) {
    Write("sprites/dot.json", kDot);
    Write("sprites/ui/dot.json", kDot);
    const SpriteImage& first = library_.Get("dot");
    EXPECT_EQ(first.image.width, 8);
    // Byte 145 is the green of pixel (4, 4) in an 8 x 8 image. That pixel touches the centre of
    // the disc, whose radius is 0.4 * 8 = 3.2 pixels, so it is fully covered.
    EXPECT_EQ(first.image.rgba[(4 * 8 + 4) * 4 + 1], 255);
    EXPECT_TRUE(library_.IsLoaded("dot"));
    // This name has not been asked for with Get, so IsLoaded has to find and load the file itself.
    EXPECT_TRUE(library_.IsLoaded("ui/dot"));

    // Cached: the file is read once, and the same image comes back.
    fs::remove(root_ / "sprites" / "dot.json");
    // Addresses are compared, not pixels: a reference handed out by Get must survive the loading
    // of another sprite and a later request for the same name.
    EXPECT_EQ(&library_.Get("dot"), &first);
    EXPECT_TRUE(errors_.empty());

    // After Clear the file is read again; now it is gone.
    library_.Clear();
    EXPECT_TRUE(IsPlaceholder(library_.Get("dot")));
}

TEST_F(SpriteLibraryTest, AtALowerResolutionSpritesHaveFewerPixelsAndTheSameWorldSize) {
    Write("sprites/dot.json", R"({"size": [2, 1], "pixelsPerUnit": 40, "shapes": [{"type": "circle", "radius": 0.4, "fill": "#00ff00"}]})");
    Write("sprites/plain.json", R"({"size": [1, 1], "shapes": [{"type": "rect", "size": [1, 1], "fill": "#ffffff"}]})");
    Write("sprites/odd.json", R"({"size": [1, 1], "pixelsPerUnit": "many", "shapes": []})");
    struct Case {
        const char* name;
        float resolution;
        int width, height;
    } cases[] = {{"dot", 1, 80, 40}, {"dot", 0.5f, 40, 20}, {"dot", 0.25f, 20, 10}, {"plain", 0.5f, 50, 50}};
    // The size in pixels is units times pixels per unit times resolution: 2 * 40 * 0.5 = 40. The
    // "plain" sprite gives no pixels per unit, and its 50 pixels at half resolution imply a
    // default of 100. Since "dot" comes back at three resolutions, an image kept from an earlier
    // one must not be returned.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.resolution));
        library_.SetResolution(c.resolution);
        const SpriteImage& img = library_.Get(c.name);
        EXPECT_EQ(img.image.width, c.width);
        EXPECT_EQ(img.image.height, c.height);
        // Pixels per unit has to shrink together with the image: at 0.5 the dot is 40 pixels at 20
        // per unit, still 2 units wide.
        EXPECT_FLOAT_EQ(img.image.width / img.pixelsPerUnit, c.name == std::string("dot") ? 2.0f : 1.0f);
    }
    // A pixels per unit that is not a number is still refused at any resolution.
    EXPECT_TRUE(IsPlaceholder(library_.Get("odd")));
    EXPECT_EQ(errors_.size(), 1u);
}

TEST_F(SpriteLibraryTest, AForgottenSpriteLoadsAgainButAFaultyOneIsReportedOnce) {
    Write("sprites/dot.json", kDot);
    EXPECT_EQ(library_.Get("dot").image.width, 8);
    library_.Forget("dot");
    // Twice as wide as the first description, so 16 pixels instead of 8 show which of the two was
    // read. An empty list of shapes is valid.
    Write("sprites/dot.json", R"({"size": [2, 1], "pixelsPerUnit": 8, "shapes": []})");
    EXPECT_EQ(library_.Get("dot").image.width, 16) << "read from the file again";

    EXPECT_TRUE(IsPlaceholder(library_.Get("missing")));
    library_.Forget("missing");
    EXPECT_TRUE(IsPlaceholder(library_.Get("missing")));
    // Two failed requests with a Forget between them leave one line: forgetting the image does not
    // forget that its fault was reported.
    EXPECT_EQ(errors_.size(), 1u);
}

TEST_F(SpriteLibraryTest, FaultsGiveThePlaceholderAndOneErrorLineNamingTheFile) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        const char* reason;
    };
    const Case cases[] = {
        {"missing", nullptr, "cannot open"},
        {"broken", "{\"size\": [1, 1], ", "not valid JSON"},
        {"wrong", R"({"size": [1, 1], "shapes": [{"type": "hexagon", "fill": "#fff"}]})", "unknown shape type"},
    };
    for (const Case& c : cases) {
        if (c.text) Write(fs::path("sprites") / (std::string(c.name) + ".json"), c.text);
        // Only the error list is emptied between cases. The library keeps its state, which is
        // harmless here because no name is used twice.
        errors_.clear();
        EXPECT_TRUE(IsPlaceholder(library_.Get(c.name))) << c.name;
        EXPECT_FALSE(library_.IsLoaded(c.name)) << c.name;
        // A repeated request for the faulty sprite must not add a second line to the count below.
        library_.Get(c.name);
        ASSERT_EQ(errors_.size(), 1u) << c.name;
        EXPECT_NE(errors_[0].find((root_ / "sprites" / (std::string(c.name) + ".json")).string()), std::string::npos)
            << errors_[0];
        EXPECT_NE(errors_[0].find(c.reason), std::string::npos) << errors_[0];
    }
}

TEST_F(SpriteLibraryTest, NamesThatLeaveTheSpritesFolderAreRefused) {
    // A valid sprite sits just outside the folder; no name may reach it.
    Write("outside.json", kDot);
    Write("sprites/ok.json", kDot);
    // "./ok" names a sprite that exists, and yet it is refused: the spelling of the name decides,
    // not where the path ends up.
    for (const char* name : {"../outside", "ui/../../outside", "/tmp/outside", "..", "", "a//b", "a\\b", "./ok"}) {
        EXPECT_TRUE(IsPlaceholder(library_.Get(name))) << name;
    }
    // One line for each of the eight refused names, the empty one included.
    EXPECT_EQ(errors_.size(), 8u);
    EXPECT_TRUE(library_.IsLoaded("ok"));
}

TEST(SpriteLibraryContent, ExampleSpritesLoadWithoutErrors) {
    int errors = 0;
    Log::SetQuiet(true);
    // The listener holds a reference to the local counter, so it has to be taken off before the
    // test returns. The checks in between are EXPECTs, which do not leave the function early and
    // skip that step.
    Log::SetListener([&](std::string_view, bool error) { errors += error ? 1 : 0; });
    SpriteLibrary library;
    library.SetContentRoot(fs::path(ZUBIRU_SOURCE_DIR) / "content");
    for (const char* name : {"example_lock_bar", "example_coin", "example_battery"}) {
        EXPECT_TRUE(library.IsLoaded(name)) << name;
    }
    const SpriteImage& coin = library.Get("example_coin");
    EXPECT_EQ(coin.image.width, 128);
    EXPECT_EQ(coin.image.rgba[3], 0);                                   // transparent corner
    EXPECT_EQ(coin.image.rgba[(64 * 128 + 64) * 4 + 3], 255);           // solid middle
    Log::SetListener({});
    Log::SetQuiet(false);
    EXPECT_EQ(errors, 0);
}

}  // namespace
}  // namespace zb
