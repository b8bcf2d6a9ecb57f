/*
 * Drives the cloud sign-in client against an HTTP server on the loopback interface, so requests,
 * replies and callbacks travel their whole route. Each test builds an IdentityToolkit, points a
 * CloudAuth at it through Settings(), sends a request and pumps until the callback has stored a
 * result. The handlers run on the server's thread, which is why the counters are atomic and the
 * recorded request is written under a mutex. The refusals quote the key, the token or the whole
 * form back, which lets the tests check that none of them reaches the error text a caller sees.
 */
#include "platform/services/CloudAuth.h"

#include "platform/net/Http.h"
#include "platform/net/LoopbackServer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>

namespace {

constexpr const char* kApiKey = "AIza-test-key";
constexpr const char* kGoodToken = "EAAB-good-token";

// Stands in for the identity toolkit: checks the key and the request body the way the real
// service reads them, and answers with a user or with {"error":{"message":...}}.
class IdentityToolkit {
public:
    IdentityToolkit() {
        peer.server.Post("/v1/accounts:signInWithIdp", [this](const httplib::Request& req, httplib::Response& res) {
            // Counted before any check, so refused requests count too and a total of zero means
            // that nothing reached this route.
            ++hits;
            {
                std::lock_guard lock(mutex);
                lastBody = req.body;
                lastContentType = req.get_header_value("Content-Type");
            }
            // The key comes first: with a wrong key neither the token nor replyOverride has any
            // effect on the answer.
            if (req.get_param_value("key") != kApiKey) {
                res.status = 400;
                res.set_content(R"({"error":{"code":400,"message":"API key not valid: )" + req.get_param_value("key") + R"("}})",
                                "application/json");
                return;
            }
            // The override goes out without an error status, so the client has to find the fault
            // in the body itself.
            if (!replyOverride.empty()) {
                res.set_content(replyOverride, "application/json");
                return;
            }
            // With exceptions turned off, a body that is not JSON parses to a discarded value.
            // is_object() is false for it, so it ends in the 400 below with an empty postBody
            // instead of throwing on the server thread.
            const auto body = nlohmann::json::parse(req.body, nullptr, false);
            const bool wellFormed = body.is_object() && body.value("requestUri", "") == "http://localhost" &&
                                    body.value("returnIdpCredential", false) && body.value("returnSecureToken", false);
            const std::string postBody = body.is_object() ? body.value("postBody", "") : "";
            // An exact match on the whole form: the only accepted text is
            // "access_token=EAAB-good-token&providerId=facebook.com". Another field order or one
            // extra field is refused.
            if (wellFormed && postBody == std::string("access_token=") + kGoodToken + "&providerId=facebook.com") {
                res.set_content(R"({"federatedId":"http://facebook.com/1234","providerId":"facebook.com",
                    "localId":"uid-42","email":"p@example.com","displayName":"Player",
                    "idToken":"id-token-xyz","refreshToken":"refresh-abc","expiresIn":"3600"})",
                                "application/json");
                return;
            }
            res.status = 400;
            res.set_content(R"({"error":{"code":400,"message":"INVALID_IDP_RESPONSE : bad )" + postBody + R"("}})",
                            "application/json");
        });
        peer.Start();
    }

    // Sets only what a sign-in needs; the refresh test adds tokenUrl itself. The URL comes from
    // the running peer, so the settings are of use only while this object lives.
    zb::CloudAuthSettings Settings(std::string apiKey = kApiKey) const {
        zb::CloudAuthSettings settings;
        settings.url = peer.Url();
        settings.apiKey = std::move(apiKey);
        return settings;
    }

    zbtest::LoopbackServer peer;
    std::atomic<int> hits{0};
    std::mutex mutex;
    std::string lastBody;
    std::string lastContentType;
    std::string replyOverride;  // set before the request, read on the server thread after
};

// Turns the callback into a return value by pumping until it has run. If it never runs, the
// expectation fails the test and a default result is returned, so the caller's own checks can
// still go on.
zb::CloudSignInResult SignIn(zb::CloudAuth& auth, const std::string& token) {
    std::optional<zb::CloudSignInResult> result;
    auth.SignInWithFacebook(token, [&](const zb::CloudSignInResult& r) { result = r; });
    EXPECT_TRUE(zbtest::PumpUntil([&] { return result.has_value(); }));
    return result.value_or(zb::CloudSignInResult{});
}

}  // namespace

