// The animation player: key-framed states read from content, timed by game time, with looping,
// holding, child tracks, colours, the active flag and method events.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/Registry.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Widgets.h"
#include "support/Headless.h"
#include "support/SceneJson.h"

using namespace zb;
using nlohmann::json;

namespace {

// A behaviour that animation events call.
class EventProbe : public Component {
    ZB_COMPONENT(EventProbe)
public:
    // Entries are appended in call order, so comparing the whole vector checks both which events
    // fired and in what sequence.
    std::vector<std::string> calls;
    // The events in kPainel find these lambdas by their registered names. The three parameter
    // shapes matter: the file gives each argument as text, so "7" must arrive in Tocar as the int
    // 7, while "ola" reaches Dizer unchanged.
    void Reflect(Fields& f) override {
        f.Method("Bip", [this] { calls.push_back("Bip at " + Frame()); });
        f.Method("Tocar", [this](int som) { calls.push_back("Tocar " + std::to_string(som)); });
        f.Method("Dizer", [this](std::string s) { calls.push_back("Dizer " + s); });
        // Calls Play from inside an event, so the state changes while the events of "Troca" are
        // still being worked through. It records nothing itself.
        f.Method("Trocar", [this] { gameObject().GetComponent<Animator>()->Play("Outro"); });
    }
    // Needs a running engine. Only Bip carries this stamp, which pins down the exact frame on
    // which an event fired.
    static std::string Frame() { return std::to_string(Engine::Current().frameCount()); }
};
ZB_REGISTER_COMPONENT(EventProbe)

using test::Obj;

// Serves twice: SetUp writes it out as Painel.json, and the parser test feeds it directly to
// ParseAnimationSet. Each key is a [time, value] pair. In these initializer lists a list of pairs
// that start with a string becomes an object, and other lists become arrays, so an empty array has
// to be spelled json::array().
const json kPainel = {
    {"states",
     {{"New State", {{"length", 0}, {"tracks", json::array()}}},
      {"MoveFrente",
       {{"length", 0.5},
        {"tracks", {{{"path", ""}, {"property", "position"}, {"keys", {{0, {0, -100}}, {0.5, {0, 100}}}}}}}}},
      {"Gira",
       {{"length", 1.0},
        {"loop", true},
        {"tracks", {{{"property", "rotation"}, {"keys", {{0, 0}, {1.0, 360}}}}}}}},
      {"Filhos",
       {{"length", 1.0},
        {"tracks",
         {{{"path", "Corpo/Olho"}, {"property", "color"}, {"keys", {{0, "#000000FF"}, {1.0, "#FF0000FF"}}}},
          {{"path", "Texto"}, {"property", "alpha"}, {"keys", {{0, 1}, {1.0, 0}}}},
          {{"path", "Corpo"}, {"property", "scale"}, {"keys", {{0, {1, 1, 1}}, {1.0, {3, 2, 5}}}}},
          {{"path", "Brilho"}, {"property", "active"}, {"keys", {{0, false}, {0.5, true}}}}}}}},
      {"Eventos",
       {{"length", 0.5},
        {"loop", true},
        {"events",
         {{{"time", 0}, {"method", "Bip"}},
          {{"time", 0.25}, {"method", "Tocar"}, {"argument", "7"}},
          {{"time", 0.25}, {"method", "Dizer"}, {"argument", "ola"}}}}}},
      {"Troca", {{"length", 1}, {"events", {{{"time", 0.1}, {"method", "Trocar"}}, {{"time", 0.1}, {"method", "Bip"}}}}}},
      {"Outro", {{"length", 1}}},
      {"Fantasma", {{"length", 1}, {"events", {{{"time", 0.1}, {"method", "NaoExiste"}}}}}}}}};

// Every test gets its own content folder and its own game. Members are destroyed in reverse order,
// so the game goes first, then the folder it reads from, and the recorder outlives both.
class AnimatorTest : public ::testing::Test {
protected:
    test::Recorder recorder;
    test::TempDir content;
    std::unique_ptr<test::Headless> game;

