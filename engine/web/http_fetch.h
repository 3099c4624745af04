#pragma once
// One bounded HTTP(S) download with libcurl that another thread can interrupt.
// Private to engine/web: the game sees only PictureRequest.

#include "engine/web.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace rd::web_detail {

/// The outcome of one download: the body on success, otherwise a non-empty error text.
struct FetchResult {
    std::vector<std::uint8_t> body;
    std::string error;
};

/// Runs one GET at a time on the calling thread; `wake` may be called from any other thread.
/// Owns a private curl multi handle so that a waiting transfer can be woken at once.
class HttpFetch {
public:
    HttpFetch();
    ~HttpFetch();
    HttpFetch(const HttpFetch&) = delete;
    HttpFetch& operator=(const HttpFetch&) = delete;

    /// Downloads `url` within `limits` (http/https only, redirects counted and kept to
    /// http/https, body capped). Blocks until the transfer ends; stops early, with the error
    /// "cancelled", once `cancelled` reads true (checked on every wake and at least each second).
    FetchResult run(const std::string& url, const PictureLimits& limits, const std::atomic<bool>& cancelled);

    /// Thread-safe: makes a running `run` look at its cancel flag now.
    void wake();

private:
    void* multi_ = nullptr;  // CURLM*, kept opaque so this header needs no curl include
};

}  // namespace rd::web_detail
