// The 2D physics world as the game sees it: trigger reports, switched-off and removed
// colliders, the paused clock, overlap tests against layer masks, force zones, pointer
// hit-testing, content checks and bodies that fall out of the world.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/Registry.h"
#include "platform/physics/AreaEffector2D.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody2D.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;

namespace {

/// Writes every trigger report its object receives, as "enter Other" / "stay Other" / "exit Other",
/// and into one shared log as "Self: enter Other" (which outlives removed objects).
class ContactLog : public Component {
    ZB_COMPONENT(ContactLog)
public:
    // Shared by every instance and never emptied by the class itself, so a test that reads it
    // clears it first. Being static, it still holds the last reports of an object that has been
    // destroyed.
    static inline std::vector<std::string> all;
    std::vector<std::string> reports;
    // Keeps where the other object stood when the enter arrived, which shows whether positions had
    // already been written back by then.
    std::vector<float> otherXAtEnter;
    void OnTriggerEnter2D(Collider2D& other) override {
        Note("enter", other);
        otherXAtEnter.push_back(other.transform().position().x);
    }
    void OnTriggerStay2D(Collider2D& other) override { Note("stay", other); }
    void OnTriggerExit2D(Collider2D& other) override { Note("exit", other); }
    int Count(const std::string& prefix) const {
        int n = 0;
        // rfind with start 0 can only match at the beginning, so this is a prefix test: "enter"
        // counts the enters of all objects, "enter Floor" just those whose name begins with Floor.
        for (auto& r : reports) n += r.rfind(prefix, 0) == 0;
        return n;
    }

private:
    void Note(const std::string& kind, Collider2D& other) {
        // The own list is filled first, because the shared line is built from its last entry.
        reports.push_back(kind + " " + other.gameObject().name);
        all.push_back(gameObject().name + ": " + reports.back());
    }
};
// Registration ties the class to its type name, which is how scene data such as kLog can ask for
// it.
ZB_REGISTER_COMPONENT(ContactLog)

/// Moves its object along x by `step` units per frame, as the gas heads do.
class Slider : public Component {
    ZB_COMPONENT(Slider)
public:
    float step = 0.1f;
    void Reflect(Fields& f) override { f("step", step); }
    // Moves the transform directly and sets no velocity, so a body on the same object has to
    // follow its transform for contacts to appear.
    void Update() override {
        Vec3 p = transform().position();
        transform().SetPosition({p.x + step, p.y, p.z});
    }
};
ZB_REGISTER_COMPONENT(Slider)

/// Pushes its body up with `force` on each of its first `frames` frames.
class Thruster : public Component {
    ZB_COMPONENT(Thruster)
public:
    float force = 2;
    int frames = 20;
    void Reflect(Fields& f) override {
        f("force", force);
        f("frames", frames);
    }
    void Update() override {
        // The count is tested before it is lowered, so 25 frames give exactly 25 pushes; after
        // that it runs on below zero and nothing more is added. The object must carry a
        // Rigidbody2D.
        if (frames-- > 0) gameObject().GetComponent<Rigidbody2D>()->AddForce({0, force});
    }
};
ZB_REGISTER_COMPONENT(Thruster)

class PressLog : public Component {
    ZB_COMPONENT(PressLog)
public:
    // Static like the contact log, so the tests clear it before each press they want to look at on
    // its own.
    static inline std::vector<std::string> log;
    void OnPointerDown(const PointerEvent&) override { log.push_back("down " + gameObject().name); }
    void OnPointerDrag(const PointerEvent&) override { log.push_back("drag " + gameObject().name); }
    void OnPointerUp(const PointerEvent&) override { log.push_back("up " + gameObject().name); }
};
ZB_REGISTER_COMPONENT(PressLog)

json Obj(const std::string& name, Vec2 at, json components, json extra = json::object()) {
    json o = {{"name", name}, {"position", {at.x, at.y}}, {"components", components}};
    // Extra keys are written last: they add fields such as "layer", and would replace one of the
    // three set above if they had the same name.
    for (auto& [k, v] : extra.items()) o[k] = v;
    return o;
}
json Box(Vec2 size, bool trigger = false) { return {{"type", "BoxCollider2D"}, {"size", {size.x, size.y}}, {"isTrigger", trigger}}; }
json Circle(float r, bool trigger = false) { return {{"type", "CircleCollider2D"}, {"radius", r}, {"isTrigger", trigger}}; }
json Body(const std::string& type, float gravityScale = 1) {
    return {{"type", "Rigidbody2D"}, {"bodyType", type}, {"gravityScale", gravityScale}};
}
const json kLog = {{"type", "ContactLog"}};

class PhysicsTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared and destroyed in reverse. The headless game
    // needs the path of the content folder, and the world is a system of that game's engine, so
    // these lines can't be swapped freely.
    test::Recorder recorder;
    test::TempDir content;
    test::Headless game{content.path()};
    PhysicsWorld& world = game.engine().AddSystem<PhysicsWorld>();

