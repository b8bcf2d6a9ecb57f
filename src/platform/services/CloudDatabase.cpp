/*
 * Reads and replaces JSON values in a REST database, addressing each by a URL built from path
 * segments. Get and Put both end in Send, which checks the settings and the path, sends the
 * request and turns the response into a DatabaseReply. Failures found before sending are posted to
 * the main thread, so the callback never runs inside the call. The base URL and id token are read
 * when a request is made, so they must be set before it.
 */
#include "platform/services/CloudDatabase.h"

#include "platform/core/MainThread.h"
#include "platform/net/Http.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zb {
namespace {

// The realtime database answers errors as {"error":"Permission denied"}.
std::string ServiceMessage(std::string_view body) {
    const auto reply = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (!reply.is_object()) return {};
    const auto error = reply.find("error");
    return error != reply.end() && error->is_string() ? error->get<std::string>() : std::string();
}

}  // namespace

// Holds no data; only its lifetime matters. Callbacks keep a weak pointer to it, which stops
// locking once the CloudDatabase is destroyed.
struct CloudDatabase::State {};

CloudDatabase::CloudDatabase(CloudDatabaseSettings settings)
    : settings_(std::move(settings)), state_(std::make_shared<State>()) {}

CloudDatabase::CloudDatabase() : CloudDatabase(Settings::Current().cloudDatabase) {}

CloudDatabase::~CloudDatabase() = default;

bool CloudDatabase::Configured() const { return !settings_.url.empty(); }

void CloudDatabase::SetBaseUrl(std::string url) { settings_.url = std::move(url); }

// Takes effect from the next request; one already sent carries the token that was put in its URL.
void CloudDatabase::SetIdToken(std::string idToken) { idToken_ = std::move(idToken); }

bool CloudDatabase::ValidSegment(std::string_view segment) {
    if (segment.empty()) return false;
    return std::none_of(segment.begin(), segment.end(), [](char ch) {
        // Plain char may be signed, and a UTF-8 byte such as 0xC3 would then be negative and pass
        // for a control character below 0x20.
        const auto c = static_cast<unsigned char>(ch);
        return c == '/' || c == '.' || c < 0x20 || c == 0x7f;
    });
}

std::optional<std::string> CloudDatabase::Url(std::string_view base, const Path& path, std::string_view idToken) {
    // An empty path would name the root of the database, where a Put would replace everything, so
    // it is refused like a bad segment.
    if (path.empty() || !std::all_of(path.begin(), path.end(), [](const std::string& s) { return ValidSegment(s); })) {
        return std::nullopt;
    }
    std::string tail;
    for (const std::string& segment : path) {
        // Segments are never empty here, so `tail` is empty only before the first one: {"users","a
        // b"} becomes "users/a%20b".
        if (!tail.empty()) tail += '/';
        tail += PercentEncode(segment);
    }
    std::string url = JoinUrl(base, tail) + ".json";
    if (!idToken.empty()) url += "?auth=" + PercentEncode(idToken);
    return url;
}

void CloudDatabase::Get(const Path& path, Callback onMainThread) { Send("GET", path, {}, std::move(onMainThread)); }

void CloudDatabase::Put(const Path& path, std::string jsonText, Callback onMainThread) {
    // Checked before the settings and path, so bad text reports "invalid value" even when no URL
    // is set. Empty text is not JSON either, so a PUT always reaches Send with a body and gets its
    // Content-Type there.
    if (!nlohmann::json::accept(jsonText)) {
        DatabaseReply reply;
        reply.error = "cloud database: invalid value";
        std::weak_ptr<State> weak = state_;
        MainThread::Post([weak, onMainThread, reply] {
            if (weak.lock() && onMainThread) onMainThread(reply);
        });
        return;
    }
    Send("PUT", path, std::move(jsonText), std::move(onMainThread));
}

void CloudDatabase::Send(std::string method, const Path& path, std::string body, Callback onMainThread) {
    std::weak_ptr<State> weak = state_;
    auto finish = [weak, onMainThread](const DatabaseReply& reply) {
        if (weak.lock() && onMainThread) onMainThread(reply);
    };
    const std::optional<std::string> url = Url(settings_.url, path, idToken_);
    if (!Configured() || !url) {
        DatabaseReply reply;
        // A missing URL is reported ahead of a bad path when both apply.
        reply.error = Configured() ? "cloud database: invalid path" : "cloud database: not configured";
        MainThread::Post([finish, reply] { finish(reply); });
        return;
    }

    HttpRequest request;
    request.method = std::move(method);
    request.url = *url;
    if (!body.empty()) request.headers = {{"Content-Type", "application/json"}};
    request.body = std::move(body);
    request.connectTimeoutMs = connectTimeoutMs;
    request.totalTimeoutMs = totalTimeoutMs;
    // Copied because SetIdToken may replace the member while the request runs, and the token to
    // mask is the one that was sent.
    const std::string idToken = idToken_;
    Http::Send(std::move(request), [finish, idToken](const HttpResponse& response) {
        DatabaseReply reply;
        reply.status = response.status;
        reply.cancelled = response.cancelled;
        if (response.Ok()) {
            // DatabaseReply::Ok() looks only at `error`, so a body that is not JSON, an empty one
            // included, has to set it even though the HTTP request succeeded.
            if (nlohmann::json::accept(response.body)) {
                reply.json = response.body;
            } else {
                reply.error = "cloud database: malformed reply";
            }
        } else if (const std::string message = ServiceMessage(response.body); !message.empty()) {
            reply.error = "cloud database: " + response.error + " (" + PlainLine(HideSecrets(message, {idToken})) + ")";
        } else {
            reply.error = "cloud database: " + response.error;
        }
        finish(reply);
    });
}

}  // namespace zb
