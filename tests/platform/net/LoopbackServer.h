#pragma once
// Real HTTP on loopback for the network tests: a cpp-httplib server on a free port, a port that
// accepts connections and never answers, and a pump that runs main-thread completions until a
// condition holds or a deadline passes.
#include "platform/core/MainThread.h"
#include "platform/net/Http.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <httplib.h>

namespace zbtest {

/// Runs posted main-thread tasks until `done()` is true or `limit` has passed; returns `done()`.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (zb::MainThread::Drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/// Sends `request` with Http::Send and waits for its completion on this (the main) thread.
inline std::optional<zb::HttpResponse> SendAndWait(zb::HttpRequest request,
                                                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::optional<zb::HttpResponse> response;
    zb::Http::Send(std::move(request), [&](const zb::HttpResponse& r) { response = r; });
    PumpUntil([&] { return response.has_value(); }, limit);
    return response;
}

/// A listening loopback socket that takes connections into its backlog and never answers.
class SilentPort {
public:
    SilentPort() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 16);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentPort() { close(fd_); }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

/// A loopback port with nothing listening on it (connections are refused).
inline std::string ClosedPortUrl() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

/// A cpp-httplib server on a free loopback port. Add handlers to `server`, then call Start().
class LoopbackServer {
public:
    httplib::Server server;

    LoopbackServer() = default;
    ~LoopbackServer() {
        server.stop();
        if (thread_.joinable()) thread_.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    /// Binds and starts serving on its own thread, and returns once the server loop runs (a stop()
    /// that comes before the loop has started would be missed and the loop would never end).
    void Start() {
        // One request per connection: a kept-alive connection would hold stop() for seconds.
        server.set_keep_alive_max_count(1);
        port_ = server.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int port_ = 0;
    std::thread thread_;
};

}  // namespace zbtest
