// The scene semantics the game relies on: set-up order, timed sequences, removal, scene loads,
// single instances, finds and template copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "platform/core/Registry.h"
#include "support/Headless.h"
#include "support/SceneJson.h"

using namespace zb;
using nlohmann::json;

namespace {
// Shared by the components below in the order their hooks run. It outlives each test, so the
// fixture empties it in SetUp.
std::vector<std::string> gTrace;

// Writes its label as it is at the moment of the hook, so a label changed after Awake shows up
// first in the "start" line. Updates are counted, not traced, to keep the traces short.
class Probe : public Component {
    ZB_COMPONENT(Probe)
public:
    std::string label = "probe";
    int updates = 0;
    Weak<GameObject> other;
    TemplateRef spawn;
    // The names given here are the keys that scene JSON uses. "other" is written there as a path
    // and arrives as the object found at it.
    void Reflect(Fields& f) override {
        f("label", label);
        f("other", other);
        f("spawn", spawn);
    }
    void Awake() override { gTrace.push_back("awake " + label); }
    void Start() override { gTrace.push_back("start " + label); }
    void Update() override { ++updates; }
    void OnDestroy() override { gTrace.push_back("destroy " + label); }
};
ZB_REGISTER_COMPONENT(Probe)

class Sequencer : public Component {
    ZB_COMPONENT(Sequencer)
public:
    std::vector<std::string> steps;
    // Read anew at each wait in Ticks, so a test can shorten it before starting the sequence.
    Wait second{1.0};
    // Waits after each tick, the last one included. Ticks(3) with one-second waits gives tick 0 at
    // once, ticks 1 and 2 after 60 and 120 frames, and "done" after 180.
    Co Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            steps.push_back("tick " + std::to_string(i));
            co_await second;
        }
        steps.push_back("done");
    }
    Co Inner() {
        steps.push_back("inner start");
        co_await Wait(0.5);
        steps.push_back("inner end");
    }
    // "outer end" can follow only when Inner has run to its end, so the order of the four steps
    // shows whether one sequence really waits for the other.
    Co Outer() {
        steps.push_back("outer start");
        co_await Inner();
        steps.push_back("outer end");
    }
};
ZB_REGISTER_COMPONENT(Sequencer)

class Singleton : public Component {
    ZB_COMPONENT(Singleton)
public:
    // Weak, so it reads as null once its component is gone, even though the static itself lives on
    // between tests.
    static inline Weak<Singleton> instance;
    int value = 0;
    void Reflect(Fields& f) override { f("value", value); }
    void Awake() override {
        // A false result means that another component already holds the instance. Returning here
        // keeps the copy from adding a scene listener, which would trace each load twice.
        if (!ClaimInstance(instance, this, true)) return;
        Engine::Current().OnSceneLoaded(*this, [](const SceneInfo& s) { gTrace.push_back("loaded " + s.name); });
    }
};
ZB_REGISTER_COMPONENT(Singleton)

using test::Obj;

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { gTrace.clear(); }
    // The order of these members matters: the recorder and the folder exist before the engine is
    // built on them and are destroyed after it. The engine sits behind a pointer so that a test
    // can end it early.
    test::Recorder recorder;
    test::TempDir content;
    std::unique_ptr<test::Headless> game = std::make_unique<test::Headless>(content.path());

    void WriteContent(const std::string& file, const json& j) { content.Write(file, j.dump()); }
};
}  // namespace

TEST_F(EngineTest, SceneStartStepsThenSceneLoadedThenFirstFrameSteps) {
    json scene = {{"objects",
                   {Obj("Context", {{{"type", "Singleton"}}}),
                    Obj("A", {{{"type", "Probe"}, {"label", "a"}}}, {Obj("B", {{{"type", "Probe"}, {"label", "b"}}})})}}};
    ASSERT_TRUE(game->Load(scene, "Menu", 0));
    // The parent wakes before its child and the scene listener runs after both. "start" is still
    // absent, as it belongs to the first frame.
    EXPECT_EQ(gTrace, (std::vector<std::string>{"awake a", "awake b", "loaded Menu"}));
    game->Frames(1);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"awake a", "awake b", "loaded Menu", "start a", "start b"}));
    Singleton::instance = nullptr;
}

TEST_F(EngineTest, ObjectThatStartsSwitchedOffWakesWhenFirstSwitchedOn) {
    json off = Obj("Off", {{{"type", "Probe"}, {"label", "off"}}});
    off["active"] = false;
    ASSERT_TRUE(game->Load({{"objects", {off}}}));
    game->Frames(3);
    EXPECT_TRUE(gTrace.empty());
    // The lookup by full path also reaches objects that are switched off, while Find passes over
    // them.
    GameObject* o = game->engine().FindByPath("Off");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(game->engine().Find("Off"), nullptr) << "inactive objects are not found by name";
    o->SetActive(true);
    // The hook has run by the time SetActive returns; no frame is needed for it.
    EXPECT_EQ(gTrace, (std::vector<std::string>{"awake off"}));
    game->Frames(1);
    EXPECT_EQ(gTrace.back(), "start off");
    // A single frame gives both the start and the first update.
    EXPECT_EQ(o->GetComponent<Probe>()->updates, 1);
}

