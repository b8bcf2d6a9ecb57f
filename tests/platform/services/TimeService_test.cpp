/*
 * Tests a client that fetches a plain-text time reply over HTTP and cuts a ten-character day key
 * out of its 13th line. The parsing cases feed literal texts to the static DayKey. The fetch cases
 * start a loopback server, call Fetch with a callback that stores the reply in a local optional,
 * and pump until that optional is filled. A reply carries either text or an error, and Ok() tells
 * which.
 */
#include "platform/services/TimeService.h"

#include "platform/net/Http.h"
#include "platform/net/LoopbackServer.h"
#include "platform/services/Settings.h"

#include <gtest/gtest.h>

namespace {

// The time service's plain-text reply, one "name: value" a line.
std::string Reply(const std::string& date, const std::string& lineEnd = "\n") {
    // The order matters: utc_datetime must stay the 13th line, as DayKey goes by position and not
    // by name. "utc_datetime: " is 14 characters long, so the date fills characters 15 to 24.
    const std::vector<std::string> lines = {
        "abbreviation: GMT", "client_ip: 127.0.0.1", "datetime: " + date + "T10:00:00.123456+00:00",
        "day_of_week: 3", "day_of_year: 357", "dst: false", "dst_from: ", "dst_offset: 0", "dst_until: ",
        "raw_offset: 0", "timezone: Etc/GMT", "unixtime: 1798020000", "utc_datetime: " + date + "T10:00:00.123456+00:00",
        "utc_offset: +00:00", "week_number: 52",
    };
    std::string text;
    for (const auto& line : lines) text += line + lineEnd;
    return text;
}

// Gives count lines in all: count - 1 fillers, then last, which gets no line end of its own.
// Lines(13, s) puts s on the 13th line; with a count of 12 and a line end inside last, the 13th
// line is there but empty.
std::string Lines(int count, const std::string& last) {
    std::string text;
    for (int i = 0; i < count - 1; ++i) text += "x\n";
    return text + last;
}

}  // namespace

