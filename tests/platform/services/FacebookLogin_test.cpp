/*
 * Tests the device login from the code request through the status polls to the user request, with
 * Graph playing the server over loopback HTTP. Each Graph is given a script of status replies,
 * which decides how the login ends, and counts the requests on its three routes, so a test can
 * also show what was not sent. Callbacks arrive while the test pumps; StartAndWait collects them
 * in an Outcome. Further tests cover cancelling, a second start, a kept token and a login object
 * destroyed while a request is on its way.
 */
#include "platform/services/FacebookLogin.h"

#include "platform/net/Http.h"
#include "platform/net/LoopbackServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>

namespace {

constexpr const char* kAppId = "123";
constexpr const char* kClientToken = "ct-secret-777";
constexpr const char* kUserToken = "EAAB-user-token";
const std::vector<std::string> kPermissions = {"public_profile", "email", "user_friends"};

// Pending and expired both arrive as errors with status 400, so the client has to tell "keep
// polling" from "give up" by the body and not by the HTTP status.
const std::string kPending =
    R"({"error":{"message":"User has not yet authorized your application","code":31,"error_subcode":1349174,"error_user_title":"Device Login Authorization Pending"}})";
const std::string kExpired = R"({"error":{"message":"This request requires a new code","code":463,"error_subcode":1349152}})";
const std::string kAuthorized = std::string(R"({"access_token":")") + kUserToken + R"(","expires_in":5183944})";

// Stands in for the Graph API's device login: checks the app token, the scope and the code, and
// answers the status polls from a script, one reply a poll (the last one repeats).
class Graph {
public:
    // The script must hold at least one reply, because a poll reads its front without checking for
    // an empty queue. expiresIn is captured by value, as the handler runs long after the
    // constructor has returned.
    explicit Graph(std::deque<std::pair<int, std::string>> statusReplies, int expiresIn = 420)
        : statuses_(std::move(statusReplies)) {
        peer.server.Post("/v2.6/device/login", [this, expiresIn](const httplib::Request& req, httplib::Response& res) {
            ++codeRequests;
            {
                std::lock_guard lock(mutex_);
                scope = req.get_param_value("scope");
            }
            // The app token is the id and the client token joined by a bar, here
            // "123|ct-secret-777". Both POST routes demand it.
            if (req.get_param_value("access_token") != std::string(kAppId) + "|" + kClientToken) {
                res.status = 400;
                res.set_content(R"({"error":{"message":"Invalid OAuth access token","code":190}})", "application/json");
                return;
            }
            // The interval of 1 keeps the polls, and so the tests, short. expires_in comes from
            // the test, so a code can be made to run out quickly.
            res.set_content(R"({"code":"DEV-CODE","user_code":"ABCD-EFGH","verification_uri":"https://www.facebook.com/device","expires_in":)" +
                                std::to_string(expiresIn) + R"(,"interval":1})",
                            "application/json");
        });
        peer.server.Post("/v2.6/device/login_status", [this](const httplib::Request& req, httplib::Response& res) {
            // Counted before the checks, so a poll with a wrong code or app token would show in
            // the total too.
            ++polls;
            std::lock_guard lock(mutex_);
            if (req.get_param_value("access_token") != std::string(kAppId) + "|" + kClientToken ||
                req.get_param_value("code") != "DEV-CODE") {
                res.status = 400;
                res.set_content(R"({"error":{"message":"bad poll","code":100}})", "application/json");
                return;
            }
            // Copies the pair, because pop_front() destroys the element and a reference to it
            // would dangle. With {pending, authorized} the first poll gets 400 and the second 200;
            // the last entry is never removed, so every later poll gets 200 again.
            const auto [status, body] = statuses_.front();
            if (statuses_.size() > 1) statuses_.pop_front();
            res.status = status;
            res.set_content(body, "application/json");
        });
        peer.server.Get("/me", [this](const httplib::Request& req, httplib::Response& res) {
            ++userRequests;
            const std::string token = req.get_param_value("access_token");
            // The field list is compared as text, so a change in its order or content in the
            // client makes every login in these tests fail here.
            if (token != kUserToken || req.get_param_value("fields") != "id,name,email") {
                res.status = 400;
                // The refusal quotes the token back, which gives the resume test something to look
                // for in the error.
                res.set_content(R"({"error":{"message":"Invalid OAuth access token: )" + token + R"(","code":190}})",
                                "application/json");
                return;
            }
            res.set_content(R"({"id":"1234","name":"Player","email":"p@example.com"})", "application/json");
        });
        peer.Start();
    }

    zb::FacebookSettings Settings() const {
        zb::FacebookSettings settings;
        settings.appId = kAppId;
        settings.clientToken = kClientToken;
        settings.graphUrl = peer.Url();
        return settings;
    }
    // Copies under the lock, since the handler writes scope on the server's thread.
    std::string Scope() {
        std::lock_guard lock(mutex_);
        return scope;
    }

    zbtest::LoopbackServer peer;
    std::atomic<int> codeRequests{0};
    std::atomic<int> polls{0};
    std::atomic<int> userRequests{0};

private:
    std::mutex mutex_;
    std::string scope;
    std::deque<std::pair<int, std::string>> statuses_;
};

// Either part may stay empty: a login that cannot start has a result but no code.
struct Outcome {
    std::optional<zb::FacebookDeviceCode> code;
    std::optional<zb::FacebookLoginResult> result;
};

// Starts a login and pumps until its result is in, whether or not Start() accepted it, because a
// refused start reports through the callback as well. The code callback may have run by then or
// not; callers check outcome.code.
Outcome StartAndWait(zb::FacebookLogin& login, bool* started = nullptr) {
    Outcome outcome;
    const bool ok = login.Start(
        kPermissions, [&](const zb::FacebookDeviceCode& c) { outcome.code = c; },
        [&](const zb::FacebookLoginResult& r) { outcome.result = r; });
    if (started) *started = ok;
    // The client spaces its polls by the interval from the server, so a login with several polls
    // takes seconds and gets a longer limit than the default.
    EXPECT_TRUE(zbtest::PumpUntil([&] { return outcome.result.has_value(); }, std::chrono::seconds(15)));
    return outcome;
}

}  // namespace

TEST(FacebookLogin, DeviceLoginShowsTheCodeThenPollsUntilAuthorized) {
    // One pending reply before the authorization proves that the client goes on polling after a
    // 400; the count of two polls below confirms it.
    Graph graph({{400, kPending}, {200, kAuthorized}});
    zb::FacebookLogin login(graph.Settings());
    ASSERT_TRUE(login.Initialized());

    bool started = false;
    const Outcome outcome = StartAndWait(login, &started);
    EXPECT_TRUE(started);
    ASSERT_TRUE(outcome.code);
    EXPECT_EQ(outcome.code->userCode, "ABCD-EFGH");
    EXPECT_EQ(outcome.code->verificationUri, "https://www.facebook.com/device");
    EXPECT_EQ(outcome.code->expiresInSeconds, 420);
    EXPECT_EQ(outcome.code->intervalSeconds, 1);
    // The permissions travel as one comma-separated value in the order they were given.
    EXPECT_EQ(graph.Scope(), "public_profile,email,user_friends");

    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.result->status, zb::FacebookLoginStatus::LoggedIn) << outcome.result->error;
    EXPECT_EQ(outcome.result->user.id, "1234");
    EXPECT_EQ(outcome.result->user.name, "Player");
    EXPECT_EQ(outcome.result->user.email, "p@example.com");
    EXPECT_EQ(graph.polls.load(), 2);
    EXPECT_TRUE(login.LoggedIn());
    EXPECT_FALSE(login.InProgress());
    EXPECT_EQ(login.AccessToken(), kUserToken);
    // The user's data comes from the separate user request that follows the authorization, so
    // LoggedIn is reported only after that answer is in.
    EXPECT_EQ(login.User().id, "1234");