TEST_F(EngineTest, ComponentAddedWhileRunningGetsItsFirstFrameStepAndUpdates) {
    json off = Obj("Off");
    off["active"] = false;
    ASSERT_TRUE(game->Load({{"objects", {Obj("On"), off}}}));
    game->Frames(1);
    GameObject* on = game->engine().FindByPath("On");
    GameObject* later = game->engine().FindByPath("Off");
    ASSERT_NE(on, nullptr);
    ASSERT_NE(later, nullptr);

    // Awake runs before AddComponent returns, so it still sees the default label; the new one
    // first appears in "start added".
    Probe* p = on->AddComponent<Probe>();
    p->label = "added";
    EXPECT_EQ(gTrace, (std::vector<std::string>{"awake probe"})) << "set-up runs inside the call";
    game->Frames(3);
    EXPECT_EQ(gTrace, (std::vector<std::string>{"awake probe", "start added"}));
    EXPECT_EQ(p->updates, 3);

    // On an object that is switched off, it waits for the object to be switched on.
    Probe* q = later->AddComponent<Probe>();
    q->label = "waiting";
    game->Frames(2);
    EXPECT_EQ(q->updates, 0);
    // The two lines come from the first component. The second has had neither hook so far, because
    // its object is switched off.
    EXPECT_EQ(gTrace.size(), 2u);
    // Switching on runs Awake at once, and the two frames that follow give the start and two
    // updates.
    later->SetActive(true);
    game->Frames(2);
    EXPECT_EQ(gTrace.back(), "start waiting");
    EXPECT_EQ(q->updates, 2);
}

TEST_F(EngineTest, FirstStepOfASequenceRunsInsideTheCaller) {
    ASSERT_TRUE(game->Load({{"objects", {Obj("S", {{{"type", "Sequencer"}}})}}}));
    auto* s = game->engine().FindByPath("S")->GetComponent<Sequencer>();
    s->StartCoroutine(s->Ticks(3));
    // The sequence runs up to its first wait inside StartCoroutine, before any frame.
    EXPECT_EQ(s->steps, (std::vector<std::string>{"tick 0"}));
    game->Frames(59);
    EXPECT_EQ(s->steps.size(), 1u) << "one second is sixty frames";
    game->Frames(1);
    EXPECT_EQ(s->steps.size(), 2u);
    // Together with the 60 frames before, this makes 180: tick 2 comes after 120 and "done" after
    // the third wait.
    game->Frames(120);
    EXPECT_EQ(s->steps.back(), "done");
}

TEST_F(EngineTest, WaitsFreezeAtTimeScaleZeroWhilePerFrameStepsGoOn) {
    ASSERT_TRUE(game->Load({{"objects", {Obj("S", {{{"type", "Sequencer"}}, {{"type", "Probe"}}})}}}));
    GameObject* o = game->engine().FindByPath("S");
    auto* s = o->GetComponent<Sequencer>();
    game->Frames(1);
    s->StartCoroutine(s->Ticks(2));
    game->engine().SetTimeScale(0);
    int before = o->GetComponent<Probe>()->updates;
    // 300 frames would be five seconds at normal speed, enough for the sequence to finish if its
    // wait were still counting.
    game->Frames(300);
    EXPECT_EQ(s->steps.size(), 1u);
    EXPECT_EQ(o->GetComponent<Probe>()->updates, before + 300);
    game->engine().SetTimeScale(1);
    // The wait was frozen at its start, so the full 60 frames are still due once time runs again.
    game->Frames(60);
    EXPECT_EQ(s->steps.size(), 2u);
}

TEST_F(EngineTest, ShortWaitLastsUntilTheNextFrame) {
    ASSERT_TRUE(game->Load({{"objects", {Obj("S", {{{"type", "Sequencer"}}})}}}));
    auto* s = game->engine().FindByPath("S")->GetComponent<Sequencer>();
    // Far shorter than a frame of 1/60 s. The sequence must still pause until the next frame and
    // not run on inside StartCoroutine.
    s->second = Wait(0.001);
    s->StartCoroutine(s->Ticks(1));
    EXPECT_EQ(s->steps.size(), 1u);
    game->Frames(1);
    EXPECT_EQ(s->steps.back(), "done");
}