TEST(TimeService, DayKeyIsCharacters15To24OfThe13thLine) {
    struct Case {
        const char* name;
        std::string reply;
        std::optional<std::string> key;
    };
    // The key stops at character 24, yet the line must hold at least 25, so a line of exactly 24
    // gives none. A CR belongs to the line end only directly before an LF. Two CRs at the front of
    // a line count as characters and shift the window by two, so it opens at the colon and yields
    // ": 2026-12-".
    const Case cases[] = {
        {"service reply", Reply("2026-12-23"), "2026-12-23"},
        {"CRLF line ends", Reply("2027-01-01", "\r\n"), "2027-01-01"},
        {"13th line is the last, without a line end", Lines(13, "utc_datetime: 2026-05-06T00"), "2026-05-06"},
        {"25 characters is enough", Lines(13, "0123456789abcdDAYKEY1234X"), "DAYKEY1234"},
        {"24 characters is too short", Lines(13, "0123456789abcdDAYKEY1234"), std::nullopt},
        {"only 12 lines", Lines(12, "utc_datetime: 2026-12-23T10:00:00"), std::nullopt},
        {"12 lines and a final line end", Lines(12, "utc_datetime: 2026-12-23T10:00:00\n"), std::nullopt},
        {"empty lines count", "\n\n\n\n\n\n\n\n\n\n\n\nutc_datetime: 2026-12-23T10:00:00", "2026-12-23"},
        {"mixed line ends", "a\r\nb\nc\r\nd\ne\r\nf\ng\r\nh\ni\r\nj\nk\r\nl\nutc_datetime: 2026-12-23T10:00:00\r\n",
         "2026-12-23"},
        {"a lone CR stays in its line", Lines(13, "\r\rutc_datetime: 2026-12-23T10"), ": 2026-12-"},
        {"empty reply", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(zb::TimeService::DayKey(c.reply), c.key) << c.name;
}

TEST(TimeService, UrlJoinsTheBaseAndThePath) {
    // The slash that ends the base must not double with the one that starts the path.
    EXPECT_EQ(zb::TimeService("http://t.example/").Url(), "http://t.example/api/timezone/Etc/GMT.txt");
    zb::Settings settings;
    settings.timeService = "http://127.0.0.1:8080";
    // The current settings are shared by the whole process, so the former value is kept here and
    // put back below for the tests that follow.
    const zb::Settings before = zb::Settings::Current();
    zb::Settings::SetCurrent(settings);
    // Built without a base, the service takes the one from the current settings.
    EXPECT_EQ(zb::TimeService().Url(), "http://127.0.0.1:8080/api/timezone/Etc/GMT.txt");
    zb::Settings::SetCurrent(before);
}

TEST(TimeService, FetchHandsTheReplyTextToTheMainThread) {
    zbtest::LoopbackServer peer;
    std::string method;
    peer.server.Get("/api/timezone/Etc/GMT.txt", [&](const httplib::Request& req, httplib::Response& res) {
        method = req.method;
        res.set_content(Reply("2026-12-23"), "text/plain");
    });
    peer.Start();

    std::optional<zb::TimeReply> reply;
    // The service is a temporary, gone before the wait below begins, so the callback has to arrive
    // without it.
    zb::TimeService(peer.Url()).Fetch([&](const zb::TimeReply& r) { reply = r; });
    ASSERT_TRUE(zbtest::PumpUntil([&] { return reply.has_value(); }));
    EXPECT_TRUE(reply->Ok()) << reply->error;
    EXPECT_EQ(method, "GET");
    EXPECT_EQ(zb::TimeService::DayKey(reply->text), "2026-12-23");
}

TEST(TimeService, FailuresComeBackAsErrorTexts) {
    zbtest::LoopbackServer peer;
    peer.server.Get("/api/timezone/Etc/GMT.txt", [](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        res.set_content("busy", "text/plain");
    });
    peer.Start();
    zbtest::SilentPort silent;

    struct Case {
        std::string base;
        std::string errorHas;
    };
    // The first case pins the text from method to status. For the other two only the end of the
    // URL and the colon are fixed, and the reason after them is left open.
    const Case cases[] = {
        {peer.Url(), "GET " + peer.Url() + "/api/timezone/Etc/GMT.txt: HTTP status 503"},
        {zbtest::ClosedPortUrl(), "/api/timezone/Etc/GMT.txt: "},
        {silent.Url(), "/api/timezone/Etc/GMT.txt: "},
    };
    for (const Case& c : cases) {
        zb::TimeService service(c.base);
        // Set before Fetch, so that the request runs under the short limit and a peer that gives
        // no answer cannot hold up the test.
        service.totalTimeoutMs = 300;
        std::optional<zb::TimeReply> reply;
        service.Fetch([&](const zb::TimeReply& r) { reply = r; });
        ASSERT_TRUE(zbtest::PumpUntil([&] { return reply.has_value(); })) << c.base;
        EXPECT_FALSE(reply->Ok());
        EXPECT_EQ(reply->text, "");
        EXPECT_NE(reply->error.find(c.errorHas), std::string::npos) << reply->error;
    }
}


// A host that moved answers with a redirect: up to three are followed, to http and https only,
// and the reply at the end of the chain is held to the same size limit.
TEST(TimeService, FollowsUpToThreeRedirectsOverHttpOnly) {
    zbtest::LoopbackServer peer;
    const std::string path(zb::TimeService::kPath);
    // "/hopN/..." sends the request on N more times, then the reply comes.
    peer.server.Get(R"(/hop(\d+)/api/timezone/Etc/GMT.txt)", [&](const httplib::Request& req, httplib::Response& res) {
        // matches[1] is the number in the path. /hop3 leads through hop2 and hop1 to hop0, which
        // makes three redirects; /hop4 needs one more than is followed.
        const int left = std::stoi(req.matches[1]);
        if (left == 0) {
            res.set_content(Reply("2026-12-24"), "text/plain");
            return;
        }
        // Mixes both status codes within one chain: 3 answers 301, 2 answers 302, 1 answers 301.
        res.status = left % 2 == 0 ? 302 : 301;
        res.set_header("Location", peer.Url() + "/hop" + std::to_string(left - 1) + path);
    });
    peer.server.Get("/elsewhere/api/timezone/Etc/GMT.txt", [](const httplib::Request&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", "file:///etc/passwd");
    });
    peer.server.Get("/huge/api/timezone/Etc/GMT.txt", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", peer.Url() + "/big");
    });
    peer.server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
        // One byte over the limit, the smallest body that must be refused.
        res.set_content(std::string(zb::Http::kMaxBodyBytes + 1, 'x'), "text/plain");
    });
    peer.Start();

    struct Case {
        const char* name;
        std::string base;
        std::optional<std::string> key;  // none: the fetch fails
    };
    const Case cases[] = {
        {"no redirect", peer.Url() + "/hop0", "2026-12-24"},
        {"one redirect", peer.Url() + "/hop1", "2026-12-24"},
        {"three redirects", peer.Url() + "/hop3", "2026-12-24"},
        {"four redirects", peer.Url() + "/hop4", std::nullopt},
        {"a redirect to a file", peer.Url() + "/elsewhere", std::nullopt},
        {"a redirect to a reply over the limit", peer.Url() + "/huge", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<zb::TimeReply> reply;
        zb::TimeService(c.base).Fetch([&](const zb::TimeReply& r) { reply = r; });
        ASSERT_TRUE(zbtest::PumpUntil([&] { return reply.has_value(); }));
        EXPECT_EQ(reply->Ok(), c.key.has_value()) << reply->error;
        // A failed fetch must not leave a partial body or the redirect's own body in the text.
        if (c.key) EXPECT_EQ(zb::TimeService::DayKey(reply->text), c.key);
        else EXPECT_EQ(reply->text, "");
    }
}
