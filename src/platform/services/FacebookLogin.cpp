/*
 * Runs at most one login at a time as a chain of HTTP requests whose replies arrive in callbacks.
 * Start asks for a device code and polls with it until a token arrives; Resume begins with a token
 * it already has. Both paths meet in FetchUser, which asks who the token belongs to before Finish
 * records the login and reports it. Begin gives each login a fresh run number, and ForRun drops
 * replies that carry another one. Callbacks hold the shared state weakly, so destroying the
 * FacebookLogin silences them.
 */
#include "platform/services/FacebookLogin.h"

#include "platform/core/MainThread.h"
#include "platform/net/Http.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace zb {
namespace detail {

using Clock = std::chrono::steady_clock;

// Owned by the FacebookLogin; a request in flight keeps only a weak reference and locks it while
// its reply is handled.
struct FacebookLoginState {
    FacebookSettings settings;
    // Copied from the public timeout fields when a login begins, so changing those fields affects
    // the next login and not the running one.
    long connectTimeoutMs = 0;
    long totalTimeoutMs = 0;

    // Id of the login that is running. Bumped whenever one starts, ends or is cancelled, so that
    // replies of an older login find a different number and are dropped.
    unsigned run = 0;
    bool inProgress = false;
    FacebookLogin::DoneCallback onDone;
    std::string code;                // the device code being polled
    int intervalSeconds = 0;
    Clock::time_point expiresAt;

    // The last accepted login, independent of `inProgress`: a new login can be running while these
    // still describe the earlier one.
    bool loggedIn = false;
    FacebookUser user;
    std::string accessToken;
};

}  // namespace detail

