#include "platform/services/CloudAuth.h"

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
            ++hits;
            {
                std::lock_guard lock(mutex);
                lastBody = req.body;
                lastContentType = req.get_header_value("Content-Type");
            }
            if (req.get_param_value("key") != kApiKey) {
                res.status = 400;
                res.set_content(R"({"error":{"code":400,"message":"API key not valid: )" + req.get_param_value("key") + R"("}})",
                                "application/json");
                return;
            }
            if (!replyOverride.empty()) {
                res.set_content(replyOverride, "application/json");
                return;
            }
            const auto body = nlohmann::json::parse(req.body, nullptr, false);
            const bool wellFormed = body.is_object() && body.value("requestUri", "") == "http://localhost" &&
                                    body.value("returnIdpCredential", false) && body.value("returnSecureToken", false);
            const std::string postBody = body.is_object() ? body.value("postBody", "") : "";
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
    const Case cases[] = {
        {"token refused", kApiKey, "EAAB-expired-token", "INVALID_IDP_RESPONSE"},
        {"token with form characters", kApiKey, "EAAB&providerId=google.com", "INVALID_IDP_RESPONSE"},
        {"key refused", "AIza-wrong-key", kGoodToken, "API key not valid"},
    };
    for (const Case& c : cases) {
        zb::CloudAuth auth(service.Settings(c.apiKey));
        const zb::CloudSignInResult result = SignIn(auth, c.token);
        EXPECT_FALSE(result.Ok()) << c.name;
        EXPECT_FALSE(auth.CurrentUser().has_value()) << c.name;
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
        EXPECT_EQ(result.error.find(c.token), std::string::npos) << result.error;
        EXPECT_EQ(result.error.find(c.apiKey), std::string::npos) << result.error;
    }
}

TEST(CloudAuth, RepliesWithoutUserIdOrIdTokenAreMalformed) {
    const char* replies[] = {
        "not json at all",
        "{}",
        R"({"localId":"uid-42"})",
        R"({"idToken":"t"})",
        R"({"localId":42,"idToken":"t"})",
        R"(["localId","idToken"])",
    };
    for (const char* reply : replies) {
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
    ASSERT_TRUE(zbtest::PumpUntil([&] { return service.hits.load() == 1; }));
    // Give the reply time to come back through the main-thread queue.
    zbtest::PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(called);
}

