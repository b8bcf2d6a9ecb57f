#pragma once
// The device clock in UTC. Everything that reads the date goes through here, so that tests and
// `--clock` can set it. Headless runs advance it by the frame time; the window follows the
// system clock (shifted when a start time was given).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zb {

class Clock {
public:
    using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

    /// The current UTC time.
    static TimePoint NowUtc();
    /// Makes the clock manual, starting at `start`; it moves only through Advance.
    static void SetManual(TimePoint start);
    /// Follows the system clock, shifted so that it reads `start` now (or unshifted).
    static void SetSystem(std::optional<TimePoint> start = std::nullopt);
    /// Moves a manual clock forward; ignored while following the system clock.
    static void Advance(std::chrono::microseconds by);
    static bool manual();

    /// Parses "2026-12-23T10:00:00Z" (optional fraction of a second, "Z" or "+00:00").
    static std::optional<TimePoint> ParseIso(std::string_view text);
    /// Formats as "2026-12-23T10:00:00.0000000Z" (seven decimals).
    static std::string FormatIso(TimePoint t);
};

}  // namespace zb
