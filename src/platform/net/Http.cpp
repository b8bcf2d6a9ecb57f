/*
 * Runs HTTP requests through curl, on one worker thread or blocking on the caller. SendAfter wraps
 * the callback in a pending count and Enqueue queues the request, starting the worker if there is
 * none. RunWorker holds it until its start time, has Prepare set up the handle, drives it in the
 * multi handle and posts what Finish makes of the result. SendNow shares Prepare and Finish but
 * skips the queue. gMutex guards the queue and the stop flags; transfers the worker has taken in
 * belong to it alone. After Stop, the next request starts a new worker.
 */
#include "platform/net/Http.h"

#include "platform/net/HttpBackend.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace zb {
namespace {

// Both defaults stand in for values of 0 or less, because curl reads a total timeout of 0 as no
// limit at all.
constexpr long kDefaultConnectTimeoutMs = 5000;
constexpr long kDefaultTotalTimeoutMs = 15000;
// Longest the network thread sleeps in one poll; a new request or Shutdown wakes it sooner.
constexpr int kMaxPollMs = 1000;

using Clock = std::chrono::steady_clock;
using http_backend::Deliver;
using http_backend::Describe;
using http_backend::Failed;
using http_backend::Refusal;

// Callers' threads and the network thread both get here, so call_once makes the global setup run a
// single time.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One request in flight: owns its curl handle, its header list and the reply gathered so far.
struct Transfer {
    HttpRequest request;
    Http::Callback callback;
    Clock::time_point startAt;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    bool tooLarge = false;

    // Copying is barred because curl holds raw pointers into this object and the destructor frees
    // both handles.
    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    // A handle that was added to the multi handle must be removed from it before this runs.
    ~Transfer() {
        if (headers) curl_slist_free_all(headers);
        if (easy) curl_easy_cleanup(easy);
    }
};

// curl calls this for each piece of the reply. Any return value other than the byte count aborts
// the transfer.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // A body of exactly 1,048,576 bytes still fits; with 1,048,000 gathered, a piece of 1,000
    // would make 1,049,000 and is refused whole.
    if (transfer->body.size() + bytes > Http::kMaxBodyBytes) {
        transfer->tooLarge = true;
        return 0;  // makes curl stop with a write error
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// Sets up the curl handle of `transfer`. Returns an empty text, or why the request cannot go out.
std::string Prepare(Transfer& transfer) {
    const HttpRequest& request = transfer.request;
    if (std::string why = Refusal(request); !why.empty()) return why;

    // SendNow can get here without Enqueue having run, so the global setup is requested here too.
    GlobalInit();
    transfer.easy = curl_easy_init();
    if (!transfer.easy) return "out of memory";
    CURL* easy = transfer.easy;

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for its timeouts, which is unsafe in a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     request.connectTimeoutMs > 0 ? request.connectTimeoutMs : kDefaultConnectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                     request.totalTimeoutMs > 0 ? request.totalTimeoutMs : kDefaultTotalTimeoutMs);
    // Stops early when the server announces too large a size; WriteBody catches replies that
    // announce none.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(Http::kMaxBodyBytes));
    if (request.maxRedirects > 0) {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects));
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
    // curl keeps this address, so the Transfer must stay where it is until the transfer ends. The
    // worker therefore moves only the unique_ptr between its lists.
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);

    const std::string& method = request.method;
    // POST, PUT and PATCH send a body even when it is empty, so the request carries a length of 0.
    // A GET with a body falls through to the last branch and goes out as a custom "GET".
    const bool sendsBody = !request.body.empty() || method == "POST" || method == "PUT" || method == "PATCH";
    if (method == "GET" && !sendsBody) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        // POST needs no custom name, since setting the post fields below already makes curl send a
        // POST. A DELETE without a body gets just its name.
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (sendsBody) {
            // The body lives in transfer.request for the whole transfer.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            // curl does not copy this buffer. The size set above lets the body contain zero bytes.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.c_str());
        }
    }

    // No "Expect: 100-continue" round trip for our small bodies.
    transfer.headers = curl_slist_append(transfer.headers, "Expect:");
    for (const auto& [name, value] : request.headers) {
        // curl drops a header written "Name:" with nothing after it; "Name;" sends it empty.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        // curl copies the text, so the local `line` may go away. The list itself must live until
        // the transfer ends, which is why Transfer owns it.
        transfer.headers = curl_slist_append(transfer.headers, line.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
    return {};
}

HttpResponse Finish(Transfer& transfer, CURLcode code) {
    HttpResponse response;
    // Read before looking at `code`: a reply that breaks off midway can carry status 200 along
    // with an error, so callers should test Ok() and not the status alone.
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &response.status);
    if (code != CURLE_OK) {
        // curl_easy_strerror gives a fixed text per code, so nothing of the URL or headers leaks.
        const char* why = (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) ? "reply larger than 1 MiB"
                                                                               : curl_easy_strerror(code);
        response.error = Describe(transfer.request) + ": " + why;
        return response;
    }
    response.body = std::move(transfer.body);
    // The body is already set here, so an error status keeps it. With maxRedirects at 0, a 302
    // ends up here as an error too.
    if (response.status < 200 || response.status > 299) {
        response.error = Describe(transfer.request) + ": HTTP status " + std::to_string(response.status);
    }
    return response;
}