TEST(CloudAuth, FacebookTokenSignsInTheCloudUser) {
    IdentityToolkit service;
    zb::CloudAuth auth(service.Settings());
    EXPECT_TRUE(auth.Configured());

    bool userSetBeforeCallback = false;
    std::optional<zb::CloudSignInResult> result;
    auth.SignInWithFacebook(kGoodToken, [&](const zb::CloudSignInResult& r) {
        // Read inside the callback, because a check after the pump could not tell whether the user
        // was stored before or after the caller was told.
        userSetBeforeCallback = auth.CurrentUser().has_value();
        result = r;
    });
    ASSERT_TRUE(zbtest::PumpUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->Ok()) << result->error;
    EXPECT_TRUE(userSetBeforeCallback);
    EXPECT_EQ(result->user->userId, "uid-42");
    EXPECT_EQ(result->user->displayName, "Player");
    EXPECT_EQ(result->user->email, "p@example.com");
    EXPECT_EQ(result->user->idToken, "id-token-xyz");
    EXPECT_EQ(result->user->refreshToken, "refresh-abc");
    EXPECT_EQ(auth.CurrentUser()->userId, "uid-42");
    EXPECT_EQ(service.lastContentType, "application/json");

    auth.SignOut();
    EXPECT_FALSE(auth.CurrentUser().has_value());
}

TEST(CloudAuth, RefusalsCarryTheServiceReasonButNoTokenOrKey) {
    IdentityToolkit service;
    struct Case {
        const char* name;
        std::string apiKey;
        std::string token;
        std::string reason;
    };
    // The second token would add a providerId field of its own if it were pasted into the form
    // unescaped. The last row has a good token, so only the key can be the cause of its refusal.
    const Case cases[] = {
        {"token refused", kApiKey, "EAAB-expired-token", "INVALID_IDP_RESPONSE"},
        {"token with form characters", kApiKey, "EAAB&providerId=google.com", "INVALID_IDP_RESPONSE"},
        // The service quotes the request back: the token arrives there percent-encoded.
        {"token echoed encoded", kApiKey, "FBUSERTOKEN-a+b/c=d", "INVALID_IDP_RESPONSE"},
        {"key refused", "AIza-wrong-key", kGoodToken, "API key not valid"},
    };
    for (const Case& c : cases) {
        zb::CloudAuth auth(service.Settings(c.apiKey));
        const zb::CloudSignInResult result = SignIn(auth, c.token);
        EXPECT_FALSE(result.Ok()) << c.name;
        EXPECT_FALSE(auth.CurrentUser().has_value()) << c.name;
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
        EXPECT_EQ(result.error.find(c.token), std::string::npos) << result.error;
        // The raw search alone would miss a leak of the third token: its '+', '/' and '=' are
        // echoed as %2B, %2F and %3D, so the encoded form is searched for as well.
        EXPECT_EQ(result.error.find(zb::PercentEncode(c.token)), std::string::npos) << result.error;
        EXPECT_EQ(result.error.find(c.apiKey), std::string::npos) << result.error;
    }
}

