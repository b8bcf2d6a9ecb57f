// Spare handles: the stock, the spare handle dragged over a locked bar with its slots and green
// tint, the drop on a slot, the handle sound, the counter, and random pointer input through a
// level. The lock is the game's own lock template; screen and world units are the same here.
#include <gtest/gtest.h>

#include <random>

#include "audio/ControleDeAudio.h"
#include "level/ControleDeJogo.h"
#include "level/ControleDeUI.h"
#include "locks/AtivarLocalPuxador.h"
#include "locks/ColocarPuxador.h"
#include "locks/TravaNew.h"
#include "locks/Tutorial.h"
#include "locks/UsarPuxador.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Nrbf.h"
#include "platform/storage/PreferenceStore.h"
#include "progress/SalvarDados.h"
#include "support/Headless.h"
#include "support/SceneJson.h"

using namespace zb;
using nlohmann::json;

namespace {

// Builds a small level from JSON around the game's lock template and plays pointer gestures on it.
// A press on the stock takes out the spare handle, a drag carries it over a locked bar, where
// AtivarLocalPuxador remembers the lock and shows its slots, and a release on a slot lets
// ColocarPuxador place it. Level assembles the scene, Open loads it and refreshes the fixture's
// pointers, and Arrastar plays press, drag and hold. The tests then compare lock state, spare
// count, sounds and the handle's resting place, and the last one repeats this under random input.
const Vec2 kEstoque{3, -6};

using test::Obj;


// The override changes only two fields of the template's TravaNew and leaves the rest as the
// template has it. With comArco true the lock starts with a handle already on it, so it is not a
// target for a spare one.
json Trava(const std::string& nome, Vec2 at, bool comArco = false) {
    return {{"template", "Trava"},
            {"name", nome},
            {"position", {at.x, at.y, 0}},
            {"override", {{{"component", "TravaNew"}, {"fields", {{"AtivarArco", comArco}, {"ladoDir", true}}}}}}};
}

/// The stock with its spare handle (stored, switched off, at the stock).
json Estoque() {
    // The radius of 0.12 matters to the test with two bars, whose spacing is chosen so that this
    // circle touches both at once.
    json reserva = Obj("PuxadorReserva", {{{"type", "SpriteRenderer"}, {"sprite", "trava_arco"}, {"sortingOrder", 30}},
                                          {{"type", "CircleCollider2D"}, {"isTrigger", true}, {"radius", 0.12}},
                                          {{"type", "AtivarLocalPuxador"}}});
    reserva["tag"] = "ArcoPuxador";
    reserva["active"] = false;
    // UsarPuxador finds its handle by the path EstoquePuxador/PuxadorReserva, so renaming either
    // object here breaks the reference.
    json estoque = Obj("EstoquePuxador",
                       {{{"type", "BoxCollider2D"}, {"isTrigger", true}, {"size", {1, 1}}},
                        {{"type", "UsarPuxador"}, {"Puxador", "EstoquePuxador/PuxadorReserva"}}},
                       {reserva});
    // Only the parent is moved. The child has no offset of its own, so its resting world position
    // equals kEstoque, which the refused drops compare against.
    estoque["position"] = {kEstoque.x, kEstoque.y, 0};
    return estoque;
}

json Level(int puxadores, std::vector<json> travas) {
    json hero = Obj("Hero", json::array(), {Obj("Corpo", {{{"type", "Animator"}}, {{"type", "SpriteRenderer"}}})});
    hero["tag"] = "Hero";
    hero["position"] = {-3, -7, 0};
    json inimigo = Obj("Inimigo");
    inimigo["tag"] = "Inimigo";
    // An orthographic size of 8 shows y from -8 to 8, which holds the stock at -6 and the locks
    // the tests place.
    json camera = Obj("Main Camera", {{{"type", "Camera"}, {"orthographicSize", 8}}});
    camera["tag"] = "MainCamera";
    inimigo["position"] = {3, 7, 0};
    json objects = {test::Persistentes({.coresFundo = {}, .musica = false}), hero, inimigo, camera, Obj("FundoDeTela", {{{"type", "SpriteRenderer"}}}),
                    Obj("ControleDeJogo", {{{"type", "ControleDeJogo"}, {"tempo", 40}, {"QtdPuxadores", puxadores}}}),
                    {{"template", "CanvasLevel"}, {"name", "CanvasLevel"}}, Estoque()};
    for (auto& t : travas) objects.push_back(t);
    return {{"objects", objects}};
}

// Members are destroyed in reverse order, so the game is gone before the temporary folder and the
// recorder it was used with.
class PuxadorTest : public ::testing::Test {
protected:
    void SetUp() override {
        DataFolder::SetRoot(data.path());
        Prefs::DeleteAll();
        // The order counts: Open passes fase + 1 with the level's name, which is its index in this
        // list, such as 3 for Fase2.
        game.engine().SetBuildList({"Menu", "MenuFases", "Fase1", "Fase2", "Fase3"});
    }
    // Preferences are deleted while the root still points at the temporary folder, and only then
    // is the root reset.
    void TearDown() override {
        Prefs::DeleteAll();
        DataFolder::SetRoot({});
    }
    /// Opens the level as Fase `fase`; the slots of every lock get their drop behaviour.
    void Open(int puxadores, std::vector<json> travas, int fase = 2, std::function<json(json)> mudar = {}) {
        // Can be called again within a test. The new level replaces the old one, so lock pointers
        // taken earlier must be fetched again, while jogo, estoque and reserva are renewed here.
        // The optional mudar edits the finished JSON before it is loaded.
        json level = Level(puxadores, std::move(travas));
        if (mudar) level = mudar(level);
        ASSERT_TRUE(game.Load(level, "Fase" + std::to_string(fase), fase + 1));
        for (Component* c : game.engine().components())
            if (auto* t = dynamic_cast<TravaNew*>(c)) EquiparLocais(*t);
        // One frame runs before the pointers are read and before a test sends input.
        game.Frames(1);
        jogo = ControleDeJogo::instance.get();
        ASSERT_NE(jogo, nullptr);
        estoque = game.engine().Find("EstoquePuxador")->GetComponent<UsarPuxador>();
        reserva = estoque->Puxador;
    }
    /// A slot takes a drop through a small trigger and a ColocarPuxador for its side.
    static void EquiparLocais(TravaNew& t) {
        for (size_t i = 0; i < t.LocalPuxadores.size(); ++i) {
            GameObject* local = t.LocalPuxadores[i];
            // A slot that already has its drop behaviour is left alone, so it never gets a second
            // one that would answer the same drop.
            if (local->GetComponent<ColocarPuxador>()) continue;
            auto* col = local->AddComponent<CircleCollider2D>();
            col->isTrigger = true;
            col->radius = 0.15f;
            auto* colocar = local->AddComponent<ColocarPuxador>();
            colocar->trava = &t;
            // Index 0 is the left slot and index 1 the right one; the tests rely on the same order
            // when they pick a side.
            colocar->ladoDireito = i == 1;
        }
    }
    // Neither lookup is checked for null, so the name must belong to a lock in the open level.
    TravaNew* Lock(const std::string& nome) { return game.engine().Find(nome)->GetComponent<TravaNew>(); }
    Color CorDaBarra(TravaNew* t) { return t->FerroPuxado->GetComponent<SpriteRenderer>()->color; }
    // True only when both slots show. Its negation would also hold with one slot showing, so tests
    // that expect hidden slots check each one instead.
    bool LocaisAtivos(TravaNew* t) { return t->LocalPuxadores[0]->activeSelf() && t->LocalPuxadores[1]->activeSelf(); }
    // Counts plays since recorder.events was last cleared, so a test that opens several levels
    // clears the events first.
    int SomArco() const {
        int n = 0;
        for (auto& e : recorder.Of("sound")) n += e["source"] == "SomArco" && e["action"] == "play";
        return n;
    }
    /// Press on the stock and drag to `to` in a few steps, then hold there `frames` frames.
    void Arrastar(Vec2 to, int frames = 6) {
        // The drag moves in quarters of the way: towards (0, 1) the first step lands on (2.25,
        // -4.25). The hold afterwards is needed because the slots appear only after several
        // physics steps over the bar.
        game.Press(kEstoque);
        for (int s = 1; s <= 4; ++s) game.Drag(kEstoque + (to - kEstoque) * (static_cast<float>(s) / 4));
        for (int f = 0; f < frames; ++f) game.Drag(to);
    }

