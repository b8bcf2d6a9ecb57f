// One physics step of 500 small dynamic circles flowing round a closed pipe (two loops of edge
// colliders) pushed by two force zones, beside a bare Box2D world with the same bodies, walls
// and pushes stepped directly. The engine's step adds the transform sync, the write-back, the
// trigger search of the zones and the reports to every circle inside them.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/physics/PhysicsWorld.h"

namespace {
constexpr int kCircles = 500;
constexpr float kRadius = 0.1f;
constexpr float kPush = 2.0f;   // force of each zone, kg * units / s^2
constexpr float kDrag = 0.5f;   // linear damping of the circles, 1/s
constexpr float kStep = 1.0f / 60.0f;
constexpr int kWarmUpSteps = 120;

// The pipe: the channel between an outer and an inner rectangle centred on the origin.
const std::vector<zb::Vec2> kOuter = {{-12, -4}, {12, -4}, {12, 4}, {-12, 4}};
const std::vector<zb::Vec2> kInner = {{-10, -2}, {10, -2}, {10, 2}, {-10, 2}};
// The zones: the lower straight pushes right, the upper one pushes left.
struct Zone {
    zb::Vec2 centre, size;
    float angle;  // degrees
};
const Zone kZones[2] = {{{0, -3}, {20, 2}, 0}, {{0, 3}, {20, 2}, 180}};

/// Where circle i starts: rows along the lower and upper straights.
zb::Vec2 Start(int i) {
    int row = i % 4;
    int col = i / 4;
    float y = row < 2 ? -3.5f + row * 0.5f : 2.5f + (row - 2) * 0.5f;
    return {-9.5f + col * 0.16f, y};
}

nlohmann::json Scene() {
    using nlohmann::json;
    auto points = [](const std::vector<zb::Vec2>& p) {
        json list = json::array();
        for (auto v : p) list.push_back({v.x, v.y});
        return list;
    };
    json objects = json::array();
    objects.push_back({{"name", "Outer"}, {"components", {{{"type", "EdgeCollider2D"}, {"points", points(kOuter)}, {"loop", true}}}}});
    objects.push_back({{"name", "Inner"}, {"components", {{{"type", "EdgeCollider2D"}, {"points", points(kInner)}, {"loop", true}}}}});
    for (const Zone& z : kZones)
        objects.push_back({{"name", "Zone"},
                           {"position", {z.centre.x, z.centre.y}},
                           {"components",
                            {{{"type", "BoxCollider2D"}, {"size", {z.size.x, z.size.y}}, {"isTrigger", true}},
                             {{"type", "AreaEffector2D"}, {"forceMagnitude", kPush}, {"forceAngle", z.angle}}}}});
    for (int i = 0; i < kCircles; ++i) {
        zb::Vec2 p = Start(i);
        objects.push_back({{"name", "Gas" + std::to_string(i)},
                           {"tag", "MetaBalls"},
                           {"position", {p.x, p.y}},
                           {"components",
                            {{{"type", "CircleCollider2D"}, {"radius", kRadius}},
                             {{"type", "Rigidbody2D"}, {"bodyType", "Dynamic"}, {"linearDrag", kDrag}, {"mass", 1.0}}}}});
    }
    return {{"objects", objects}};
}

void BM_PhysicsStep_500CirclesInAPipeWithTwoForceZones(benchmark::State& state) {
    zb::Log::SetQuiet(true);
    zb::Engine engine(zb::EngineConfig{});
    auto& world = engine.AddSystem<zb::PhysicsWorld>();
    world.SetGravity({0, 0});
    if (!engine.LoadSceneFromJson("Bench", Scene())) {
        state.SkipWithError("the bench scene does not load");
        return;
    }
    engine.RunFrames(kWarmUpSteps);
    for (auto _ : state) world.PhysicsStep(kStep);
    state.counters["colliders"] = world.colliderCount();
}
BENCHMARK(BM_PhysicsStep_500CirclesInAPipeWithTwoForceZones)->Unit(benchmark::kMicrosecond);

void BM_Baseline_BareBox2DStep_SameBodiesAndPushes(benchmark::State& state) {
    b2World world(b2Vec2(0, 0));
    b2BodyDef ground;
    b2Body* pipe = world.CreateBody(&ground);
    for (const auto* wall : {&kOuter, &kInner})
        for (size_t i = 0; i < wall->size(); ++i) {
            zb::Vec2 a = (*wall)[i], b = (*wall)[(i + 1) % wall->size()];
            b2EdgeShape edge;
            edge.SetTwoSided({a.x, a.y}, {b.x, b.y});
            pipe->CreateFixture(&edge, 0);
        }
    std::vector<b2Body*> circles;
    b2CircleShape shape;
    shape.m_radius = kRadius;
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = 1.0f / (b2_pi * kRadius * kRadius);  // mass 1, as the engine's bodies
    fd.friction = 0.4f;
    for (int i = 0; i < kCircles; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        zb::Vec2 p = Start(i);
        def.position = {p.x, p.y};
        def.linearDamping = kDrag;
        b2Body* b = world.CreateBody(&def);
        b->CreateFixture(&fd);
        circles.push_back(b);
    }
    // The zones as a hand-written loop would push: by the body's centre inside each rectangle.
    auto step = [&] {
        for (b2Body* b : circles) {
            b2Vec2 p = b->GetPosition();
            for (const Zone& z : kZones)
                if (std::fabs(p.x - z.centre.x) < z.size.x / 2 + kRadius && std::fabs(p.y - z.centre.y) < z.size.y / 2 + kRadius) {
                    float a = z.angle * b2_pi / 180.0f;
                    b->ApplyForceToCenter({kPush * std::cos(a), kPush * std::sin(a)}, true);
                }
        }
        world.Step(kStep, 8, 3);
    };
    for (int i = 0; i < kWarmUpSteps; ++i) step();
    for (auto _ : state) step();
}
BENCHMARK(BM_Baseline_BareBox2DStep_SameBodiesAndPushes)->Unit(benchmark::kMicrosecond);

}  // namespace
