// The first level's tutorial: skipped by its stored key, otherwise the hand's two hints, the
// three messages in the device's language, the countdown held back until the last message is
// closed and the locks kept from taking a handle meanwhile.
#include <gtest/gtest.h>

#include <cstdlib>

#include "level/ControleDeJogo.h"
#include "locks/TravaNew.h"
#include "locks/Tutorial.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/PreferenceStore.h"
#include "support/Headless.h"
#include "support/GameOnDataFolder.h"
#include "support/SceneJson.h"

using namespace zb;
using nlohmann::json;

namespace {

using test::Obj;

// Builds a lock from the real template and overrides two fields. The override is a list, here with
// one component, hence the additional pair of braces. The handle side is always right; comArco
// tells whether the lock starts with its handle.
json Trava(const std::string& nome, float y, bool comArco) {
    return {{"template", "Trava"},
            {"name", nome},
            {"position", {0, y, 0}},
            {"override", {{{"component", "TravaNew"}, {"fields", {{"AtivarArco", comArco}, {"ladoDir", true}}}}}}};
}

// The smallest level the tutorial can run in. The message panel, the arrow and the hand start
// switched off, so a test that finds one active knows the tutorial did it. The third button image
// starts hidden as well.
json Level() {
    json hero = Obj("Hero", json::array(), {Obj("Corpo", {{{"type", "Animator"}}, {{"type", "SpriteRenderer"}}})});
    hero["tag"] = "Hero";
    json inimigo = Obj("Inimigo");
    inimigo["tag"] = "Inimigo";
    json painel = Obj("PainelMsgTuto", json::array(),
                      {Obj("TxtTuto", {{{"type", "Text"}}}),
                       Obj("BtnTuto", {{{"type", "Button"}, {"onClick", {{{"target", "Tutorial"}, {"method", "FecharPainelTuto"}}}}}},
                           {Obj("Img0"), Obj("Img1"), Obj("Img2", json::array(), json::array(), false)})},
                      false);
    // The tutorial finds its parts by path, so these strings must match the names built here.
    // "Bloqueada" is the lock it blocks and "Ensinada" the one it watches; "ComArco" is in neither
    // field and already has its handle.
    json tutorial = Obj("Tutorial", {{{"type", "Tutorial"},
                                      {"PainelMsgTuto", "Canvas/PainelMsgTuto"},
                                      {"txtTuto", "Canvas/PainelMsgTuto/TxtTuto"},
                                      {"mao", "Mao"},
                                      {"Seta", "Canvas/Seta"},
                                      {"travas", {"Bloqueada"}},
                                      {"travaTuto", "Ensinada"},
                                      {"imgBtn",
                                       {"Canvas/PainelMsgTuto/BtnTuto/Img0", "Canvas/PainelMsgTuto/BtnTuto/Img1",
                                        "Canvas/PainelMsgTuto/BtnTuto/Img2"}}}});
    return {{"objects",
             {Obj("Persistentes", {{{"type", "CenaAtual"}}}), hero, inimigo,
              Obj("Canvas", {{{"type", "Canvas"}}},
                  {Obj("ImgTempo", {{{"type", "Image"}}}, {Obj("TxtTempo", {{{"type", "Text"}}})}), painel,
                   Obj("Seta", {{{"type", "Animator"}}}, json::array(), false)}),
              Obj("Mao", {{{"type", "Animator"}}}, json::array(), false), Trava("Ensinada", 1, false),
              Trava("Bloqueada", -2, false), Trava("ComArco", 4, true),
              Obj("ControleDeJogo", {{{"type", "ControleDeJogo"}, {"tempo", 40}}}), tutorial}}};
}

using zb::test::Idioma;

class TutorialTest : public test::GameOnDataFolder {
protected:
    // Loads the level afresh and runs one frame so that the singletons exist. Both pointers belong
    // to the scene just loaded: a test that calls game.Load itself must go through the instance
    // members afterwards. A failed ASSERT here returns from Open, not from the test.
    void Open() {
        ASSERT_TRUE(game.Load(Level(), "Fase1", 2));
        game.Frames(1);
        jogo = ControleDeJogo::instance.get();
        tutorial = Tutorial::instance.get();
        ASSERT_TRUE(jogo && tutorial);
    }
    GameObject* At(const std::string& p) { return game.engine().FindByPath(p); }
    TravaNew* Lock(const std::string& n) { return At(n)->GetComponent<TravaNew>(); }
    std::string Anim(const std::string& p) { return At(p)->GetComponent<Animator>()->currentState(); }
    std::string Texto() { return At("Canvas/PainelMsgTuto/TxtTuto")->GetComponent<Text>()->text(); }
    // The click goes through the button's onClick entry to FecharPainelTuto, as a player's would,
    // and the frame lets its effects show.
    void Fechar() {
        At("Canvas/PainelMsgTuto/BtnTuto")->SendClick();
        game.Frames(1);
    }

    // Added when the fixture is constructed, so the physics system is in the engine before the
    // first level is loaded.
    PhysicsWorld& world = game.engine().AddSystem<PhysicsWorld>();
    ControleDeJogo* jogo = nullptr;
    Tutorial* tutorial = nullptr;
};

}  // namespace