    test::Recorder recorder;
    test::TempDir data;
    test::Headless game;
    // Declared after game because its initialiser calls into the engine, and members are built in
    // declaration order.
    PhysicsWorld& world = game.engine().AddSystem<PhysicsWorld>();
    ControleDeJogo* jogo = nullptr;
    UsarPuxador* estoque = nullptr;
    GameObject* reserva = nullptr;
};

}  // namespace

// Each side gets a freshly loaded level with two spares, so the second round does not start from
// the lock opened in the first.
TEST_F(PuxadorTest, DropOnASlotPlacesTheHandleOnThatSideAndSpendsOne) {
    for (bool direito : {false, true}) {
        SCOPED_TRACE(direito ? "right slot" : "left slot");
        recorder.events.clear();
        Open(2, {Trava("Trava1", {0, 1})});
        TravaNew* t = Lock("Trava1");
        ASSERT_TRUE(t->Travado);
        // Taken before the press, as the handle must return to exactly this place once it is put
        // away.
        Vec3 guardada = reserva->transform().position();
        // The slot is still hidden here, but its transform already gives the position to aim for.
        Vec3 local = t->LocalPuxadores[direito ? 1 : 0]->transform().position();

        Arrastar({local.x, local.y});
        EXPECT_TRUE(reserva->activeSelf());
        EXPECT_TRUE(jogo->MostraArco());
        EXPECT_TRUE(LocaisAtivos(t));
        EXPECT_EQ(CorDaBarra(t), Color::Green());
        game.Release({local.x, local.y});

        EXPECT_FALSE(t->Travado);
        EXPECT_TRUE(t->ArcoColocado);
        EXPECT_EQ(t->direita, direito);
        EXPECT_EQ(jogo->QtdPuxadores(), 1);
        EXPECT_EQ(ControleDeUI::instance->TxtQtdPuxadores->text(), "1");
        EXPECT_EQ(SomArco(), 2) << "once at the press on the stock, once at the drop";
        EXPECT_FALSE(reserva->activeSelf());
        EXPECT_EQ(reserva->transform().position(), guardada);
        EXPECT_FALSE(jogo->MostraArco());
        EXPECT_FALSE(t->LocalPuxadores[0]->activeSelf() || t->LocalPuxadores[1]->activeSelf());
        // The tint goes when the contact with the bar ends, which is noticed in a later step than
        // the drop itself, hence the extra frames.
        game.Frames(2);
        EXPECT_EQ(CorDaBarra(t), Color::White()) << "the spare handle put away leaves the bar";
    }
}

