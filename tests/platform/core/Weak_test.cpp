// Weak references: whatever a behaviour, the content or the engine refers to (a scene object, its
// transform, a component, a service) reads nullptr once it is gone, and nothing reads the freed
// memory (the sanitizer build runs these too).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Registry.h"
#include "platform/ui/Widgets.h"
#include "support/Headless.h"
#include "support/SceneJson.h"

using namespace zb;
using test::Obj;

namespace {

/// A component to refer to.
class Mark : public Component {
    ZB_COMPONENT(Mark)
public:
    int value = 0;
    void Reflect(Fields& f) override {
        f("value", value);
        f.Method("Bump", [this] { ++value; });
    }
};
ZB_REGISTER_COMPONENT(Mark)

/// What a holder saw through its references, read through each one as a behaviour would.
struct Seen {
    std::string object;  // the object's name, "-" when gone
    float pointX = -1;   // the transform's x, -1 when gone
    int mark = -1;       // the component's value, -1 when gone
    std::vector<std::string> list;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> gOnDestroy;

/// Holds one reference of each kind, set from content, and reads through them every frame.
class Holder : public Component {
    ZB_COMPONENT(Holder)
public:
    Weak<GameObject> object;
    Weak<Transform> point;
    Weak<Mark> mark;
    std::vector<Weak<GameObject>> list;
    Seen seen;

    void Reflect(Fields& f) override {
        f("object", object);
        f("point", point);
        f("mark", mark);
        f("list", list);
    }
    Seen Look() const {
        Seen s;
        s.object = object ? object->name : "-";
        if (point) s.pointX = point->localPosition.x;
        if (mark) s.mark = mark->value;
        for (GameObject* o : list) s.list.push_back(o ? o->name : "-");
        return s;
    }
    void Update() override { seen = Look(); }
    void OnDestroy() override { gOnDestroy.push_back(Look()); }
};
ZB_REGISTER_COMPONENT(Holder)

/// Removes its targets in the per-frame step of one frame.
class Remover : public Component {
    ZB_COMPONENT(Remover)
public:
    std::vector<Weak<GameObject>> targets;
    bool armed = false;
    void Reflect(Fields& f) override { f("targets", targets); }
    void Update() override {
        if (!armed) return;
        armed = false;
        for (GameObject* o : targets)
            if (o) Destroy(*o);
    }
};
ZB_REGISTER_COMPONENT(Remover)

/// Records the pointer events its object receives.
class PointerLog : public Component {
    ZB_COMPONENT(PointerLog)
public:
    static inline std::vector<std::string> events;
    void OnPointerDown(const PointerEvent&) override { events.push_back("down"); }
    void OnPointerDrag(const PointerEvent&) override { events.push_back("drag"); }
    void OnPointerUp(const PointerEvent&) override { events.push_back("up"); }
};
ZB_REGISTER_COMPONENT(PointerLog)

/// Hit-tests to one object wherever the pointer is.
class HitEverywhere : public EngineSystem {
public:
    Weak<GameObject> target;
    GameObject* HitTest(Vec2) override { return target; }
};

nlohmann::json Comp(const std::string& type, nlohmann::json fields = nlohmann::json::object()) {
    fields["type"] = type;
    return fields;
}

/// The remover first (its per-frame step runs before the holder's), the holder, then the
/// objects it refers to.
nlohmann::json HolderScene() {
    nlohmann::json holder = Comp("Holder", {{"object", "/Alvo"},
                                                 {"point", "/Ponto"},
                                                 {"mark", "/Marca"},
                                                 {"list", {"/Lista/A", "/Lista/B"}}});
    nlohmann::json ponto = Obj("Ponto");
    ponto["position"] = {2.5, 0, 0};
    return {{"objects",
             {Obj("Remocao", Comp("Remover")), Obj("Dono", holder), Obj("Alvo"), ponto,
              Obj("Marca", Comp("Mark", {{"value", 7}})), Obj("Lista", {}, {Obj("A"), Obj("B")})}}};
}

const Seen kAll{"Alvo", 2.5f, 7, {"A", "B"}};

class WeakTest : public ::testing::Test {
protected:
    void SetUp() override {
        gOnDestroy.clear();
        PointerLog::events.clear();
    }
    Holder& Dono() { return *game.engine().Find("Dono")->GetComponent<Holder>(); }
    Remover& Remocao() { return *game.engine().Find("Remocao")->GetComponent<Remover>(); }

