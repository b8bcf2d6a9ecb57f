// The service clients against peers that misbehave: late, silent, closing the connection before or
// in the middle of a reply, trickling it, answering 4xx and 5xx, sending bodies that are not what
// the protocol says or far too large, or echoing the secrets back. For every fault each request
// ends by itself well before the slow peers would have answered, its callback runs once, and the
// error it reports is one plain line that holds no token or key.
//
// The cases of one table run side by side, each against its own peer, so the whole table takes
// about as long as its slowest case.
#include "platform/net/FaultyPeer.h"
#include "platform/net/Http.h"
#include "platform/net/LoopbackServer.h"
#include "platform/services/CloudAuth.h"
#include "platform/services/CloudDatabase.h"
#include "platform/services/FacebookLogin.h"
#include "platform/services/TimeService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using zbtest::FaultyPeer;
using zbtest::PeerReply;
using zbtest::PeerRequest;
using Kind = PeerReply::Kind;

// These values are long and distinctive, so finding one inside an error message means it leaked
// and did not match by chance.
constexpr const char* kAppId = "4321";
constexpr const char* kClientToken = "client-token-fault-5150";
constexpr const char* kUserToken = "EAAB-user-token-fault-6161";
constexpr const char* kApiKey = "AIza-api-key-fault-7272";
constexpr const char* kIdToken = "id-token-fault-8383";
// ExpectLoggable searches each error for these strings. A token or key added to the tests has to
// be listed here too, or its appearance in an error goes unnoticed.
const std::vector<std::string> kSecrets = {kClientToken, kUserToken, kApiKey, kIdToken};

// Short enough for a fast table, long enough for a loaded machine to answer the good steps.
constexpr long kConnectTimeoutMs = 500;
// Set on the clients in each test here. It has to stay well below both kLateMs and kTableLimit,
// since a request that ends by this limit is what the tables count on: 1 s against 20 s and 10 s.
constexpr long kTotalTimeoutMs = 1000;
// The slow peers answer only after this; every request must have ended long before.
constexpr int kLateMs = 20000;
// How long a whole table may take: the timeouts, one status poll of a second, and room to spare.
constexpr auto kTableLimit = 10s;

// One way for a peer to misbehave. The name is kept as a bare pointer, so it must be a string
// literal or something else that outlives the table.
struct Fault {
    const char* name;
    PeerReply reply;
    /// A 2xx reply that arrives whole: the transfer itself succeeds, only its content may be wrong.
    bool deliveredWhole = false;
};

