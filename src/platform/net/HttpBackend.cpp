/*
 * Holds the rules shared by the backends. Refusal vets a request before any connection is made,
 * Describe and Failed build error texts from the redacted URL, and Deliver posts the result to the
 * main thread. Send is SendAfter with no delay.
 */
#include "platform/net/HttpBackend.h"

#include "platform/core/MainThread.h"

#include <algorithm>
#include <chrono>

namespace zb {
namespace http_backend {
namespace {

constexpr std::size_t kMaxMethodLength = 16;

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Capitals only, since the method goes into the request line as it is: "GET" passes, "get" and
// "GET /" do not.
bool IsMethodToken(std::string_view method) {
    if (method.empty() || method.size() > kMaxMethodLength) return false;
    return std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

std::string Refusal(const HttpRequest& request) {
    if (!IsMethodToken(request.method)) return "unsupported method";
    const std::string redacted = RedactUrl(request.url);
    if (redacted == "(invalid URL)") return "invalid URL";
    if (redacted.rfind("http://", 0) != 0 && redacted.rfind("https://", 0) != 0) return "unsupported scheme";
    for (const auto& [name, value] : request.headers) {
        // A line break would end the header and begin another one; a colon in the name would shift
        // where the value starts.
        if (name.empty() || HasLineBreak(name) || name.find(':') != std::string::npos || HasLineBreak(value)) {
            return "invalid header";
        }
    }
    return {};
}

std::string Describe(const HttpRequest& request) {
    // A malformed method is replaced by "request", keeping its raw text out of errors.
    return (IsMethodToken(request.method) ? request.method : std::string("request")) + " " + RedactUrl(request.url);
}

HttpResponse Failed(const HttpRequest& request, std::string_view why) {
    HttpResponse response;
    response.error = why == "offline" ? std::string(why) : Describe(request) + ": " + std::string(why);
    return response;
}

void Deliver(Http::Callback callback, HttpResponse response) {
    if (!callback) return;
    // The response is captured by value, so it outlives the caller until the main thread runs it.
    MainThread::Post([callback = std::move(callback), response = std::move(response)] { callback(response); });
}

}  // namespace http_backend

bool HttpResponse::Ok() const { return error.empty() && status >= 200 && status <= 299; }

void Http::Send(HttpRequest request, Callback onMainThread) {
    SendAfter(std::chrono::milliseconds(0), std::move(request), std::move(onMainThread));
}

}  // namespace zb