    login.LogOut();
    EXPECT_FALSE(login.LoggedIn());
    EXPECT_EQ(login.AccessToken(), "");
}

TEST(FacebookLogin, PollingEndsOnExpiryRefusalOrAMalformedReply) {
    struct Case {
        const char* name;
        std::deque<std::pair<int, std::string>> statuses;
        int expiresIn;
        zb::FacebookLoginStatus status;
        std::string errorHas;
    };
    // Covers the ways a poll can end the login. In the second row the server says pending for
    // ever, so only the client's own count of the 1 second lifetime can stop it. The refusal
    // quotes "123|ct-secret-777": its message must get through without the client token. The 502
    // page is not JSON either, but is reported by its status and not as a malformed reply.
    const Case cases[] = {
        {"code expired", {{400, kExpired}}, 420, zb::FacebookLoginStatus::Expired, "expired"},
        {"still pending when the code runs out", {{400, kPending}}, 1, zb::FacebookLoginStatus::Expired, "expired"},
        {"refused, echoing the app token",
         {{400, std::string(R"({"error":{"message":"Login refused for app )") + kAppId + "|" + kClientToken +
                    R"(","code":190}})"}},
         420, zb::FacebookLoginStatus::Refused, "Login refused for app"},
        {"not JSON", {{200, "<html>oops</html>"}}, 420, zb::FacebookLoginStatus::Failed, "malformed status reply"},
        {"no token and no error", {{200, "{}"}}, 420, zb::FacebookLoginStatus::Failed, "malformed status reply"},
        {"server error page", {{502, "bad gateway"}}, 420, zb::FacebookLoginStatus::Failed, "HTTP status 502"},
    };
    for (const Case& c : cases) {
        // Each case needs its own Graph, since the script is used up by the polls and the counters
        // start from zero.
        Graph graph(c.statuses, c.expiresIn);
        zb::FacebookLogin login(graph.Settings());
        const Outcome outcome = StartAndWait(login);
        ASSERT_TRUE(outcome.result) << c.name;
        EXPECT_EQ(outcome.result->status, c.status) << c.name << ": " << outcome.result->error;
        EXPECT_NE(outcome.result->error.find(c.errorHas), std::string::npos) << outcome.result->error;
        EXPECT_EQ(outcome.result->error.find(kClientToken), std::string::npos) << outcome.result->error;
        EXPECT_FALSE(login.LoggedIn()) << c.name;
        // Without an access token there is nothing to ask the user data with, so the user request
        // must not be sent.
        EXPECT_EQ(graph.userRequests.load(), 0) << c.name;
    }
}

