/*
 * Exercises the URL and text helpers, then the HTTP client, against peers on the same machine, so
 * real requests are sent. A test sets up its routes on a loopback server, starts it, and sends
 * through `Send`, `SendAfter` or the blocking `SendNow`. Replies to the first two wait in a
 * main-thread queue, so a callback runs only once the test pumps or drains that queue. The client
 * is driven through static calls, so its offline switch and its shutdown outlive a single request,
 * and the tests that use them also check that requests work again afterwards.
 */
#include "platform/net/Http.h"

#include "platform/net/LoopbackServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

TEST(HttpUrl, JoinEncodeAndRedact) {
    // Exactly one slash ends up at the joint, whether the base ends in none, one or several and
    // whether the path starts with one.
    EXPECT_EQ(zb::JoinUrl("http://h", "/a/b"), "http://h/a/b");
    EXPECT_EQ(zb::JoinUrl("http://h///", "a"), "http://h/a");
    EXPECT_EQ(zb::JoinUrl("http://h:81/base/", "/x.txt"), "http://h:81/base/x.txt");

    EXPECT_EQ(zb::PercentEncode("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ(zb::PercentEncode("a b/c?d&e=f|g#"), "a%20b%2Fc%3Fd%26e%3Df%7Cg%23");
    // The explicit length of 2 keeps the leading zero byte; built from the bare literal, the
    // string would be empty and the check would cover nothing.
    EXPECT_EQ(zb::PercentEncode(std::string("\x00\xff", 2)), "%00%FF");

    // Scheme, host, port and path survive, including the colon inside the path; user info, query
    // and fragment go.
    EXPECT_EQ(zb::RedactUrl("https://user:pw@example.com:8443/v1/a:b?key=SECRET#frag"), "https://example.com:8443/v1/a:b");
    EXPECT_EQ(zb::RedactUrl("http://example.com/p?auth=SECRET"), "http://example.com/p");
    // Text that doesn't parse is replaced as a whole, since its query can't be told apart reliably
    // and would otherwise be shown.
    EXPECT_EQ(zb::RedactUrl("not a url ?key=SECRET"), "(invalid URL)");

    // The empty entry in the list must match nothing: an empty string is found at every position,
    // so replacing it would fill the text with marks or never finish.
    EXPECT_EQ(zb::HideSecrets("token ABC and ABC again", {"ABC", ""}), "token [hidden] and [hidden] again");
    // A peer that echoes a request shows a token as it travelled: encoded in a query or a form,
    // or escaped inside a JSON string.
    const struct {
        const char* echo;
        const char* shown;
    } echoes[] = {
        {"access_token=FBUSERTOKEN-a%2Bb%2Fc%3Dd&x=1", "access_token=[hidden]&x=1"},
        {"access_token=FBUSERTOKEN-a%2bb%2fc%3dd", "access_token=[hidden]"},
        {R"({"t":"FBUSERTOKEN-a+b/c=d"})", R"({"t":"[hidden]"})"},
        {R"({"t":"FBUSERTOKEN-a+b\/c=d"})", R"({"t":"[hidden]"})"},
        {"FBUSERTOKEN-a+b/c=dFBUSERTOKEN-a%2Bb%2Fc%3Dd", "[hidden][hidden]"},
    };
    // The secret is given once, in plain form, and must be found in each spelling: hex digits in
    // either case, a slash bare or escaped as `\/`, and two spellings side by side, which give two
    // marks.
    for (const auto& e : echoes) EXPECT_EQ(zb::HideSecrets(e.echo, {"FBUSERTOKEN-a+b/c=d"}), e.shown) << e.echo;
    EXPECT_EQ(zb::HideSecrets("key=tab%09and%20space", {"tab\tand space"}), "key=[hidden]");
    EXPECT_EQ(zb::HideSecrets(R"({"k":"tab\tand \"q\""})", {"tab\tand \"q\""}), R"({"k":"[hidden]"})");
    // Form encoding writes a space as `+`, so this spelling must be recognised besides the `%20`
    // one above.
    EXPECT_EQ(zb::HideSecrets("form=two+words", {"two words"}), "form=[hidden]");
    // Each line break becomes one space, even the last one, so the result keeps the input's
    // length; the second argument caps that length, as the next check shows.
    EXPECT_EQ(zb::PlainLine("two\nlines\r", 200), "two lines ");
    EXPECT_EQ(zb::PlainLine("abcdef", 3), "abc");
}