// What counts is that the key exists, not what it holds: 1, 0 and a text all skip the tutorial.
// The store is emptied per round so that just one kind of value is present.
TEST_F(TutorialTest, AnyStoredValueOfTheKeySkipsItAndStartsTheCountdown) {
    for (int tipo : {0, 1, 2}) {
        SCOPED_TRACE(tipo);
        Prefs::DeleteAll();
        if (tipo == 0) Prefs::SetInt("tutorial", 1);
        if (tipo == 1) Prefs::SetInt("tutorial", 0);
        if (tipo == 2) Prefs::SetString("tutorial", "x");
        Open();
        EXPECT_FALSE(tutorial->TutorialAtivo);
        EXPECT_NE(jogo->contagemId(), 0u);
        EXPECT_FALSE(At("Mao")->activeSelf());
        EXPECT_FALSE(Lock("Bloqueada")->ArcoColocado) << "no lock is blocked";
        // The two events that drive the tutorial, a handle placed and a step begun, are now
        // produced by hand. With the tutorial skipped they must open neither the hand nor the
        // panel.
        Lock("Ensinada")->ColocarArcoTrava(true);
        Lock("Ensinada")->podeMover = true;
        game.Frames(2);
        EXPECT_FALSE(At("Canvas/PainelMsgTuto")->activeSelf());
        EXPECT_FALSE(At("Mao")->activeSelf());
    }
}

TEST_F(TutorialTest, WholeTutorialFromHintsToTheThirdMessageThenTheCountdown) {
    // Set before the level opens and kept to the end of the test, because the messages below are
    // compared in English.
    Idioma ingles("en_US");
    Open();
    EXPECT_TRUE(tutorial->TutorialAtivo);
    EXPECT_TRUE(At("Mao")->activeSelf());
    EXPECT_EQ(Anim("Mao"), "AnimaMaoTuto");
    // The blocked lock is marked as having a handle though it has none. It stays locked, so it
    // takes neither a handle nor a swipe.
    EXPECT_TRUE(Lock("Bloqueada")->ArcoColocado) << "blocked: no slots show on it";
    EXPECT_TRUE(Lock("Bloqueada")->Travado);
    EXPECT_EQ(jogo->contagemId(), 0u);

    // The hint hand is hidden by the first press on the stock, and comes back with the swipe hint.
    tutorial->ParaAnima();
    // Thirty frames without a handle placed, to show that the hand does not come back by itself.
    game.Frames(30);
    EXPECT_FALSE(At("Mao")->activeSelf());
    // Placing the handle on the taught lock is what leads from the first hint to the second.
    Lock("Ensinada")->ColocarArcoTrava(true);
    game.Frames(1);
    EXPECT_TRUE(At("Mao")->activeSelf());
    EXPECT_EQ(Anim("Mao"), "AnimaMaoTuto2");
    EXPECT_FALSE(At("Canvas/PainelMsgTuto")->activeSelf());

    // The flag is set directly, so the test depends on no swipe or contact. The tutorial reads it
    // in the next frame, hides the hand and opens the first message.
    Lock("Ensinada")->podeMover = true;  // the lock is seen stepping
    game.Frames(1);
    EXPECT_FALSE(At("Mao")->activeSelf());
    EXPECT_TRUE(At("Canvas/PainelMsgTuto")->activeSelf());
    EXPECT_TRUE(At("Canvas/Seta")->activeSelf());
    EXPECT_EQ(Anim("Canvas/Seta"), "AnimaSeta1");
    EXPECT_EQ(Texto(), "Make the gas reach the enemies to win");

    // Longer than the level's 40 seconds: a countdown running behind the messages would have ended
    // the game by now.
    game.Seconds(60);
    EXPECT_EQ(jogo->contagemId(), 0u) << "no countdown while the messages are open";
    EXPECT_FALSE(jogo->JogoAcabou());

    Fechar();
    EXPECT_EQ(Anim("Canvas/Seta"), "AnimaSeta2");
    EXPECT_EQ(Texto(), "Do not let the gas leak.");
    // The counter names the message now showing, so it is 2 after the first closing.
    EXPECT_EQ(tutorial->QtdMsg, 2);
    EXPECT_TRUE(At("Canvas/PainelMsgTuto/BtnTuto/Img0")->activeSelf());

    // The last message swaps the button's images: the first two go and the third appears. Nothing
    // is stored yet, since showing the message does not finish the tutorial.
    Fechar();
    EXPECT_EQ(Anim("Canvas/Seta"), "AnimaSeta3");
    EXPECT_EQ(Texto(), "Be quick and don't let time run out.");
    EXPECT_FALSE(At("Canvas/PainelMsgTuto/BtnTuto/Img0")->activeSelf());
    EXPECT_FALSE(At("Canvas/PainelMsgTuto/BtnTuto/Img1")->activeSelf());
    EXPECT_TRUE(At("Canvas/PainelMsgTuto/BtnTuto/Img2")->activeSelf());
    EXPECT_FALSE(Prefs::HasKey("tutorial"));

    // Closing the third message does everything at once: it stores the key, hides panel and arrow,
    // frees the blocked lock, starts the countdown and puts the counter back to 1.
    Fechar();
    EXPECT_EQ(Prefs::GetInt("tutorial", -1), 1);
    EXPECT_FALSE(At("Canvas/PainelMsgTuto")->activeSelf());
    EXPECT_FALSE(At("Canvas/Seta")->activeSelf());
    EXPECT_FALSE(Lock("Bloqueada")->ArcoColocado) << "the blocked lock takes a handle again";
    EXPECT_NE(jogo->contagemId(), 0u);
    EXPECT_EQ(tutorial->QtdMsg, 1);
}