TEST(FacebookLogin, WithoutAppIdAndClientTokenNothingStarts) {
    Graph graph({{200, kAuthorized}});
    // The first round clears the app id and the second the client token: one of the two is not
    // enough.
    for (const bool withAppId : {false, true}) {
        zb::FacebookSettings settings = graph.Settings();
        (withAppId ? settings.clientToken : settings.appId).clear();
        zb::FacebookLogin login(settings);
        EXPECT_FALSE(login.Initialized());
        // Starts out as true, so that the false checked below can only come from Start().
        bool started = true;
        const Outcome outcome = StartAndWait(login, &started);
        EXPECT_FALSE(started);
        ASSERT_TRUE(outcome.result);
        EXPECT_EQ(outcome.result->status, zb::FacebookLoginStatus::NotInitialized);
        EXPECT_FALSE(outcome.code);

        std::optional<zb::FacebookLoginResult> resumed;
        // Resume follows the same rule as Start(): it returns false, yet still delivers
        // NotInitialized through the callback.
        EXPECT_FALSE(login.Resume(kUserToken, [&](const zb::FacebookLoginResult& r) { resumed = r; }));
        ASSERT_TRUE(zbtest::PumpUntil([&] { return resumed.has_value(); }));
        EXPECT_EQ(resumed->status, zb::FacebookLoginStatus::NotInitialized);
    }
    // The three counters are summed over both rounds, so a single request on any route would fail
    // the test.
    EXPECT_EQ(graph.codeRequests.load() + graph.polls.load() + graph.userRequests.load(), 0);
}

TEST(FacebookLogin, CancelledLoginIgnoresALaterAuthorization) {
    // The very first poll would authorize, so if the cancelled login still listened to it, the
    // user would end up logged in.
    Graph graph({{200, kAuthorized}});
    zb::FacebookLogin login(graph.Settings());
    std::optional<zb::FacebookLoginResult> result;
    bool codeShown = false;
    login.Start(kPermissions, [&](const zb::FacebookDeviceCode&) { codeShown = true; },
                [&](const zb::FacebookLoginResult& r) { result = r; });
    // Cancels only after the code has been shown, when the code request is done and the next step
    // is a poll.
    ASSERT_TRUE(zbtest::PumpUntil([&] { return codeShown; }));
    login.Cancel();
    // The login stops counting as running at once, even before the Cancelled result has been seen
    // by the caller.
    EXPECT_FALSE(login.InProgress());
    ASSERT_TRUE(zbtest::PumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->status, zb::FacebookLoginStatus::Cancelled);

    // The poll already scheduled still reaches the server; its authorization must not log in.
    ASSERT_TRUE(zbtest::PumpUntil([&] { return graph.polls.load() == 1; }));
    // The server having seen the poll is not enough: its reply must also have been handled here
    // before the checks below mean anything.
    EXPECT_TRUE(zbtest::PumpUntil([] { return zb::Http::Pending() == 0; }));
    EXPECT_FALSE(login.LoggedIn());
    EXPECT_EQ(graph.userRequests.load(), 0);
}

