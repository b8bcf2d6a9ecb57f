// The engine's own cost: a frame of 1,000 behaviours with empty per-frame steps beside a plain
// loop over the same 1,000 virtual calls, and building a 2,000-object scene from JSON.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Registry.h"

namespace {
// Update does no work of its own, but DoNotOptimize keeps the compiler from discarding the call.
// The engine frame and the plain loop both run this same body, so the gap between their times is
// the engine's overhead.
class Idle : public zb::Component {
    ZB_COMPONENT(Idle)
public:
    int counter = 0;
    // SceneOf writes its value under this same key, so the two strings must change together.
    void Reflect(zb::Fields& f) override { f("counter", counter); }
    void Update() override { benchmark::DoNotOptimize(this); }
};
ZB_REGISTER_COMPONENT(Idle)

nlohmann::json SceneOf(int objects) {
    // An explicit array keeps the result an empty list, not null, when objects is 0.
    nlohmann::json list = nlohmann::json::array();
    // Object 3, for example, becomes O3 with tag Inimigo, x = 0.03 and counter 3.
    for (int i = 0; i < objects; ++i)
        list.push_back({{"name", "O" + std::to_string(i)},
                        {"tag", i % 2 ? "Inimigo" : "Untagged"},
                        {"position", {i * 0.01, 0, 0}},
                        {"components", {{{"type", "Idle"}, {"counter", i}}}}});
    return {{"objects", list}};
}

void BM_FrameWith1000EmptyBehaviours(benchmark::State& state) {
    zb::Engine engine(zb::EngineConfig{});
    engine.LoadSceneFromJson("Bench", SceneOf(1000));
    // One frame runs before the loop, so first-frame work is not timed.
    engine.RunFrames(1);
    for (auto _ : state) engine.Step(1.0 / 60.0);
}
BENCHMARK(BM_FrameWith1000EmptyBehaviours);

void BM_Baseline_PlainLoopOf1000VirtualCalls(benchmark::State& state) {
    std::vector<std::unique_ptr<zb::Component>> items;
    // Held through base pointers, so that Update is called virtually.
    for (int i = 0; i < 1000; ++i) items.push_back(std::make_unique<Idle>());
    for (auto _ : state)
        for (auto& c : items) c->Update();
}
BENCHMARK(BM_Baseline_PlainLoopOf1000VirtualCalls);

void BM_Load2000ObjectSceneFromJson(benchmark::State& state) {
    // Serialized once outside the loop; each iteration then pays for the parse but not for making
    // the text.
    std::string text = SceneOf(2000).dump();
    zb::Engine engine(zb::EngineConfig{});
    for (auto _ : state) {
        auto scene = nlohmann::json::parse(text);
        engine.LoadSceneFromJson("Bench", scene);
    }
    state.SetLabel("parse + build + set-up, replacing the previous scene");
}
BENCHMARK(BM_Load2000ObjectSceneFromJson)->Unit(benchmark::kMillisecond);

void BM_Baseline_ParseTheSameJsonOnly(benchmark::State& state) {
    std::string text = SceneOf(2000).dump();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
}
BENCHMARK(BM_Baseline_ParseTheSameJsonOnly)->Unit(benchmark::kMillisecond);
}  // namespace