TEST_F(EngineTest, StoppedSequenceRunsNoFurtherStepAndOwnerRemovalEndsIt) {
    ASSERT_TRUE(game->Load({{"objects", {Obj("S", {{{"type", "Sequencer"}}}), Obj("T", {{{"type", "Sequencer"}}})}}}));
    auto* s = game->engine().FindByPath("S")->GetComponent<Sequencer>();
    auto* t = game->engine().FindByPath("T")->GetComponent<Sequencer>();
    auto id = s->StartCoroutine(s->Ticks(5));
    t->StartCoroutine(t->Ticks(5));
    s->StopCoroutine(id);
    Destroy(t->gameObject());
    // Ten seconds would be enough for all five ticks of either sequence. `t` is not read
    // afterwards, since its object is removed in the first of these frames.
    game->Frames(600);
    EXPECT_EQ(s->steps.size(), 1u);
    EXPECT_EQ(game->engine().FindByPath("T"), nullptr);
}

TEST_F(EngineTest, SequenceAwaitingAnotherGoesOnWhenItEnds) {
    ASSERT_TRUE(game->Load({{"objects", {Obj("S", {{{"type", "Sequencer"}}})}}}));
    auto* s = game->engine().FindByPath("S")->GetComponent<Sequencer>();
    s->StartCoroutine(s->Outer());
    EXPECT_EQ(s->steps, (std::vector<std::string>{"outer start", "inner start"}));
    // Half a second is 30 frames; the one extra leaves room for Outer to go on after Inner has
    // ended.
    game->Frames(31);
    EXPECT_EQ(s->steps, (std::vector<std::string>{"outer start", "inner start", "inner end", "outer end"}));
}

TEST_F(EngineTest, RemovalTakesEffectAtTheEndOfTheFrameKeepingSiblingIndices) {
    ASSERT_TRUE(game->Load({{"objects", {Obj("P", {}, {Obj("C0"), Obj("C1"), Obj("C2")})}}}));
    Transform& p = game->engine().FindByPath("P")->transform();
    Destroy(p.GetChild(0)->gameObject());
    // The removed child keeps its place until the frame ends, so code that walks the children by
    // index neither skips nor repeats one. `destroyed` tells it apart meanwhile.
    EXPECT_EQ(p.childCount(), 3);
    EXPECT_EQ(p.GetChild(1)->gameObject().name, "C1");
    EXPECT_TRUE(p.GetChild(0)->gameObject().destroyed());
    game->Frames(1);
    ASSERT_EQ(p.childCount(), 2);
    // Once the removal is done the later siblings move up: C1 goes from index 1 to 0.
    EXPECT_EQ(p.GetChild(0)->gameObject().name, "C1");
}

TEST_F(EngineTest, DelayedRemovalCountsGameTime) {
    ASSERT_TRUE(game->Load({{"objects", {Obj("Gone")}}}));
    Destroy(*game->engine().FindByPath("Gone"), 0.5);
    // Half a second is 30 frames, so the object must outlast 29 of them and be gone after the
    // next.
    game->Frames(29);
    EXPECT_NE(game->engine().FindByPath("Gone"), nullptr);
    game->Frames(1);
    EXPECT_EQ(game->engine().FindByPath("Gone"), nullptr);
}

TEST_F(EngineTest, LoadRequestedMidFrameTakesEffectAfterTheFrame) {
    WriteContent("scenes/Next.json", {{"objects", {Obj("N", {{{"type", "Probe"}, {"label", "n"}}})}}});
    ASSERT_TRUE(game->Load({{"objects", {Obj("Old", {{{"type", "Probe"}, {"label", "old"}}})}}}, "First", 0));
    game->engine().SetBuildList({"First", "Next"});
    game->Frames(1);
    // The number is a place in the build list, so 1 means "Next". The call only leaves a request;
    // the checks below still find the old scene open.
    game->engine().LoadScene(1);
    EXPECT_NE(game->engine().FindByPath("Old"), nullptr) << "still open until the frame ends";
    EXPECT_EQ(game->engine().activeScene().name, "First");
    game->Frames(1);
    EXPECT_EQ(game->engine().FindByPath("Old"), nullptr);
    EXPECT_NE(game->engine().FindByPath("N"), nullptr);
    EXPECT_EQ(game->engine().activeScene().buildIndex, 1);
    // The old scene is taken down before the new one wakes. "start n" is missing because the new
    // scene has not had a frame yet.
    EXPECT_EQ(gTrace, (std::vector<std::string>{"awake old", "start old", "destroy old", "awake n"}));
}