// Builds a reply of a given misbehaving kind. Fields not set here keep the defaults of PeerReply,
// and the caller then fills in what the kind needs, such as a delay or a false length.
PeerReply Make(Kind kind, int status, std::string body) {
    PeerReply r;
    r.kind = kind;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// Every fault, made around the good reply of the step under test. `echoed` are the secrets the
// client sends at that step, which a careless peer may quote back in its error message.
std::vector<Fault> FaultsAround(const std::string& good, const std::vector<std::string>& echoed) {
    // Seventeen faults come out of this function, so a table built on it holds seventeen cases for
    // each step or direction. Steps with JSON replies and the plain-text time reply share the
    // list, so a fault here must make sense for both.
    std::vector<Fault> faults;
    // The last argument marks a 2xx reply that arrives whole. Left out, it is false, and the tests
    // that read the mark then expect the request to fail.
    auto add = [&](const char* name, PeerReply reply, bool whole = false) { faults.push_back({name, std::move(reply), whole}); };

    // The body is the good one, so lateness is the only thing wrong. A client that waited would
    // get a usable reply, but 20 s is far past its limit of 1 s.
    PeerReply late = Make(Kind::Late, 200, good);
    late.delayMs = kLateMs;
    add("answers long after the timeout", late);
    add("closes before replying", Make(Kind::CloseAtOnce, 200, ""));
    // Half of the body is sent while the declared length is larger than even the full reply. For a
    // good reply of 200 bytes the peer sends 100 and declares 300, so the early end can be told
    // from the length alone, without looking at the content.
    PeerReply cut = Make(Kind::CutMidReply, 200, good.substr(0, good.size() / 2));
    cut.declaredLength = good.size() + 100;
    add("closes in the middle of the reply", cut);
    // The connection opens and bytes keep coming, so the connect timeout cannot end this request.
    // The limit on the total time has to.
    PeerReply trickle = Make(Kind::Trickle, 200, good);
    trickle.delayMs = 100;
    add("trickles the reply a byte at a time", trickle);
    add("400 with an error message", PeerReply::Ok(R"({"error":{"message":"Invalid request","code":100}})", 400));
    // There is no message to pass on here, yet ExpectLoggable still demands an error text, so the
    // client must make one from the status.
    add("401 with no body", PeerReply::Ok("", 401));
    PeerReply notFound = PeerReply::Ok("<html><body>Not Found</body></html>", 404);
    notFound.contentType = "text/html";
    add("404 with a page", notFound);
    add("500 with a JSON error", PeerReply::Ok(R"({"error":"internal error"})", 500));
    add("503 with no body", PeerReply::Ok("", 503));
    PeerReply page = PeerReply::Ok("<html>gateway</html>");
    page.contentType = "text/html";
    // The first of four replies marked as whole. The two sign-in clients must still fail on them,
    // the time service hands them over as they are, and the database accepts those that are valid
    // JSON.
    add("200 with a page", page, true);
    // Dropping three characters takes at least the closing brace off each JSON reply used here, so
    // none of them parses. The plain text of the time service only loses its last digits and the
    // line end, and still counts as delivered.
    add("200 with cut JSON", PeerReply::Ok(good.substr(0, good.size() - 3)), true);
    add("200 with JSON of another shape", PeerReply::Ok("[1,2,3]"), true);
    add("200 with no body", PeerReply::Ok(""), true);
    // A 200 that is deliberately not marked as whole, because it has to fail for its size. For the
    // time service, which does not check the text, size is the one thing wrong with it.
    add("200 with a body of 2 MiB", PeerReply::Ok(std::string(2 * 1024 * 1024, 'a')));
    // With no length announced, the size cannot be judged from the headers, so the client has to
    // count while it receives. The body opens like ordinary JSON.
    PeerReply stream = Make(Kind::Stream, 200, "{\"a\":");
    stream.hugeBytes = 3 * 1024 * 1024;
    add("200 streaming 3 MiB without a length", stream);
    // Valid JSON whose message is 921600 characters long, against the 400 that ExpectLoggable
    // allows. A client that passes the peer's message on has to shorten it.
    add("400 whose message is 900 KiB", PeerReply::Ok(R"({"error":{"message":")" + std::string(900 * 1024, 'm') + R"("}})", 400));
    std::string echo = "echo";
    for (const auto& secret : echoed) echo += " " + secret;
    // In the raw string the backslash and n stay two characters, which JSON decodes to a real line
    // break inside the message. The last secret is repeated after the break, so hiding only its
    // first occurrence is not enough. With no secrets given, the case still tests the line break.
    add("400 echoing the secrets on two lines",
        PeerReply::Ok(R"({"error":{"message":")" + echo + R"(\nsecond line )" + (echoed.empty() ? "" : echoed.back()) + R"("}})", 400));
    return faults;
}

// What every reported failure must be: one plain, bounded line without a secret.
void ExpectLoggable(const std::string& error) {
    EXPECT_FALSE(error.empty()) << "a failure says why";
    EXPECT_EQ(error.find_first_of("\r\n"), std::string::npos) << error;
    // If the check fails, only the first 400 characters are printed, which keeps a message of 900
    // KiB out of the test output.
    EXPECT_LE(error.size(), 400u) << error.substr(0, 400);
    for (const auto& secret : kSecrets) EXPECT_EQ(error.find(secret), std::string::npos) << secret << " in: " << error;
}

// Runs main-thread completions until every case has its result, or the table's time is up.
template <class Case>
bool PumpAll(const std::vector<std::unique_ptr<Case>>& cases) {
    // Case can be any struct with a calls counter that its callback raises. This returns as soon
    // as each counter has left zero, so it cannot notice a second callback. The tests therefore
    // pump again until no request is pending and only then compare the counters with 1.
    return zbtest::PumpUntil(
        [&] {
            for (const auto& c : cases)
                if (c->calls == 0) return false;
            return true;
        },
        kTableLimit);
}

// Stops the shared HTTP machinery between tests. The shutdown comes before the drain, so that
// completions queued while requests are being ended are dealt with here and do not reach the next
// test. The locals of the test body, clients and peers included, are already destroyed at this
// point.
class ServiceFaults : public ::testing::Test {
protected:
    void TearDown() override {
        zb::Http::Shutdown();
        zb::MainThread::Drain();
    }
};

// ---- Facebook Login for Devices: the code, the status poll, the user ----------------------------

const std::string kCodeReply =
    R"({"code":"DEV-CODE","user_code":"ABCD-1234","verification_uri":"http://127.0.0.1/device","expires_in":300,"interval":1})";
// Hands out the very token that the user step sends afterwards, so that step can check whether it
// leaks.
const std::string kStatusReply = std::string(R"({"access_token":")") + kUserToken + R"(","expires_in":5000})";
const std::string kUserReply = R"({"id":"1234","name":"Player","email":"p@example.com"})";

// Each login meets one fault at one step and good answers at the others, which gives 3 times 17,
// or 51, logins side by side. Reaching the user step takes a good code and a good poll first, so
// those cases also wait out the polling interval of one second.
TEST_F(ServiceFaults, FacebookLoginEndsFailedAtEveryStepOfTheDeviceLogin) {
    struct Step {
        const char* name;
        const char* path;
        // Refers to the reply constants above, which live as long as the program.
        const std::string& good;
        std::vector<std::string> sent;  // the secrets the step sends
    };
    const Step steps[] = {
        {"device code", "/v2.6/device/login", kCodeReply, {kClientToken}},
        {"status poll", "/v2.6/device/login_status", kStatusReply, {kClientToken}},
        {"user", "/me", kUserReply, {kUserToken}},
    };
    // Held through unique_ptr so that its address stays the same while the vector grows, because
    // the callback keeps a raw pointer to it. The peer is declared before the login, so the login
    // is destroyed first, while its peer still exists.
    struct Case {
        std::string name;
        std::unique_ptr<FaultyPeer> peer;
        std::unique_ptr<zb::FacebookLogin> login;
        int calls = 0;
        zb::FacebookLoginResult result;
    };
    std::vector<std::unique_ptr<Case>> cases;
    for (const Step& step : steps) {
        for (const Fault& fault : FaultsAround(step.good, step.sent)) {
            auto c = std::make_unique<Case>();
            c->name = std::string(step.name) + ": " + fault.name;
            // Copies for the peer's handler. The fault belongs to a temporary table that is gone
            // after the inner loop, while the peer goes on answering during the pumping below.
            const std::string faulty = step.path;
            const PeerReply bad = fault.reply;
            c->peer = std::make_unique<FaultyPeer>([faulty, bad](const PeerRequest& r) {
                // Compares the path without its query, so "/me?fields=id" is taken as "/me".
                // Without a question mark, find gives npos and substr keeps the whole target. The
                // comparison has to be exact, because the path of the first step is a prefix of
                // the second.
                const std::string path = r.target.substr(0, r.target.find('?'));
                // Tested first, so the fault replaces the good answer of its step.
                if (path == faulty) return bad;
                if (path == "/v2.6/device/login") return PeerReply::Ok(kCodeReply);
                if (path == "/v2.6/device/login_status") return PeerReply::Ok(kStatusReply);
                return PeerReply::Ok(kUserReply);
            });
            zb::FacebookSettings settings;
            settings.appId = kAppId;
            settings.clientToken = kClientToken;
            settings.graphUrl = c->peer->Url();
            c->login = std::make_unique<zb::FacebookLogin>(settings);
            // Both limits are set before Start, so that they hold from the first request of the
            // login.
            c->login->connectTimeoutMs = kConnectTimeoutMs;
            c->login->totalTimeoutMs = kTotalTimeoutMs;
            Case* raw = c.get();
            c->login->Start({"public_profile", "email"}, nullptr, [raw](const zb::FacebookLoginResult& r) {
                ++raw->calls;
                raw->result = r;
            });
            cases.push_back(std::move(c));
        }
    }
    // An expectation and not an assertion: if some login hangs, the loop below still runs and
    // names it by its count of zero.
    EXPECT_TRUE(PumpAll(cases)) << "every login ends before the slow peers answer";
    EXPECT_TRUE(zbtest::PumpUntil([] { return zb::Http::Pending() == 0; }));  // a second callback would land here
    for (const auto& c : cases) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(c->calls, 1);
        // Some of the faults are 4xx answers, which may count as a refusal, so either ending
        // passes. The cast prints the number of an unexpected status.
        EXPECT_TRUE(c->result.status == zb::FacebookLoginStatus::Failed || c->result.status == zb::FacebookLoginStatus::Refused)
            << static_cast<int>(c->result.status);
        // In the cases of the user step the login has already received a token when it fails. It
        // must drop that token and not end half logged in.
        EXPECT_FALSE(c->login->LoggedIn());
        EXPECT_FALSE(c->login->InProgress());
        EXPECT_TRUE(c->login->AccessToken().empty());
        ExpectLoggable(c->result.error);
    }
}

// These two run one after the other, since each login lives only for its turn of the loop. Neither
// address gives an HTTP reply.
TEST_F(ServiceFaults, FacebookLoginEndsFailedWhenNothingListensOrNothingAnswers) {
    zbtest::SilentPort silent;
    const std::string urls[] = {zbtest::ClosedPortUrl(), silent.Url()};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        zb::FacebookSettings settings;
        settings.appId = kAppId;
        settings.clientToken = kClientToken;
        settings.graphUrl = url;
        zb::FacebookLogin login(settings);
        login.connectTimeoutMs = kConnectTimeoutMs;
        login.totalTimeoutMs = kTotalTimeoutMs;
        int calls = 0;
        zb::FacebookLoginResult result;
        login.Start({"public_profile"}, nullptr, [&](const zb::FacebookLoginResult& r) {
            ++calls;
            result = r;
        });
        ASSERT_TRUE(zbtest::PumpUntil([&] { return calls > 0; }, kTableLimit));
        // Stricter than the table above: with no reply there is nobody who could have refused, so
        // only Failed is right.
        EXPECT_EQ(result.status, zb::FacebookLoginStatus::Failed);
        EXPECT_FALSE(login.LoggedIn());
        ExpectLoggable(result.error);
    }
}