// The level is ended at three points of the tutorial. In each the end must clear the screen of it
// and leave the key unwritten.
TEST_F(TutorialTest, ALevelThatEndsDuringTheTutorialHidesItAndKeepsItForTheNextVisit) {
    struct Caso {
        const char* quando;
        int fechadas;        // messages closed before the end (-1: the panel never opened)
    } casos[] = {{"swipe hint showing", -1}, {"first message open", 0}, {"third message open", 2}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.quando);
        Prefs::DeleteAll();
        Open();
        Lock("Ensinada")->ColocarArcoTrava(false);
        game.Frames(1);
        // With -1 the lock never steps, so the hand's swipe hint is what shows at the end. With 0
        // or 2 the step opens the panel and that many messages are closed, leaving the first or
        // the third open.
        if (c.fechadas >= 0) {
            Lock("Ensinada")->podeMover = true;
            game.Frames(1);
            for (int i = 0; i < c.fechadas; ++i) Fechar();
            ASSERT_TRUE(At("Canvas/PainelMsgTuto")->activeSelf());
        } else {
            ASSERT_TRUE(At("Mao")->activeSelf());
        }
        jogo->VazarGasTela();  // the gas got there first
        game.Frames(1);
        EXPECT_FALSE(At("Canvas/PainelMsgTuto")->activeSelf()) << "nothing of the tutorial over the end panel";
        EXPECT_FALSE(At("Canvas/Seta")->activeSelf());
        EXPECT_FALSE(At("Mao")->activeSelf());
        // A step seen after the end opens nothing either.
        Lock("Ensinada")->podeMover = true;
        // The lock is stepping when these frames run, which would have opened the first message
        // before the end.
        game.Frames(2);
        EXPECT_FALSE(At("Canvas/PainelMsgTuto")->activeSelf());
        EXPECT_FALSE(Prefs::HasKey("tutorial")) << "an unfinished tutorial is not stored as done";
    }
    // Loaded without emptying the store, so the tutorial can return only because the round before
    // left no key.
    ASSERT_TRUE(game.Load(Level(), "Fase1", 2));
    game.Frames(1);
    ASSERT_NE(Tutorial::instance.get(), nullptr);
    EXPECT_TRUE(Tutorial::instance->TutorialAtivo);
    EXPECT_TRUE(At("Mao")->activeSelf());
}

TEST_F(TutorialTest, LeavingBeforeTheThirdMessageShowsTheTutorialAgain) {
    Open();
    Lock("Ensinada")->ColocarArcoTrava(false);
    Lock("Ensinada")->podeMover = true;
    game.Frames(1);
    // Two closings leave the third message open. Leaving there counts as unfinished, because the
    // key is written by the third closing.
    Fechar();
    Fechar();
    ASSERT_TRUE(game.Load(Level(), "Fase1", 2));
    game.Frames(1);
    EXPECT_TRUE(Tutorial::instance->TutorialAtivo);
    EXPECT_TRUE(At("Mao")->activeSelf());
    // The new visit again holds the countdown back.
    EXPECT_EQ(ControleDeJogo::instance->contagemId(), 0u);
}

// Portuguese has its own texts and the other languages tried get English: fr_FR shows the same
// three messages as en_GB.
TEST_F(TutorialTest, MessagesFollowTheDeviceLanguage) {
    struct Case {
        const char* lang;
        std::vector<std::string> mensagens;
    };
    const Case cases[] = {
        {"pt_BR", {"Faça o gás chega até os inimigos para vencer.", "Não deixe o gás vazar.", "Seja rápido e não deixe o tempo acabar."}},
        {"en_GB", {"Make the gas reach the enemies to win", "Do not let the gas leak.", "Be quick and don't let time run out."}},
        {"fr_FR", {"Make the gas reach the enemies to win", "Do not let the gas leak.", "Be quick and don't let time run out."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        // Lives for one round, and stands before Open so that the level runs in that language from
        // its start.
        Idioma idioma(c.lang);
        Prefs::DeleteAll();
        Open();
        Lock("Ensinada")->ColocarArcoTrava(true);
        Lock("Ensinada")->podeMover = true;
        game.Frames(1);
        // Each text is read before the next closing, because the three messages share one text
        // object. The third is left open, so no round finishes the tutorial.
        std::vector<std::string> vistas = {Texto()};
        Fechar();
        vistas.push_back(Texto());
        Fechar();
        vistas.push_back(Texto());
        EXPECT_EQ(vistas, c.mensagens);
    }
}