TEST_F(EngineTest, CopyOfAPersistentControllerRemovesItselfAndTheFirstKeepsItsState) {
    json withSingleton = {{"objects", {Obj("Context", {{{"type", "Singleton"}, {"value", 1}}})}}};
    WriteContent("scenes/Menu.json", withSingleton);
    WriteContent("scenes/Other.json", {{"objects", {Obj("Context", {{{"type", "Singleton"}, {"value", 2}}})}}});
    game->engine().SetBuildList({"Menu", "Other"});
    ASSERT_TRUE(game->engine().LoadSceneNow("Menu"));
    Singleton* first = Singleton::instance.get();
    ASSERT_NE(first, nullptr);
    // 7 differs from the value in both scene files, so a reload or a takeover by the copy would be
    // noticed.
    first->value = 7;
    game->engine().LoadScene("Other");
    // The first frame ends with the scene change, and the second gives the copy's removal time to
    // take effect.
    game->Frames(2);
    EXPECT_EQ(Singleton::instance.get(), first);
    EXPECT_EQ(first->value, 7);
    EXPECT_EQ(game->engine().FindAllWithTag("Untagged").size(), 1u) << "the copy removed its own object";
    // The first controller lived through the change and heard of the new scene; the copy returned
    // before it could listen.
    EXPECT_EQ(std::count(gTrace.begin(), gTrace.end(), "loaded Other"), 1);
    // Ends the engine while the test still runs, to show that the static reference does not
    // outlast the component it points to.
    game.reset();
    EXPECT_EQ(Singleton::instance.get(), nullptr);
}

TEST_F(EngineTest, FindsByTagNameAndChildIndex) {
    json hero = Obj("Hero");
    hero["tag"] = "Hero";
    json enemy1 = Obj("E1"), enemy2 = Obj("E2");
    enemy1["tag"] = enemy2["tag"] = "Inimigo";
    json hidden = Obj("E3");
    hidden["tag"] = "Inimigo";
    hidden["active"] = false;
    ASSERT_TRUE(game->Load({{"objects", {hero, Obj("Group", {}, {enemy1, enemy2, hidden})}}}));
    Engine& e = game->engine();
    EXPECT_EQ(e.FindWithTag("Hero")->name, "Hero");
    // E3 carries the tag as well but is switched off, so two are found out of three.
    EXPECT_EQ(e.FindAllWithTag("Inimigo").size(), 2u);
    EXPECT_EQ(e.Find("E2")->name, "E2");
    EXPECT_EQ(e.Find("Group/E1")->name, "E1");
    // Child indices count switched-off children too, so E3 is still at index 2. An index past the
    // last child gives null.
    EXPECT_EQ(e.FindByPath("Group")->transform().GetChild(2)->gameObject().name, "E3");
    EXPECT_EQ(e.FindByPath("Group")->transform().Find("E2")->GetSiblingIndex(), 1);
    EXPECT_EQ(e.FindByPath("Group")->transform().GetChild(3), nullptr);
}

TEST_F(EngineTest, TemplateCopyRunsSceneStartInsideTheCallAndPointsIntoTheCopy) {
    // "Bar" is a path inside the template, so in each copy it has to lead to that copy's own
    // child.
    WriteContent("templates/Lock.json",
                 Obj("Lock", {{{"type", "Probe"}, {"label", "lock"}, {"other", "Bar"}}}, {Obj("Bar")}));
    ASSERT_TRUE(game->Load({{"objects", {Obj("Holder")}}}));
    GameObject* a = game->engine().Instantiate(TemplateRef{"Lock"}, {1, 2, 0}, 90);
    GameObject* b = game->engine().Instantiate(TemplateRef{"Lock"}, {3, 4, 0}, 0,
                                               &game->engine().FindByPath("Holder")->transform());
    ASSERT_TRUE(a && b);
    // Counted before any frame has run, so both copies woke during their Instantiate calls.
    EXPECT_EQ(std::count(gTrace.begin(), gTrace.end(), "awake lock"), 2);
    EXPECT_EQ(a->GetComponent<Probe>()->other, &a->transform().GetChild(0)->gameObject());
    EXPECT_EQ(b->GetComponent<Probe>()->other, &b->transform().GetChild(0)->gameObject());
    EXPECT_FLOAT_EQ(a->transform().position().y, 2);
    EXPECT_FLOAT_EQ(a->transform().rotationZ(), 90);
    EXPECT_EQ(b->transform().parent()->gameObject().name, "Holder");
    // A live copy keeps the edited fields, its own inner references and its tilt, and is named
    // as a copy; the rotation given replaces the one about the view axis.
    a->GetComponent<Probe>()->label = "edited";
    a->transform().localEulerAngles.x = 30;
    GameObject* c = game->engine().Instantiate(*a, {0, 0, 0}, 45, &game->engine().FindByPath("Holder")->transform());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name, "Lock(Clone)");
    EXPECT_EQ(c->GetComponent<Probe>()->label, "edited");
    EXPECT_EQ(c->GetComponent<Probe>()->other, &c->transform().GetChild(0)->gameObject());
    // The tilt of 30 about x comes from the object that was copied, while the 45 given in the call
    // replaces its former 90 about z.
    EXPECT_EQ(c->transform().localEulerAngles, Vec3(30, 0, 45));
}