void DeliverCancelled(Transfer& transfer) {
    HttpResponse response;
    response.error = "cancelled";
    response.cancelled = true;
    Deliver(std::move(transfer.callback), std::move(response));
}

// Looked at when a request is sent and again when its delay is over; a transfer already running is
// not stopped by it.
std::atomic<bool> gOffline{false};
std::atomic<int> gPending{0};

// Held by a request's callback: the request stops counting once its callback has run and is gone.
struct PendingMark {
    PendingMark() { ++gPending; }
    ~PendingMark() { --gPending; }
    PendingMark(const PendingMark&) = delete;
    PendingMark& operator=(const PendingMark&) = delete;
};

// The network thread: one curl multi handle runs every transfer side by side, so a request that
// hangs until its timeout never holds up the others.
std::mutex gMutex;
// Not null while a worker exists. Set and cleared under gMutex.
CURLM* gMulti = nullptr;
std::thread gWorker;
bool gStopping = false;
bool gNotifyOnStop = true;
std::vector<std::unique_ptr<Transfer>> gIncoming;

void RunWorker(CURLM* multi) {
    std::vector<std::unique_ptr<Transfer>> waiting;  // waiting for their start time
    std::vector<std::unique_ptr<Transfer>> running;
    for (;;) {
        {
            std::lock_guard lock(gMutex);
            // Checked before the queue is emptied, so whatever is still in gIncoming is left for
            // Stop to cancel.
            if (gStopping) break;
            for (auto& transfer : gIncoming) waiting.push_back(std::move(transfer));
            gIncoming.clear();
        }

        const auto now = Clock::now();
        for (auto it = waiting.begin(); it != waiting.end();) {
            if ((*it)->startAt > now) {
                ++it;
                continue;
            }
            std::unique_ptr<Transfer> transfer = std::move(*it);
            it = waiting.erase(it);
            if (gOffline) {
                Deliver(std::move(transfer->callback), Failed(transfer->request, "offline"));
                continue;
            }
            if (std::string why = Prepare(*transfer); !why.empty()) {
                Deliver(std::move(transfer->callback), Failed(transfer->request, why));
                continue;
            }
            curl_multi_add_handle(multi, transfer->easy);
            running.push_back(std::move(transfer));
        }

        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            // Copy what is needed out of the message first: removing the handle makes `message`
            // invalid.
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            auto found = std::find_if(running.begin(), running.end(), [&](const auto& t) { return t->easy == easy; });
            // The handle has to leave the multi handle before `transfer` goes out of scope and
            // cleans it up.
            curl_multi_remove_handle(multi, easy);
            if (found == running.end()) continue;
            std::unique_ptr<Transfer> transfer = std::move(*found);
            running.erase(found);
            Deliver(std::move(transfer->callback), Finish(*transfer, code));
        }

        int waitMs = kMaxPollMs;
        for (const auto& transfer : waiting) {
            const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(transfer->startAt - Clock::now());
            // Keeps the shortest wait. With starts due in 400 ms and 2500 ms, waitMs goes from
            // 1000 to 400 and stays there; an overdue start gives 0, so the next round begins at
            // once.
            waitMs = std::clamp(static_cast<int>(until.count()), 0, waitMs);
        }
        // A wakeup sent after the locked check above is not lost: curl remembers it and this call
        // returns immediately.
        curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
    }

    bool notify = true;
    {
        std::lock_guard lock(gMutex);
        notify = gNotifyOnStop;
    }
    for (auto& transfer : running) {
        // Done even without notifying, because the handles are cleaned up when `running` is
        // destroyed at the end of this function.
        curl_multi_remove_handle(multi, transfer->easy);
        if (notify) DeliverCancelled(*transfer);
    }
    for (auto& transfer : waiting) {
        if (notify) DeliverCancelled(*transfer);
    }
}

