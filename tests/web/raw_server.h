// A raw HTTP server on a loopback port, for answers the sample site never
// gives: bytes on an idle connection, a page that trickles. Each request is
// handed to the test's handler with its connection's socket; the handler
// writes what it likes and says whether the connection goes on.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace raw_server {

// Writes all of text; false once the peer is gone.
inline bool Send(int sock, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::send(sock, text.data(), text.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A socket bound to a free loopback port, and the port.
inline std::pair<int, int> BoundSocket() {
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    return {sock, ntohs(address.sin_port)};
}

// A whole answer of status 200 whose body is text.
inline std::string Page(std::string_view text) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
           std::to_string(text.size()) + "\r\n\r\n" + std::string(text);
}

class RawServer {
  public:
    // Answers one request: the socket, the request's target and the number
    // of its connection (from 1). Returns false to close the connection.
    using Handler = std::function<bool(int sock, const std::string& target, int connection)>;

    explicit RawServer(Handler handler) : handler_(std::move(handler)) {
        std::tie(listener_, port_) = BoundSocket();
        ::listen(listener_, 8);
        acceptor_ = std::thread([this] { Accept(); });
    }

    ~RawServer() {
        stopping_ = true;
        acceptor_.join();
        {
            const std::lock_guard lock(mutex_);
            for (const int sock : sockets_) {
                ::shutdown(sock, SHUT_RDWR);
            }
        }
        for (std::thread& thread : serving_) {
            thread.join();
        }
        for (const int sock : sockets_) {
            ::close(sock);
        }
        ::close(listener_);
    }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    std::string Url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }
    int Connections() const { return connections_; }

  private:
    void Accept() {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            const int sock = ::accept(listener_, nullptr, nullptr);
            if (sock < 0) {
                continue;
            }
            // Each write goes out at once: a small one would otherwise wait
            // for the peer's acknowledgement of the one before.
            const int on = 1;
            ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            const std::lock_guard lock(mutex_);
            sockets_.push_back(sock);
            const int connection = ++connections_;
            serving_.emplace_back([this, sock, connection] { Serve(sock, connection); });
        }
    }

    // Reads request heads (no request here has a body) and hands each on.
    void Serve(int sock, int connection) {
        std::string received;
        char buffer[4096];
        for (;;) {
            const std::size_t end = received.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::size_t space = received.find(' ');
                const std::string target =
                    received.substr(space + 1, received.find(' ', space + 1) - space - 1);
                received.erase(0, end + 4);
                if (!handler_(sock, target, connection)) {
                    ::shutdown(sock, SHUT_RDWR);
                    return;
                }
                continue;
            }
            const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return;
            }
            received.append(buffer, static_cast<std::size_t>(n));
        }
    }

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> connections_ = 0;
    std::mutex mutex_;
    std::vector<int> sockets_;
    std::vector<std::thread> serving_;
    std::thread acceptor_;
};

}  // namespace raw_server