TEST_F(EngineTest, TemplateCopyStandsUprightWhateverTheTemplateTilt) {
    json lock = Obj("Tilted");
    lock["rotation"] = {20, 10, 5};
    WriteContent("templates/Tilted.json", lock);
    ASSERT_TRUE(game->Load({{"objects", {Obj("Holder")}}}));
    GameObject* a = game->engine().Instantiate(TemplateRef{"Tilted"}, {0, 0, 0}, 30);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "Tilted");
    // Unlike a copy of a live object, a copy of a template drops the stored tilt altogether: of
    // 20, 10, 5 nothing is left and only the given 30 counts. Its name has no "(Clone)" either.
    EXPECT_EQ(a->transform().localEulerAngles, Vec3(0, 0, 30));
}

TEST_F(EngineTest, PathsResolveAlikeInLookupsAndSceneReferences) {
    // Two roots share a name; only the second holds "D". "B" starts switched off.
    json first = Obj("A", {}, {Obj("B", {}, {Obj("C")}, false)});
    json second = Obj("A", {}, {Obj("D")});
    json toD = Obj("ToD", {{{"type", "Probe"}, {"other", "A/D"}}});
    json toC = Obj("ToC", {{{"type", "Probe"}, {"other", "A/B/C"}}});
    ASSERT_TRUE(game->Load({{"objects", {first, second, toD, toC}}})) << game->engine().lastLoadError();
    Engine& e = game->engine();
    const std::vector<GameObject*> roots = e.Roots();
    ASSERT_EQ(roots.size(), 4u);
    GameObject* d = &roots[1]->transform().GetChild(0)->gameObject();
    GameObject* c = &roots[0]->transform().GetChild(0)->GetChild(0)->gameObject();
    struct Caso {
        const char* path;
        GameObject* found;
    } casos[] = {
        {"A", roots[0]},    {"/A", roots[0]}, {"A/D", d},        {"/A/D", d},       {"A/B/C", c},
        {"A/B/C/", c},      {"A/X", nullptr}, {"X", nullptr},    {"A/D/C", nullptr}, {"B", nullptr},
    };
    for (const Caso& k : casos) {
        EXPECT_EQ(e.FindByPath(k.path), k.found) << k.path;
        // FindInRoots is given the path without its leading slash: the comparison yields 1 or 0,
        // which is the number of characters to drop.
        EXPECT_EQ(Engine::FindInRoots(roots, std::string_view(k.path).substr(k.path[0] == '/')), k.found) << k.path;
    }
    // The lookup by path for play asks for an active object; references do not.
    EXPECT_EQ(e.Find("A/D"), d);
    // C itself is switched on, but its parent B is not, and that is enough to hide it here. The
    // reference in the scene still reaches it.
    EXPECT_EQ(e.Find("A/B/C"), nullptr);
    EXPECT_EQ(roots[2]->GetComponent<Probe>()->other, d);
    EXPECT_EQ(roots[3]->GetComponent<Probe>()->other, c);
    EXPECT_EQ(Engine::PathOf(*c), "A/B/C");
    // With a root given the path is relative to it and leaves its name out.
    EXPECT_EQ(Engine::PathOf(*c, roots[0]), "B/C");
}

