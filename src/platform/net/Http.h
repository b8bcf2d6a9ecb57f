#pragma once
// HTTP requests through libcurl. `Http::Send` runs a request on the engine's one network thread
// and hands the response to the main thread (MainThread::Post), where the frame loop runs it
// between frames. `Http::SendNow` blocks the caller and is meant for tools and tests.
//
// Error texts name the method, host and path of the request only: a query string, user info or
// header value (where tokens and keys travel) never appears in an error or a log line.
#include <chrono>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zb {

/// What to send. Plain values; copy freely.
struct HttpRequest {
    /// HTTP method in capitals: "GET", "POST", "PUT", "PATCH" or "DELETE".
    std::string method = "GET";
    /// Full URL, "http://" or "https://" only.
    std::string url;
    /// Extra request headers as name and value, sent in this order.
    std::vector<std::pair<std::string, std::string>> headers;
    /// Request body; sent when not empty (and always for POST, PUT and PATCH).
    std::string body;
    /// Milliseconds allowed to connect; 0 or less means the default of 5000.
    long connectTimeoutMs = 5000;
    /// Milliseconds allowed for the whole exchange; 0 or less means the default of 15000.
    long totalTimeoutMs = 15000;
    /// Redirects (3xx with a Location) followed before the reply counts, to http and https
    /// addresses only; the last reply is held to the same limits. 0 takes a 3xx as the reply.
    int maxRedirects = 0;
};

/// What came back.
struct HttpResponse {
    /// HTTP status of the reply, 0 when no reply arrived.
    long status = 0;
    /// Reply body (also kept for error statuses; empty when the transfer failed).
    std::string body;
    /// Empty on success; otherwise why the request failed, redacted (host and path only).
    std::string error;
    /// True when the request never finished because the network thread was shut down.
    bool cancelled = false;
    /// True when a 2xx reply arrived whole.
    bool Ok() const;
};

class Http {
public:
    using Callback = std::function<void(const HttpResponse&)>;

    /// Largest reply body accepted, in bytes; a larger one fails with an error.
    static constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

    /// Sends `request` on the network thread (started on first use) and posts `onMainThread`
    /// with the response to the main thread. The callback always runs exactly once, never inside
    /// Send itself: offline, a bad URL and shutdown are reported through it too. Any thread may
    /// call Send. The callback may run after its sender is gone; capture a weak handle if needed.
    static void Send(HttpRequest request, Callback onMainThread);

    /// Like Send, but the request waits `delay` on the network thread before it goes out (used to
    /// poll a status at an interval without a timer on the main thread).
    static void SendAfter(std::chrono::milliseconds delay, HttpRequest request, Callback onMainThread);

    /// Sends `request` on the calling thread and returns the response when it is complete.
    static HttpResponse SendNow(const HttpRequest& request);

    /// Stops the network thread: requests still running or waiting are aborted and their callbacks
    /// are posted with `cancelled` set and the error "cancelled". Joins the thread before it
    /// returns. Call from the main thread at shutdown; a later Send starts a new thread.
    static void Shutdown();

    /// Requests sent with Send or SendAfter whose callback has not yet run on the main thread
    /// (waiting, in flight, or handed over and not yet run). Lets a caller wait until nothing is
    /// on its way instead of waiting a fixed time. Safe from any thread.
    static int Pending();

    /// True while requests are refused at once with the error "offline" (the `--offline` switch).
    static bool Offline();
    /// Switches offline mode on or off. Safe from any thread.
    static void SetOffline(bool offline);
};

/// Joins a base URL and a path with exactly one "/" between them ("http://h/" + "/a" -> "http://h/a").
std::string JoinUrl(std::string_view base, std::string_view path);

/// Percent-encodes everything but the unreserved characters A-Z a-z 0-9 - . _ ~ (for a query
/// value, a form field or a path segment).
std::string PercentEncode(std::string_view text);

/// The URL reduced to what an error may show: scheme, host, port and path, without user info,
/// query or fragment. An unreadable URL gives "(invalid URL)".
std::string RedactUrl(std::string_view url);

/// `text` with every occurrence of each non-empty secret replaced by "[hidden]" (for error texts
/// that quote a peer's reply, which may echo a token back): the secret as it is, percent-encoded
/// (upper- or lower-case hex digits, a space as "+" too) and escaped inside a JSON string.
std::string HideSecrets(std::string text, std::initializer_list<std::string_view> secrets);

/// `text` made fit for one log line: control characters become spaces and it is cut to
/// `maxLength` bytes (for reasons quoted from a peer's reply).
std::string PlainLine(std::string_view text, std::size_t maxLength = 200);

}  // namespace zb
