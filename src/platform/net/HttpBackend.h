// What every HTTP backend (curl on the desktop, fetch() in the browser) does the same way: the
// checks a request must pass before it goes out, the texts of its errors, and the hand-over of a
// reply to the main thread. For the backends only; the game uses Http.h.
#pragma once

#include "platform/net/Http.h"

#include <string>
#include <string_view>

namespace zb::http_backend {

// Why `request` cannot go out (its method, URL, scheme or headers), or an empty text.
std::string Refusal(const HttpRequest& request);

// The request as an error names it: its method and its URL with the secrets left out.
std::string Describe(const HttpRequest& request);

// A reply that failed before any status came back.
HttpResponse Failed(const HttpRequest& request, std::string_view why);

// Runs `callback` with `response` on the main thread, between frames.
void Deliver(Http::Callback callback, HttpResponse response);

}  // namespace zb::http_backend
