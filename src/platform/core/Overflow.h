#pragma once
// The two ways a 32-bit total may meet its bounds, written once so that signed overflow is never
// left undefined. Which one a total uses is a choice of its owner, stated where the call is made:
// - wrapping, two's complement, where a stored file or a peer expects the total to wrap;
// - saturating, where reaching a bound must stop there instead of turning the sign.
#include <algorithm>
#include <cstdint>
#include <limits>

namespace zb {

/// `a + b` wrapped in two's complement (INT32_MAX + 1 is INT32_MIN).
constexpr std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

/// `-v` wrapped in two's complement (INT32_MIN stays itself).
constexpr std::int32_t WrappingNegate(std::int32_t v) {
    return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v));
}

/// `v` clamped into the range of a 32-bit integer.
constexpr std::int32_t Saturate32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

/// `a + b`, stopping at INT32_MIN or INT32_MAX.
constexpr std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
    return Saturate32(std::int64_t{a} + std::int64_t{b});
}

}  // namespace zb