TEST_F(PuxadorTest, TheFirstStayOverALockedBarOnlyRemembersTheLock) {
    Open(1, {Trava("Trava1", {0, 1})});
    TravaNew* t = Lock("Trava1");
    auto* ativar = reserva->GetComponent<AtivarLocalPuxador>();
    game.Press(kEstoque);
    game.Drag({0, 1});  // the spare handle is now over the bar; the next step finds the contact
    std::vector<std::tuple<bool, bool, bool>> quadros;  // remembered, slots shown, green
    for (int f = 0; f < 4; ++f) {
        game.Drag({0, 1});
        // One entry per frame, recorded after the frame has run, so the list shows the exact step
        // at which each of the three changes happens.
        quadros.emplace_back(ativar->trava.get() == t, LocaisAtivos(t), CorDaBarra(t) == Color::Green());
    }
    using Q = std::tuple<bool, bool, bool>;
    EXPECT_EQ(quadros, (std::vector<Q>{Q{false, false, false}, Q{true, false, false}, Q{true, true, true}, Q{true, true, true}}))
        << "enter, first stay (remember), second stay (slots and green), ...";
}

TEST_F(PuxadorTest, LocksThatCannotTakeAHandleShowNoSlots) {
    // A lock that already has a handle is never remembered; a locked one whose ArcoColocado is
    // set (the tutorial's blocked locks) is remembered but shows nothing.
    Open(1, {Trava("ComArco", {0, 1}, true), Trava("Bloqueada", {0, -2})});
    TravaNew* comArco = Lock("ComArco");
    TravaNew* bloqueada = Lock("Bloqueada");
    // Set after loading while Travado stays true, which gives the mixed state of a lock that is
    // shut yet refuses a handle.
    bloqueada->ArcoColocado = true;
    auto* ativar = reserva->GetComponent<AtivarLocalPuxador>();

    Arrastar({0, 1});
    EXPECT_EQ(ativar->trava.get(), nullptr);
    EXPECT_FALSE(LocaisAtivos(comArco));
    // Ends the first gesture, so the next one starts with a new press on the stock.
    game.Release({0, 1});

    Arrastar({0, -2});
    EXPECT_EQ(ativar->trava.get(), bloqueada);
    EXPECT_FALSE(bloqueada->LocalPuxadores[0]->activeSelf() || bloqueada->LocalPuxadores[1]->activeSelf());
    Vec3 local = bloqueada->LocalPuxadores[1]->transform().position();
    // Carries the handle onto the hidden slot's position, so the release tests the refusal itself
    // and not merely a missed aim.
    for (int f = 0; f < 4; ++f) game.Drag({local.x, local.y});
    game.Release({local.x, local.y});
    EXPECT_TRUE(bloqueada->Travado);
    EXPECT_EQ(jogo->QtdPuxadores(), 1);
}