using zbtest::PumpUntil;
using zbtest::SendAndWait;

namespace {

// Leaves the method and the timeouts at their defaults; the expected error texts below that start
// with "GET " depend on the default method.
zb::HttpRequest Get(std::string url) {
    zb::HttpRequest request;
    request.url = std::move(url);
    return request;
}

}  // namespace

// Pins the threading contract: a finished request does nothing visible until the main thread
// drains its queue.
TEST(Http, CompletionRunsOnMainThreadOnlyWhenDrained) {
    zbtest::LoopbackServer peer;
    peer.server.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi there", "text/plain"); });
    peer.Start();

    std::optional<zb::HttpResponse> response;
    std::thread::id ranOn;
    zb::Http::Send(Get(peer.Url() + "/hello"), [&](const zb::HttpResponse& r) {
        response = r;
        ranOn = std::this_thread::get_id();
    });
    // The reply arrives on the network thread but waits in the main-thread queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The 200 ms sleep gives the reply ample time to arrive, so an empty value here means it is
    // being held back and not merely slow.
    EXPECT_FALSE(response.has_value());

    ASSERT_TRUE(PumpUntil([&] { return response.has_value(); }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(response->Ok());
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "hi there");
    EXPECT_EQ(response->error, "");
}

TEST(Http, MethodsCarryBodyAndHeaders) {
    zbtest::LoopbackServer peer;
    // Replies with method, `X-Zb`, `Content-Type` and body joined by bars, so one string
    // comparison shows everything that went over the wire.
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.method + "|" + req.get_header_value("X-Zb") + "|" + req.get_header_value("Content-Type") +
                            "|" + req.body,
                        "text/plain");
    };
    peer.server.Post("/e", echo);
    peer.server.Put("/e", echo);
    peer.server.Patch("/e", echo);
    peer.server.Delete("/e", echo);
    peer.server.Get("/e", echo);
    peer.Start();

    struct Case {
        std::string method;
        std::string body;
        std::string expected;
    };
    // A missing header reads as empty text, so "GET|v||" also proves that no `Content-Type` is
    // made up for a request without a body.
    const Case cases[] = {
        {"GET", "", "GET|v||"},
        {"POST", "a=1&b=2", "POST|v|application/x-www-form-urlencoded|a=1&b=2"},
        {"PUT", R"({"x":1})", R"(PUT|v|application/json|{"x":1})"},
        {"PATCH", "{}", "PATCH|v|application/json|{}"},
        {"DELETE", "", "DELETE|v||"},
    };
    for (const Case& c : cases) {
        zb::HttpRequest request = Get(peer.Url() + "/e");
        request.method = c.method;
        request.body = c.body;
        request.headers = {{"X-Zb", "v"}};
        if (c.method == "POST") request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        if (c.method == "PUT" || c.method == "PATCH") request.headers.emplace_back("Content-Type", "application/json");
        const auto response = SendAndWait(request);
        ASSERT_TRUE(response) << c.method;
        EXPECT_TRUE(response->Ok()) << c.method << ": " << response->error;
        EXPECT_EQ(response->body, c.expected);
    }
}

TEST(Http, ErrorStatusFailsButKeepsStatusAndBody) {
    zbtest::LoopbackServer peer;
    peer.server.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        res.set_content("reason " + std::string(req.matches[1]), "text/plain");
    });
    peer.Start();

    // Both sides of the 2xx range are covered. The 301 is sent without a `Location` header, so
    // there is nothing to follow and the status itself must come back as a failure.
    for (int status : {204, 301, 400, 401, 404, 500, 503}) {
        const auto response = SendAndWait(Get(peer.Url() + "/status/" + std::to_string(status)));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, status);
        const bool success = status >= 200 && status < 300;
        EXPECT_EQ(response->Ok(), success) << status;
        if (!success) {
            EXPECT_EQ(response->error, "GET " + peer.Url() + "/status/" + std::to_string(status) + ": HTTP status " +
                                           std::to_string(status));
            // The peer's explanation stays in `body` and is not mixed into `error`, which holds
            // just the method, URL and status.
            EXPECT_EQ(response->body, "reason " + std::to_string(status));
        }
    }
}