    void SetUp() override {
        // The folder must exist first: an ofstream does not create directories, and its failure to
        // open would pass silently here.
        std::filesystem::create_directories(content.path() / "animations");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the game starts on this folder.
        std::ofstream(content.path() / "animations" / "Painel.json") << kPainel.dump();
        game = std::make_unique<test::Headless>(content.path());
        json animator = {{"type", "Animator"}, {"controller", "Painel"}};
        // Olho sits two levels down to exercise a path with a slash, and Texto holds both a Text
        // and an Image so that one alpha track has two targets.
        json painel = Obj("Painel", {animator, {{"type", "EventProbe"}}},
                          {Obj("Corpo", json::array(), {Obj("Olho", {{{"type", "SpriteRenderer"}}})}),
                           Obj("Texto", {{{"type", "Text"}}, {{"type", "Image"}}}), Obj("Brilho")});
        ASSERT_TRUE(game->Load({{"objects", {painel}}}));
        // One frame has already passed when a test body starts, so tests count frames from their
        // own Play call and not from zero.
        game->Frames(1);
    }
    GameObject& painel() { return *game->engine().FindByPath("Painel"); }
    Animator& anim() { return *painel().GetComponent<Animator>(); }
    // The path is relative to Painel, as in the tracks, for example "Corpo/Olho". It must name an
    // existing object, because the result is dereferenced unchecked.
    GameObject& child(const std::string& path) { return painel().transform().Find(path)->gameObject(); }
};

TEST_F(AnimatorTest, PositionFollowsTheKeysFrameByFrameThenHoldsTheLastFrame) {
    anim().Play("MoveFrente");
    EXPECT_FLOAT_EQ(painel().transform().localPosition.y, -100) << "the pose at time 0 applies at once";
    struct Case {
        int frames;  // frames since Play
        float y;
    };
    // 0.5 s from -100 to 100: 400 units a second, 6.667 a frame.
    const Case cases[] = {{15, 0}, {30, 100}, {45, 100}, {120, 100}};
    // Frames already run. The cases give totals since Play, so each step advances only by the
    // difference: 15, 15, 15 and then 75 frames.
    int done = 0;
    for (const Case& c : cases) {
        game->Frames(c.frames - done);
        done = c.frames;
        EXPECT_NEAR(painel().transform().localPosition.y, c.y, 1e-3) << "after " << c.frames << " frames";
    }
    // Reaching the end of a state that does not loop ends playing, although the last pose stays.
    EXPECT_FALSE(anim().playing());
    // A held state no longer writes, so code may move the object afterwards.
    painel().transform().localPosition.y = 7;
    // If the held state still wrote its pose, this frame would put y back to 100.
    game->Frames(1);
    EXPECT_FLOAT_EQ(painel().transform().localPosition.y, 7);
    // Playing the state again starts it over.
    anim().Play("MoveFrente");
    // 6 frames are 0.1 s, so y is -100 + 0.1 * 400 = -60. Had the old time carried over, y would
    // still be 100.
    game->Frames(6);
    EXPECT_NEAR(painel().transform().localPosition.y, -60, 1e-3);
}

TEST_F(AnimatorTest, LoopingStateWrapsAroundItsLength) {
    anim().Play("Gira");
    // The pose comes from the time within the round: 1.5 s is 0.5 s into the second round, and
    // half of 360 degrees is 180.
    game->Frames(90);  // 1.5 s of a 1 s loop
    EXPECT_NEAR(painel().transform().localEulerAngles.z, 180, 1e-2);
    EXPECT_TRUE(anim().playing());
    // stateTime keeps counting across rounds, so it reads 1.5 here and not the wrapped 0.5.
    EXPECT_NEAR(anim().stateTime(), 1.5, 1e-6);
}

TEST_F(AnimatorTest, GameTimeDrivesItUnlessUnscaledTimeIsSet) {
    anim().Play("MoveFrente");
    game->Frames(15);
    // The 15 frames before this brought y to 0, the middle of the move, and 30 more frames at
    // scale 0 must leave it there.
    game->engine().SetTimeScale(0);
    game->Frames(30);
    EXPECT_NEAR(painel().transform().localPosition.y, 0, 1e-3) << "frozen while paused";

    anim().unscaledTime = true;
    // Playing again puts y back to -100. Without that, the 0 expected below could simply be the
    // pose left over from the frozen run.
    anim().Play("MoveFrente");
    game->Frames(15);
    EXPECT_NEAR(painel().transform().localPosition.y, 0, 1e-3) << "a pause-panel animation moves while paused";

    // Normal time comes back before speed is set, so the last part measures speed alone.
    game->engine().SetTimeScale(1);
    anim().unscaledTime = false;
    anim().speed = 2;
    anim().Play("MoveFrente");
    // 6 frames at speed 2 cover 0.2 s of the state: -100 + 0.2 * 400 = -20.
    game->Frames(6);
    EXPECT_NEAR(painel().transform().localPosition.y, -20, 1e-3) << "speed 2: 12 frames' worth";
}

TEST_F(AnimatorTest, TracksReachDescendantsColoursAlphaScaleAndTheActiveFlag) {
    // Three distinct channel values, so a track that overwrote the whole colour instead of only
    // its alpha would show.
    child("Texto").GetComponent<Text>()->color = {0.2f, 0.4f, 0.6f, 1};
    anim().Play("Filhos");
    EXPECT_FALSE(child("Brilho").activeSelf()) << "the active key at 0 applies at once";
    // 30 frames are 0.5 s, half of the state. Red goes from 0 to 0.5, alpha from 1 to 0.5, and the
    // scale from (1, 1, 1) to (2, 1.5, 3). The second key of the active track is due at exactly
    // this time.
    game->Frames(30);
    auto* olho = child("Corpo/Olho").GetComponent<SpriteRenderer>();
    EXPECT_NEAR(olho->color.r, 0.5f, 1e-3);
    EXPECT_NEAR(olho->color.g, 0, 1e-3);
    Color text = child("Texto").GetComponent<Text>()->color;
    EXPECT_NEAR(text.a, 0.5f, 1e-3);
    EXPECT_NEAR(text.r, 0.2f, 1e-5) << "alpha leaves the colour alone";
    EXPECT_NEAR(child("Texto").GetComponent<Image>()->color.a, 0.5f, 1e-3) << "image on the same object";
    Vec3 s = child("Corpo").transform().localScale;
    EXPECT_NEAR(s.x, 2, 1e-3);
    EXPECT_NEAR(s.y, 1.5f, 1e-3);
    EXPECT_NEAR(s.z, 3, 1e-3);
    EXPECT_TRUE(child("Brilho").activeSelf()) << "switched on at its key, without blending";
}

TEST_F(AnimatorTest, EventsCallMethodsOfTheAnimatedObjectOnEveryRound) {
    auto* probe = painel().GetComponent<EventProbe>();
    anim().Play("Eventos");
    std::uint64_t start = game->engine().frameCount();
    game->Frames(60);  // two rounds of 0.5 s
    // An event at time 0 fires on the first frame after Play, not inside Play. Frame 30 is 0.5 s,
    // where the state wraps and Bip is due again, and frame 60 opens the third round. The two
    // events at 0.25 s fire in file order.
    std::vector<std::string> expected = {"Bip at " + std::to_string(start + 1), "Tocar 7", "Dizer ola",
                                         "Bip at " + std::to_string(start + 30), "Tocar 7", "Dizer ola",
                                         "Bip at " + std::to_string(start + 60)};
    EXPECT_EQ(probe->calls, expected);

    // An event that plays another state ends the events of the old one.
    probe->calls.clear();
    // Both events of "Troca" are due at 0.1 s, with Trocar listed first. It switches to "Outro",
    // so the Bip after it must be dropped, and the empty list below proves that.
    anim().Play("Troca");
    // 12 frames are 0.2 s, well past the events.
    game->Frames(12);
    EXPECT_EQ(anim().currentState(), "Outro");
    EXPECT_TRUE(probe->calls.empty());
}

TEST_F(AnimatorTest, EventsWaitForGameTimeWhilePaused) {
    auto* probe = painel().GetComponent<EventProbe>();
    game->engine().SetTimeScale(0);
    // Played while time stands still: even the event at time 0 has to wait for a frame in which
    // game time moves.
    anim().Play("Eventos");
    game->Frames(30);
    EXPECT_TRUE(probe->calls.empty());
    game->engine().SetTimeScale(1);
    // One frame is about 0.017 s, enough for the Bip at time 0 but not for the two events at 0.25
    // s.
    game->Frames(1);
    EXPECT_EQ(probe->calls.size(), 1u);
}

TEST_F(AnimatorTest, EveryPlayIsReportedAndBadNamesAreLoggedOnce) {
    anim().Play("MoveFrente");
    auto anims = recorder.Of("anim");
    ASSERT_EQ(anims.size(), 1u);
    EXPECT_EQ(anims[0]["object"], "Painel");
    EXPECT_EQ(anims[0]["state"], "MoveFrente");

    // The name is asked for twice, yet only one error may appear. The refused plays are not
    // reported as "anim" events either, so that count stays at 1.
    anim().Play("NaoTem");
    anim().Play("NaoTem");
    EXPECT_EQ(anim().currentState(), "MoveFrente") << "an unknown state changes nothing";
    EXPECT_EQ(recorder.Of("anim").size(), 1u);
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_NE(recorder.errors[0].find("NaoTem"), std::string::npos);

    anim().Play("Fantasma");
    // 20 frames are about 0.33 s, past the only event of "Fantasma" at 0.1 s.
    game->Frames(20);
    ASSERT_EQ(recorder.errors.size(), 2u) << "the missing method is logged once, not each round";
    // Index 1, because the error about "NaoTem" still holds index 0.
    EXPECT_NE(recorder.errors[1].find("NaoExiste"), std::string::npos);
}

TEST_F(AnimatorTest, MissingFileIsOneErrorNamingItAndPlaysStillRecord) {
    GameObject& o = game->engine().CreateObject("Sem");
    auto* a = o.AddComponent<Animator>();
    // The component is added at run time, so its controller is set by hand before the first Play.
    a->controller = "NaoExiste";
    a->Play("MoveFrente");
    a->Play("MoveTras");
    game->Frames(5);
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_NE(recorder.errors[0].find("animations/NaoExiste.json"), std::string::npos) << recorder.errors[0];
    // Without a loaded set there is no list of states to check a name against, so the last name
    // played is kept. With a loaded file an unknown name changes nothing.
    EXPECT_EQ(a->currentState(), "MoveTras");
    EXPECT_EQ(recorder.Of("anim").size(), 2u);
}

namespace {
/// A looping state "A" a millionth of a second long with `n` events.
json ManyEvents(int n) {
    // The tiny length makes the cost plain: one frame of 1/60 s spans over 16,000 rounds, each
    // with every event due.
    json state = {{"loop", true}, {"length", 1e-6}, {"events", json::array()}};
    for (int i = 0; i < n; ++i) state["events"].push_back({{"time", 0}, {"method", "M"}});
    // Indexing a null json value by key turns it into an object, so both levels appear on
    // assignment.
    json file;
    file["states"]["A"] = state;
    return file;
}
/// A state "A" with `n` tracks.
json ManyTracks(int n) {
    json state = {{"tracks", json::array()}};
    // A valid track with a single key, value 1 at time 0, so the number of tracks is the only
    // thing left to refuse.
    json track = {{"property", "alpha"}, {"keys", json::array({json::array({0, 1})})}};
    for (int i = 0; i < n; ++i) state["tracks"].push_back(track);
    json file;
    file["states"]["A"] = state;
    return file;
}
}  // namespace

TEST(AnimationFile, MalformedFilesAreRefusedWithTheirPlace) {
    struct Case {
        json file;
        const char* reason;  // a part of the error text
    };
    // Each file has one fault. 1e300 and 1e39 are valid doubles, but lie beyond the largest float,
    // about 3.4e38. The last two files exceed their limits by exactly one.
    const Case cases[] = {
        {json::array(), "states"},
        {{{"states", {{"A", {{"length", -1}}}}}}, "state \"A\": length"},
        {{{"states", {{"A", {{"loop", 1}}}}}}, "loop"},
        {{{"states", {{"A", {{"tracks", {{{"property", "size"}, {"keys", {{0, 1}}}}}}}}}}}, "track 0: unknown property size"},
        {{{"states", {{"A", {{"tracks", {{{"property", "position"}, {"keys", {{0, 1}}}}}}}}}}}, "key 0: expected [x, y]"},
        {{{"states", {{"A", {{"tracks", {{{"property", "alpha"}, {"keys", {{-1, 1}}}}}}}}}}}, "negative time"},
        {{{"states", {{"A", {{"tracks", {{{"property", "color"}, {"keys", {{0, "red"}}}}}}}}}}}, "key 0"},
        {{{"states", {{"A", {{"tracks", {{{"property", "active"}, {"keys", json::array()}}}}}}}}}, "keys"},
        {{{"states", {{"A", {{"events", {{{"time", 0.1}}}}}}}}}, "event 0"},
        {{{"states", {{"A", {{"tracks", {{{"property", "position"}, {"keys", {{0, {1e300, 0}}}}}}}}}}}}, "key 0: expected numbers within"},
        {{{"states", {{"A", {{"tracks", {{{"property", "rotation"}, {"keys", {{0, 1e39}}}}}}}}}}}, "key 0: expected a number within"},
        // Every frame checks each event on each loop round it passed: the lists are bounded.
        {ManyEvents(257), "state \"A\": events: more than 256"},
        {ManyTracks(1025), "state \"A\": tracks: more than 1024"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseAnimationSet(c.file, error).has_value()) << c.file.dump();
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.file.dump() << " gave: " << error;
    }
    std::string error;
    // A parser that refused everything would pass the loop above, so a good file must also get
    // through.
    auto ok = ParseAnimationSet(kPainel, error);
    ASSERT_TRUE(ok.has_value()) << error;
    EXPECT_NE(ok->Find("MoveFrente"), nullptr);
}

TEST(AnimationFile, ContentAnimationsLoadAndHoldTheStatesTheGamePlays) {
    test::Recorder recorder;
    const std::pair<const char*, std::vector<const char*>> files[] = {
        {"PainelSlide", {"MoveFrente", "MoveTras", "New State"}},
        {"TempoAcabando", {"AnimaTempoAcabando", "New State"}},
        {"MoedaWin", {"AnimaMoedaWin", "New State"}},
    };
    for (auto& [file, states] : files) {
        auto set = Animator::LoadSet(test::ContentRoot(), file);
        // Stops the test on a null set, since the next line dereferences it.
        ASSERT_NE(set, nullptr) << file;
        for (const char* s : states) EXPECT_NE(set->Find(s), nullptr) << file << " " << s;
    }
    EXPECT_TRUE(recorder.errors.empty());
}

}  // namespace
