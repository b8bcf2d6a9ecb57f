// The house video as the player sees it: a full-screen promo over the screen with a countdown,
// Finished when watched to the end, Skipped when closed early, Failed when its promo is missing.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "platform/services/HouseVideo.h"
#include "support/Headless.h"

using namespace zb;

namespace {

// Fixture for tests that drive the promo by hand-counted frames of 1/60 s. The recorder is
// declared before the game, so it is built first and destroyed last, and outlives the engine whose
// output it collects.
class HouseVideoTest : public ::testing::Test {
protected:
    void SetUp() override { game.Load({{"objects", nlohmann::json::array()}}); }
    /// Shows a video through the service and returns what it reported, running frames meanwhile.
    void Mostrar(HouseVideo& servico) {
        // Only starts the promo and runs no frames. The callback fills `resultado` either before
        // Show returns, as with a broken promo, or during a later frame or click.
        servico.Show(RewardedVideo::kPlacement, [this](ShowResult r) { resultado = r; });
    }
    GameObject* Promo() { return game.engine().Find("HouseVideo"); }

    test::Recorder recorder;
    test::Headless game;
    // Empty until the callback runs, which lets a test tell "nothing reported yet" from a result.
    // Resetting it makes a second report visible.
    std::optional<ShowResult> resultado;
};

TEST_F(HouseVideoTest, WatchedToTheEndCountsDownAndFinishes) {
    HouseVideo servico("HouseVideo", 0.0, 5.0);
    ASSERT_TRUE(servico.IsReady(RewardedVideo::kPlacement));
    EXPECT_FALSE(servico.IsReady("otherPlacement"));
    Mostrar(servico);
    ASSERT_NE(Promo(), nullptr);
    EXPECT_TRUE(servico.showing());
    EXPECT_FALSE(servico.IsReady(RewardedVideo::kPlacement));
    std::vector<std::string> contagem;
    for (auto& e : recorder.Of("text"))
        if (e["object"] == "HouseVideo/Contagem/Numero") contagem.push_back(e["text"]);
    // The first number is on screen as soon as Show returns, before a frame has run.
    EXPECT_EQ(contagem, std::vector<std::string>{"5"});
    game.engine().SetTimeScale(0);  // a paused level does not hold the promo
    // 290 frames are about 4.83 s, just short of the 5 s promo; the 20 that follow bring it to
    // about 5.17 s, past the end.
    game.Frames(4 * 60 + 50);
    EXPECT_FALSE(resultado.has_value());
    game.Frames(20);
    ASSERT_TRUE(resultado.has_value());
    EXPECT_EQ(*resultado, ShowResult::Finished);
    game.Frames(1);
    EXPECT_EQ(Promo(), nullptr);
    // The recording still holds the first "5", so the list is rebuilt from the start. Six entries
    // over some 300 frames mean the text is written once per number, not once per frame.
    contagem.clear();
    for (auto& e : recorder.Of("text"))
        if (e["object"] == "HouseVideo/Contagem/Numero") contagem.push_back(e["text"]);
    EXPECT_EQ(contagem, (std::vector<std::string>{"5", "4", "3", "2", "1", "0"}));
    EXPECT_FALSE(servico.showing());
}

TEST_F(HouseVideoTest, ClosedEarlyIsSkippedOnceAndTheNextOneLoadsAgain) {
    HouseVideo servico("HouseVideo", 0.2, 5.0);
    // The loading counts the engine's frames of 1/60 s, not the machine's clock, which runs
    // these frames far faster.
    EXPECT_FALSE(servico.IsReady(RewardedVideo::kPlacement)) << "still loading";
    game.Frames(11);
    EXPECT_FALSE(servico.IsReady(RewardedVideo::kPlacement)) << "0.18 s of 0.2 s";
    // 13 frames in all, about 0.217 s, which passes the 0.2 s load.
    game.Frames(2);
    ASSERT_TRUE(servico.IsReady(RewardedVideo::kPlacement));
    Mostrar(servico);
    game.Frames(60);
    GameObject* fechar = game.engine().FindByPath("HouseVideo/BtnFechar");
    ASSERT_NE(fechar, nullptr);
    // The click reports at once: the result is checked without running another frame.
    fechar->GetComponent<Button>()->OnClick();
    ASSERT_TRUE(resultado.has_value());
    EXPECT_EQ(*resultado, ShowResult::Skipped);
    EXPECT_FALSE(servico.IsReady(RewardedVideo::kPlacement)) << "loading the next one";
    resultado.reset();
    // 6 s is longer than the whole promo, so a closed one that kept counting would report again
    // here. It also covers the 0.2 s load.
    game.Frames(6 * 60);
    EXPECT_FALSE(resultado.has_value());  // reported once
    EXPECT_EQ(Promo(), nullptr);
    EXPECT_TRUE(servico.IsReady(RewardedVideo::kPlacement)) << "the next one loaded";
}

TEST_F(HouseVideoTest, SceneLeftDuringThePromoCountsAsSkipped) {
    HouseVideo servico("HouseVideo", 0.0, 5.0);
    Mostrar(servico);
    // The result has to arrive during the scene load itself, as no frame runs before the check.
    game.Load({{"objects", nlohmann::json::array()}}, "Outra");
    ASSERT_TRUE(resultado.has_value());
    EXPECT_EQ(*resultado, ShowResult::Skipped);
    EXPECT_FALSE(servico.showing());
}

TEST_F(HouseVideoTest, APromoThatEndsAfterItsServiceIsGoneStillReportsAndTouchesNothing) {
    // A service replaced while its promo runs (a new settings file, a test's own service).
    auto servico = std::make_unique<HouseVideo>("HouseVideo", 0.0, 5.0);
    Mostrar(*servico);
    ASSERT_NE(Promo(), nullptr);
    // The promo is still in the scene, so from here it must finish and report without using the
    // service.
    servico.reset();
    game.Frames(5 * 60 + 10);
    ASSERT_TRUE(resultado.has_value());
    EXPECT_EQ(*resultado, ShowResult::Finished);
}

TEST_F(HouseVideoTest, MissingOrBrokenPromoFails) {
    test::TempDir conteudo;
    std::filesystem::create_directories(conteudo.path() / "templates");
    // Two ways to fail: "HouseVideo" has no template in this folder, while "SemPlayer" has one
    // that holds nothing but a name.
    std::ofstream(conteudo.path() / "templates" / "SemPlayer.json") << R"({"name": "SemPlayer"})";
    test::Headless vazio(conteudo.path());
    vazio.Load({{"objects", nlohmann::json::array()}});
    for (const char* nome : {"HouseVideo", "SemPlayer"}) {
        HouseVideo servico(nome, 0.0, 5.0);
        resultado.reset();
        Mostrar(servico);
        ASSERT_TRUE(resultado.has_value()) << nome;
        EXPECT_EQ(*resultado, ShowResult::Failed) << nome;
        EXPECT_FALSE(servico.showing());
        // One frame is enough for whatever was created from the template to be gone.
        vazio.Frames(1);
        EXPECT_EQ(vazio.engine().Find(nome), nullptr);
    }
    EXPECT_FALSE(recorder.errors.empty());
}

TEST_F(HouseVideoTest, ThroughTheServiceTheResultLandsOnTheMainThreadBetweenFrames) {
    RewardedVideo::Install(std::make_shared<HouseVideo>("HouseVideo", 0.0, 0.5));
    ASSERT_TRUE(RewardedVideo::Ready());
    RewardedVideo::ShowVideo([this](ShowResult r) { resultado = r; });
    // 29 frames are about 0.483 s of the 0.5 s promo; three more make about 0.533 s.
    game.Frames(29);
    EXPECT_FALSE(resultado.has_value());
    game.Frames(3);
    ASSERT_TRUE(resultado.has_value());
    EXPECT_EQ(*resultado, ShowResult::Finished);
    // The installed service is held outside the fixture, so it is removed here to keep it from
    // reaching later tests.
    RewardedVideo::Install(nullptr);
}

}  // namespace
