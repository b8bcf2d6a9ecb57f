/*
 * Trades a Facebook access token, or the refresh token of an earlier session, for a cloud user
 * over HTTP, and remembers the user last obtained. Both requests take the same route: Finishing
 * wraps the caller's callback, RefusedUnconfigured answers at once when there is no API key, and
 * otherwise the HTTP completion builds a CloudSignInResult and passes it to the wrapper. The
 * wrapper stores a new user in State before the caller hears of it. Completions hold State only
 * weakly, so destroying the CloudAuth silences those still on their way.
 */
#include "platform/services/CloudAuth.h"

#include "platform/core/MainThread.h"
#include "platform/net/Http.h"

#include <nlohmann/json.hpp>

namespace zb {
namespace {

using nlohmann::json;

// A field of another type, such as a number or null, reads as empty just like a missing one, so
// callers need to test only for emptiness and get() never meets a wrong type.
std::string StringField(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The service's own reason, from {"error":{"message":"..."}}; empty when there is none.
std::string ServiceMessage(std::string_view body) {
    // The last argument turns exceptions off: text that is not JSON gives a discarded value, which
    // is no object and so ends in the same empty return as an array would.
    const json reply = json::parse(body.begin(), body.end(), nullptr, false);
    if (!reply.is_object()) return {};
    const auto error = reply.find("error");
    if (error == reply.end() || !error->is_object()) return {};
    return StringField(*error, "message");
}

}  // namespace

struct CloudAuth::State {
    std::optional<CloudUser> user;
};

CloudAuth::CloudAuth(CloudAuthSettings settings)
    : settings_(std::move(settings)), state_(std::make_shared<State>()) {}

CloudAuth::CloudAuth() : CloudAuth(Settings::Current().cloudAuth) {}

CloudAuth::~CloudAuth() = default;

bool CloudAuth::Configured() const { return !settings_.apiKey.empty(); }

// The reference points into State, so what it shows changes when a later sign-in succeeds or
// SignOut runs; copy the user to keep it.
const std::optional<CloudUser>& CloudAuth::CurrentUser() const { return state_->user; }

void CloudAuth::SignOut() { state_->user.reset(); }

std::optional<CloudUser> CloudAuth::ParseReply(std::string_view body) {
    const json reply = json::parse(body.begin(), body.end(), nullptr, false);
    if (!reply.is_object()) return std::nullopt;
    CloudUser user;
    user.userId = StringField(reply, "localId");
    user.idToken = StringField(reply, "idToken");
    // An empty string counts as missing: {"localId":"u1","idToken":""} gives no user. The three
    // fields read below may stay empty.
    if (user.userId.empty() || user.idToken.empty()) return std::nullopt;
    user.displayName = StringField(reply, "displayName");
    user.email = StringField(reply, "email");
    user.refreshToken = StringField(reply, "refreshToken");
    return user;
}

CloudAuth::Callback CloudAuth::Finishing(Callback onMainThread) const {
    std::weak_ptr<State> weak = state_;
    // Captures no `this`, since the completion can outlive the CloudAuth.
    return [weak, onMainThread](const CloudSignInResult& result) {
        const auto state = weak.lock();
        if (!state) return;  // the service is gone: nobody waits for this any more
        // A failed result leaves the earlier user in place, so a failed renewal does not sign
        // anyone out. When two requests overlap, the one that finishes last decides the user.
        if (result.user) state->user = result.user;
        if (onMainThread) onMainThread(result);
    };
}

bool CloudAuth::RefusedUnconfigured(const std::string& what, const Callback& finish) const {
    if (Configured()) return false;
    CloudSignInResult result;
    result.error = what + ": not configured";
    // Both values are captured by copy because `finish` is a reference to the caller's local,
    // which is gone by the time the posted task runs.
    MainThread::Post([finish, result] { finish(result); });
    return true;
}

void CloudAuth::SignInWithFacebook(const std::string& facebookAccessToken, Callback onMainThread) {
    const Callback finish = Finishing(std::move(onMainThread));
    if (RefusedUnconfigured("cloud sign-in", finish)) return;

    // postBody is a form-encoded string inside the JSON, so the token is percent-encoded first; an
    // "&" in it would otherwise start a new form field. dump() then does the JSON escaping.
    const json body = {
        {"postBody", "access_token=" + PercentEncode(facebookAccessToken) + "&providerId=facebook.com"},
        {"requestUri", "http://localhost"},
        {"returnIdpCredential", true},
        {"returnSecureToken", true},
    };
    HttpRequest request;
    request.method = "POST";
    request.url = JoinUrl(settings_.url, "/v1/accounts:signInWithIdp") + "?key=" + PercentEncode(settings_.apiKey);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body.dump();
    request.connectTimeoutMs = connectTimeoutMs;
    request.totalTimeoutMs = totalTimeoutMs;

    // The completion needs the key to mask it, and takes a copy because settings_ goes away with
    // the object.
    const std::string apiKey = settings_.apiKey;
    Http::Send(std::move(request), [finish, apiKey, facebookAccessToken](const HttpResponse& response) {
        CloudSignInResult result;
        result.cancelled = response.cancelled;
        if (response.Ok()) {
            result.user = ParseReply(response.body);
            if (!result.user) result.error = "cloud sign-in: malformed reply";
        } else if (const std::string message = ServiceMessage(response.body); !message.empty()) {
            // The service's text may quote what it was sent, so both secrets of this request are
            // given to HideSecrets before the text enters `error`.
            result.error = "cloud sign-in refused: " + PlainLine(HideSecrets(message, {facebookAccessToken, apiKey}));
        } else {
            result.error = "cloud sign-in: " + response.error;
        }
        finish(result);
    });
}

void CloudAuth::Refresh(const CloudUser& user, Callback onMainThread) {
    const Callback finish = Finishing(std::move(onMainThread));
    if (RefusedUnconfigured("cloud session renewal", finish)) return;

    HttpRequest request;
    request.method = "POST";
    request.url = JoinUrl(settings_.tokenUrl, "/v1/token") + "?key=" + PercentEncode(settings_.apiKey);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = "grant_type=refresh_token&refresh_token=" + PercentEncode(user.refreshToken);
    request.connectTimeoutMs = connectTimeoutMs;
    request.totalTimeoutMs = totalTimeoutMs;

    const std::string apiKey = settings_.apiKey;
    // `user` is captured by value: the renewal reply brings tokens and a user id, so the display
    // name and e-mail can come only from this copy.
    Http::Send(std::move(request), [finish, apiKey, user](const HttpResponse& response) {
        CloudSignInResult result;
        result.cancelled = response.cancelled;
        if (response.Ok()) {
            const json reply = json::parse(response.body, nullptr, false);
            CloudUser renewed = user;
            if (reply.is_object()) {
                renewed.idToken = StringField(reply, "id_token");
                // The old refresh token stays when the reply brings no new one, so the session can
                // still be renewed next time.
                if (std::string next = StringField(reply, "refresh_token"); !next.empty()) renewed.refreshToken = next;
            }
            const std::string userId = reply.is_object() ? StringField(reply, "user_id") : std::string();
            // A reply that names no user is accepted, but one that names another is not: renewing
            // "u1" and getting user_id "u2" fails, so one player's session never turns into
            // another's.
            if (renewed.idToken.empty() || (!userId.empty() && userId != user.userId)) {
                result.error = "cloud session renewal: malformed reply";
            } else {
                result.user = std::move(renewed);
            }
        } else {
            // What the service says of the token itself; a 404 or 429 says nothing about it.
            result.refused = response.status == 400 || response.status == 401 || response.status == 403;
            // The text says "refused" whenever the service gave a reason, whatever the status; a
            // 429 with a message reads so while result.refused stays false. Callers deciding
            // whether to drop a token should go by the flag.
            const std::string message = ServiceMessage(response.body);
            result.error = message.empty()
                               ? "cloud session renewal: " + response.error
                               : "cloud session renewal refused: " +
                                     PlainLine(HideSecrets(message, {user.refreshToken, apiKey}));
        }
        finish(result);
    });
}

}  // namespace zb