TEST(FacebookLogin, SecondStartWhileOneRunsIsRefused) {
    Graph graph({{400, kPending}, {200, kAuthorized}});
    zb::FacebookLogin login(graph.Settings());
    std::optional<zb::FacebookLoginResult> first;
    std::optional<zb::FacebookLoginResult> second;
    // The code callback is left empty here, so the login must run to its end without one.
    EXPECT_TRUE(login.Start(kPermissions, {}, [&](const zb::FacebookLoginResult& r) { first = r; }));
    EXPECT_FALSE(login.Start(kPermissions, {}, [&](const zb::FacebookLoginResult& r) { second = r; }));
    // Waits for both results, since the refused start has to report to its own callback without
    // disturbing the login that is running.
    ASSERT_TRUE(zbtest::PumpUntil([&] { return first.has_value() && second.has_value(); }, std::chrono::seconds(15)));
    EXPECT_EQ(second->status, zb::FacebookLoginStatus::Failed);
    EXPECT_EQ(first->status, zb::FacebookLoginStatus::LoggedIn) << first->error;
    // One code request in total: the second start sent nothing.
    EXPECT_EQ(graph.codeRequests.load(), 1);
}

TEST(FacebookLogin, ResumeChecksAKeptTokenWithTheUserRequest) {
    Graph graph({{200, kAuthorized}});
    struct Case {
        const char* name;
        std::string token;
        bool reachable;
        zb::FacebookLoginStatus status;
    };
    // Separates a token the server rejects (Refused) from a check that could not be made (Failed),
    // so that being offline need not cost the user the kept login.
    const Case cases[] = {
        {"a good token", kUserToken, true, zb::FacebookLoginStatus::LoggedIn},
        {"a revoked token", "EAAB-revoked-token", true, zb::FacebookLoginStatus::Refused},
        {"nothing listens", kUserToken, false, zb::FacebookLoginStatus::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zb::FacebookSettings settings = graph.Settings();
        // Nothing accepts connections at this URL, so the user request fails without any reply
        // from a server.
        if (!c.reachable) settings.graphUrl = zbtest::ClosedPortUrl();
        zb::FacebookLogin login(settings);
        // The kept login counts at once, as the SDK's cached token does, until the check says no.
        ASSERT_TRUE(login.Restore(c.token, {"1234", "Kept", ""}));
        EXPECT_TRUE(login.LoggedIn());
        EXPECT_EQ(login.User().name, "Kept");
        std::optional<zb::FacebookLoginResult> result;
        EXPECT_TRUE(login.Resume(c.token, [&](const zb::FacebookLoginResult& r) { result = r; }));
        ASSERT_TRUE(zbtest::PumpUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result->status, c.status) << result->error;
        EXPECT_EQ(result->error.find(c.token), std::string::npos) << result->error;
        // The token is still in place after all three outcomes, even a refusal, so Resume only
        // reports and a caller that wants to drop the login must do so itself.
        EXPECT_EQ(login.AccessToken(), c.token);
        if (c.status == zb::FacebookLoginStatus::LoggedIn) {
            EXPECT_EQ(login.User().name, "Player") << "the check brings the user up to date";
        } else if (c.status == zb::FacebookLoginStatus::Refused) {
            EXPECT_NE(result->error.find("Invalid OAuth access token"), std::string::npos) << result->error;
        }
    }
    // Checking a kept token must not fall back to a new device login, not even after a refusal.
    EXPECT_EQ(graph.codeRequests.load(), 0);

    zb::FacebookLogin unconfigured(zb::FacebookSettings{});
    // Restore turns down what could not work as a login: an object without settings, an empty
    // token and a user without data. It returns false and leaves the object logged out.
    EXPECT_FALSE(unconfigured.Restore(kUserToken, {"1234", "Kept", ""}));
    EXPECT_FALSE(unconfigured.LoggedIn());
    zb::FacebookLogin login(graph.Settings());
    EXPECT_FALSE(login.Restore("", {"1234", "Kept", ""}));
    EXPECT_FALSE(login.Restore(kUserToken, {}));
    EXPECT_FALSE(login.LoggedIn());
}

TEST(FacebookLogin, CallbacksOfADestroyedLoginNeverRun) {
    Graph graph({{400, kPending}, {200, kAuthorized}});
    bool called = false;
    {
        zb::FacebookLogin login(graph.Settings());
        // Both callbacks set the same flag, which outlives the login, so either of them running
        // late would be noticed.
        login.Start(kPermissions, [&](const zb::FacebookDeviceCode&) { called = true; },
                    [&](const zb::FacebookLoginResult&) { called = true; });
    }
    // Waits until the code request has arrived, so the test covers a reply that comes back to a
    // login that is gone, and not a request that was never sent.
    ASSERT_TRUE(zbtest::PumpUntil([&] { return graph.codeRequests.load() == 1; }));
    EXPECT_TRUE(zbtest::PumpUntil([] { return zb::Http::Pending() == 0; }));
    EXPECT_FALSE(called);
    // The code reply is what leads to polling. It came after the login was destroyed, so no poll
    // may follow, unlike the cancelled login above, whose poll was already scheduled.
    EXPECT_EQ(graph.polls.load(), 0);
}
