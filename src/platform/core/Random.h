#pragma once
// The game's uniform random integers; tests seed them for repeatable runs.
#include <cstdint>

namespace zb {

class Random {
public:
    /// A whole number drawn uniformly from [minInclusive, maxExclusive); minInclusive when the
    /// range is empty.
    static int Range(int minInclusive, int maxExclusive);
    static void Seed(std::uint64_t seed);
};

}  // namespace zb
