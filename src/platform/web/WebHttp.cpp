// HTTP requests in the browser: the page's own fetch() carries them, so there is no network
// thread. Each reply comes back to the page's event loop, which runs on the main thread, and is
// posted from there (MainThread::Post) so that its callback runs between frames as it does on
// the desktop. The redaction rule of Http.h holds here too: an error names the method, host and
// path only.
#include "platform/net/Http.h"

#include "platform/net/HttpBackend.h"

#include <emscripten.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

namespace zb {
namespace {

constexpr long kDefaultTotalTimeoutMs = 15000;

// What the page reports when no reply arrived (kept in step with the script below).
constexpr int kFetchFailed = 1;
constexpr int kFetchTimedOut = 2;
constexpr int kFetchTooLarge = 3;

using http_backend::Deliver;
using http_backend::Describe;
using http_backend::Failed;
using http_backend::Refusal;

bool gOffline = false;
int gPending = 0;

struct PendingMark {
    PendingMark() { ++gPending; }
    ~PendingMark() { --gPending; }
    PendingMark(const PendingMark&) = delete;
    PendingMark& operator=(const PendingMark&) = delete;
};

struct InFlight {
    HttpRequest request;
    Http::Callback callback;
};
std::map<int, InFlight> gInFlight;
int gNextId = 1;

}  // namespace
}  // namespace zb

// The page's side: starts fetch() after `delayMs`, aborts it after `timeoutMs`, and reports to
// zb_fetch_done with the status and the body copied into the module's memory (freed by the
// caller). Headers come as a JSON array of [name, value] pairs; a body length of -1 sends none.
// clang-format off
EM_JS(void, zb_fetch_start, (int id, const char* method, const char* url, const char* headers, const char* body,
                             int bodyLength, int timeoutMs, int delayMs, int maxBytes, int followRedirects), {
    const init = {
        method: UTF8ToString(method),
        headers: JSON.parse(UTF8ToString(headers)),
        redirect: followRedirects ? "follow" : "manual",
        cache: "no-store",
    };
    if (bodyLength >= 0) init.body = HEAPU8.slice(body, body + bodyLength);
    const target = UTF8ToString(url);
    const report = (status, bytes, failure) => {
        const length = bytes ? bytes.length : 0;
        const data = _malloc(Math.max(length, 1));
        if (length) HEAPU8.set(bytes, data);
        _zb_fetch_done(id, status, data, length, failure);
    };
    setTimeout(() => {
        const abort = new AbortController();
        init.signal = abort.signal;
        let timedOut = false;
        const timer = setTimeout(() => { timedOut = true; abort.abort(); }, timeoutMs);
        fetch(target, init)
            .then((reply) => reply.arrayBuffer().then((buffer) => {
                clearTimeout(timer);
                if (buffer.byteLength > maxBytes) report(reply.status, null, 3);
                else report(reply.status, new Uint8Array(buffer), 0);
            }))
            .catch(() => { clearTimeout(timer); report(0, null, timedOut ? 2 : 1); });
    }, delayMs);
});
// clang-format on

extern "C" EMSCRIPTEN_KEEPALIVE void zb_fetch_done(int id, int status, char* data, int length, int failure) {
    using namespace zb;
    std::string body(data, static_cast<std::size_t>(std::max(length, 0)));
    std::free(data);
    auto found = gInFlight.find(id);
    if (found == gInFlight.end()) return;  // cancelled by Shutdown; its callback was posted then
    InFlight call = std::move(found->second);
    gInFlight.erase(found);
    HttpResponse response;
    response.status = status;
    if (failure == kFetchTooLarge) {
        response.error = Describe(call.request) + ": reply larger than 1 MiB";
    } else if (failure == kFetchTimedOut || failure == kFetchFailed) {
        response.status = 0;
        response.error = Describe(call.request) + (failure == kFetchTimedOut ? ": timed out" : ": network error");
    } else {
        response.body = std::move(body);
        // A redirect that is not followed reaches the page as status 0 with no body.
        if (status < 200 || status > 299) response.error = Describe(call.request) + ": HTTP status " + std::to_string(status);
    }
    Deliver(std::move(call.callback), std::move(response));
}

namespace zb {

void Http::SendAfter(std::chrono::milliseconds delay, HttpRequest request, Callback onMainThread) {
    onMainThread = [mark = std::make_shared<PendingMark>(), callback = std::move(onMainThread)](const HttpResponse& r) {
        if (callback) callback(r);
    };
    if (Offline()) {
        Deliver(std::move(onMainThread), Failed(request, "offline"));
        return;
    }
    if (std::string why = Refusal(request); !why.empty()) {
        Deliver(std::move(onMainThread), Failed(request, why));
        return;
    }
    nlohmann::json headers = nlohmann::json::array();
    for (const auto& [name, value] : request.headers) headers.push_back({name, value});
    const std::string headerText = headers.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const std::string& method = request.method;
    const bool sendsBody = !request.body.empty() || method == "POST" || method == "PUT" || method == "PATCH";
    const int id = gNextId++;
    const long timeout = request.totalTimeoutMs > 0 ? request.totalTimeoutMs : kDefaultTotalTimeoutMs;
    zb_fetch_start(id, method.c_str(), request.url.c_str(), headerText.c_str(), request.body.data(),
                   sendsBody ? static_cast<int>(request.body.size()) : -1, static_cast<int>(timeout),
                   static_cast<int>(std::max<long long>(delay.count(), 0)), static_cast<int>(kMaxBodyBytes),
                   request.maxRedirects > 0 ? 1 : 0);
    gInFlight.emplace(id, InFlight{std::move(request), std::move(onMainThread)});
}

HttpResponse Http::SendNow(const HttpRequest& request) {
    // The page's main thread must never block: only the tools use this, and they do not run here.
    return Failed(request, "blocking requests are not available in the browser");
}

void Http::Shutdown() {
    for (auto& [id, call] : gInFlight) {
        HttpResponse response;
        response.error = "cancelled";
        response.cancelled = true;
        Deliver(std::move(call.callback), std::move(response));
    }
    gInFlight.clear();
}

bool Http::Offline() { return gOffline; }

int Http::Pending() { return gPending; }

void Http::SetOffline(bool offline) { gOffline = offline; }

std::string RedactUrl(std::string_view url) {
    const std::string invalid = "(invalid URL)";
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) return invalid;
    std::string scheme(url.substr(0, schemeEnd));
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return invalid;
    }
    std::string_view rest = url.substr(schemeEnd + 3);
    rest = rest.substr(0, rest.find_first_of("#"));
    rest = rest.substr(0, rest.find_first_of("?"));
    const size_t pathStart = rest.find('/');
    std::string_view authority = rest.substr(0, pathStart);
    std::string_view path = pathStart == std::string_view::npos ? std::string_view("/") : rest.substr(pathStart);
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.empty()) return invalid;
    for (char c : authority)
        if (static_cast<unsigned char>(c) <= 0x20 || c == '\\') return invalid;
    std::string host(authority);
    for (char& c : host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return scheme + "://" + host + std::string(path);
}

}  // namespace zb
