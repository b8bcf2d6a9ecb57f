/*
 * Tests the JSON database client against a small in-memory database served over loopback HTTP. Get
 * and Put wrap the asynchronous calls through Wait, so a test reads as a plain sequence of
 * requests and replies. The server checks the token, splits and decodes the path, then walks one
 * JSON tree that lives as long as the Database object, so a write is visible to later reads.
 * Handlers run on the server's thread and take the mutex before they touch the tree, the recorded
 * segments or the override.
 */
#include "platform/services/CloudDatabase.h"

#include "platform/net/LoopbackServer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>

namespace {

using nlohmann::json;

constexpr const char* kIdToken = "id-token-xyz";

// Undoes percent-encoding in one pass: "x%2541" becomes "x%41" and is not decoded again. A '+'
// stays a '+', since this is a path and not a form, and a '%' with fewer than two characters after
// it is copied as it is.
std::string Decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Stands in for the realtime database's REST API: one JSON tree, GET and PUT of any node at
// "/<segments>.json", and every request refused with 401 unless it carries the id token.
class Database {
public:
    Database() {
        auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            // A missing auth parameter reads as an empty string, so a request without a token is
            // refused in the same way as one with a wrong token.
            if (req.get_param_value("auth") != kIdToken) {
                res.status = 401;
                res.set_content(R"({"error" : "Permission denied"})", "application/json");
                return;
            }
            std::lock_guard lock(mutex);
            if (replyOverride) {
                res.set_content(*replyOverride, "application/json");
                return;
            }
            // Works on the raw target because the segments must be split before they are decoded;
            // otherwise an encoded slash would look like a separator.
            std::string target = req.target.substr(0, req.target.find('?'));
            // Drops the leading slash and the suffix: "/users/uid-42.json" has 18 characters, and
            // the 12 from index 1 on are "users/uid-42".
            target = target.substr(1, target.size() - 1 - std::string(".json").size());
            std::vector<std::string> segments;
            // For "users/uid-42" the rounds cover 0 to 5 and 6 to 12, then start is 13 and the
            // loop ends. The <= keeps an empty last segment, so a trailing slash would show up in
            // lastSegments.
            for (size_t start = 0; start <= target.size();) {
                const size_t end = std::min(target.find('/', start), target.size());
                segments.push_back(Decode(target.substr(start, end - start)));
                start = end + 1;
            }
            lastSegments = segments;
            json* node = &tree;
            for (const auto& segment : segments) {
                // A read must not create nodes, so it stops with "null" at the first missing step.
                // Arrays are not walked either: a path into one reads as null.
                if (req.method == "GET" && (!node->is_object() || !node->contains(segment))) {
                    res.set_content("null", "application/json");
                    return;
                }
                // A write makes its missing parents on the way, and replaces a plain value or an
                // array that stands in the way with an object.
                if (!node->is_object()) *node = json::object();
                node = &(*node)[segment];
            }
            if (req.method == "PUT") *node = json::parse(req.body);
            // Both methods answer with the node as it now stands, so a PUT gets back the value
            // just stored.
            res.set_content(node->dump(), "application/json");
        };
        peer.server.Get(R"(/.*\.json)", handle);
        peer.server.Put(R"(/.*\.json)", handle);
        peer.Start();
    }

    zb::CloudDatabaseSettings Settings() const { return {peer.Url()}; }

    zbtest::LoopbackServer peer;
    std::atomic<int> hits{0};
    std::mutex mutex;
    json tree = json::object();
    std::vector<std::string> lastSegments;
    std::optional<std::string> replyOverride;
};

// Hands send a callback that stores the reply, then pumps until it has run. After a timeout the
// expectation has failed and a default reply is returned.
zb::DatabaseReply Wait(const std::function<void(zb::CloudDatabase::Callback)>& send) {
    std::optional<zb::DatabaseReply> reply;
    send([&](const zb::DatabaseReply& r) { reply = r; });
    EXPECT_TRUE(zbtest::PumpUntil([&] { return reply.has_value(); }));
    return reply.value_or(zb::DatabaseReply{});
}

zb::DatabaseReply Get(zb::CloudDatabase& db, const zb::CloudDatabase::Path& path) {
    return Wait([&](zb::CloudDatabase::Callback done) { db.Get(path, std::move(done)); });
}

zb::DatabaseReply Put(zb::CloudDatabase& db, const zb::CloudDatabase::Path& path, const std::string& value) {
    return Wait([&](zb::CloudDatabase::Callback done) { db.Put(path, value, std::move(done)); });
}

}  // namespace

TEST(CloudDatabase, PutThenGetRoundTripsAndChildWritesShowInTheParent) {
    Database service;
    zb::CloudDatabase db(service.Settings());
    db.SetIdToken(kIdToken);

    // Absent data is not an error: the request succeeds, and only Exists() tells it apart from a
    // stored value.
    const zb::DatabaseReply missing = Get(db, {"users", "uid-42"});
    EXPECT_TRUE(missing.Ok()) << missing.error;
    EXPECT_FALSE(missing.Exists());
    EXPECT_EQ(missing.json, "null");

    const std::string profile =
        R"({"name":"Player","email":"","FaceID":"1234","Diamantes":40,"moedas":1250,"FaseAtual":7,"skins":[{"ID":2},{"ID":5}]})";
    const zb::DatabaseReply put = Put(db, {"users", "uid-42"}, profile);
    EXPECT_TRUE(put.Ok()) << put.error;
    EXPECT_EQ(put.status, 200);
    // Compared as parsed JSON, because dump() writes object keys in sorted order and not in the
    // order they were sent.
    EXPECT_EQ(json::parse(put.json), json::parse(profile));

    // Writes one child only; the read of the parent below must show 99 here and Diamantes still at
    // 40.
    EXPECT_TRUE(Put(db, {"users", "uid-42", "moedas"}, "99").Ok());

    const zb::DatabaseReply read = Get(db, {"users", "uid-42"});
    ASSERT_TRUE(read.Exists()) << read.error;
    const json value = json::parse(read.json);
    EXPECT_EQ(value["moedas"], 99);
    EXPECT_EQ(value["Diamantes"], 40);
    EXPECT_EQ(Get(db, {"users", "uid-42", "FaseAtual"}).json, "7");
}