// ---- cloud authentication -------------------------------------------------------------------

const std::string kSignInReply = std::string(R"({"localId":"uid-1","displayName":"Player","email":"p@example.com","idToken":")") +
                                 kIdToken + R"(","refreshToken":"refresh-fault-9494"})";

// Nineteen sign-ins run side by side: the seventeen faults, plus an address where nothing listens
// and one where nothing answers.
TEST_F(ServiceFaults, CloudSignInFailsOnEveryFaultAndSignsNobodyIn) {
    struct Case {
        std::string name;
        std::unique_ptr<FaultyPeer> peer;
        std::unique_ptr<zb::CloudAuth> auth;
        int calls = 0;
        zb::CloudSignInResult result;
    };
    std::vector<std::unique_ptr<Case>> cases;
    zbtest::SilentPort silent;
    // An empty optional means that no peer is made. The name then decides which dead address the
    // case uses.
    std::vector<std::pair<std::string, std::optional<Fault>>> targets;
    for (const Fault& fault : FaultsAround(kSignInReply, {kUserToken, kApiKey})) targets.emplace_back(fault.name, fault);
    targets.emplace_back("nothing listens", std::nullopt);
    targets.emplace_back("nothing answers", std::nullopt);
    for (const auto& [name, fault] : targets) {
        auto c = std::make_unique<Case>();
        c->name = name;
        zb::CloudAuthSettings settings;
        settings.apiKey = kApiKey;
        if (fault) {
            const PeerReply bad = fault->reply;
            // Gives the faulty reply to each request, whatever its path.
            c->peer = std::make_unique<FaultyPeer>([bad](const PeerRequest&) { return bad; });
            settings.url = c->peer->Url();
        } else {
            // The text must match the name given to the target above. With another spelling the
            // case would quietly go to the silent port and test the wrong thing.
            settings.url = name == "nothing listens" ? zbtest::ClosedPortUrl() : silent.Url();
        }
        c->auth = std::make_unique<zb::CloudAuth>(settings);
        c->auth->connectTimeoutMs = kConnectTimeoutMs;
        c->auth->totalTimeoutMs = kTotalTimeoutMs;
        Case* raw = c.get();
        c->auth->SignInWithFacebook(kUserToken, [raw](const zb::CloudSignInResult& r) {
            ++raw->calls;
            raw->result = r;
        });
        cases.push_back(std::move(c));
    }
    EXPECT_TRUE(PumpAll(cases)) << "every sign-in ends before the slow peers answer";
    EXPECT_TRUE(zbtest::PumpUntil([] { return zb::Http::Pending() == 0; }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(c->calls, 1);
        EXPECT_FALSE(c->result.Ok());
        // A fault must be reported as a failure and not as a cancellation, which is a separate
        // outcome in the result.
        EXPECT_FALSE(c->result.cancelled);
        EXPECT_FALSE(c->auth->CurrentUser().has_value());
        ExpectLoggable(c->result.error);
    }
}

// ---- cloud database -------------------------------------------------------------------------

TEST_F(ServiceFaults, DatabaseReadsAndWritesFailOnEveryFaultButAcceptAnyJsonValue) {
    // Used both as the good reply that the faults are made from and as the value that the PUT
    // cases send.
    const std::string profile = R"({"name":"Player","moedas":10,"skins":[{"ID":2}]})";
    struct Case {
        std::string name;
        bool write = false;
        bool mayBeOk = false;  // a whole 2xx reply of valid JSON is a value like any other
        std::string body;
        std::unique_ptr<FaultyPeer> peer;
        std::unique_ptr<zb::CloudDatabase> database;
        int calls = 0;
        zb::DatabaseReply reply;
    };
    std::vector<std::unique_ptr<Case>> cases;
    for (bool write : {false, true}) {
        for (const Fault& fault : FaultsAround(profile, {kIdToken})) {
            auto c = std::make_unique<Case>();
            c->name = std::string(write ? "PUT: " : "GET: ") + fault.name;
            c->write = write;
            // Of the four replies marked as whole, only [1,2,3] passes this check. The HTML page,
            // the profile without its last three characters and the empty body are not valid JSON,
            // so those cases must fail.
            c->mayBeOk = fault.deliveredWhole && nlohmann::json::accept(fault.reply.body);
            c->body = fault.reply.body;
            const PeerReply bad = fault.reply;
            c->peer = std::make_unique<FaultyPeer>([bad](const PeerRequest&) { return bad; });
            c->database = std::make_unique<zb::CloudDatabase>(zb::CloudDatabaseSettings{c->peer->Url()});
            // Set before the request, so that the request carries the token that the echoing peer
            // quotes back.
            c->database->SetIdToken(kIdToken);
            c->database->connectTimeoutMs = kConnectTimeoutMs;
            c->database->totalTimeoutMs = kTotalTimeoutMs;
            Case* raw = c.get();
            auto done = [raw](const zb::DatabaseReply& r) {
                ++raw->calls;
                raw->reply = r;
            };
            if (write) {
                c->database->Put({"users", "uid-1"}, profile, done);
            } else {
                c->database->Get({"users", "uid-1"}, done);
            }
            cases.push_back(std::move(c));
        }
    }
    EXPECT_TRUE(PumpAll(cases)) << "every request ends before the slow peers answer";
    EXPECT_TRUE(zbtest::PumpUntil([] { return zb::Http::Pending() == 0; }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(c->calls, 1);
        EXPECT_FALSE(c->reply.cancelled);
        if (c->mayBeOk) {
            EXPECT_TRUE(c->reply.Ok()) << c->reply.error;
            // The text must come back exactly as the peer sent it, and for a PUT as well as for a
            // GET.
            EXPECT_EQ(c->reply.json, c->body);
        } else {
            EXPECT_FALSE(c->reply.Ok());
            EXPECT_FALSE(c->reply.Exists());
            EXPECT_TRUE(c->reply.json.empty()) << "a failed request hands over no value";
            ExpectLoggable(c->reply.error);
        }
    }
}

// ---- time service ---------------------------------------------------------------------------

TEST_F(ServiceFaults, TimeServiceFailsOnTransportAndStatusFaultsAndHandsOverWholeReplies) {
    // Plain text and not JSON, with the time on the thirteenth line after twelve lines of filler.
    std::string good;
    for (int i = 0; i < 12; ++i) good += "line: " + std::to_string(i) + "\n";
    good += "utc_datetime: 2026-12-23T10:00:00.123456+00:00\n";
    struct Case {
        std::string name;
        bool whole = false;  // the reply came whole with a 2xx status: checking its text is the caller's job
        std::string body;
        std::unique_ptr<FaultyPeer> peer;
        int calls = 0;
        zb::TimeReply reply;
    };
    std::vector<std::unique_ptr<Case>> cases;
    zbtest::SilentPort silent;
    // No secrets are passed, since Fetch is given none.
    std::vector<Fault> faults = FaultsAround(good, {});
    // The empty reply is not served to anyone: the loop below recognises these two by name and
    // uses a dead address. The names here and there must stay the same.
    faults.push_back({"nothing listens", {}, false});
    faults.push_back({"nothing answers", {}, false});
    for (const Fault& fault : faults) {
        auto c = std::make_unique<Case>();
        c->name = fault.name;
        c->whole = fault.deliveredWhole;
        c->body = fault.reply.body;
        std::string url;
        if (c->name == "nothing listens") {
            url = zbtest::ClosedPortUrl();
        } else if (c->name == "nothing answers") {
            url = silent.Url();
        } else {
            const PeerReply bad = fault.reply;
            c->peer = std::make_unique<FaultyPeer>([bad](const PeerRequest&) { return bad; });
            url = c->peer->Url();
        }
        // Unlike the clients in the other tables, the service is not kept in its case and is
        // destroyed at the end of this turn, while its request may still be running. The callback
        // must arrive all the same.
        zb::TimeService service(url);
        service.connectTimeoutMs = kConnectTimeoutMs;
        service.totalTimeoutMs = kTotalTimeoutMs;
        Case* raw = c.get();
        service.Fetch([raw](const zb::TimeReply& r) {
            ++raw->calls;
            raw->reply = r;
        });
        cases.push_back(std::move(c));
    }
    EXPECT_TRUE(PumpAll(cases)) << "every request ends before the slow peers answer";
    EXPECT_TRUE(zbtest::PumpUntil([] { return zb::Http::Pending() == 0; }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(c->calls, 1);
        // Four cases take this branch. One of them has an empty body, so an empty text with Ok()
        // true is a valid outcome and does not mean failure.
        if (c->whole) {
            EXPECT_TRUE(c->reply.Ok()) << c->reply.error;
            EXPECT_EQ(c->reply.text, c->body);
        } else {
            EXPECT_FALSE(c->reply.Ok());
            EXPECT_TRUE(c->reply.text.empty());
            ExpectLoggable(c->reply.error);
        }
    }
}

}  // namespace
