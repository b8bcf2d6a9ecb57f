/*
 * Checks 32-bit arithmetic at its edges, running wrapping and saturating sums over one table so
 * that each row shows whether the two agree, then negation and narrowing from 64 bits.
 */
#include "platform/core/Overflow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct Soma {
    std::int32_t a, b;
    std::int32_t comVolta;  // wrapped
    std::int32_t saturada;  // stopped at a bound
};
}  // namespace

TEST(Overflow, SumsWrapOrStopAtTheBoundsAndAreExactInside) {
    // Wrapping works modulo 2^32: kMax + kMax is 2^32 - 2, which wraps to -2, while the saturated
    // sum stays at kMax. The last row's exact sum is kMin - 1, so it wraps to kMax.
    const Soma casos[] = {
        {2, 3, 5, 5},
        {-7, 4, -3, -3},
        {kMax, 0, kMax, kMax},
        {kMax, 1, kMin, kMax},
        {kMax, kMax, -2, kMax},
        {kMin, -1, kMax, kMin},
        {kMin, kMin, 0, kMin},
        {kMin, kMax, -1, -1},
        {kMax - 10, 10, kMax, kMax},
        {kMin + 10, -11, kMax, kMin},
    };
    for (const Soma& c : casos) {
        SCOPED_TRACE(testing::Message() << c.a << " + " << c.b);
        EXPECT_EQ(zb::WrappingAdd(c.a, c.b), c.comVolta);
        EXPECT_EQ(zb::SaturatingAdd(c.a, c.b), c.saturada);
    }
}

TEST(Overflow, NegationWrapsOnlyAtTheSmallestValue) {
    EXPECT_EQ(zb::WrappingNegate(0), 0);
    EXPECT_EQ(zb::WrappingNegate(120), -120);
    EXPECT_EQ(zb::WrappingNegate(kMax), kMin + 1);
    // 2^31 has no int32_t form, so negating kMin wraps back to kMin.
    EXPECT_EQ(zb::WrappingNegate(kMin), kMin);
}

TEST(Overflow, SaturatingA64BitValueKeepsWhatFitsAndStopsTheRest) {
    EXPECT_EQ(zb::Saturate32(0), 0);
    EXPECT_EQ(zb::Saturate32(-1800), -1800);
    EXPECT_EQ(zb::Saturate32(std::int64_t{kMax}), kMax);
    // Widening before the addition keeps kMax + 1 from overflowing in 32 bits.
    EXPECT_EQ(zb::Saturate32(std::int64_t{kMax} + 1), kMax);
    EXPECT_EQ(zb::Saturate32(std::int64_t{kMin} - 1), kMin);
    EXPECT_EQ(zb::Saturate32(std::numeric_limits<std::int64_t>::max()), kMax);
    EXPECT_EQ(zb::Saturate32(std::numeric_limits<std::int64_t>::min()), kMin);
}
