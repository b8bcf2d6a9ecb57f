#pragma once
// The public time service: a plain GET of "<base>/api/timezone/Etc/GMT.txt", whose reply is a
// plain-text list of "name: value" lines about the current time in UTC. Its 13th line reads
// "utc_datetime: 2026-12-23T10:00:00.123456+00:00", so characters 15 to 24 of it are the date.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zb {

/// The outcome of one time request.
struct TimeReply {
    /// The reply body as text (empty on failure).
    std::string text;
    /// Empty on success; otherwise the request's error text (redacted, safe to log).
    std::string error;
    bool Ok() const { return error.empty(); }
};

class TimeService {
public:
    /// The path asked of the service.
    static constexpr std::string_view kPath = "/api/timezone/Etc/GMT.txt";

    /// Talks to the time service at `baseUrl` (a scheme and host, with an optional port or prefix).
    explicit TimeService(std::string baseUrl);
    /// Talks to the time service named by Settings::Current().
    TimeService();

    /// Milliseconds allowed to connect.
    long connectTimeoutMs = 5000;
    /// Milliseconds allowed for the whole request.
    long totalTimeoutMs = 15000;

    /// Sends the GET and calls `onMainThread` once, on the main thread, with the body text or with
    /// the error (network failure, a status other than 2xx, offline). Up to 3 redirects to http or
    /// https addresses are followed; a fourth, or one to another scheme, is an error. The body is
    /// not checked here.
    void Fetch(std::function<void(const TimeReply&)> onMainThread) const;

    /// The full URL that Fetch asks.
    std::string Url() const;

    /// The day key of a reply: the reply split into lines at every "\r\n" and every "\n" (empty
    /// lines kept), its 13th line, and of that the 10 characters from the 15th to the 24th.
    /// Nothing when the reply has fewer than 13 lines or its 13th line has fewer than 25 characters.
    static std::optional<std::string> DayKey(std::string_view reply);

private:
    std::string baseUrl_;
};

}  // namespace zb
