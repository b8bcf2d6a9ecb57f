// The benchmark program: the game's types are registered as the game registers them, then every
// benchmark runs.
#include <benchmark/benchmark.h>

#include "app/RegisterGame.h"

int main(int argc, char** argv) {
    zb::app::RegisterGame();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