namespace {

using detail::Clock;
using detail::FacebookLoginState;
using nlohmann::json;
using StatePtr = std::shared_ptr<FacebookLoginState>;

// Error subcodes of the status poll.
constexpr int kPending = 1349174;
constexpr int kSlowDown = 1349172;
constexpr int kCodeExpired = 1349152;
constexpr int kDefaultIntervalSeconds = 5;
// Added on each slow-down answer and kept for the rest of the login: an interval of 5 becomes 10,
// then 15.
constexpr int kSlowDownStepSeconds = 5;

std::string AppToken(const FacebookSettings& settings) { return settings.appId + "|" + settings.clientToken; }

std::string StringField(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Accepts JSON integers only: 5 gives 5, while "5", 5.0 and a missing key give 0.
long long IntField(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

// A count of seconds from a reply, kept within a day so that time arithmetic cannot overflow.
int SecondsField(const json& object, const char* key) {
    // 86400 seconds. A reply of 90000 becomes 86400, and -3 becomes 0, the same as a missing
    // field.
    constexpr long long kDay = 24 * 60 * 60;
    return static_cast<int>(std::clamp(IntField(object, key), 0LL, kDay));
}

HttpRequest Request(const FacebookLoginState& state, std::string method, std::string url, std::string form) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    // Must run before `form` is moved into the body, since a moved-from string no longer tells
    // whether there was a form. The GET request passes an empty one and gets no Content-Type.
    if (!form.empty()) request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = std::move(form);
    request.connectTimeoutMs = state.connectTimeoutMs;
    request.totalTimeoutMs = state.totalTimeoutMs;
    return request;
}

FacebookLoginResult Result(FacebookLoginStatus status, std::string error) {
    FacebookLoginResult result;
    result.status = status;
    result.error = error.empty() ? std::string() : "facebook login: " + error;
    return result;
}

// Ends the running login `run` with `result`; `token` is the new access token on LoggedIn.
void Finish(const StatePtr& state, unsigned run, FacebookLoginResult result, std::string token = {}) {
    // Makes a second report impossible: once a run has ended or been cancelled, its number no
    // longer matches and the call does nothing.
    if (state->run != run || !state->inProgress) return;
    state->inProgress = false;
    ++state->run;
    // Other results leave the stored login alone, which is why a restored login survives a refused
    // or failed Resume.
    if (result.status == FacebookLoginStatus::LoggedIn) {
        state->loggedIn = true;
        state->user = result.user;
        state->accessToken = std::move(token);
    }
    // The state is settled and the callback moved out before the call, because `onDone` may start
    // another login, which stores its own callback and run number in the same state.
    auto onDone = std::move(state->onDone);
    state->onDone = nullptr;
    if (onDone) onDone(result);
}

// Runs `handle` with the live state when the reply belongs to the login that is running.
template <typename Handle>
Http::Callback ForRun(const StatePtr& state, unsigned run, Handle handle) {
    // A strong reference here would keep the state alive for as long as a request is pending, and
    // callbacks would run after their FacebookLogin is gone.
    std::weak_ptr<FacebookLoginState> weak = state;
    return [weak, run, handle](const HttpResponse& response) {
        const StatePtr live = weak.lock();
        if (!live || live->run != run || !live->inProgress) return;
        if (response.cancelled) {
            Finish(live, run, Result(FacebookLoginStatus::Cancelled, "cancelled"));
            return;
        }
        handle(live, response);
    };
}

// The reason Facebook gave in {"error":{"message":...}}, made safe to show.
std::string Reason(const FacebookLoginState& state, const json& error, const std::string& userToken) {
    const std::string message = error.is_object() ? StringField(error, "message") : std::string();
    if (message.empty()) return "refused";
    return PlainLine(HideSecrets(message, {state.settings.clientToken, userToken}));
}

std::string FailureText(const FacebookLoginState& state, const HttpResponse& response, const std::string& userToken) {
    const json reply = json::parse(response.body, nullptr, false);
    if (reply.is_object() && reply.contains("error")) return response.error + " (" + Reason(state, reply["error"], userToken) + ")";
    return response.error;
}

// `kept`: the token comes from an earlier run, so a 4xx reply means Facebook refuses it.
void FetchUser(const StatePtr& state, unsigned run, std::string token, bool kept = false) {
    const std::string url = JoinUrl(state->settings.graphUrl, "/me") + "?fields=id,name,email&access_token=" +
                            PercentEncode(token);
    Http::Send(Request(*state, "GET", url, {}),
               ForRun(state, run, [token, kept](const StatePtr& live, const HttpResponse& response) {
                   const unsigned current = live->run;
                   if (!response.Ok()) {
                       // Only a kept token can be refused here; the same 401 for a token just
                       // obtained by polling is reported as Failed. Other statuses, such as 500,
                       // say nothing about the token.
                       const bool refused = kept && (response.status == 400 || response.status == 401 || response.status == 403);
                       Finish(live, current,
                              Result(refused ? FacebookLoginStatus::Refused : FacebookLoginStatus::Failed,
                                     FailureText(*live, response, token)));
                       return;
                   }
                   const json reply = json::parse(response.body, nullptr, false);
                   FacebookLoginResult result = Result(FacebookLoginStatus::LoggedIn, {});
                   if (reply.is_object()) {
                       result.user.id = StringField(reply, "id");
                       result.user.name = StringField(reply, "name");
                       result.user.email = StringField(reply, "email");
                   }
                   // The id is the one required field; name and email may be missing and stay
                   // empty.
                   if (result.user.id.empty()) {
                       Finish(live, current, Result(FacebookLoginStatus::Failed, "malformed user reply"));
                       return;
                   }
                   Finish(live, current, std::move(result), token);
               }));
}

void Poll(const StatePtr& state, unsigned run);

void OnStatus(const StatePtr& state, const HttpResponse& response) {
    const unsigned run = state->run;
    if (response.status == 0) {
        Finish(state, run, Result(FacebookLoginStatus::Failed, response.error));
        return;
    }
    // Parsed whatever the status is, because the error object in the body decides between polling
    // on and giving up.
    const json reply = json::parse(response.body, nullptr, false);
    if (!reply.is_object()) {
        Finish(state, run, Result(FacebookLoginStatus::Failed, response.Ok() ? "malformed status reply" : response.error));
        return;
    }
    // The login is not finished yet: the same run goes on with the user request, so Cancel still
    // works, and a failure there ends the login without storing the token.
    if (const std::string token = StringField(reply, "access_token"); response.Ok() && !token.empty()) {
        FetchUser(state, run, token);
        return;
    }
    const auto error = reply.find("error");
    if (error == reply.end() || !error->is_object()) {
        Finish(state, run, Result(FacebookLoginStatus::Failed, response.Ok() ? "malformed status reply" : response.error));
        return;
    }
    const long long subcode = IntField(*error, "error_subcode");
    if (subcode == kCodeExpired) {
        Finish(state, run, Result(FacebookLoginStatus::Expired, "the code expired"));
    } else if (subcode == kPending || subcode == kSlowDown) {
        if (subcode == kSlowDown) state->intervalSeconds += kSlowDownStepSeconds;
        // The local deadline ends the polling even if the server keeps answering pending. It is
        // tested when a reply arrives, so a request already scheduled may still go out after it.
        if (Clock::now() >= state->expiresAt) {
            Finish(state, run, Result(FacebookLoginStatus::Expired, "the code expired"));
        } else {
            Poll(state, run);
        }
    } else {
        Finish(state, run, Result(FacebookLoginStatus::Refused, Reason(*state, *error, {})));
    }
}

void Poll(const StatePtr& state, unsigned run) {
    const std::string form = "access_token=" + PercentEncode(AppToken(state->settings)) + "&code=" + PercentEncode(state->code);
    // The wait comes before the request, so the first poll, too, is sent one interval after the
    // code was handed to `onCode`.
    Http::SendAfter(std::chrono::seconds(state->intervalSeconds),
                    Request(*state, "POST", JoinUrl(state->settings.graphUrl, "/v2.6/device/login_status"), form),
                    ForRun(state, run, [](const StatePtr& live, const HttpResponse& response) { OnStatus(live, response); }));
}

std::string JoinPermissions(const std::vector<std::string>& permissions) {
    std::string scope;
    for (const std::string& permission : permissions) {
        if (!scope.empty()) scope += ',';
        scope += permission;
    }
    return scope;
}

// Opens a login on `state`, or posts why not. Returns whether it opened.
bool Begin(const StatePtr& state, FacebookLogin::DoneCallback& onDone, long connectTimeoutMs, long totalTimeoutMs) {
    FacebookLoginResult refusal;
    if (!state->settings.Configured()) {
        refusal = Result(FacebookLoginStatus::NotInitialized, "not initialized");
    } else if (state->inProgress) {
        refusal = Result(FacebookLoginStatus::Failed, "a login is already running");
    } else {
        // Callers read the new number from `state->run` right after this returns true. A refused
        // call leaves it alone, so the login that is running is not disturbed.
        state->inProgress = true;
        ++state->run;
        state->onDone = std::move(onDone);
        state->connectTimeoutMs = connectTimeoutMs;
        state->totalTimeoutMs = totalTimeoutMs;
        return true;
    }
    std::weak_ptr<FacebookLoginState> weak = state;
    // Posted rather than called, so the caller has its false return value before `onDone` runs.
    // The weak reference drops the callback if the FacebookLogin is gone by then.
    MainThread::Post([weak, onDone = std::move(onDone), refusal] {
        if (weak.lock() && onDone) onDone(refusal);
    });
    return false;
}

}  // namespace

FacebookLogin::FacebookLogin(FacebookSettings settings) : state_(std::make_shared<FacebookLoginState>()) {
    state_->settings = std::move(settings);
}

FacebookLogin::FacebookLogin() : FacebookLogin(Settings::Current().facebook) {}

// Releases the owning reference, after which replies and posted callbacks fail to lock the state
// and do nothing.
FacebookLogin::~FacebookLogin() = default;

bool FacebookLogin::Initialized() const { return state_->settings.Configured(); }

bool FacebookLogin::Start(const std::vector<std::string>& permissions, CodeCallback onCode, DoneCallback onDone) {
    if (!Begin(state_, onDone, connectTimeoutMs, totalTimeoutMs)) return false;
    const unsigned run = state_->run;
    const std::string form =
        "access_token=" + PercentEncode(AppToken(state_->settings)) + "&scope=" + PercentEncode(JoinPermissions(permissions));
    Http::Send(Request(*state_, "POST", JoinUrl(state_->settings.graphUrl, "/v2.6/device/login"), form),
               ForRun(state_, run, [onCode](const StatePtr& live, const HttpResponse& response) {
                   const unsigned current = live->run;
                   if (!response.Ok()) {
                       Finish(live, current, Result(FacebookLoginStatus::Failed, FailureText(*live, response, {})));
                       return;
                   }
                   const json reply = json::parse(response.body, nullptr, false);
                   FacebookDeviceCode code;
                   if (reply.is_object()) {
                       live->code = StringField(reply, "code");
                       code.userCode = StringField(reply, "user_code");
                       code.verificationUri = StringField(reply, "verification_uri");
                       code.expiresInSeconds = SecondsField(reply, "expires_in");
                       code.intervalSeconds = SecondsField(reply, "interval");
                   }
                   if (!reply.is_object() || live->code.empty() || code.userCode.empty() || code.expiresInSeconds <= 0) {
                       Finish(live, current, Result(FacebookLoginStatus::Failed, "malformed code reply"));
                       return;
                   }
                   // A missing or zero interval falls back to 5 seconds, whereas a missing
                   // lifetime was rejected above: without it there would be no deadline.
                   if (code.intervalSeconds <= 0) code.intervalSeconds = kDefaultIntervalSeconds;
                   live->intervalSeconds = code.intervalSeconds;
                   // Counted from the reply on the steady clock, so changes of the system time do
                   // not move the deadline.
                   live->expiresAt = Clock::now() + std::chrono::seconds(code.expiresInSeconds);
                   if (onCode) onCode(code);
                   // onCode may have cancelled the login.
                   if (live->run == current && live->inProgress) Poll(live, current);
               }));
    return true;
}

bool FacebookLogin::Resume(const std::string& accessToken, DoneCallback onDone) {
    if (!Begin(state_, onDone, connectTimeoutMs, totalTimeoutMs)) return false;
    FetchUser(state_, state_->run, accessToken, true);
    return true;
}

bool FacebookLogin::Restore(const std::string& accessToken, const FacebookUser& user) {
    if (!state_->settings.Configured() || state_->inProgress || accessToken.empty() || user.id.empty()) return false;
    state_->loggedIn = true;
    state_->user = user;
    state_->accessToken = accessToken;
    return true;
}

void FacebookLogin::Cancel() {
    if (!state_->inProgress) return;
    // The request in flight is not aborted; the raised number makes ForRun drop its reply. Because
    // the callback is moved out, a Start right after this call can store its own while the old one
    // still waits to run.
    state_->inProgress = false;
    ++state_->run;
    auto onDone = std::move(state_->onDone);
    state_->onDone = nullptr;
    std::weak_ptr<FacebookLoginState> weak = state_;
    const FacebookLoginResult result = Result(FacebookLoginStatus::Cancelled, "cancelled");
    MainThread::Post([weak, onDone = std::move(onDone), result] {
        if (weak.lock() && onDone) onDone(result);
    });
}

bool FacebookLogin::InProgress() const { return state_->inProgress; }

bool FacebookLogin::LoggedIn() const { return state_->loggedIn; }

const FacebookUser& FacebookLogin::User() const { return state_->user; }

const std::string& FacebookLogin::AccessToken() const { return state_->accessToken; }

void FacebookLogin::LogOut() {
    // Neither `inProgress` nor `run` is touched, so a running login can still succeed and fill
    // these fields again.
    state_->loggedIn = false;
    state_->user = {};
    state_->accessToken.clear();
}

}  // namespace zb
