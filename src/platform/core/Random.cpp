/*
 * Draws and reseeding share one generator under one lock, so threads do not race on its state; it
 * is seeded from the system's random device on first use.
 */
#include "platform/core/Random.h"

#include <mutex>
#include <random>

namespace zb {
namespace {
std::mutex gMutex;
std::mt19937_64& Generator() {
    static std::mt19937_64 gen{std::random_device{}()};
    return gen;
}
}  // namespace

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    std::lock_guard lock(gMutex);
    std::uniform_int_distribution<int> dist(minInclusive, maxExclusive - 1);
    return dist(Generator());
}

void Random::Seed(std::uint64_t seed) {
    std::lock_guard lock(gMutex);
    Generator().seed(seed);
}

}  // namespace zb