TEST_F(EngineTest, BadContentIsALoadErrorNamingFileAndObjectAndTheSceneStays) {
    struct Case {
        std::string what;
        json scene;
        std::string mentions;
    };
    // Each scene has a single fault, placed in an object named X, so the error can be checked for
    // the file, the object and the cause.
    std::vector<Case> cases = {
        {"unknown component", {{"objects", {Obj("X", {{{"type", "Nope"}}})}}}, "unknown component type Nope"},
        {"unknown field", {{"objects", {Obj("X", {{{"type", "Probe"}, {"colour", 1}}})}}}, "unknown field \"colour\""},
        {"field of the wrong kind", {{"objects", {Obj("X", {{{"type", "Probe"}, {"label", 3}}})}}}, "field label"},
        {"missing reference", {{"objects", {Obj("X", {{{"type", "Probe"}, {"other", "Nowhere/Else"}}})}}}, "Nowhere/Else"},
        {"unknown template", {{"objects", {{{"template", "Missing"}, {"name", "X"}}}}}, "unknown template Missing"},
        {"layer out of range", {{"objects", {{{"name", "X"}, {"layer", 40}}}}}, "layer"},
        {"unknown object key", {{"objects", {{{"name", "X"}, {"colour", 1}}}}}, "unknown object key"},
    };
    ASSERT_TRUE(game->Load({{"objects", {Obj("Kept")}}}, "Good"));
    for (auto& c : cases) {
        // The same file is overwritten for each case, so every load has to read it again from
        // disk.
        WriteContent("scenes/Bad.json", c.scene);
        EXPECT_FALSE(game->engine().LoadSceneNow("Bad")) << c.what;
        EXPECT_NE(game->engine().lastLoadError().find("scenes/Bad.json"), std::string::npos) << c.what;
        EXPECT_NE(game->engine().lastLoadError().find("object X"), std::string::npos) << c.what << ": "
                                                                                       << game->engine().lastLoadError();
        EXPECT_NE(game->engine().lastLoadError().find(c.mentions), std::string::npos) << c.what << ": "
                                                                                       << game->engine().lastLoadError();
        // A failed load must leave the open scene as it was: its name and its object are both
        // still there.
        EXPECT_EQ(game->engine().activeScene().name, "Good") << c.what;
        EXPECT_NE(game->engine().FindByPath("Kept"), nullptr) << c.what;
    }
    std::ofstream(content.path() / "scenes/Broken.json") << "{ not json";
    EXPECT_FALSE(game->engine().LoadSceneNow("Broken"));
    EXPECT_NE(game->engine().lastLoadError().find("not valid JSON"), std::string::npos);
    EXPECT_FALSE(game->engine().LoadSceneNow("Absent"));
    EXPECT_FALSE(gTrace.empty() && recorder.errors.empty());
}

namespace {
class Faulty : public Component {
    ZB_COMPONENT(Faulty)
public:
    int updates = 0;
    void Update() override {
        // Counted before the throw, so the failing update is included in the total.
        ++updates;
        if (updates == 2) throw std::runtime_error("damaged save file");
    }
};
ZB_REGISTER_COMPONENT(Faulty)
}  // namespace

TEST_F(EngineTest, AFailingStepIsLoggedAndTheFrameGoesOn) {
    ASSERT_TRUE(game->Load({{"objects", {Obj("Bad", {{{"type", "Faulty"}}}), Obj("Good", {{{"type", "Probe"}}})}}}));
    game->Frames(4);
    // The component fails in its second update and is still called in the third and fourth; one
    // failure does not switch it off.
    EXPECT_EQ(game->engine().FindByPath("Bad")->GetComponent<Faulty>()->updates, 4);
    // This object comes after the failing one in the scene, so a frame cut short by the exception
    // would cost it an update.
    EXPECT_EQ(game->engine().FindByPath("Good")->GetComponent<Probe>()->updates, 4);
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_NE(recorder.errors[0].find("Update of Faulty on Bad failed: damaged save file"), std::string::npos);
}

TEST(EngineLifetime, EnginesDestroyedInAnyOrderLeaveTheCurrentEngineAlive) {
    // Orders of destruction of three engines made one after another; after each step the
    // current engine must be one that still exists (or there is none).
    const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {0, 2, 1}, {1, 2, 0}, {2, 0, 1}};
    // An engine made outside this test (none today) is older than ours and comes back last.
    Engine* outside = Engine::Exists() ? &Engine::Current() : nullptr;
    for (const auto& order : orders) {
        std::vector<std::unique_ptr<Engine>> engines;
        for (int i = 0; i < 3; ++i) engines.push_back(std::make_unique<Engine>(EngineConfig{}));
        // The middle one ran the last frame: it is the current one until it goes.
        engines[1]->RunFrames(1);
        ASSERT_EQ(&Engine::Current(), engines[1].get());
        for (int index : order) {
            Engine* dying = engines[static_cast<size_t>(index)].get();
            // Both are noted while the engine still exists. Afterwards `before` is compared only
            // if it was not the one destroyed.
            bool wasCurrent = &Engine::Current() == dying;
            Engine* before = &Engine::Current();
            engines[static_cast<size_t>(index)].reset();
            // Destroyed engines leave an empty slot, so the survivors stay in the order they were
            // made and the last of them is the newest.
            std::vector<Engine*> live;
            for (auto& e : engines)
                if (e) live.push_back(e.get());
            std::string where = "order " + std::to_string(order[0]) + std::to_string(order[1]) +
                                std::to_string(order[2]) + ", after destroying " + std::to_string(index);
            if (live.empty()) {
                EXPECT_EQ(Engine::Exists(), outside != nullptr) << where;
                if (outside) {
                    EXPECT_EQ(&Engine::Current(), outside) << where;
                }
                continue;
            }
            ASSERT_TRUE(Engine::Exists()) << where;
            EXPECT_NE(std::find(live.begin(), live.end(), &Engine::Current()), live.end()) << where;
            if (!wasCurrent) EXPECT_EQ(&Engine::Current(), before) << where << ": another engine's end changes nothing";
            else EXPECT_EQ(&Engine::Current(), live.back()) << where << ": the newest survivor takes over";
            // The survivor runs frames with objects and sequences as usual.
            Engine::Current().CreateObject("Alive");
            // Merely existing is not enough: the engine that is now current must also be able to
            // run a frame.
            Engine::Current().RunFrames(1);
        }
    }
}

