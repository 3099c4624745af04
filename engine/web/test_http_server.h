#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the download tests. One connection at a time, one
// request per connection; it stops and joins its thread when destroyed.

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace rd::test {

/// What the server sends back for one request.
struct TestResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool sendLength = true;  ///< false: no Content-Length, the body ends when the connection closes
    bool hang = false;       ///< after the headers and body, keep the connection open until the
                             ///< client leaves or the server stops (bounded)
};

/// Serves `handler(path)` for every GET on an ephemeral port of 127.0.0.1.
class TestHttpServer {
public:
    using Handler = std::function<TestResponse(const std::string& path)>;

    explicit TestHttpServer(Handler handler);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const { return port_; }
    /// "http://127.0.0.1:PORT" followed by `path`.
    std::string url(const std::string& path) const;
    /// How many requests have been read so far.
    int requests() const { return requests_.load(); }
    /// How many hanging responses ended because the client closed the connection.
    int clientsGone() const { return clientsGone_.load(); }

private:
    void serve();
    void handle(int client);
    bool sendAll(int client, const std::string& data);
    enum class Wait { ready, timeout, stop };
    // Waits until `fd` is readable (or closed), the time-out passes or the server stops.
    Wait waitReadable(int fd, int timeoutMs);

    Handler handler_;
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::atomic<int> clientsGone_{0};
    std::thread thread_;
};

/// A port on 127.0.0.1 with a socket bound but not listening: connecting to it is refused.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

}  // namespace rd::test