// The token service: a kept refresh token renews the session of the user it belongs to.
TEST(CloudAuth, RefreshRenewsTheSessionOrSaysTheTokenWasRefused) {
    IdentityToolkit service;
    // The '+', '/' and '=' test the form encoding: a '+' sent as it stands is decoded to a space,
    // and the handler's comparison with kRefresh would then fail.
    constexpr const char* kRefresh = "refresh+kept/1=";
    std::atomic<int> asked{0};
    // The handler reads reply and status by reference, so each case can swap them. That happens
    // only between requests, since every round waits for its result before the next one starts.
    std::string reply = R"({"id_token":"id-new","refresh_token":"refresh-next","user_id":"uid-42","expires_in":"3600"})";
    int status = 200;
    service.peer.server.Post("/v1/token", [&](const httplib::Request& req, httplib::Response& res) {
        ++asked;
        if (req.get_param_value("key") != kApiKey || req.get_param_value("grant_type") != "refresh_token" ||
            req.get_param_value("refresh_token") != kRefresh) {
            res.status = 400;
            // A careless service quotes the form it got, with the token in it.
            res.set_content(R"({"error":{"code":400,"message":"INVALID_REFRESH_TOKEN )" + req.body + R"("}})", "application/json");
            return;
        }
        res.status = status;
        res.set_content(reply, "application/json");
    });
    zb::CloudAuthSettings settings = service.Settings();
    // Sign-in and token requests have separate base URLs in the settings; here both lead to the
    // same server, which tells them apart by path.
    settings.tokenUrl = service.peer.Url();
    zb::CloudUser kept;
    kept.userId = "uid-42";
    kept.displayName = "Player";
    kept.refreshToken = kRefresh;

    struct Case {
        const char* name;
        std::string token;
        int status;
        std::string reply;
        bool ok;
        bool refused;
    };
    // Only the revoked token counts as refused. An outage (503), a reply without id_token and a
    // reply for uid-7 instead of the kept uid-42 all fail with refused false, so a caller can tell
    // a dead token from a refresh that merely went wrong.
    const Case cases[] = {
        {"renewed", kRefresh, 200, reply, true, false},
        {"revoked", "refresh-revoked", 200, reply, false, true},
        {"service down", kRefresh, 503, "{}", false, false},
        {"no id token", kRefresh, 200, R"({"refresh_token":"r","user_id":"uid-42"})", false, false},
        {"another user", kRefresh, 200, R"({"id_token":"id-new","user_id":"uid-7"})", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        status = c.status;
        reply = c.reply;
        zb::CloudAuth auth(settings);
        zb::CloudUser user = kept;
        user.refreshToken = c.token;
        std::optional<zb::CloudSignInResult> result;
        auth.Refresh(user, [&](const zb::CloudSignInResult& r) { result = r; });
        ASSERT_TRUE(zbtest::PumpUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result->Ok(), c.ok) << result->error;
        EXPECT_EQ(result->refused, c.refused) << result->error;
        EXPECT_EQ(auth.CurrentUser().has_value(), c.ok);
        // The handler echoes the request body, where the token stands in encoded form, so both
        // spellings are searched for along with the key.
        for (const std::string& secret : {c.token, zb::PercentEncode(c.token), std::string(kApiKey)})
            EXPECT_EQ(result->error.find(secret), std::string::npos) << result->error;
        if (c.ok) {
            EXPECT_EQ(auth.CurrentUser()->userId, "uid-42");
            EXPECT_EQ(auth.CurrentUser()->displayName, "Player") << "the kept name stays";
            EXPECT_EQ(auth.CurrentUser()->idToken, "id-new");
            EXPECT_EQ(auth.CurrentUser()->refreshToken, "refresh-next") << "a new refresh token replaces the kept one";
        }
    }
    // Five cases and five requests: a failed refresh, the 503 included, is not retried.
    EXPECT_EQ(asked.load(), 5);
}

TEST(CloudAuth, RepliesWithoutUserIdOrIdTokenAreMalformed) {
    // Covers text that is not JSON, each field missing in turn, a numeric localId and an array
    // that merely contains the field names. All must give the same error and leave no user behind.
    const char* replies[] = {
        "not json at all",
        "{}",
        R"({"localId":"uid-42"})",
        R"({"idToken":"t"})",
        R"({"localId":42,"idToken":"t"})",
        R"(["localId","idToken"])",
    };
    for (const char* reply : replies) {
        // A new service for each reply means replyOverride is set before its server has had a
        // request, so it needs no lock.
        IdentityToolkit service;
        service.replyOverride = reply;
        zb::CloudAuth auth(service.Settings());
        const zb::CloudSignInResult result = SignIn(auth, kGoodToken);
        EXPECT_FALSE(result.Ok()) << reply;
        EXPECT_EQ(result.error, "cloud sign-in: malformed reply") << reply;
        EXPECT_FALSE(auth.CurrentUser().has_value()) << reply;
    }
}

TEST(CloudAuth, WithoutAnApiKeyNothingIsSent) {
    IdentityToolkit service;
    zb::CloudAuth auth(service.Settings(""));
    EXPECT_FALSE(auth.Configured());
    // The callback must still come when nothing is sent; otherwise a caller would wait for ever.
    const zb::CloudSignInResult result = SignIn(auth, kGoodToken);
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(result.error, "cloud sign-in: not configured");
    EXPECT_EQ(service.hits.load(), 0);
}

TEST(CloudAuth, CallbackOfADestroyedClientNeverRuns) {
    IdentityToolkit service;
    bool called = false;
    {
        zb::CloudAuth auth(service.Settings());
        auth.SignInWithFacebook(kGoodToken, [&](const zb::CloudSignInResult&) { called = true; });
    }
    // First makes sure the request really went out. Without this wait the test could pass just
    // because nothing had been sent yet.
    ASSERT_TRUE(zbtest::PumpUntil([&] { return service.hits.load() == 1; }));
    // Until the reply has come back through the main-thread queue.
    EXPECT_TRUE(zbtest::PumpUntil([] { return zb::Http::Pending() == 0; }));
    EXPECT_FALSE(called);
}