TEST(Http, SilentServerFailsWithinTheTotalTimeout) {
    zbtest::SilentPort silent;
    zb::HttpRequest request = Get(silent.Url() + "/never");
    request.totalTimeoutMs = 300;
    const auto start = std::chrono::steady_clock::now();
    // The 5 s wait is far longer than the 0.3 s timeout, so a client that ignores its timeout
    // fails the test instead of hanging it.
    const auto response = SendAndWait(request, std::chrono::seconds(5));
    ASSERT_TRUE(response) << "no completion within 5 s for a 0.3 s timeout";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(response->Ok());
    // Status 0 marks a request that got no HTTP reply, which sets it apart from an error status
    // sent by a server.
    EXPECT_EQ(response->status, 0);
    EXPECT_NE(response->error.find("GET " + silent.Url() + "/never: "), std::string::npos) << response->error;
    // The first letter is left out so that both "Timeout" and "timeout" match.
    EXPECT_NE(response->error.find("imeout"), std::string::npos) << response->error;
}

// The hanging request is sent first, so a client that handled requests one after another would
// deliver the fast reply only after the 1 s timeout.
TEST(Http, HangingRequestDoesNotHoldUpOthers) {
    zbtest::SilentPort silent;
    zbtest::LoopbackServer peer;
    peer.server.Get("/fast", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    peer.Start();

    std::optional<zb::HttpResponse> slow;
    std::optional<zb::HttpResponse> fast;
    zb::HttpRequest hanging = Get(silent.Url() + "/hang");
    hanging.totalTimeoutMs = 1000;
    zb::Http::Send(hanging, [&](const zb::HttpResponse& r) { slow = r; });
    zb::Http::Send(Get(peer.Url() + "/fast"), [&](const zb::HttpResponse& r) { fast = r; });
    ASSERT_TRUE(PumpUntil([&] { return fast.has_value(); }));
    EXPECT_TRUE(fast->Ok());
    // Must be checked before the next pump, which is what lets the slow request's completion run.
    EXPECT_FALSE(slow.has_value());
    ASSERT_TRUE(PumpUntil([&] { return slow.has_value(); }));
    EXPECT_FALSE(slow->Ok());
}

// Tests the exact boundary: a body of `kMaxBodyBytes` passes whole and one byte more fails, both
// with a declared length and without one.
TEST(Http, ReplyBodiesAreCappedAtOneMebibyte) {
    zbtest::LoopbackServer peer;
    peer.server.Get(R"(/sized/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "application/octet-stream");
    });
    // Without a length up front the cap must hold while the body streams in.
    peer.server.Get(R"(/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const size_t total = std::stoul(req.matches[1]);
        // Called again with a growing offset until `done`. `total` is captured by value because
        // the provider is still used after the handler has returned.
        res.set_chunked_content_provider("application/octet-stream", [total](size_t offset, httplib::DataSink& sink) {
            if (offset >= total) {
                sink.done();
                return true;
            }
            // The last chunk is cut to what remains: for 1 MiB + 1 byte that is sixteen chunks of
            // 64 KiB and then a single byte, so the limit is crossed only at the very end.
            const std::string chunk(std::min<size_t>(64 * 1024, total - offset), 'y');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    peer.Start();

    const size_t cap = zb::Http::kMaxBodyBytes;
    for (const std::string kind : {"sized", "chunked"}) {
        for (const size_t size : {cap, cap + 1}) {
            const auto response = SendAndWait(Get(peer.Url() + "/" + kind + "/" + std::to_string(size)));
            ASSERT_TRUE(response);
            if (size <= cap) {
                EXPECT_TRUE(response->Ok()) << kind << " " << size << ": " << response->error;
                EXPECT_EQ(response->body.size(), size);
            } else {
                EXPECT_FALSE(response->Ok()) << kind << " " << size;
                // An oversized reply is dropped entirely; a caller never gets a truncated body
                // that could pass for a complete one.
                EXPECT_TRUE(response->body.empty());
                EXPECT_NE(response->error.find("reply larger than 1 MiB"), std::string::npos) << response->error;
            }
        }
    }
}

// Places the same secret in the query, the user info and two headers, then makes the request fail
// in three different ways, since each failure builds its error text from a different cause.
TEST(Http, ErrorTextsNeverShowQueryUserInfoOrHeaders) {
    const std::string secret = "S3CR3T-t0k3n";
    zbtest::LoopbackServer peer;
    peer.server.Get("/deny", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 403;
        res.set_content("denied", "text/plain");
    });
    peer.Start();
    zbtest::SilentPort silent;

    struct Case {
        std::string base;
        long totalTimeoutMs;
    };
    const Case cases[] = {
        {peer.Url(), 5000},             // error status
        {zbtest::ClosedPortUrl(), 5000},  // connection refused
        {silent.Url(), 200},            // timeout
    };
    for (const Case& c : cases) {
        for (const bool withUserInfo : {false, true}) {
            std::string url = c.base + "/deny?key=" + secret + "&x=1";
            if (withUserInfo) url.insert(url.find("//") + 2, "me:" + secret + "@");
            zb::HttpRequest request = Get(url);
            request.headers = {{"Authorization", "Bearer " + secret}, {"X-Api-Key", secret}};
            request.totalTimeoutMs = c.totalTimeoutMs;
            const auto response = SendAndWait(request);
            ASSERT_TRUE(response);
            EXPECT_FALSE(response->Ok());
            // `rfind` with position 0 matches only at the start, so this is a prefix check. The
            // expected prefix is built from `c.base`, which never holds the user info.
            EXPECT_EQ(response->error.rfind("GET " + c.base + "/deny: ", 0), 0u) << response->error;
            EXPECT_EQ(response->error.find(secret), std::string::npos) << response->error;
            EXPECT_EQ(response->error.find("key="), std::string::npos) << response->error;

            const zb::HttpResponse now = zb::Http::SendNow(request);
            EXPECT_EQ(now.error.find(secret), std::string::npos) << now.error;
        }
    }
}

// Requests rejected before sending still report through the callback, so callers have one path for
// errors.
TEST(Http, RequestsThatCannotBeSentFailThroughTheCallback) {
    zbtest::LoopbackServer peer;
    std::atomic<int> hits{0};
    peer.server.Get("/x", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("x", "text/plain");
    });
    peer.Start();

    struct Case {
        std::string url;
        std::string method;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string why;
    };
    // The entries with line breaks would add a header line of their own if they were written out
    // as given, so they must be refused and not sent.
    const Case cases[] = {
        {"file:///etc/hostname", "GET", {}, "invalid URL"},
        {"ftp://127.0.0.1/x", "GET", {}, "unsupported scheme"},
        {"gopher://127.0.0.1/x", "GET", {}, "unsupported scheme"},
        {"::not a url::", "GET", {}, "invalid URL"},
        {peer.Url() + "/x", "get", {}, "unsupported method"},
        {peer.Url() + "/x", "GET\r\nX-Evil: 1", {}, "unsupported method"},
        {peer.Url() + "/x", "GET", {{"X-Ok", "a\r\nX-Evil: 1"}}, "invalid header"},
        {peer.Url() + "/x", "GET", {{"Bad:Name", "v"}}, "invalid header"},
    };
    for (const Case& c : cases) {
        zb::HttpRequest request = Get(c.url);
        request.method = c.method;
        request.headers = c.headers;
        const auto response = SendAndWait(request);
        ASSERT_TRUE(response) << c.url;
        EXPECT_FALSE(response->Ok()) << c.url;
        EXPECT_NE(response->error.find(c.why), std::string::npos) << response->error;
        EXPECT_EQ(zb::Http::SendNow(request).error, response->error);
    }
    // Four of the cases point at this live peer with a valid URL, so a request that slipped
    // through would be counted here.
    EXPECT_EQ(hits.load(), 0);
}

TEST(Http, OfflineFailsAtOnceWithoutTouchingTheNetwork) {
    zbtest::LoopbackServer peer;
    std::atomic<int> hits{0};
    peer.server.Get("/x", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("x", "text/plain");
    });
    peer.Start();

    // The switch is static and affects later tests too. Until it is turned back, use only
    // `EXPECT`: a failing `ASSERT` would return early and leave the client offline.
    zb::Http::SetOffline(true);
    EXPECT_TRUE(zb::Http::Offline());
    bool called = false;
    zb::HttpResponse queued;
    zb::Http::Send(Get(peer.Url() + "/x"), [&](const zb::HttpResponse& r) {
        called = true;
        queued = r;
    });
    EXPECT_FALSE(called) << "the callback never runs inside Send";
    // One drain, without waiting, has to be enough: an offline failure is already queued when
    // `Send` returns.
    zb::MainThread::Drain();
    const zb::HttpResponse now = zb::Http::SendNow(Get(peer.Url() + "/x"));
    zb::Http::SetOffline(false);

    EXPECT_TRUE(called);
    EXPECT_EQ(queued.error, "offline");
    EXPECT_EQ(now.error, "offline");
    EXPECT_FALSE(now.Ok());
    EXPECT_EQ(hits.load(), 0);

    const auto back = SendAndWait(Get(peer.Url() + "/x"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->Ok());
}

TEST(Http, SendNowBlocksUntilTheReply) {
    zbtest::LoopbackServer peer;
    peer.server.Post("/now", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("got " + req.body, "text/plain");
    });
    peer.Start();
    zb::HttpRequest request = Get(peer.Url() + "/now");
    request.method = "POST";
    request.body = "abc";
    // No pump is needed: the reply comes back as the return value and does not pass through the
    // main-thread queue.
    const zb::HttpResponse response = zb::Http::SendNow(request);
    EXPECT_TRUE(response.Ok()) << response.error;
    EXPECT_EQ(response.body, "got abc");
}