namespace {
/// Fails in the hook named by `failIn` and notes every hook it reaches.
class Fragile : public Component {
    ZB_COMPONENT(Fragile)
public:
    // Shared by all instances, so each entry carries the object's name. Two components on one
    // object write the same text, and the test counts them.
    static inline std::vector<std::string> reached;
    std::string failIn;
    void Reflect(Fields& f) override { f("failIn", failIn); }
    void OnEnable() override { Hook("OnEnable"); }
    void OnDisable() override { Hook("OnDisable"); }
    void OnDestroy() override { Hook("OnDestroy"); }
    // Does not go through Hook and so cannot be made to fail. That makes it the sign that frames
    // still run after a failure elsewhere.
    void Update() override { reached.push_back("Update " + gameObject().name); }

private:
    void Hook(const std::string& name) {
        // Throws before the entry is written, so a failing component leaves no trace and the
        // entries come from the others.
        if (failIn == name) throw std::runtime_error("broken " + name);
        reached.push_back(name + " " + gameObject().name);
    }
};
ZB_REGISTER_COMPONENT(Fragile)
}  // namespace

TEST_F(EngineTest, AFailingLifecycleHookEndsThatHookOnlyAndIsLoggedWithTheObject) {
    struct Case {
        std::string hook;
        std::function<void(test::Headless&, GameObject&)> provoke;
    };
    // OnEnable already ran during the load, so the object is switched off and on again to reach it
    // a second time. OnDestroy needs a frame, because removal waits for the frame's end.
    std::vector<Case> cases = {
        {"OnEnable", [](test::Headless&, GameObject& o) { o.SetActive(false); o.SetActive(true); }},
        {"OnDisable", [](test::Headless&, GameObject& o) { o.SetActive(false); }},
        {"OnDestroy", [](test::Headless& g, GameObject& o) { g.engine().Destroy(o); g.Frames(1); }},
    };
    for (auto& c : cases) {
        Fragile::reached.clear();
        recorder.errors.clear();
        // The failing behaviour sits before a sound one on the same object, and a second object
        // follows: both must still hear the hook.
        ASSERT_TRUE(game->Load({{"objects",
                                 {Obj("Bad", {{{"type", "Fragile"}, {"failIn", c.hook}}, {{"type", "Fragile"}}}),
                                  Obj("Next", {{{"type", "Fragile"}}})}}}))
            << c.hook;
        game->Frames(1);
        GameObject* bad = game->engine().FindByPath("Bad");
        ASSERT_NE(bad, nullptr);
        // Cleared again after the load, since the OnEnable case has already failed once there;
        // from here on just the provoked hook counts.
        Fragile::reached.clear();
        recorder.errors.clear();
        c.provoke(*game, *bad);
        ASSERT_EQ(recorder.errors.size(), 1u) << c.hook;
        EXPECT_NE(recorder.errors[0].find(c.hook + " of Fragile on Bad failed: broken " + c.hook), std::string::npos)
            << recorder.errors[0];
        // "Bad" has two components and the first one throws, so exactly one entry means that the
        // second was still called.
        EXPECT_EQ(std::count(Fragile::reached.begin(), Fragile::reached.end(), c.hook + " Bad"), 1)
            << c.hook << ": the second behaviour of the object still hears it";
        game->Frames(2);
        EXPECT_NE(std::find(Fragile::reached.begin(), Fragile::reached.end(), "Update Next"), Fragile::reached.end())
            << c.hook << ": the frame loop goes on";
    }
    // Leaving the scene removes the objects with their hooks guarded as well.
    EXPECT_TRUE(game->Load({{"objects", json::array()}}, "Empty"));
}

namespace {

/// Says when it is switched on and off.
class Switches : public Component {
    ZB_COMPONENT(Switches)
public:
    std::string label;
    void Reflect(Fields& f) override { f("label", label); }
    void Awake() override { gTrace.push_back("awake " + label); }
    void OnEnable() override { gTrace.push_back("on " + label); }
    void OnDisable() override { gTrace.push_back("off " + label); }
};
ZB_REGISTER_COMPONENT(Switches)

/// A system that keeps the components it was told are on an active object, as the renderer does.
class ActiveSet : public EngineSystem {
public:
    // Plain pointers are enough as long as the engine reports each component before it goes; the
    // last step of the test depends on that.
    std::vector<Component*> active;
    void ComponentActiveChanged(Component& c, bool on) override {
        auto it = std::find(active.begin(), active.end(), &c);
        if (on) {
            EXPECT_EQ(it, active.end()) << "told twice that it came on";
            active.push_back(&c);
        } else {
            EXPECT_NE(it, active.end()) << "told it went off without having come on";
            // A wrong report has already been recorded as a failure; the check keeps erase from
            // being called with end(), which is undefined.
            if (it != active.end()) active.erase(it);
        }
    }
};

// The label equals the object's name, so trace lines can be read as object names.
json Switched(const std::string& name, bool on = true, json children = json::array()) {
    json o = Obj(name, {{{"type", "Switches"}, {"label", name}}}, std::move(children));
    o["active"] = on;
    return o;
}

}  // namespace