TEST_F(PuxadorTest, OverTwoBarsOnlyTheFirstRememberedLockShowsItsSlots) {
    // Two bars 0.25 apart: the spare handle (radius 0.12) halfway between them touches both.
    Open(1, {Trava("A", {0, 1}), Trava("B", {0, 1.25f})});
    TravaNew* a = Lock("A");
    TravaNew* b = Lock("B");
    auto* ativar = reserva->GetComponent<AtivarLocalPuxador>();
    Arrastar({0, 1.125f});
    // Which bar is reported first depends on the order of the contacts, so the test accepts either
    // and derives the other from it.
    TravaNew* primeira = ativar->trava.get();
    ASSERT_TRUE(primeira == a || primeira == b);
    TravaNew* outra = primeira == a ? b : a;
    EXPECT_TRUE(LocaisAtivos(primeira));
    EXPECT_FALSE(outra->LocalPuxadores[0]->activeSelf() || outra->LocalPuxadores[1]->activeSelf());
    EXPECT_EQ(CorDaBarra(outra), Color::White());

    // Leave the other bar only: the leave hides the remembered lock's slots and forgets it; the
    // stay on the bar still touched, later in the same step, remembers it again, and the next
    // one shows its slots.
    float y = outra == b ? 0.95f : 1.3f;
    game.Drag({0, y});
    // The second frame at the same place is needed because the step after the move is the one that
    // sees the changed contacts.
    game.Drag({0, y});
    EXPECT_FALSE(primeira->LocalPuxadores[0]->activeSelf() || primeira->LocalPuxadores[1]->activeSelf());
    EXPECT_EQ(CorDaBarra(primeira), Color::White());
    EXPECT_EQ(ativar->trava.get(), primeira);
    game.Drag({0, y});
    EXPECT_TRUE(LocaisAtivos(primeira));
}