TEST(Http, SendAfterWaitsOnTheNetworkThread) {
    zbtest::LoopbackServer peer;
    std::atomic<int> hits{0};
    peer.server.Get("/later", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("later", "text/plain");
    });
    peer.Start();

    std::optional<zb::HttpResponse> response;
    zb::Http::SendAfter(std::chrono::milliseconds(400), Get(peer.Url() + "/later"),
                        [&](const zb::HttpResponse& r) { response = r; });
    // Looks 100 ms into a 400 ms delay, which leaves a wide margin on a slow machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(hits.load(), 0) << "sent before its delay";
    ASSERT_TRUE(PumpUntil([&] { return response.has_value(); }));
    EXPECT_TRUE(response->Ok());
    EXPECT_EQ(hits.load(), 1);
}

// Covers one request already in flight and one still waiting out its delay; each must complete
// exactly once, as cancelled.
TEST(Http, ShutdownCancelsRunningAndWaitingRequestsAndSendRestarts) {
    zbtest::SilentPort silent;
    std::vector<zb::HttpResponse> done;
    zb::HttpRequest hanging = Get(silent.Url() + "/hang");
    hanging.totalTimeoutMs = 10000;
    zb::Http::Send(hanging, [&](const zb::HttpResponse& r) { done.push_back(r); });
    zb::Http::SendAfter(std::chrono::seconds(30), Get(silent.Url() + "/later"),
                        [&](const zb::HttpResponse& r) { done.push_back(r); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the first one connect

    const auto start = std::chrono::steady_clock::now();
    zb::Http::Shutdown();
    // The bound lies below both the 10 s timeout and the 30 s delay, so meeting it shows that the
    // requests were cut short and not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Cancelled completions are queued like others, so the callbacks run here and not inside
    // `Shutdown`.
    zb::MainThread::Drain();
    ASSERT_EQ(done.size(), 2u);
    for (const auto& r : done) {
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(r.error, "cancelled");
        EXPECT_FALSE(r.Ok());
    }

    zbtest::LoopbackServer peer;
    peer.server.Get("/again", [](const httplib::Request&, httplib::Response& res) { res.set_content("again", "text/plain"); });
    peer.Start();
    // No explicit restart call comes first: sending alone must bring the client back after a
    // shutdown.
    const auto again = SendAndWait(Get(peer.Url() + "/again"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->Ok());
}

