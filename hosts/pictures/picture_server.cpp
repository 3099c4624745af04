/*
 * Serves pictures over HTTP from one background thread. serve() waits for connections, handle()
 * reads one request and writes the answer, and respond() finds the bytes: a stored file first,
 * then a cached painting, then a freshly painted recipe. respond() may also be called directly
 * from other threads, so the cache has a mutex. A byte written to the stop pipe ends the thread,
 * which must be joined before the descriptors it uses are closed.
 */
#include "hosts/pictures/picture_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/reflect.h"
#include "hosts/pictures/ad_picture.h"

namespace hosts {

namespace {

// Limits each single wait, not a whole request.
constexpr int requestTimeoutMs = 5000;
constexpr std::size_t maxRequestBytes = 16 * 1024;
constexpr std::uintmax_t maxFileBytes = 8u << 20;

// With neither dots nor slashes allowed, a name cannot lead to a parent or a subfolder.
bool validName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    return true;
}

bool readFile(const std::filesystem::path& file, std::string& out) {
    std::error_code ec;
    // When the size cannot be read, file_size returns the largest possible value, which also fails
    // this test.
    if (!std::filesystem::is_regular_file(file, ec) || std::filesystem::file_size(file, ec) > maxFileBytes)
        return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// Sends everything, in as many pieces as the socket takes. The stop pipe is not watched here, so a
// shutdown waits until the send ends or a poll times out.
bool sendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, requestTimeoutMs) <= 0) return false;
        // MSG_NOSIGNAL turns a client that has hung up into an error return; otherwise SIGPIPE
        // could end the whole process.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN) return false;
        sent += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return true;
}

}  // namespace

PictureServer::PictureServer(std::filesystem::path folder) : folder_(std::move(folder)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("picture server: no socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port is still 0 here, so the system picks one and getsockname reads it back. The pipe
    // comes last in the chain, so on any failure only the listener needs closing.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::listen(listener_, 16) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        ::close(listener_);
        throw std::runtime_error("picture server: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    // Started last, because serve() uses the listener and the pipe at once.
    thread_ = std::thread([this] { serve(); });
}

PictureServer::~PictureServer() {
    // The byte is never read back, so the pipe stays readable: handle() sees it and returns, then
    // serve() sees it too.
    const char stop = 1;
    (void)!::write(stopPipe_[1], &stop, 1);
    thread_.join();
    ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

std::string PictureServer::address() const { return "http://127.0.0.1:" + std::to_string(port_); }

PictureServer::Response PictureServer::respond(const std::string& target) const {
    Response r;
    // "/banner.png?v=2" becomes "/banner.png", then the name "banner" and the extension "png".
    std::string path = target.substr(0, target.find_first_of("?#"));
    if (path.empty() || path[0] != '/') return r.reason = "not a path", r;
    std::string file = path.substr(1);
    const auto dot = file.rfind('.');
    if (dot == std::string::npos) return r.reason = "no picture name", r;
    const std::string name = file.substr(0, dot), ext = file.substr(dot + 1);
    // For "/../banner.png" the name is "../banner", refused for its dots and slash; "/.png" has an
    // empty name.
    if (!validName(name) || (ext != "png" && ext != "jpg"))
        return r.reason = "not a picture name (letters, digits, '-', '_'; .png or .jpg)", r;
    // A stored file wins over a recipe of the same name and is read afresh for each request.
    if (readFile(folder_ / file, r.body)) {
        r.status = 200;
        r.contentType = ext == "png" ? "image/png" : "image/jpeg";
        return r;
    }
    if (ext != "png") return r.reason = "no such picture", r;
    {
        // The lock covers only the lookup, so other callers are not held up while a picture is
        // painted.
        std::lock_guard lock(cacheMutex_);
        if (auto it = painted_.find(name); it != painted_.end()) {
            r.status = 200;
            r.contentType = "image/png";
            r.body = it->second;
            return r;
        }
    }
    std::string recipe;
    if (!readFile(folder_ / (name + ".json"), recipe)) return r.reason = "no such picture", r;
    // A failure in parsing, painting or encoding becomes a 404 with its reason. Nothing is cached,
    // so the next request tries again.
    try {
        auto png = adPicturePng(paintAdPicture(rd::json::parse(recipe)));
        r.body.assign(png.begin(), png.end());
    } catch (const std::exception& e) {
        r.reason = name + ".json: " + e.what();
        return r;
    }
    r.status = 200;
    r.contentType = "image/png";
    std::lock_guard lock(cacheMutex_);
    // If two callers painted the same name at once, emplace keeps the first result. An entry stays
    // as long as the server, so a recipe edited later is not repainted.
    painted_.emplace(name, r.body);
    return r;
}

void PictureServer::serve() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        // After an interrupted poll both revents are still 0, so the loop just waits again.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        handle(client);
        ::close(client);
    }
}

void PictureServer::handle(int client) {
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos) {
        // Tested before each read, so the request can grow to at most 16384 + 2048 bytes.
        if (request.size() > maxRequestBytes) return;
        pollfd fds[2] = {{client, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, requestTimeoutMs) <= 0 || fds[1].revents) return;
        char buffer[2048];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // "GET /path HTTP/1.1"
    const std::size_t start = request.find(' ');
    const std::size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
    // One test covers both a missing first and a missing second space. Such a request is dropped
    // without an answer and is not counted.
    if (end == std::string::npos) return;
    // Counted before the answer goes out, 404 and 405 included, so a client that has its answer is
    // already in the count.
    ++requests_;
    Response r;
    // For "GET /a.png HTTP/1.1" start is 3 and end is 10, which leaves the six characters of
    // "/a.png".
    if (request.compare(0, start, "GET") == 0)
        r = respond(request.substr(start + 1, end - start - 1));
    else
        r.status = 405;
    std::string head = "HTTP/1.1 " + std::to_string(r.status) +
                       (r.status == 200   ? " OK"
                        : r.status == 405 ? " Method Not Allowed"
                                          : " Not Found") +
                       "\r\nConnection: close\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\n";
    if (!r.contentType.empty()) head += "Content-Type: " + r.contentType + "\r\n";
    head += "\r\n";
    if (sendAll(client, head)) sendAll(client, r.body);
}

std::string withPictureAddress(std::string text, const std::string& address) {
    static const std::string token = "${pictures}";
    // The search resumes behind the inserted address, so an address that itself contains the token
    // cannot loop forever.
    for (std::size_t at = text.find(token); at != std::string::npos;
         at = text.find(token, at + address.size()))
        text.replace(at, token.size(), address);
    return text;
}

}  // namespace hosts
