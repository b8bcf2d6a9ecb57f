// The cue of a refused action: the object shakes and flashes red for half a second, in real
// time, and then stands exactly where and as it stood, with its children.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/RefusalCue.h"
#include "platform/ui/Widgets.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;

namespace {

constexpr Color kBase{0.2f, 0.9f, 0.4f, 0.8f};
constexpr Color kIcon{1, 1, 1, 1};
constexpr int kFramesOfCue = 30;  // 0.5 s at 60 frames a second

class RefusalCueTest : public ::testing::Test {
protected:
    void SetUp() override {
        json icon = {{"name", "Icone"}, {"components", {{{"type", "Image"}, {"color", {kIcon.r, kIcon.g, kIcon.b, kIcon.a}}}}}};
        json price = {{"name", "Preco"},
                      {"position", {120, -40, 0}},
                      {"components", {{{"type", "Text"}, {"text", "100"}, {"color", {kBase.r, kBase.g, kBase.b, kBase.a}}}}},
                      {"children", {icon}}};
        json other = {{"name", "Outro"}, {"position", {0, 300, 0}}, {"components", {{{"type", "Text"}, {"text", "x"}}}}};
        ASSERT_TRUE(game.Load({{"objects", {{{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", {price, other}}}}}}));
        game.Frames(1);
        preco = game.engine().FindByPath("Canvas/Preco");
        icone = game.engine().FindByPath("Canvas/Preco/Icone")->GetComponent<Image>();
        texto = preco->GetComponent<Text>();
    }
    void ExpectAsBefore(const std::string& when) {
        EXPECT_EQ(preco->transform().localPosition.x, 120) << when;
        EXPECT_EQ(preco->transform().localPosition.y, -40) << when;
        EXPECT_EQ(texto->color, kBase) << when;
        EXPECT_EQ(icone->color, kIcon) << when;
    }
    /// Runs the cue's frames, noting how far it swung and whether it went red.
    void Watch(int frames, float& widest, bool& reddened) {
        for (int i = 0; i < frames; ++i) {
            game.Frames(1);
            widest = std::max(widest, std::abs(preco->transform().localPosition.x - 120));
            EXPECT_EQ(preco->transform().localPosition.y, -40);
            EXPECT_EQ(texto->color.a, kBase.a) << "the flash keeps the text's own alpha";
            if (texto->color.r > kBase.r + 0.3f && texto->color.g < kBase.g - 0.2f && icone->color.g < 0.9f) reddened = true;
        }
    }

    test::Recorder rec;
    test::Headless game;
    GameObject* preco = nullptr;
    Image* icone = nullptr;
    Text* texto = nullptr;
};

}  // namespace

TEST_F(RefusalCueTest, ShakesAndFlashesRedForHalfASecondThenStandsAsBefore) {
    struct Case {
        const char* what;
        float timeScale;
    };
    for (Case c : {Case{"running game", 1}, Case{"paused game", 0}}) {
        SCOPED_TRACE(c.what);
        game.engine().SetTimeScale(c.timeScale);
        RefusalCue::Play(*preco);
        float widest = 0;
        bool reddened = false;
        Watch(kFramesOfCue - 2, widest, reddened);
        EXPECT_TRUE(preco->GetComponent<RefusalCue>()->running()) << "still running just before half a second";
        EXPECT_GT(widest, 4);
        EXPECT_LE(widest, RefusalCue::kSwing);
        EXPECT_TRUE(reddened);
        game.Frames(3);
        EXPECT_FALSE(preco->GetComponent<RefusalCue>()->running());
        ExpectAsBefore("after the cue");
        // Nothing else on the canvas moved or changed colour.
        GameObject* outro = game.engine().FindByPath("Canvas/Outro");
        EXPECT_EQ(outro->transform().localPosition.y, 300);
        EXPECT_EQ(outro->GetComponent<Text>()->color, Color::White());
    }
    game.engine().SetTimeScale(1);
}

TEST_F(RefusalCueTest, ARepeatOrASwitchOffHalfwayStillLeavesTheObjectAsItStood) {
    RefusalCue::Play(*preco);
    game.Frames(7);
    RefusalCue::Play(*preco);  // a second refusal while the first still shakes
    EXPECT_EQ(preco->GetComponents<RefusalCue>().size(), 1u);
    game.Frames(kFramesOfCue - 3);
    EXPECT_TRUE(preco->GetComponent<RefusalCue>()->running()) << "the repeat starts the half second again";
    game.Frames(4);
    ExpectAsBefore("after the repeated cue");

    RefusalCue::Play(*preco);
    game.Frames(8);
    preco->SetActive(false);  // its panel closed halfway
    ExpectAsBefore("switched off halfway");
    preco->SetActive(true);
    game.Frames(kFramesOfCue);
    ExpectAsBefore("switched on again");

    // A child removed halfway is left alone; the object itself is still put back.
    RefusalCue::Play(*preco);
    game.Frames(5);
    game.engine().Destroy(icone->gameObject());
    game.Frames(kFramesOfCue);
    EXPECT_EQ(game.engine().FindByPath("Canvas/Preco/Icone"), nullptr);
    EXPECT_EQ(preco->transform().localPosition.x, 120);
    EXPECT_EQ(texto->color, kBase);
}