// The lock covers both the check for a worker and the push, so two first requests cannot start two
// threads.
void Enqueue(std::unique_ptr<Transfer> transfer) {
    std::lock_guard lock(gMutex);
    if (!gMulti) {
        GlobalInit();
        gMulti = curl_multi_init();
        if (!gMulti) {
            Deliver(std::move(transfer->callback), Failed(transfer->request, "out of memory"));
            return;
        }
        gStopping = false;
        gWorker = std::thread(RunWorker, gMulti);
    }
    gIncoming.push_back(std::move(transfer));
    // Without this a new request could sit in the queue for up to kMaxPollMs.
    curl_multi_wakeup(gMulti);
}

// Stops the thread. `notify` is false only at process exit, when the main-thread queue may be gone.
void Stop(bool notify) {
    std::thread worker;
    {
        std::lock_guard lock(gMutex);
        if (!gMulti || gStopping) return;
        gStopping = true;
        gNotifyOnStop = notify;
        curl_multi_wakeup(gMulti);
        // The thread is moved out so it can be joined without the lock. RunWorker takes gMutex on
        // its way out, so joining while holding it would deadlock.
        worker = std::move(gWorker);
    }
    if (worker.joinable()) worker.join();
    std::lock_guard lock(gMutex);
    // Safe from the worker, which has ended, and from Enqueue, which needs the lock before it
    // touches gMulti.
    curl_multi_cleanup(gMulti);
    gMulti = nullptr;
    // Sent while the thread was stopping.
    for (auto& transfer : gIncoming) {
        if (notify) DeliverCancelled(*transfer);
    }
    gIncoming.clear();
    gStopping = false;
}

// A forgotten Shutdown must not end the program in std::terminate at exit.
struct ExitGuard {
    ~ExitGuard() { Stop(false); }
} gExitGuard;

}  // namespace

void Http::SendAfter(std::chrono::milliseconds delay, HttpRequest request, Callback onMainThread) {
    // The mark is shared because std::function may copy the callback; the count drops once, with
    // the last copy. The wrapper is never empty, so a request sent without a callback is counted
    // and posted as well.
    onMainThread = [mark = std::make_shared<PendingMark>(), callback = std::move(onMainThread)](const HttpResponse& r) {
        if (callback) callback(r);
    };
    if (Offline()) {
        Deliver(std::move(onMainThread), Failed(request, "offline"));
        return;
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->callback = std::move(onMainThread);
    // A negative delay counts as 0.
    transfer->startAt = Clock::now() + std::max(delay, std::chrono::milliseconds(0));
    Enqueue(std::move(transfer));
}

// Requests sent this way are not counted by Pending and not aborted by Shutdown.
HttpResponse Http::SendNow(const HttpRequest& request) {
    if (Offline()) return Failed(request, "offline");
    Transfer transfer;
    // The copy gives curl a body that lives as long as the handle.
    transfer.request = request;
    if (std::string why = Prepare(transfer); !why.empty()) return Failed(request, why);
    const CURLcode code = curl_easy_perform(transfer.easy);
    return Finish(transfer, code);
}

void Http::Shutdown() { Stop(true); }

bool Http::Offline() { return gOffline; }

int Http::Pending() { return gPending; }

void Http::SetOffline(bool offline) { gOffline = offline; }

// Builds the text up from parsed parts instead of cutting things out, so a part not named here
// cannot slip through. User info u:p, host h, port 81, path /a and query k=1 come out as scheme,
// h:81 and /a.
std::string RedactUrl(std::string_view url) {
    GlobalInit();
    const std::string invalid = "(invalid URL)";
    CURLU* handle = curl_url();
    if (!handle) return invalid;
    const std::string text(url);
    std::string out = invalid;
    if (curl_url_set(handle, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        char* path = nullptr;
        if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            out = std::string(scheme) + "://" + host;
            // The port appears only when the URL spells it out.
            if (curl_url_get(handle, CURLUPART_PORT, &port, 0) == CURLUE_OK) out += std::string(":") + port;
            if (curl_url_get(handle, CURLUPART_PATH, &path, 0) == CURLUE_OK) out += path;
        }
        // Parts that were not fetched are still null, which curl_free accepts.
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
        curl_free(path);
    }
    curl_url_cleanup(handle);
    return out;
}

}  // namespace zb
