// Test helper (compiled into the test binary only): see test_http_server.h.

#include "engine/web/test_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace rd::test {
namespace {

// Every wait is bounded so that a broken test can never hang the suite.
constexpr int requestTimeoutMs = 5000;
// Longer than the 15 s a request test waits by default, so the server does not end a stall first.
constexpr int hangLimitMs = 20000;
// Compared before each read, so a request can pass it by up to one 2048-byte buffer before it is
// dropped.
constexpr std::size_t maxRequestBytes = 16 * 1024;

// Binds a loopback TCP socket and stores its port in `port`. The caller owns the returned
// descriptor; on failure it is closed before the throw.
int boundSocket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free one, which getsockname then reports, so parallel test
    // runs do not collide.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

const char* reasonFor(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

}  // namespace

TestHttpServer::TestHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = boundSocket(port_);
    if (::listen(listener_, 8) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        ::close(listener_);
        throw std::runtime_error("listen failed");
    }
    // Started last, when the listener and stop pipe are ready. Clients may connect as soon as the
    // constructor returns; the backlog holds them until accepted.
    thread_ = std::thread([this] { serve(); });
}

TestHttpServer::~TestHttpServer() {
    // The byte is never read, so the pipe stays readable and every later wait reports stop as
    // well.
    const char stop = 1;
    (void)!::write(stopPipe_[1], &stop, 1);
    // Joined before the descriptors are closed, as the thread still polls them.
    thread_.join();
    ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

std::string TestHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

TestHttpServer::Wait TestHttpServer::waitReadable(int fd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    const int n = ::poll(fds, 2, timeoutMs);
    if (n < 0) {
        // A failure other than an interruption is reported as stop, which ends the serving loop
        // instead of letting it spin.
        return errno == EINTR ? Wait::timeout : Wait::stop;
    }
    // Tested first, so that stopping wins when the descriptor is ready too.
    if (fds[1].revents != 0) {
        return Wait::stop;
    }
    // Nonzero also covers hang-up and error flags; the caller's next recv tells them from data.
    return fds[0].revents != 0 ? Wait::ready : Wait::timeout;
}

void TestHttpServer::serve() {
    // The idle wait has no time limit; the destructor's stop byte ends it.
    while (waitReadable(listener_, -1) != Wait::stop) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            handle(client);
            ::close(client);
        }
    }
}

bool TestHttpServer::sendAll(int client, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        pollfd fds[2] = {{client, POLLOUT, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, requestTimeoutMs) <= 0 || (fds[1].revents & POLLIN)) {
            return false;
        }
        // MSG_NOSIGNAL turns writing to a closed connection into an error return instead of a
        // SIGPIPE that would kill the test process.
        const ssize_t n = ::send(client, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return false;  // the client gave up, as it should for refused bodies
        }
        // send may take only part of a large body, so the loop resumes from there; an interrupted
        // call adds nothing and is retried.
        sent += n > 0 ? std::size_t(n) : 0;
    }
    return true;
}

void TestHttpServer::handle(int client) {
    std::string request;
    // TCP may split the request anywhere, so pieces are collected until the blank line that ends
    // the headers.
    while (request.find("\r\n\r\n") == std::string::npos) {
        if (request.size() > maxRequestBytes || waitReadable(client, requestTimeoutMs) != Wait::ready) {
            return;
        }
        char buffer[2048];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return;
        }
        request.append(buffer, std::size_t(n));
    }
    // "GET /path HTTP/1.1"
    const std::size_t start = request.find(' ');
    // For "GET /pic.png HTTP/1.1" the spaces are at 3 and 12, giving the 8 characters from 4. With
    // no space at all, start + 1 wraps to 0 and the check below still rejects the request.
    const std::size_t end = request.find(' ', start + 1);
    if (start == std::string::npos || end == std::string::npos) {
        return;
    }
    // Counted before the handler runs, so requests() tells that a request arrived, not that it was
    // answered.
    ++requests_;
    const TestResponse response = handler_(request.substr(start + 1, end - start - 1));

    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonFor(response.status) +
                       "\r\nConnection: close\r\n";
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
    }
    if (response.sendLength) {
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    }
    head += "\r\n";
    if (!sendAll(client, head) || !sendAll(client, response.body) || !response.hang) {
        return;
    }
    // Hold the connection; the client leaving shows up as a readable (closed) socket.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(hangLimitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Short slices let the loop recheck its deadline; a stop or a departing client ends the
        // wait early.
        const Wait w = waitReadable(client, 100);
        if (w == Wait::stop) {
            return;
        }
        if (w == Wait::timeout) {
            continue;
        }
        char buffer[256];
        // Further bytes from the client are read and dropped; only a close or an error counts as
        // leaving.
        if (::recv(client, buffer, sizeof buffer, 0) <= 0) {
            ++clientsGone_;
            return;
        }
    }
}

// Holding the socket keeps the port reserved, so no other program can start listening there during
// the test.
RefusingPort::RefusingPort() { socket_ = boundSocket(port_); }

RefusingPort::~RefusingPort() { ::close(socket_); }

}  // namespace rd::test