TEST_F(EngineTest, EverySwitchRunsTheHooksOnceTopDownAndTellsTheSystemsWhatIsActive) {
    Engine& e = game->engine();
    // Added before the first load; a system that came later would not have been told of the
    // components switched on earlier.
    ActiveSet& systems = e.AddSystem<ActiveSet>();
    // What the system was told must be exactly the components of the active objects.
    auto expectInStep = [&](const std::string& step) {
        std::vector<Component*> expected;
        // The engine's list can hold empty entries, so each one is tested before use.
        for (Component* c : e.components())
            if (c && c->gameObject().activeInHierarchy()) expected.push_back(c);
        std::vector<Component*> told = systems.active;
        // The system keeps the order of the reports and the engine its own, so both are sorted to
        // compare the contents alone.
        std::sort(expected.begin(), expected.end());
        std::sort(told.begin(), told.end());
        EXPECT_EQ(told, expected) << step;
    };
    auto trace = [&](std::initializer_list<const char*> lines) { return std::vector<std::string>(lines.begin(), lines.end()); };
    ASSERT_TRUE(game->Load({{"objects", {Switched("Root", true, {Switched("A"), Switched("B", false, {Switched("C")})})}}}));
    // B is switched off, so neither B nor its child C wakes, although C's own switch is on. Each
    // object runs both hooks before its child's turn comes.
    EXPECT_EQ(gTrace, trace({"awake Root", "on Root", "awake A", "on A"}));
    expectInStep("load");
    GameObject& root = *e.FindByPath("Root");
    GameObject& a = *e.FindByPath("Root/A");
    GameObject& b = *e.FindByPath("Root/B");
    // These references are used until the end of the steps. C is moved below A before B is
    // removed, so it does not go with it.
    GameObject& c = *e.FindByPath("Root/B/C");

    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> hooks;
    };
    // The steps build on one another, so their order cannot be changed: each starts from the tree
    // the one before left behind. Awake lines appear just the first time an object becomes active.
    // A component added at run time shows an empty label there, because its label is set after the
    // call returns, if at all.
    const std::vector<Step> steps = {
        {"a switched-off parent switched on wakes its subtree", [&] { b.SetActive(true); },
         trace({"awake B", "on B", "awake C", "on C"})},
        {"the root switched off", [&] { root.SetActive(false); }, trace({"off Root", "off A", "off B", "off C"})},
        {"the root switched on again: no second scene-start step", [&] { root.SetActive(true); },
         trace({"on Root", "on A", "on B", "on C"})},
        {"a child switched off alone", [&] { a.SetActive(false); }, trace({"off A"})},
        {"moved under a switched-off parent", [&] { c.transform().SetParent(&a.transform()); }, trace({"off C"})},
        {"switched on while its parent is off: nothing runs", [&] { c.SetActive(false), c.SetActive(true); }, trace({})},
        {"a component added to an active object", [&] { b.AddComponent<Switches>()->label = "late"; },
         trace({"awake ", "on "})},
        {"an object made at run time", [&] { e.CreateObject("Made", &b.transform()).AddComponent<Switches>(); },
         trace({"awake ", "on "})},
        {"the parent of the moved one switched on", [&] { a.SetActive(true); }, trace({"on A", "on C"})},
        // Children go first; the label of the late one was set after its scene-start step.
        {"removed at the end of the frame", [&] { e.Destroy(b); game->Frames(1); }, trace({"off ", "off B", "off late"})},
    };
    for (const Step& s : steps) {
        // Each step is judged by its own hooks, so the lines of the step before are dropped first.
        gTrace.clear();
        s.act();
        EXPECT_EQ(gTrace, s.hooks) << s.name;
        expectInStep(s.name);
    }
    // Leaving the scene tells the systems of every component that goes.
    ASSERT_TRUE(game->Load({{"objects", {Switched("Next")}}}, "Next"));
    expectInStep("another scene");
    // One entry is left, the component of the new scene. Had the old scene gone without reports,
    // its pointers would still be in the list.
    EXPECT_EQ(systems.active.size(), 1u);
}