// Only the first case gets the handle out, so it alone has a sound and a dragged handle. The other
// three are refused at the press, and their release must then change nothing either.
TEST_F(PuxadorTest, RefusedAndMissedDropsSpendNothing) {
    struct Case {
        const char* nome;
        int puxadores;
        Vec2 soltar;  // where the spare handle is released
        std::function<void(ControleDeJogo&)> antes;
        int sons;
        bool arrastado;  // the spare handle followed the pointer
    };
    const Case cases[] = {
        {"released away from any slot", 2, {-3, 3}, {}, 1, true},
        {"no spare handle left", 0, {0.378f, 1}, {}, 0, false},
        {"paused", 2, {0.378f, 1}, [](ControleDeJogo& j) { j.Pausar(); }, 0, false},
        {"level over", 2, {0.378f, 1}, [](ControleDeJogo& j) { j.VazarGasTela(); }, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nome);
        recorder.events.clear();
        Open(c.puxadores, {Trava("Trava1", {0, 1})});
        // Runs after the level is open and before the press, so the pause or the end of the level
        // is already in force when the stock is touched.
        if (c.antes) c.antes(*jogo);
        TravaNew* t = Lock("Trava1");
        Arrastar(c.soltar);
        EXPECT_EQ(reserva->activeSelf(), c.arrastado);
        EXPECT_EQ(jogo->MostraArco(), c.arrastado);
        game.Release(c.soltar);
        EXPECT_TRUE(t->Travado);
        EXPECT_EQ(jogo->QtdPuxadores(), c.puxadores);
        EXPECT_EQ(SomArco(), c.sons);
        EXPECT_FALSE(reserva->activeSelf());
        EXPECT_EQ(reserva->transform().position(), (Vec3{kEstoque.x, kEstoque.y, 0}));
        // Resumes play before the next round opens its level, since one of the cases leaves this
        // one paused.
        jogo->Retomar();
    }
}

TEST_F(PuxadorTest, InTheFirstLevelTheFirstPressHidesTheTutorialHandOnce) {
    // Adds the hand switched off, together with a Tutorial that refers to it and to Trava1 by
    // name, so the level must contain a lock called Trava1.
    auto comTutorial = [](json level) {
        json mao = Obj("Mao", {{{"type", "Animator"}}});
        mao["active"] = false;
        level["objects"].push_back(mao);
        level["objects"].push_back(Obj("Tutorial", {{{"type", "Tutorial"}, {"mao", "Mao"}, {"travaTuto", "Trava1"}}}));
        return level;
    };
    Open(2, {Trava("Trava1", {0, 1})}, 1, comTutorial);
    GameObject* mao = game.engine().FindByPath("Mao");
    // The hand was loaded inactive, so being active here means the tutorial has switched it on.
    ASSERT_TRUE(mao->activeSelf());
    game.Press(kEstoque);
    game.Release({-3, 3});
    EXPECT_FALSE(mao->activeSelf()) << "hidden by the press, and stays hidden after a missed drop";
    EXPECT_TRUE(estoque->tuto);
    // Switched on again by the test so that a second hiding would be noticed; with the hand
    // already off, a repeated hide could not be told from none.
    mao->SetActive(true);
    game.Press(kEstoque);
    game.Release({-3, 3});
    EXPECT_TRUE(mao->activeSelf()) << "later presses leave the tutorial alone";
}