    test::Recorder recorder;
    test::Headless game;
};

TEST_F(WeakTest, EachKindOfReferenceRemovedMidFrameReadsGoneFromTheNextFrameAndTheOthersStay) {
    struct Case {
        const char* removed;
        Seen after;
    };
    const Case cases[] = {
        {"/Alvo", {"-", 2.5f, 7, {"A", "B"}}},    // a scene object
        {"/Ponto", {"Alvo", -1, 7, {"A", "B"}}},  // the object of a transform
        {"/Marca", {"Alvo", 2.5f, -1, {"A", "B"}}},  // the object of a component
        {"/Lista/B", {"Alvo", 2.5f, 7, {"A", "-"}}},  // one item of a list
        {"/Lista", {"Alvo", 2.5f, 7, {"-", "-"}}},    // the parent of every item
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        nlohmann::json scene = HolderScene();
        scene["objects"][0]["components"][0]["targets"] = {c.removed};
        ASSERT_TRUE(game.Load(scene));
        game.Frames(1);
        EXPECT_EQ(Dono().seen, kAll);
        Remocao().armed = true;
        game.Frames(1);
        // Removed in this frame's per-frame steps: still in place until the frame ends.
        EXPECT_EQ(Dono().seen, kAll);
        game.Frames(1);
        EXPECT_EQ(Dono().seen, c.after);
        EXPECT_TRUE(Dono().object.gone() == (c.after.object == "-"));
    }
    EXPECT_TRUE(recorder.errors.empty()) << recorder.errors.front();
}

TEST_F(WeakTest, ARemovedHolderReadsItsChildrenGoneInItsRemovalStep) {
    // Children are freed before their parent's removal step runs.
    nlohmann::json holder = Comp("Holder", {{"object", "/Dono/Alvo"}, {"point", "/Dono/Ponto"}, {"mark", "/Dono/Marca"},
                                            {"list", {"/Dono/Alvo", "/Fora"}}});
    nlohmann::json scene = {{"objects",
                             {Obj("Dono", holder, {Obj("Alvo"), Obj("Ponto"), Obj("Marca", Comp("Mark"))}),
                              Obj("Fora")}}};
    ASSERT_TRUE(game.Load(scene)) << game.engine().lastLoadError();
    game.Frames(1);
    ASSERT_EQ(Dono().seen.object, "Alvo");
    Destroy(*game.engine().Find("Dono"));
    game.Frames(1);
    ASSERT_EQ(gOnDestroy.size(), 1u);
    EXPECT_EQ(gOnDestroy[0], (Seen{"-", -1, -1, {"-", "Fora"}}));
}

TEST_F(WeakTest, APersistentHolderSeesTheSceneItLeftGone) {
    ASSERT_TRUE(game.Load(HolderScene()));
    DontDestroyOnLoad(*game.engine().Find("Dono"));
    game.Frames(1);
    ASSERT_TRUE(game.Load({{"objects", {Obj("Alvo"), Obj("Marca", Comp("Mark", {{"value", 3}}))}}}, "Outra"));
    game.Frames(1);
    // Objects of the same names in the new scene are other objects.
    EXPECT_EQ(Dono().seen, (Seen{"-", -1, -1, {"-", "-"}}));
}

TEST_F(WeakTest, AButtonWhoseTargetWasRemovedCallsNothingAndSaysSo) {
    nlohmann::json button = Comp("Button", {{"onClick", {{{"target", "/Marca"}, {"method", "Bump"}}}}});
    ASSERT_TRUE(game.Load({{"objects", {Obj("Botao", button), Obj("Marca", Comp("Mark"))}}}));
    game.Frames(1);
    GameObject& botao = *game.engine().Find("Botao");
    botao.SendClick();
    EXPECT_EQ(game.engine().Find("Marca")->GetComponent<Mark>()->value, 1);
    Destroy(*game.engine().Find("Marca"));
    botao.SendClick();  // removed, not yet freed: skipped
    game.Frames(1);
    botao.SendClick();  // freed
    ASSERT_EQ(recorder.errors.size(), 2u);
    EXPECT_EQ(recorder.errors[1], "button Botao: its target is gone");
}

TEST_F(WeakTest, APressedObjectRemovedMidPressGetsNoFurtherPointerEvents) {
    ASSERT_TRUE(game.Load({{"objects", {Obj("Alvo", Comp("PointerLog"))}}}));
    auto& hits = game.engine().AddSystem<HitEverywhere>();
    hits.target = game.engine().Find("Alvo");
    game.Press({10, 10});
    game.Drag({20, 20});
    ASSERT_EQ(game.engine().pressedObject(), game.engine().Find("Alvo"));
    Destroy(*game.engine().Find("Alvo"));
    game.Drag({30, 30});  // removed this frame: the drag still reaches it
    game.Drag({40, 40});
    game.Release({40, 40});
    EXPECT_EQ(game.engine().pressedObject(), nullptr);
    EXPECT_EQ(PointerLog::events, (std::vector<std::string>{"down", "drag", "drag"}));
}

}  // namespace

TEST(Weak, ReadsItsObjectUntilTheObjectGoesAndTellsGoneFromNeverSet) {
    Weak<GameObject> never;
    EXPECT_EQ(never.get(), nullptr);
    EXPECT_FALSE(never.gone());

    auto object = std::make_unique<GameObject>("Solto");
    Weak<GameObject> toObject = object.get();
    Weak<Transform> toTransform = &object->transform();
    Weak<Mark> toMark = object->AddComponent<Mark>();
    Weak<zb::Component> asBase = toMark;  // a derived reference as its base
    EXPECT_EQ(toObject->name, "Solto");
    EXPECT_EQ(toTransform.get(), &object->transform());
    EXPECT_EQ(asBase.get(), toMark.get());
    object.reset();
    for (bool gone : {toObject.gone(), toTransform.gone(), toMark.gone(), asBase.gone()}) EXPECT_TRUE(gone);
    EXPECT_EQ(toObject.get(), nullptr);
    EXPECT_EQ(toTransform.get(), nullptr);
    EXPECT_EQ(toMark.get(), nullptr);
    EXPECT_EQ(asBase.get(), nullptr);

    // A part watched through the life of what holds it.
    struct Services {
        int database = 5;
        Lifetime life;
    };
    auto services = std::make_unique<Services>();
    Weak<int> database(&services->database, services->life);
    EXPECT_EQ(*database, 5);
    services->life.End();
    EXPECT_EQ(database.get(), nullptr);
    services.reset();
    EXPECT_TRUE(database.gone());
}