    // Takes a path such as "Carrier/Bar" from the root of the scene. A missing object throws with
    // its path, so the test fails with a readable reason instead of on a null pointer.
    GameObject& At(const std::string& path) {
        GameObject* o = game.engine().FindByPath(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    ContactLog& LogOf(const std::string& path) { return *At(path).GetComponent<ContactLog>(); }

    /// A trigger zone at the origin and a second object overlapping it, both with a log.
    void LoadOverlapping() {
        // The zone spans -0.5 to 0.5 on x and the bar -0.05 to 0.45, so they touch from the first
        // step on and neither has to move.
        ASSERT_TRUE(game.Load({{"objects",
                                {Obj("Zone", {0, 0}, {Box({1, 1}, true), kLog}),
                                 Obj("Bar", {0.2f, 0}, {Box({0.5f, 0.5f}), kLog})}}}));
        game.Frames(1);
        ASSERT_EQ(LogOf("Zone").reports, (std::vector<std::string>{"enter Bar"}));
        // Drops the enters from the shared log, so what a test finds there later came after the
        // setup. The lists on the two objects keep theirs.
        ContactLog::all.clear();
    }
};

TEST_F(PhysicsTest, KinematicBodyCrossingATriggerReportsEnterThenEachStayThenExitToBothSides) {
    ASSERT_TRUE(game.Load({{"objects",
                            {Obj("Zone", {0, 0}, {Box({1, 1}, true), kLog}),
                             Obj("Head", {-2, 0}, {Circle(0.25f), Body("Kinematic"), kLog, {{"type", "Slider"}}})}}}));
    // Sixty frames at 0.1 units carry the head from -2 to about 4, well past the far side of the
    // zone, so the exit falls inside the run.
    game.Frames(60);
    const auto& zone = LogOf("Zone").reports;
    // The head sits at -2 + 0.1 k during step k+1; it touches the zone while |x| < 0.75, which
    // holds for x = -0.7 ... 0.7: fifteen steps.
    ASSERT_EQ(LogOf("Zone").Count("enter"), 1);
    // Of the fifteen touching steps the first reports the enter, which leaves fourteen for stay.
    EXPECT_EQ(LogOf("Zone").Count("stay"), 14);
    EXPECT_EQ(LogOf("Zone").Count("exit"), 1);
    EXPECT_EQ(zone.front(), "enter Head");
    EXPECT_EQ(zone.back(), "exit Head");
    // Half the zone plus the radius is 0.5 + 0.25 = 0.75. At -0.8 the head is still clear, and
    // -0.7 is the first position that touches. The tolerance covers the rounding of thirteen float
    // additions.
    EXPECT_NEAR(LogOf("Zone").otherXAtEnter[0], -0.7f, 1e-4) << "reports come after the step that found the contact";
    std::vector<std::string> mirrored;
    // Keeps the first word of each of the head's reports and puts the head's own name behind it,
    // so "enter Zone" becomes "enter Head" and the two lists can be compared entry by entry.
    for (const auto& r : LogOf("Head").reports) mirrored.push_back(r.substr(0, r.find(' ')) + " Head");
    EXPECT_EQ(mirrored, zone) << "the head hears the same reports, naming the zone";
    EXPECT_EQ(LogOf("Head").reports.front(), "enter Zone");
}

TEST_F(PhysicsTest, ReportsWithinAStepGoLeavesFirstThenEntersThenStays) {
    // A head held by one bar that slides onto a second bar in the same step: the leave of the
    // first must not undo the enter of the second.
    ASSERT_TRUE(game.Load({{"objects",
                            {Obj("Head", {0, 0}, {Box({0.2f, 0.2f}, true), kLog}),
                             Obj("Post", {1, 0}, {Box({0.2f, 0.2f})}), Obj("BarA", {0, 0}, {Box({0.2f, 0.2f})}),
                             Obj("BarB", {1, 0}, {Box({0.2f, 0.2f})})}}}));
    // Lets the head settle on BarA, so that the jump below has a contact to leave.
    game.Frames(2);
    // Goes from BarA straight onto Post and BarB, with no step in between where nothing is
    // touched.
    At("Head").transform().SetPosition({1, 0, 0});
    LogOf("Head").reports.clear();
    game.Frames(1);
    // Post stands before BarA in the scene and BarB after it. Reports given simply in pair order
    // would put the enter of Post ahead of the exit; the expected list shows that leaves are dealt
    // with first, and that enters keep scene order among themselves.
    EXPECT_EQ(LogOf("Head").reports, (std::vector<std::string>{"exit BarA", "enter Post", "enter BarB"}));
}

TEST_F(PhysicsTest, LeaveIsReportedToBothSidesWhenEitherIsSwitchedOffOrRemoved) {
    struct Case {
        const char* what;
        std::function<void(GameObject& zone, GameObject& bar)> act;
    };
    // Each case ends the same contact in another way. The bar hangs below a carrier so that one of
    // them can switch off a parent and leave the bar's own switch alone.
    const std::vector<Case> cases = {
        {"trigger object switched off", [](GameObject& zone, GameObject&) { zone.SetActive(false); }},
        {"other object switched off", [](GameObject&, GameObject& bar) { bar.SetActive(false); }},
        {"parent of the other switched off", [](GameObject&, GameObject& bar) { bar.transform().parent()->gameObject().SetActive(false); }},
        {"other object removed", [](GameObject&, GameObject& bar) { Destroy(bar); }},
        {"trigger object removed", [](GameObject& zone, GameObject&) { Destroy(zone); }},
        {"collider switched off by its flag",
         [](GameObject&, GameObject& bar) { bar.GetComponent<Collider2D>()->enabled = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loaded afresh for every case, since the one before has switched off or destroyed part of
        // the scene.
        ASSERT_TRUE(game.Load({{"objects",
                                {Obj("Zone", {0, 0}, {Box({1, 1}, true), kLog}),
                                 {{"name", "Carrier"}, {"children", {Obj("Bar", {0.2f, 0}, {Box({0.5f, 0.5f}), kLog})}}}}}}));
        game.Frames(2);
        ContactLog::all.clear();
        c.act(At("Zone"), At("Carrier/Bar"));
        // Three frames leave room for a leave that is only noticed at the next step, and would
        // also bring out a second leave or a late stay.
        game.Frames(3);
        // Read from the shared log because in two of the cases one of the objects, and its own
        // list with it, is gone. The zone's line comes first whichever side was changed.
        EXPECT_EQ(ContactLog::all, (std::vector<std::string>{"Zone: exit Bar", "Bar: exit Zone"}))
            << "one leave each, and no stay after it";
    }
}

TEST_F(PhysicsTest, SwitchedOffObjectHearsItsOwnLeaveAndComesBackWithAnEnter) {
    LoadOverlapping();
    GameObject& zone = At("Zone");
    // No frame runs between this and the check below, so the exit has to be delivered from within
    // the call.
    zone.SetActive(false);
    EXPECT_EQ(LogOf("Zone").reports, (std::vector<std::string>{"enter Bar", "exit Bar"}))
        << "the leave comes at once, to the object being switched off as well";
    EXPECT_EQ(world.colliderCount(), 1);
    // The point lies inside the zone, which reaches 0.5 both ways, but 0.2 above the top edge of
    // the bar at 0.25. With all layers in the mask only the zone could be found there.
    EXPECT_EQ(Physics2D::OverlapCircle({0.45f, 0.45f}, 0.01f, ~0), nullptr) << "its collider left the world";
    game.Frames(2);
    zone.SetActive(true);
    // The collider is back in the world at once, but the contact is only found by the step that
    // follows, which is why a frame runs before the enter is checked.
    EXPECT_EQ(world.colliderCount(), 2);
    game.Frames(1);
    EXPECT_EQ(LogOf("Zone").reports.back(), "enter Bar");
}

TEST_F(PhysicsTest, TriggerOnAFallingBodyPassesSolidsAndMeetsOtherTriggers) {
    ASSERT_TRUE(game.Load({{"objects",
                            {Obj("Floor", {0, 0}, {Box({4, 0.2f})}),
                             Obj("Junction", {0, -2}, {Box({1, 1}, true), kLog}),
                             Obj("Drop", {0, 1}, {Circle(0.1f, true), Body("Dynamic"), kLog})}}}));
    game.Frames(60);
    // The junction's lower edge is at -2.5 and the drop has a radius of 0.1, so below -3 it has
    // passed both the floor and the junction and both exits are due.
    EXPECT_LT(At("Drop").transform().position().y, -3.0f) << "a trigger pushes nothing and is not held";
    EXPECT_EQ(LogOf("Drop").Count("enter Floor"), 1);
    EXPECT_EQ(LogOf("Drop").Count("exit Floor"), 1);
    EXPECT_EQ(LogOf("Junction").Count("enter Drop"), 1) << "two triggers report each other";
    EXPECT_EQ(LogOf("Junction").Count("exit Drop"), 1);
}

TEST_F(PhysicsTest, TwoTriggersReportEachOtherOnceWhicheverJoinedFirstAndOnlyWhileTheirLayersMeet) {
    // Runs the same layout with the box first and last in the scene, so a pair must be found from
    // whichever side joins the world later.
    for (bool boxFirst : {true, false}) {
        SCOPED_TRACE(boxFirst ? "box joined first" : "circle joined first");
        ContactLog::all.clear();
        json box = Obj("Box", {0, 0}, {Box({1, 1}, true), kLog});
        // The nearest point of the box is (0.5, 0.3), 0.1 from this centre and inside the radius
        // of 0.2. The slab reaches in from the left up to -0.35, so round and slab each touch the
        // box but not one another.
        json round = Obj("Round", {0.6f, 0.3f}, {Circle(0.2f, true), kLog});
        json slab = Obj("Slab", {-0.6f, 0}, {Box({0.5f, 2}, true), kLog});
        json objects = boxFirst ? json{box, round, slab} : json{slab, round, box};
        ASSERT_TRUE(game.Load({{"objects", objects}}));
        game.Frames(2);
        // Reports go in the order the pairs joined the world.
        std::vector<std::string> both = boxFirst ? std::vector<std::string>{"Round", "Slab"} : std::vector<std::string>{"Slab", "Round"};
        // Two frames give one enter and one stay for each pair. The box meets its partners in
        // scene order, which is round then slab in the first pass and the reverse in the second.
        ASSERT_EQ(LogOf("Box").reports, (std::vector<std::string>{"enter " + both[0], "enter " + both[1], "stay " + both[0], "stay " + both[1]}));
        ASSERT_EQ(LogOf("Round").reports, (std::vector<std::string>{"enter Box", "stay Box"}));
        ASSERT_EQ(LogOf("Slab").reports, (std::vector<std::string>{"enter Box", "stay Box"}));

        At("Round").layer = 5;
        // Box and slab stay on layer 0, so this ends the contact of the round one only. Its exit
        // is reported ahead of the stay that the box still gets from the slab.
        world.SetLayerCollision(5, 0, false);
        game.Frames(1);
        EXPECT_EQ(LogOf("Round").reports.back(), "exit Box") << "a layer that meets nothing here leaves";
        EXPECT_EQ(LogOf("Box").Count("exit Round"), 1);
        EXPECT_EQ(LogOf("Box").reports.back(), "stay Slab");
        // Allowing the layers to meet again counts as a new contact: an enter comes, not a stay,
        // which makes two enters of Round in the box's list.
        world.SetLayerCollision(5, 0, true);
        game.Frames(1);
        EXPECT_EQ(LogOf("Round").reports.back(), "enter Box");
        EXPECT_EQ(LogOf("Box").Count("enter Round"), 2);
    }
}

TEST_F(PhysicsTest, ATriggerMovedToAnotherLayerThatStillMeetsKeepsTouchingAndFollowsItsObject) {
    ASSERT_TRUE(game.Load({{"objects",
                            {Obj("Zone", {0, 0}, {Box({2, 2}, true), kLog}),
                             Obj("Ball", {0.5f, 0}, {Circle(0.2f, true), kLog}, {{"layer", 3}})}}}));
    game.Frames(2);
    ASSERT_EQ(LogOf("Ball").reports, (std::vector<std::string>{"enter Zone", "stay Zone"}));

    // Layers 3 and 4 both meet the zone's layer, so the change must not break the contact. The two
    // frames add two stays and no exit or enter.
    At("Ball").layer = 4;
    game.Frames(2);
    EXPECT_EQ(LogOf("Ball").reports, (std::vector<std::string>{"enter Zone", "stay Zone", "stay Zone", "stay Zone"}));
    EXPECT_EQ(LogOf("Zone").Count("exit Ball"), 0);
    Collider2D* ball = At("Ball").GetComponent<Collider2D>();
    // A mask of one single layer shows where the collider is filed: it must be found under 4 and
    // no longer under 3.
    EXPECT_EQ(Physics2D::OverlapCircle({0.5f, 0}, 0.05f, LayerBit(4)), ball);
    EXPECT_EQ(Physics2D::OverlapCircle({0.5f, 0}, 0.05f, LayerBit(3)), nullptr) << "nothing stays behind on the old layer";

    // The ball has no body of its own, so this also checks that a plain collider is carried along
    // with its transform after the change of layer.
    At("Ball").transform().SetPosition({5, 0, 0});
    game.Frames(1);
    EXPECT_EQ(LogOf("Ball").reports.back(), "exit Zone");
    EXPECT_EQ(Physics2D::OverlapCircle({5, 0}, 0.05f, LayerBit(4)), ball);
    At("Ball").transform().SetPosition({0.5f, 0, 0});
    game.Frames(1);
    EXPECT_EQ(LogOf("Zone").reports.back(), "enter Ball");
}

TEST_F(PhysicsTest, NothingMovesAndNothingIsReportedWhileTimeScaleIsZero) {
    ASSERT_TRUE(game.Load({{"objects",
                            {Obj("Zone", {0, 0}, {Box({4, 4}, true), kLog}),
                             Obj("Ball", {0, 1}, {Circle(0.2f), Body("Dynamic"), kLog})}}}));
    // The ball starts at 1 inside a zone that reaches from -2 to 2 and stays in it for the whole
    // test, so the zone should hear one enter and then stays alone.
    game.Frames(5);
    float y = At("Ball").transform().position().y;
    size_t reports = LogOf("Zone").reports.size();
    EXPECT_LT(y, 1.0f) << "gravity pulls while the clock runs";
    game.engine().SetTimeScale(0);
    game.Frames(30);
    // Compared exactly, without a tolerance: with the clock stopped not even a tiny step may run.
    EXPECT_EQ(At("Ball").transform().position().y, y);
    EXPECT_EQ(LogOf("Zone").reports.size(), reports);
    game.engine().SetTimeScale(1);
    game.Frames(1);
    EXPECT_LT(At("Ball").transform().position().y, y);
    // A stay and not a fresh enter: the pause keeps the contact alive.
    EXPECT_EQ(LogOf("Zone").reports.back(), "stay Ball");
}

TEST_F(PhysicsTest, OverlapCircleHonoursTheLayerMaskAndTheLastStepPositions) {
    ASSERT_TRUE(game.Load({{"objects",
                            {Obj("Pipe", {0, 0}, {Box({1, 1})}, {{"layer", 10}}),
                             Obj("Other", {3, 0}, {Circle(0.5f, true)}, {{"layer", 0}})}}}));
    game.Frames(1);
    const int pipes = LayerBit(10);
    // The box ends at 0.5 and the circle reaches down to 0.6 - 0.2 = 0.4, so they overlap although
    // the centre of the circle is outside.
    EXPECT_EQ(Physics2D::OverlapCircle({0.6f, 0}, 0.2f, pipes), At("Pipe").GetComponent<Collider2D>());
    EXPECT_EQ(Physics2D::OverlapCircle({3, 0}, 0.2f, pipes), nullptr) << "layer 0 is not in the mask";
    EXPECT_NE(Physics2D::OverlapCircle({3, 0}, 0.2f, LayerBit(0)), nullptr) << "triggers count";
    EXPECT_EQ(Physics2D::OverlapCircle({0.8f, 0}, 0.2f, pipes), nullptr) << "0.1 units short of the box";
    // The inverted mask holds every layer except the pipe's. The only other collider begins at
    // 2.5, far out of reach.
    EXPECT_EQ(Physics2D::OverlapCircle({0.6f, 0}, 0.2f, ~pipes), nullptr);

    // No frame follows yet, so the query still works on the positions of the last step. Presses
    // differ in this: they follow the transform at once, as a later test shows.
    At("Pipe").transform().SetPosition({10, 0, 0});
    EXPECT_NE(Physics2D::OverlapCircle({0, 0}, 0.1f, pipes), nullptr) << "until the next step, the old place counts";
    game.Frames(1);
    EXPECT_EQ(Physics2D::OverlapCircle({0, 0}, 0.1f, pipes), nullptr);
    EXPECT_NE(Physics2D::OverlapCircle({10, 0}, 0.1f, pipes), nullptr);

    At("Pipe").layer = 0;  // a lock part put aside on layer 0
    // A change of layer, like a move, is seen by the overlap query once a step has run.
    game.Frames(1);
    EXPECT_EQ(Physics2D::OverlapCircle({10, 0}, 0.1f, pipes), nullptr);
}

TEST_F(PhysicsTest, ForceZoneWhoseMagnitudeIsReversedPushesTheOtherWay) {
    // Without gravity the zone is the only thing that can change a velocity, so each sign below
    // comes from its force alone.
    world.SetGravity({0, 0});
    ASSERT_TRUE(game.Load(
        {{"objects",
          {Obj("Zone", {0, 0},
               {Box({40, 2}, true), {{"type", "AreaEffector2D"}, {"forceMagnitude", 5.0}, {"forceAngle", 0.0}}}),
           Obj("Ball", {0, 0}, {Circle(0.2f), Body("Dynamic")}), Obj("Outside", {0, 5}, {Circle(0.2f), Body("Dynamic")})}}}));
    auto* ball = At("Ball").GetComponent<Rigidbody2D>();
    game.Frames(30);
    EXPECT_GT(ball->velocity().x, 1.0f);
    EXPECT_NEAR(ball->velocity().y, 0.0f, 1e-4);
    EXPECT_EQ(At("Outside").transform().position().x, 0.0f) << "bodies outside the zone are not pushed";
    auto* zone = At("Zone").GetComponent<AreaEffector2D>();
    // The zone is changed while the ball is inside it, so the effector has to read the field anew
    // and not keep the force it had at load.
    zone->forceMagnitude = -zone->forceMagnitude;
    float x = At("Ball").transform().position().x;
    // With a steady push the first 30 frames use up the speed gained before, the next 30 bring the
    // ball back to about x, and the last 30 carry it past that point. A shorter run could leave
    // the position check undecided.
    game.Frames(90);
    EXPECT_LT(ball->velocity().x, -1.0f);
    EXPECT_LT(At("Ball").transform().position().x, x);

    zone->forceAngle = 90;  // up, relative to the zone
    At("Zone").transform().localEulerAngles.z = 180;  // ... which now points down
    // Clears the speed left from the sideways push, so the upward speed checked below was gained
    // in these ten frames.
    ball->SetVelocity({0, 0});
    game.Frames(10);
    // The angle of 90 turned by 180 points down, and the magnitude is still -5 from the reversal
    // above, so the push ends up going up.
    EXPECT_GT(ball->velocity().y, 0.1f) << "a negative magnitude reverses the turned direction too";
}

TEST_F(PhysicsTest, ABodyWithOnlyTriggersMovesAndFallsAsleepExactlyAsABodyWithASolidShape) {
    // The gas bodies carry triggers only. Beside each, a body with the same settings and a solid
    // circle that touches nothing solid: both are pushed by the same zone and forces, and must go
    // the same way to the last bit, down to the frame on which each falls asleep.
    world.SetGravity({0, -2});
    // One set of settings is used for both objects, so the kind of collider is their only
    // difference besides the name.
    json body = {{"type", "Rigidbody2D"}, {"bodyType", "Dynamic"}, {"gravityScale", 0.25},
                 {"linearDrag", 3}, {"freezeRotation", true}, {"mass", 0.5}};
    // The thrust stops after 25 frames; from then on zone, gravity and drag act alone.
    json thrust = {{"type", "Thruster"}, {"force", 1.5}, {"frames", 25}};
    ASSERT_TRUE(game.Load(
        {{"objects",
          {Obj("Zone", {0, 0}, {Box({4, 4}, true), {{"type", "AreaEffector2D"}, {"forceMagnitude", 4.0}, {"forceAngle", 0.0}}}),
           Obj("Floor", {0, -40}, {Box({200, 1})}),
           Obj("Gas", {-1.5f, 0.2f}, {Circle(0.12f, true), body, thrust}),
           Obj("Solid", {-1.5f, 0.2f}, {Circle(0.12f), body, thrust})}}}));
    auto* gas = At("Gas").GetComponent<Rigidbody2D>();
    auto* solid = At("Solid").GetComponent<Rigidbody2D>();
    // Stays below zero until both have come to rest, and then ends the loop. If that never happens
    // the loop stops at 600 frames and the check after it fails.
    int asleepAt = -1;
    for (int frame = 0; frame < 600 && asleepAt < 0; ++frame) {
        game.Frames(1);
        // Both get the same new speed after the same step. With gravity gone only drag is left,
        // which lets them slow down far enough to fall asleep.
        if (frame == 200) {
            world.SetGravity({0, 0});  // from here on both slow down to a stop
            gas->SetVelocity({0.5f, 0});
            solid->SetVelocity({0.5f, 0});
        }
        SCOPED_TRACE("frame " + std::to_string(frame));
        // Exact equality is meant, since a tolerance would hide a small drift. The fatal form
        // stops at the first frame that differs, and the trace names it.
        ASSERT_EQ(At("Gas").transform().position().x, At("Solid").transform().position().x);
        ASSERT_EQ(At("Gas").transform().position().y, At("Solid").transform().position().y);
        ASSERT_EQ(gas->velocity().x, solid->velocity().x);
        ASSERT_EQ(gas->velocity().y, solid->velocity().y);
        // A velocity of exactly zero is taken as asleep. Frames up to 200 are left out, since the
        // speed has only just been set then.
        if (frame > 200 && gas->velocity().x == 0 && gas->velocity().y == 0) asleepAt = frame;
    }
    EXPECT_GT(At("Gas").transform().position().x, 2.0f) << "the zone and the set speed carried both out of it";
    ASSERT_GT(asleepAt, 200) << "both fell asleep together";
    float x = At("Gas").transform().position().x;
    // Wakes both with one equal push, to show that they also agree after sleeping.
    gas->AddForce({3, 0});
    solid->AddForce({3, 0});
    game.Frames(5);
    EXPECT_GT(At("Gas").transform().position().x, x) << "a push wakes it";
    EXPECT_EQ(At("Gas").transform().position().x, At("Solid").transform().position().x);
    EXPECT_EQ(gas->velocity().x, solid->velocity().x);
}

TEST_F(PhysicsTest, PressGoesToTheTopmostOfTwoOverlappingColliders) {
    struct Case {
        int firstOrder, secondOrder;
        std::string expected;
    };
    // The higher sorting order wins whichever object comes first in the scene; with equal orders
    // the press goes to the later one, as if it were drawn on top.
    for (const Case& c : std::vector<Case>{{5, 1, "First"}, {1, 5, "Second"}, {2, 2, "Second"}}) {
        SCOPED_TRACE(c.expected + " with orders " + std::to_string(c.firstOrder) + ", " + std::to_string(c.secondOrder));
        PressLog::log.clear();
        auto sprite = [](int order) { return json{{"type", "SpriteRenderer"}, {"sortingOrder", order}}; };
        // The first box spans 75 to 125 on x and the second 95 to 145, so a press at 110 is inside
        // both. One is solid and the other a trigger, and both can take a press.
        ASSERT_TRUE(game.Load({{"objects",
                                {Obj("First", {100, 100}, {Box({50, 50}), sprite(c.firstOrder), {{"type", "PressLog"}}}),
                                 Obj("Second", {120, 100}, {Box({50, 50}, true), sprite(c.secondOrder), {{"type", "PressLog"}}})}}}));
        game.Press({110, 100});
        game.Drag({200, 300});  // far from both: the drag still goes to the pressed object
        game.Release({200, 300});
        // Each list has exactly three entries, so the object underneath has heard nothing at all.
        EXPECT_EQ(PressLog::log, (std::vector<std::string>{"down " + c.expected, "drag " + c.expected, "up " + c.expected}));
    }
    PressLog::log.clear();
    // Uses the scene left by the last pass of the loop. 140 is beyond the first box, which ends at
    // 125.
    game.Press({140, 100});  // inside the second only
    EXPECT_EQ(PressLog::log, (std::vector<std::string>{"down Second"}));
    game.Release({140, 100});
    PressLog::log.clear();
    game.Press({500, 500});
    EXPECT_TRUE(PressLog::log.empty());
}

TEST_F(PhysicsTest, PressUsesTheCameraConversionAndTheCurrentTransform) {
    // Scales by a hundredth and flips y, so the press at (300, 200) below lands on (3, -2), where
    // the object is moved to.
    game.engine().ScreenToWorld = [](Vec2 s) { return Vec2{s.x / 100, -s.y / 100}; };
    ASSERT_TRUE(game.Load({{"objects", {Obj("Stock", {0, 0}, {Box({1, 1}), {{"type", "PressLog"}}})}}}));
    // This step places the collider at the origin. The press must then find it at its new place
    // without another step.
    game.Frames(1);
    PressLog::log.clear();
    game.engine().SetTimeScale(0);  // paused: no step syncs the body before the press
    At("Stock").transform().SetPosition({3, -2, 0});
    game.Press({300, 200});
    EXPECT_EQ(PressLog::log, (std::vector<std::string>{"down Stock"}));
    game.engine().ScreenToWorld = nullptr;
}

TEST_F(PhysicsTest, ConcavePolygonTakesNoPressInItsNotch) {
    // An L: the square (1,1)-(2,2) is outside it.
    json l = {{"type", "PolygonCollider2D"}, {"points", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}};
    ASSERT_TRUE(game.Load({{"objects", {Obj("L", {0, 0}, {l})}}}));
    game.Frames(1);
    auto* c = At("L").GetComponent<Collider2D>();
    // Inside the upright arm of the L; the next point is in its foot and the third in the notch.
    EXPECT_TRUE(c->OverlapPoint({0.5f, 1.5f}));
    EXPECT_TRUE(c->OverlapPoint({1.5f, 0.5f}));
    EXPECT_FALSE(c->OverlapPoint({1.5f, 1.5f}));
    // Filling in the hollow would draw an edge from (2, 1) to (1, 2), right through this centre,
    // and the circle would hit it. The real edges of the notch are 0.5 away, more than the radius
    // of 0.2.
    EXPECT_EQ(Physics2D::OverlapCircle({1.5f, 1.5f}, 0.2f, ~0), nullptr);
    EXPECT_EQ(Physics2D::OverlapCircle({1.5f, 0.5f}, 0.2f, ~0), c);
}

TEST_F(PhysicsTest, BadColliderOrBodyFieldsAreLoadErrorsNamingTheObject) {
    struct Case {
        const char* what;
        json component;
        const char* expect;
    };
    // The third entry is a piece of the message and not the whole of it. Two and nine points sit
    // just outside the allowed 3 to 8, and three points on one line have a valid count but enclose
    // nothing.
    const std::vector<Case> cases = {
        {"box of zero width", Box({0, 1}), "BoxCollider2D: size must be above 0"},
        {"box of negative height", Box({1, -2}), "BoxCollider2D: size must be above 0"},
        {"circle of zero radius", Circle(0), "CircleCollider2D: radius must be above 0"},
        {"circle of negative radius", Circle(-1), "CircleCollider2D: radius must be above 0"},
        {"polygon of two points", {{"type", "PolygonCollider2D"}, {"points", {{0, 0}, {1, 0}}}}, "3 to 8 points"},
        {"polygon of nine points",
         {{"type", "PolygonCollider2D"},
          {"points", {{0, 0}, {1, 0}, {2, 0.5}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {-1, 1}}}},
         "3 to 8 points"},
        {"polygon on a line", {{"type", "PolygonCollider2D"}, {"points", {{0, 0}, {1, 0}, {2, 0}}}}, "no area"},
        {"edge of one point", {{"type", "EdgeCollider2D"}, {"points", {{0, 0}}}}, "at least 2 points"},
        {"unknown body type", {{"type", "Rigidbody2D"}, {"bodyType", "Floating"}}, "bodyType must be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pipe is placed under a parent so that the message has to give the full path and not
        // just the name.
        json scene = {{"objects", {{{"name", "Level"}, {"children", {Obj("Pipe", {0, 0}, {c.component})}}}}}};
        EXPECT_FALSE(game.Load(scene));
        EXPECT_NE(game.engine().lastLoadError().find("object Level/Pipe"), std::string::npos) << game.engine().lastLoadError();
        EXPECT_NE(game.engine().lastLoadError().find(c.expect), std::string::npos) << game.engine().lastLoadError();
    }
    // Layers are bits of a mask and start at 0, so 32 is the first number past the end. This error
    // belongs to the object itself and not to one of its components.
    json badLayer = {{"objects", {Obj("Pipe", {0, 0}, {Box({1, 1})}, {{"layer", 32}})}}};
    EXPECT_FALSE(game.Load(badLayer));
    EXPECT_NE(game.engine().lastLoadError().find("object Pipe"), std::string::npos);
    EXPECT_NE(game.engine().lastLoadError().find("layer"), std::string::npos);
}

TEST_F(PhysicsTest, TemplateCopyMayMendAFieldItsTemplateLeavesOut) {
    std::filesystem::create_directories(content.path() / "templates");
    // The stream is a temporary that closes at the end of the statement, so the whole template is
    // on disk before the load reads it.
    std::ofstream(content.path() / "templates" / "Slot.json")
        << json{{"name", "Slot"}, {"components", {{{"type", "PolygonCollider2D"}, {"isTrigger", true}}}}}.dump();
    // The template has no points and would be refused as it stands. The copy loads because the
    // fields are checked after the override has been put in.
    json mended = {{"template", "Slot"},
                   {"override", {{{"component", "PolygonCollider2D"}, {"fields", {{"points", {{0, 0}, {1, 0}, {0, 1}}}}}}}}};
    EXPECT_TRUE(game.Load({{"objects", {mended}}})) << game.engine().lastLoadError();
    // The same template without an override fails, which shows that the check is put off until the
    // copy is complete and not dropped.
    EXPECT_FALSE(game.Load({{"objects", {{{"template", "Slot"}}}}}));
    EXPECT_NE(game.engine().lastLoadError().find("object Slot: PolygonCollider2D"), std::string::npos);
}

TEST_F(PhysicsTest, BodyLeavingTheWorldFarAwayIsSwitchedOffAndLogged) {
    world.SetGravity({0, 0});
    ASSERT_TRUE(game.Load({{"objects", {Obj("Stray", {999, 0}, {Circle(0.2f), Body("Dynamic"), kLog})}}}));
    // Starts close to the limit of the world and moves outward fast enough to cross it within the
    // three frames below.
    At("Stray").GetComponent<Rigidbody2D>()->SetVelocity({60, 0});
    game.Frames(3);
    EXPECT_FALSE(At("Stray").activeSelf());
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_NE(recorder.errors[0].find("Stray left the world"), std::string::npos) << recorder.errors[0];
    // Switching the object off takes its collider out as well, so nothing is left that could
    // trigger the message again.
    EXPECT_EQ(world.colliderCount(), 0);
    game.Frames(5);
    EXPECT_EQ(recorder.errors.size(), 1u) << "logged once";
}

TEST_F(PhysicsTest, DynamicBodyRestsOnAStaticFloorAndWritesItsPositionBack) {
    ASSERT_TRUE(game.Load({{"objects",
                            {Obj("Floor", {0, 0}, {Box({10, 1})}),
                             Obj("Crate", {0, 3}, {Box({1, 1}), Body("Dynamic")}),
                             Obj("Ghost", {3, 3}, {Box({1, 1}), Body("Dynamic")}, {{"layer", 9}})}}}));
    // Set after the load but before the first step, so the ghost never gets a step in which the
    // floor could hold it.
    world.SetLayerCollision(0, 9, false);
    game.Frames(120);
    // 0.5 for half the floor and 0.5 for half the crate give 1.0; the tolerance allows for the
    // small gap or overlap of a resting contact. The value is read from the transform, so it also
    // shows that the body writes back.
    EXPECT_NEAR(At("Crate").transform().position().y, 1.0f, 0.03f) << "half the floor plus half the crate";
    // At x = 3 the ghost starts above the floor, which reaches to 5, and would land on it if the
    // layers met.
    EXPECT_LT(At("Ghost").transform().position().y, -5.0f) << "layers kept apart fall through each other";
}

TEST_F(PhysicsTest, SettingsFromContentSetGravityAndTheLayerMatrix) {
    auto file = content.path() / "physics.json";
    std::ofstream(file) << R"({"gravity": [0, -2], "ignore": [[8, 9]]})";
    std::string error;
    ASSERT_TRUE(world.LoadSettings(file, error)) << error;
    EXPECT_EQ(world.gravity(), (Vec2{0, -2}));
    // The file names the pair as 8, 9 and the question is asked the other way round: the rule
    // holds in both directions. Layer 8 still meets itself.
    EXPECT_FALSE(world.LayersCollide(9, 8));
    EXPECT_TRUE(world.LayersCollide(8, 8));
    ASSERT_TRUE(game.Load({{"objects",
                            {Obj("Zone", {0, 0}, {Box({1, 1}, true), kLog}, {{"layer", 8}}),
                             Obj("Apart", {0, 0}, {Box({1, 1})}, {{"layer", 9}}),
                             Obj("Near", {0, 0}, {Box({1, 1})}, {{"layer", 7}})}}}));
    game.Frames(2);
    // All three boxes lie at the same place, so only the layers can explain that Apart is missing
    // from the reports.
    EXPECT_EQ(LogOf("Zone").reports, (std::vector<std::string>{"enter Near", "stay Near"}));

    // In turn: a gravity with one number, a layer past the last one, a key that isn't known, and
    // text that isn't valid JSON.
    for (const char* bad : {R"({"gravity": [0]})", R"({"ignore": [[8, 32]]})", R"({"wind": 1})", "[1"}) {
        SCOPED_TRACE(bad);
        // Opening the stream empties the file, so each bad text replaces the one before.
        std::ofstream(file) << bad;
        EXPECT_FALSE(world.LoadSettings(file, error));
        EXPECT_NE(error.find("physics.json"), std::string::npos);
    }
    EXPECT_EQ(world.gravity(), (Vec2{0, -2})) << "a bad file changes nothing";
    // A missing file counts as success, unlike one that can't be used.
    EXPECT_TRUE(world.LoadSettings(content.path() / "none.json", error)) << "no file keeps the defaults";
}

TEST_F(PhysicsTest, WorldOutlivesASceneLoadAndTheLeftSceneReportsNothing) {
    LoadOverlapping();
    // The ball lies where the zone and the bar were. Had either stayed in the world, the ball
    // would touch it and log an enter.
    ASSERT_TRUE(game.Load({{"objects", {Obj("Ball", {0, 0}, {Circle(0.5f, true), kLog})}}}, "Next"));
    EXPECT_EQ(world.colliderCount(), 1);
    game.Frames(2);
    // The shared log was cleared by the setup and outlives the old objects, so an exit sent while
    // they were torn down would show up here.
    EXPECT_TRUE(ContactLog::all.empty()) << "no leave reports from the old scene, nothing of it left to touch";
    EXPECT_NE(Physics2D::OverlapCircle({0, 0}, 0.1f, ~0), nullptr);
}

}  // namespace

namespace {
/// Fails on every trigger report it hears.
class BrokenContact : public Component {
    ZB_COMPONENT(BrokenContact)
public:
    // Each hook throws a text of its own, so the log tells which of the three failed.
    void OnTriggerEnter2D(Collider2D&) override { throw std::runtime_error("broken enter"); }
    void OnTriggerStay2D(Collider2D&) override { throw std::runtime_error("broken stay"); }
    void OnTriggerExit2D(Collider2D&) override { throw std::runtime_error("broken exit"); }
};
ZB_REGISTER_COMPONENT(BrokenContact)
}  // namespace

TEST_F(PhysicsTest, AFailingTriggerHookEndsThatReportOnlyAndIsLoggedWithTheObject) {
    ASSERT_TRUE(game.Load({{"objects",
                            {Obj("Zone", {0, 0}, {Box({1, 1}, true), {{"type", "BrokenContact"}}, kLog}),
                             Obj("Head", {-2, 0}, {Circle(0.25f), Body("Kinematic"), kLog, {{"type", "Slider"}}})}}}));
    // The same crossing as in the enter and stay test above, so the same counts are due: one
    // enter, fourteen stays, one exit.
    game.Frames(60);
    // The log behind the broken one on the same object hears every report, as does the other side.
    EXPECT_EQ(LogOf("Zone").Count("enter"), 1);
    EXPECT_EQ(LogOf("Zone").Count("stay"), 14);
    EXPECT_EQ(LogOf("Zone").Count("exit"), 1);
    EXPECT_EQ(LogOf("Head").Count("exit"), 1);
    // One error for each report the broken component gets: 1 + 14 + 1 = 16. It is called again
    // after every failure and not switched off by the first.
    ASSERT_EQ(recorder.errors.size(), 16u);
    // The message carries the hook, the component type, the object and the text of the exception,
    // so a failure in a scene can be traced to its source.
    EXPECT_NE(recorder.errors.front().find("OnTriggerEnter2D of BrokenContact on Zone failed: broken enter"), std::string::npos)
        << recorder.errors.front();
    EXPECT_NE(recorder.errors.back().find("OnTriggerExit2D of BrokenContact on Zone failed: broken exit"), std::string::npos)
        << recorder.errors.back();
}
