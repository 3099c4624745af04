#pragma once
// The hosts' picture server: the sample advertisements' pictures over HTTP on 127.0.0.1, so the
// game downloads them the way it downloads a real advertiser's pictures. It serves one folder:
// "/NAME.png" is the picture painted from the recipe NAME.json (see ad_picture.h), or the file
// NAME.png itself when the folder holds one; "/NAME.jpg" a JPEG file. Names are letters,
// digits, '-' and '_' only, so no request reaches outside the folder. Anything else is a 404.
// Only the loopback interface is bound, on a port the system picks; one connection is served at
// a time, and every wait is bounded.
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace hosts {

class PictureServer {
public:
    /// Starts serving `folder`. Throws std::runtime_error when no socket can be bound.
    explicit PictureServer(std::filesystem::path folder);
    ~PictureServer();
    PictureServer(const PictureServer&) = delete;
    PictureServer& operator=(const PictureServer&) = delete;

    int port() const { return port_; }
    /// "http://127.0.0.1:PORT": what "${pictures}" stands for in the hosts' sample data.
    std::string address() const;
    const std::filesystem::path& folder() const { return folder_; }
    /// Requests answered so far.
    int requests() const { return requests_.load(); }

    struct Response {
        int status = 404;
        std::string contentType;
        std::string body;
        /// Why a request was refused (404), for the host's log.
        std::string reason;
    };
    /// The answer to a GET of `path` ("/NAME.png", a query ignored). Thread-safe.
    Response respond(const std::string& path) const;

private:
    void serve();
    void handle(int client);

    std::filesystem::path folder_;
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> requests_{0};
    mutable std::mutex cacheMutex_;
    mutable std::map<std::string, std::string> painted_;  // name -> PNG bytes
    std::thread thread_;
};

/// `text` with every "${pictures}" replaced by `address`.
std::string withPictureAddress(std::string text, const std::string& address);

}  // namespace hosts