TEST(CloudDatabase, RequestsWithoutTheRightTokenAreRefused) {
    Database service;
    for (const std::string token : {"", "id-token-wrong"}) {
        zb::CloudDatabase db(service.Settings());
        db.SetIdToken(token);
        for (const bool write : {false, true}) {
            const zb::DatabaseReply reply = write ? Put(db, {"users", "u"}, "1") : Get(db, {"users", "u"});
            EXPECT_FALSE(reply.Ok());
            EXPECT_EQ(reply.status, 401);
            EXPECT_NE(reply.error.find("HTTP status 401"), std::string::npos) << reply.error;
            EXPECT_NE(reply.error.find("Permission denied"), std::string::npos) << reply.error;
            // Searching for an empty string always finds it at position 0, so this check would
            // fail for the empty token.
            if (!token.empty()) {
                EXPECT_EQ(reply.error.find(token), std::string::npos) << reply.error;
            }
            EXPECT_EQ(reply.error.find("auth="), std::string::npos) << reply.error;
        }
    }
    EXPECT_EQ(service.tree, json::object()) << "a refused write changed the data";
}

TEST(CloudDatabase, UnsafePathSegmentsAreRefusedBeforeAnythingIsSent) {
    Database service;
    zb::CloudDatabase db(service.Settings());
    db.SetIdToken(kIdToken);
    // A slash would add a level to the path, and ".." could lead out of the parent. The explicit
    // length 3 keeps the zero byte inside the string, which would otherwise end at "a".
    const zb::CloudDatabase::Path paths[] = {
        {},
        {"users", ""},
        {"users", "a/b"},
        {"users", "..", "admin"},
        {"users", "."},
        {"users", "a.b"},
        {"users", "a\nb"},
        {"users", std::string("a\0b", 3)},
        {"users", "tab\there"},
        {"users", "del\x7f"},
    };
    for (const auto& path : paths) {
        EXPECT_EQ(Get(db, path).error, "cloud database: invalid path");
        EXPECT_EQ(Put(db, path, "{}").error, "cloud database: invalid path");
    }
    EXPECT_EQ(service.hits.load(), 0);
}

TEST(CloudDatabase, OtherSegmentsArriveWholeThroughPercentEncoding) {
    Database service;
    zb::CloudDatabase db(service.Settings());
    db.SetIdToken(kIdToken);
    // Each character would do harm if sent raw: '#' and '?' end the path, "&auth=" looks like a
    // parameter, and "%41" would arrive as "A" unless its '%' is encoded too. The last two bytes
    // are one UTF-8 letter.
    const std::string odd = "a b#c?d&auth=x%41+\xc3\xa9";
    ASSERT_TRUE(zb::CloudDatabase::ValidSegment(odd));
    const zb::DatabaseReply put = Put(db, {"users", odd}, R"({"k":1})");
    ASSERT_TRUE(put.Ok()) << put.error;
    EXPECT_EQ(service.lastSegments, (std::vector<std::string>{"users", odd}));
    const zb::DatabaseReply read = Get(db, {"users", odd, "k"});
    EXPECT_EQ(read.json, "1");
}

TEST(CloudDatabase, MalformedRepliesAndValuesFail) {
    Database service;
    zb::CloudDatabase db(service.Settings());
    db.SetIdToken(kIdToken);

    // A bad value is caught before sending, as the zero hits below show.
    EXPECT_EQ(Put(db, {"users", "u"}, "{not json").error, "cloud database: invalid value");
    EXPECT_EQ(Put(db, {"users", "u"}, "").error, "cloud database: invalid value");
    EXPECT_EQ(service.hits.load(), 0);

    for (const char* body : {"not json", "{\"a\":", ""}) {
        {
            // Unlike a setting made before the first request, this one changes while the server is
            // in use, so it takes the lock the handler reads under.
            std::lock_guard lock(service.mutex);
            service.replyOverride = body;
        }
        const zb::DatabaseReply reply = Get(db, {"users", "u"});
        EXPECT_FALSE(reply.Ok()) << body;
        EXPECT_EQ(reply.error, "cloud database: malformed reply") << body;
        EXPECT_FALSE(reply.Exists());
    }
}

TEST(CloudDatabase, WithoutADatabaseUrlNothingIsSent) {
    zb::CloudDatabase db(zb::CloudDatabaseSettings{});
    EXPECT_FALSE(db.Configured());
    // There is no server in this test; the error has to come from the client itself, and still
    // through the callback.
    EXPECT_EQ(Get(db, {"users", "u"}).error, "cloud database: not configured");
    EXPECT_EQ(Put(db, {"users", "u"}, "1").error, "cloud database: not configured");
}
