#pragma once
// A loopback HTTP peer that misbehaves on purpose, for the fault tests of the service clients.
// It speaks raw sockets so that it can do what a well-behaved server library never does: answer
// late, close the connection in the middle of a reply, trickle a reply byte by byte, or send a body
// far larger than any client accepts.
//
// Each request is read whole (headers and a Content-Length body) and handed to `route`, which says
// how to answer it; so one peer can answer the first steps of a protocol properly and fail a later
// one. Every connection is served on its own thread; the destructor wakes and joins them all.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zbtest {

/// How the peer answers one request.
struct PeerReply {
    enum class Kind {
        Answer,       ///< a whole reply: `status`, `body`
        Late,         ///< a whole reply, but only after `delayMs` (or when the peer stops)
        CloseAtOnce,  ///< the connection closes before a byte of the reply
        CutMidReply,  ///< headers announce `declaredLength` bytes; `body` is sent, then the connection closes
        Trickle,      ///< the reply goes out one byte every `delayMs`
        Stream,       ///< a 200 with no length: `hugeBytes` bytes of `body` repeated, then close
    };
    Kind kind = Kind::Answer;
    int status = 200;
    std::string body;
    int delayMs = 0;
    std::size_t declaredLength = 0;
    std::size_t hugeBytes = 0;
    std::string contentType = "application/json";

    static PeerReply Ok(std::string body, int status = 200) {
        PeerReply r;
        r.status = status;
        r.body = std::move(body);
        return r;
    }
};

/// What the peer read of one request.
struct PeerRequest {
    std::string method;
    /// Path and query, as sent.
    std::string target;
    std::string body;
};

class FaultyPeer {
public:
    using Route = std::function<PeerReply(const PeerRequest&)>;

    explicit FaultyPeer(Route route) : route_(std::move(route)) {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listen_, 64);
        socklen_t length = sizeof address;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }

    ~FaultyPeer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        acceptor_.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(mutex_);
            workers.swap(workers_);
        }
        for (auto& worker : workers) worker.join();
        close(listen_);
    }
    FaultyPeer(const FaultyPeer&) = delete;
    FaultyPeer& operator=(const FaultyPeer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    /// Every request read so far, in arrival order.
    std::vector<PeerRequest> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    bool Stopping() const {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    void AcceptLoop() {
        while (!Stopping()) {
            pollfd ready{listen_, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0) continue;
            const int connection = accept(listen_, nullptr, nullptr);
            if (connection < 0) continue;
            std::lock_guard lock(mutex_);
            workers_.emplace_back([this, connection] {
                Serve(connection);
                close(connection);
            });
        }
    }

    // Reads one request; false when the client went away or sent nothing sensible in time.
    bool Read(int connection, PeerRequest& request) {
        std::string data;
        char buffer[4096];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::size_t headerEnd = std::string::npos;
        std::size_t wanted = 0;
        for (;;) {
            if (headerEnd == std::string::npos) {
                headerEnd = data.find("\r\n\r\n");
                if (headerEnd != std::string::npos) {
                    std::string head = data.substr(0, headerEnd);
                    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
                    if (const auto at = head.find("\r\ncontent-length:"); at != std::string::npos)
                        wanted = std::stoul(head.substr(at + 17));
                }
            }
            if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + wanted) break;
            if (std::chrono::steady_clock::now() > deadline || Stopping()) return false;
            pollfd ready{connection, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0) continue;
            const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string line = data.substr(0, data.find("\r\n"));
        const auto space = line.find(' ');
        request.method = line.substr(0, space);
        request.target = line.substr(space + 1, line.rfind(' ') - space - 1);
        request.body = data.substr(headerEnd + 4, wanted);
        return true;
    }

    static bool Send(int connection, const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    static std::string Head(const PeerReply& reply, std::size_t length, bool withLength = true) {
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\nContent-Type: " + reply.contentType +
                           "\r\nConnection: close\r\n";
        if (withLength) head += "Content-Length: " + std::to_string(length) + "\r\n";
        return head + "\r\n";
    }

    // Waits `ms`, or less when the peer stops; false when it stopped.
    bool Pause(int ms) {
        std::unique_lock lock(mutex_);
        return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
    }

    void Serve(int connection) {
        PeerRequest request;
        if (!Read(connection, request)) return;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const PeerReply reply = route_(request);
        using Kind = PeerReply::Kind;
        switch (reply.kind) {
            case Kind::Answer:
                Send(connection, Head(reply, reply.body.size()) + reply.body);
                return;
            case Kind::Late:
                if (Pause(reply.delayMs)) Send(connection, Head(reply, reply.body.size()) + reply.body);
                return;
            case Kind::CloseAtOnce:
                return;
            case Kind::CutMidReply:
                Send(connection, Head(reply, reply.declaredLength) + reply.body);
                return;
            case Kind::Trickle: {
                const std::string all = Head(reply, reply.body.size()) + reply.body;
                for (char c : all)
                    if (!Send(connection, std::string(1, c)) || !Pause(reply.delayMs)) return;
                return;
            }
            case Kind::Stream: {
                if (!Send(connection, Head(reply, 0, false))) return;
                const std::string unit = reply.body.empty() ? std::string("a") : reply.body;
                std::string chunk;
                while (chunk.size() < 64 * 1024) chunk += unit;
                for (std::size_t sent = 0; sent < reply.hugeBytes && !Stopping(); sent += chunk.size())
                    if (!Send(connection, chunk)) return;
                return;
            }
        }
    }

    Route route_;
    int listen_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<PeerRequest> requests_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace zbtest
