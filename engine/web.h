#pragma once
// Picture downloads: fetch an image over http(s) on a worker thread and decode it to RGBA.
//
// The bytes come from an untrusted server, so every step is bounded: connection and total
// time-outs, a redirect count, a body cap and a decoded size cap. Any failure ends the request
// with a readable error text; none of them throws or crashes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace rd {

/// A decoded picture: 8-bit RGBA, 4 bytes per pixel, rows from top to bottom, no row padding.
/// `rgba.size() == width * height * 4`; an empty texture has width and height 0.
struct Texture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

/// Bounds on one download and its decoding. The defaults suit pictures shown in menus.
struct PictureLimits {
    std::chrono::milliseconds connectTimeout{10'000};  ///< time to establish the connection
    std::chrono::milliseconds totalTimeout{30'000};    ///< whole transfer, redirects included
    int maxRedirects = 3;                              ///< followed redirects, to http(s) only
    std::size_t maxBodyBytes = 8u << 20;               ///< response body cap, in bytes
    int maxWidth = 4096;                               ///< decoded width cap, in pixels
    int maxHeight = 4096;                              ///< decoded height cap, in pixels
};

/// Decodes a PNG or JPEG (recognised by its first bytes) into `out`.
/// The picture's dimensions are checked against `limits.maxWidth`/`maxHeight` from its header,
/// before any pixel memory is reserved. Returns false and sets `error` (never empty) on any
/// failure, leaving `out` empty. Thread-safe; keeps no state between calls.
bool decodePicture(std::span<const std::uint8_t> bytes, const PictureLimits& limits, Texture& out,
                   std::string& error);

/// One picture download running on its own worker thread.
///
/// Created by `start`, shared by whoever waits for it (typically a routine on the main thread
/// polling `done()` once per frame). All members may be called from any thread. Destroying the
/// last owner while the download still runs cancels it and waits for the worker to stop, which
/// is prompt (the worker is woken at once) except during a host name look-up, which curl lets
/// finish. The worker never calls back into its owner.
class PictureRequest {
public:
    /// Starts downloading `url` (http or https only) within `limits`. Never throws for bad input
    /// or network trouble: such requests simply end with an error. Invalid limits (non-positive
    /// time-outs, body cap or size caps, a negative redirect count) end the request at once.
    static std::shared_ptr<PictureRequest> start(std::string url, PictureLimits limits = {});

    ~PictureRequest();
    PictureRequest(const PictureRequest&) = delete;
    PictureRequest& operator=(const PictureRequest&) = delete;

    /// True once the request has ended, successfully or not. Never goes back to false.
    bool done() const;

    /// Why the request failed; empty on success, and empty while not yet done.
    const std::string& error() const;

    /// The decoded picture once done without error; an empty texture otherwise.
    const Texture& texture() const;

    /// Asks the download to stop. It then ends promptly with the error "cancelled", unless it
    /// had already ended. Safe to call repeatedly and after the end.
    void cancel();

    /// The address this request downloads.
    const std::string& url() const;

    /// Downloads started in this process and not yet ended (successfully or not). Scenario runs
    /// wait on it so that a picture served over loopback lands at a repeatable frame.
    static int running();

private:
    struct Impl;
    explicit PictureRequest(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace rd
