/*
 * Tells the time in one of two modes that share the state below: a manual time that Advance moves,
 * or the system clock plus a fixed offset. The calls that touch this state hold gMutex, so a
 * reader sees the mode and its time change together. ParseIso and FormatIso work on their
 * arguments alone and need no lock.
 */
#include "platform/core/Clock.h"

#include <cstdio>
#include <mutex>

namespace zb {
namespace {
std::mutex gMutex;
bool gManual = false;
Clock::TimePoint gManualNow{};
std::chrono::microseconds gOffset{0};

Clock::TimePoint SystemNow() {
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}
}  // namespace

Clock::TimePoint Clock::NowUtc() {
    std::lock_guard lock(gMutex);
    return gManual ? gManualNow : SystemNow() + gOffset;
}

void Clock::SetManual(TimePoint start) {
    std::lock_guard lock(gMutex);
    gManual = true;
    gManualNow = start;
}

void Clock::SetSystem(std::optional<TimePoint> start) {
    std::lock_guard lock(gMutex);
    gManual = false;
    // With 09:00 on the system clock and a start of 10:00 the offset is one hour, which NowUtc
    // then adds to each reading.
    gOffset = start ? *start - SystemNow() : std::chrono::microseconds{0};
}

void Clock::Advance(std::chrono::microseconds by) {
    std::lock_guard lock(gMutex);
    if (gManual) gManualNow += by;
}

bool Clock::manual() {
    std::lock_guard lock(gMutex);
    return gManual;
}

std::optional<Clock::TimePoint> Clock::ParseIso(std::string_view text) {
    int y, mo, d, h, mi, s;
    char tail[40] = {0};
    std::string str(text.substr(0, 60));
    // Six conversions are enough because the tail is optional; %39s leaves room for the terminator
    // in `tail`.
    if (std::sscanf(str.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%39s", &y, &mo, &d, &h, &mi, &s, tail) < 6) return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || y < 1 || h < 0 || mi < 0 || s < 0)
        return std::nullopt;
    std::string rest = tail;
    long long micros = 0;
    if (!rest.empty() && rest[0] == '.') {
        size_t i = 1;
        // ".25" gives 2 * 100000 + 5 * 10000 = 250000; after six digits the scale is 0 and further
        // digits add nothing.
        long long scale = 100000;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
            micros += (rest[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        rest = rest.substr(i);
    }
    if (rest != "Z" && rest != "+00:00" && !rest.empty()) return std::nullopt;
    using namespace std::chrono;
    year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Catches days that the range test lets through, such as 30 February.
    if (!ymd.ok()) return std::nullopt;
    auto t = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} + microseconds{micros};
    return time_point_cast<microseconds>(t);
}

std::string Clock::FormatIso(TimePoint t) {
    using namespace std::chrono;
    // floor keeps the remainder non-negative for times before 1970 too.
    auto days = floor<std::chrono::days>(t);
    year_month_day ymd{days};
    auto rem = t - days;
    auto h = duration_cast<hours>(rem);
    rem -= h;
    auto m = duration_cast<minutes>(rem);
    rem -= m;
    auto s = duration_cast<seconds>(rem);
    rem -= s;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%07lldZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(h.count()),
                  static_cast<int>(m.count()), static_cast<int>(s.count()), static_cast<long long>(rem.count()) * 10);
    return buf;
}

}  // namespace zb