TEST_F(PuxadorTest, RandomPointerInputNeverSpendsTwiceOrBreaksTheLevel) {
    // Raises the level's tempo from 40 to 900 for the long run. Index 0 is right because Level
    // gives this object a single component.
    auto longo = [](json level) {
        for (json& o : level["objects"])
            if (o.value("name", "") == "ControleDeJogo") o["components"][0]["tempo"] = 900;
        return level;
    };
    Open(2, {Trava("Trava1", {0, 1}), Trava("Trava2", {0, -2}), Trava("Trava3", {-2, 4})}, 2, longo);
    std::vector<TravaNew*> travas = {Lock("Trava1"), Lock("Trava2"), Lock("Trava3")};
    // The six slot positions stay valid after a restart, because the level is reopened with its
    // locks in the same places.
    std::vector<Vec2> alvos;
    for (TravaNew* t : travas)
        for (GameObject* l : t->LocalPuxadores) alvos.push_back({l->transform().position().x, l->transform().position().y});
    // The fixed seed repeats the same gestures on each run with the same standard library, so a
    // reported frame number can be reached again.
    std::mt19937 rng(2024);
    auto uniforme = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto chance = [&](float p) { return uniforme(0, 1) < p; };
    auto& in = game.engine().input();
    int colocados = 0;
    int quedas = 0;  // handles placed, over every restart
    int quadros = 0;
    // Runs one frame and then checks the balance: spares left plus opened locks must equal the two
    // the level started with. With three locks and two spares, at least one lock must stay shut.
    auto quadro = [&] {
        game.Frames(1);
        ++quadros;
        int agora = 0;
        for (TravaNew* t : travas) agora += !t->Travado;
        ASSERT_GE(jogo->QtdPuxadores(), 0) << "frame " << quadros;
        ASSERT_EQ(jogo->QtdPuxadores(), 2 - agora) << "every placed handle cost exactly one spare, frame " << quadros;
        // Only a rise counts as a drop, so the fall back to zero opened locks after a restart does
        // not lower the total.
        quedas += std::max(0, agora - colocados);
        colocados = agora;
    };
    // Gestures: a press on the stock (or anywhere), a drag towards a slot (or anywhere) with
    // jitter, extra touches and presses while held, then a release, sometimes outside the window.
    while (quadros < 20000 && !HasFatalFailure()) {
        Vec2 inicio = chance(0.7f) ? kEstoque : Vec2{uniforme(-5, 5), uniforme(-8, 8)};
        // Subtracting 0.01 keeps the index in range: six slots give values from 0 to 5.99, which
        // truncate to 0 to 5.
        Vec2 alvo = chance(0.6f) ? alvos[static_cast<size_t>(uniforme(0, static_cast<float>(alvos.size()) - 0.01f))]
                                 : Vec2{uniforme(-5, 5), uniforme(-8, 8)};
        in.pointer = inicio;
        in.buttonDown = in.buttonHeld = true;
        in.touchCount = 1;
        quadro();
        int passos = static_cast<int>(uniforme(1, 30));
        int espera = static_cast<int>(uniforme(0, 10));  // frames held at the target
        for (int s = 1; s <= passos + espera && quadros < 20000; ++s) {
            // Reaches 1 at step passos and stays there for the waiting frames. With passos 10 and
            // espera 5, steps 10 to 15 all aim at the target, apart from the jitter. passos is at
            // least 1, so the division is defined.
            float k = std::min(1.0f, static_cast<float>(s) / static_cast<float>(passos));
            in.pointer = inicio + (alvo - inicio) * k + Vec2{uniforme(-0.05f, 0.05f), uniforme(-0.05f, 0.05f)};
            in.buttonHeld = true;
            in.touchCount = chance(0.1f) ? 2 : 1;
            in.buttonDown = chance(0.02f);
            // Both buttons are called whatever the state of the panel. Closing is four times as
            // likely as pausing, so the run does not spend most of its frames paused.
            if (chance(0.005f)) ControleDeUI::instance->BtnPause();
            if (chance(0.02f)) ControleDeUI::instance->BtnFecharPainelPause();
            quadro();
        }
        in.pointer = chance(0.1f) ? Vec2{-5000, 9000} : in.pointer;
        in.buttonHeld = false;
        in.buttonUp = true;
        in.touchCount = 0;
        quadro();
        for (int f = static_cast<int>(uniforme(0, 4)); f > 0; --f) quadro();
        // Two placed handles mean no spare is left and no further drop can succeed. The small
        // chance keeps some gestures on the empty stock before the level starts over.
        if (colocados == 2 && chance(0.01f)) {
            // Start over so that drops keep happening.
            Open(2, {Trava("Trava1", {0, 1}), Trava("Trava2", {0, -2}), Trava("Trava3", {-2, 4})}, 2, longo);
            // The old pointers belong to the scene that Open has just replaced, so they must be
            // fetched again before the next frame reads them.
            travas = {Lock("Trava1"), Lock("Trava2"), Lock("Trava3")};
            colocados = 0;
        }
    }
    // One level yields at most two drops, so more than five requires at least three levels and
    // shows that restarts took place too.
    EXPECT_GT(quedas, 5) << "the random input did reach the slots";
    // The streamed message is evaluated only when the check fails, so front() is reached only with
    // an error in the list.
    EXPECT_TRUE(recorder.errors.empty()) << recorder.errors.front();
}
