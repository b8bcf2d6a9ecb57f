#pragma once
// The cloud database through the realtime-database REST protocol: a value is read with
// GET and replaced with PUT of JSON at "<base>/<path>.json?auth=<id token>".
//
// A path is a list of segments, e.g. {"users", userId, "skins", "2", "ID"}. Segments may come from
// outside (a user id from the identity service), so each is percent-encoded, and a segment that is
// empty, holds "/" or "." (which also refuses "." and ".."), or holds a control character is refused:
// the request is not sent and the callback reports "invalid path".
//
// All calls are made on the main thread and complete on it.
#include "platform/services/Settings.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zb {

/// The outcome of one database request.
struct DatabaseReply {
    /// HTTP status, 0 when no reply arrived or the request was not sent.
    long status = 0;
    /// The value at the path as JSON text ("null" when nothing is stored there); for a PUT, the
    /// value the database stored.
    std::string json;
    /// Empty on success; otherwise why the request failed (never holds the id token).
    std::string error;
    /// True when the request was cut short by the network thread's shutdown.
    bool cancelled = false;
    bool Ok() const { return error.empty(); }
    /// True when the request succeeded and a value is stored at the path.
    bool Exists() const { return Ok() && json != "null"; }
};

class CloudDatabase {
public:
    using Callback = std::function<void(const DatabaseReply&)>;
    using Path = std::vector<std::string>;

    /// Uses the given database.
    explicit CloudDatabase(CloudDatabaseSettings settings);
    /// Uses Settings::Current().cloudDatabase.
    CloudDatabase();
    /// Completions still on their way are dropped: the callbacks of this object never run after it.
    /// Requests already sent still reach the database.
    ~CloudDatabase();
    CloudDatabase(const CloudDatabase&) = delete;
    CloudDatabase& operator=(const CloudDatabase&) = delete;

    /// Milliseconds allowed to connect, and for the whole request.
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 15000;

    /// True when a database URL is set.
    bool Configured() const;
    /// Replaces the database URL.
    void SetBaseUrl(std::string url);
    /// Sets the id token sent with every request (from CloudAuth); empty sends none.
    void SetIdToken(std::string idToken);

    /// Reads the value at `path`. `onMainThread` (may be empty) runs once with the JSON text, or
    /// with an error: "not configured", "invalid path", a network or status error (401 when the
    /// token is refused), or "malformed reply" when the body is not JSON.
    void Get(const Path& path, Callback onMainThread);

    /// Replaces the value at `path` with `jsonText`, which must be JSON ("invalid value" otherwise,
    /// and nothing is sent). Errors as Get.
    void Put(const Path& path, std::string jsonText, Callback onMainThread);

    /// True when `segment` may be used in a path (see above).
    static bool ValidSegment(std::string_view segment);
    /// The request URL for `path`, or nothing when the path is empty or a segment is refused.
    static std::optional<std::string> Url(std::string_view base, const Path& path, std::string_view idToken);

private:
    struct State;
    void Send(std::string method, const Path& path, std::string body, Callback onMainThread);

    CloudDatabaseSettings settings_;
    std::string idToken_;
    std::shared_ptr<State> state_;
};

}  // namespace zb
