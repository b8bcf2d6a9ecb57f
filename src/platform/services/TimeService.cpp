#include "platform/services/TimeService.h"

#include "platform/net/Http.h"
#include "platform/services/Settings.h"

namespace zb {
namespace {
constexpr size_t kDayKeyLine = 12;        // the 13th line, counted from 0
constexpr size_t kDayKeyStart = 14;       // characters 15 to 24, counted from 1
constexpr size_t kDayKeyLength = 10;
constexpr size_t kShortestDayKeyLine = 25;
// A host that moved may send the request on; a longer chain is taken as a failure.
constexpr int kMaxRedirects = 3;
}  // namespace

TimeService::TimeService(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {}

TimeService::TimeService() : TimeService(Settings::Current().timeService) {}

std::string TimeService::Url() const { return JoinUrl(baseUrl_, kPath); }

void TimeService::Fetch(std::function<void(const TimeReply&)> onMainThread) const {
    HttpRequest request;
    request.url = Url();
    request.connectTimeoutMs = connectTimeoutMs;
    request.totalTimeoutMs = totalTimeoutMs;
    request.maxRedirects = kMaxRedirects;
    Http::Send(std::move(request), [onMainThread = std::move(onMainThread)](const HttpResponse& response) {
        TimeReply reply;
        if (response.Ok()) {
            reply.text = response.body;
        } else {
            reply.error = response.error;
        }
        if (onMainThread) onMainThread(reply);
    });
}

std::optional<std::string> TimeService::DayKey(std::string_view reply) {
    // A "\r" that is not followed by "\n" stays part of its line.
    std::string_view rest = reply;
    for (size_t line = 0;; ++line) {
        const size_t end = rest.find('\n');
        std::string_view text = rest.substr(0, end);
        if (end != std::string_view::npos && !text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (line == kDayKeyLine) {
            if (text.size() < kShortestDayKeyLine) return std::nullopt;
            return std::string(text.substr(kDayKeyStart, kDayKeyLength));
        }
        if (end == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(end + 1);
    }
}

}  // namespace zb
