#include "engine/web.h"
#include "engine/web/http_fetch.h"

#include <atomic>
#include <new>
#include <system_error>
#include <thread>

namespace rd {

// Lifetime: the worker reaches only this Impl, through a plain pointer, and never owns the
// request. The owner's destructor cancels, wakes the worker and joins it before the Impl goes.
// Joining (rather than detaching with shared state) means no thread outlives its request, so
// none can still be inside curl or OpenSSL while the process shuts down. The wait is short
// because a cancelled transfer is woken at once; the one exception is a host name still being
// resolved, where curl waits for its resolver thread (bounded by the system resolver).
struct PictureRequest::Impl {
    Impl(std::string u, PictureLimits l) : url(std::move(u)), limits(l) {}

    void run();
    void finish(std::string err, Texture tex) noexcept;

    std::string url;
    PictureLimits limits;
    web_detail::HttpFetch fetch;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> done{false};
    bool counted = false;  // in `running`: set before the worker starts, read by it
    // Written by the worker before `done` is set (release) and read only after (acquire).
    std::string error;
    Texture texture;
    std::thread worker;
};

namespace {

const std::string noError;
const Texture noTexture;
std::atomic<int> runningCount{0};

// Checked once at the start, so that the transfer code can trust the values.
std::string invalidLimits(const PictureLimits& l) {
    if (l.connectTimeout.count() <= 0 || l.totalTimeout.count() <= 0) {
        return "invalid limits: time-outs must be positive";
    }
    if (l.maxRedirects < 0) {
        return "invalid limits: the redirect count must not be negative";
    }
    if (l.maxBodyBytes == 0 || l.maxWidth <= 0 || l.maxHeight <= 0) {
        return "invalid limits: the body and size caps must be positive";
    }
    return {};
}

}  // namespace

void PictureRequest::Impl::finish(std::string err, Texture tex) noexcept {
    error = std::move(err);
    texture = std::move(tex);
    done.store(true, std::memory_order_release);
    // After `done`: whoever sees the count fall sees the request ended.
    if (counted) runningCount.fetch_sub(1, std::memory_order_acq_rel);
}

void PictureRequest::Impl::run() {
    try {
        web_detail::FetchResult fetched = fetch.run(url, limits, cancelled);
        if (!fetched.error.empty()) {
            return finish(std::move(fetched.error), {});
        }
        if (cancelled.load()) {
            return finish("cancelled", {});
        }
        Texture decoded;
        std::string decodeError;
        if (!decodePicture(fetched.body, limits, decoded, decodeError)) {
            return finish(std::move(decodeError), {});
        }
        finish({}, std::move(decoded));
    } catch (const std::bad_alloc&) {
        finish("out of memory", {});
    } catch (const std::exception& e) {
        finish(e.what(), {});
    }
}

std::shared_ptr<PictureRequest> PictureRequest::start(std::string url, PictureLimits limits) {
    auto impl = std::make_unique<Impl>(std::move(url), limits);
    Impl* state = impl.get();
    std::shared_ptr<PictureRequest> request(new PictureRequest(std::move(impl)));
    if (std::string bad = invalidLimits(limits); !bad.empty()) {
        state->finish(std::move(bad), {});
        return request;
    }
    state->counted = true;
    runningCount.fetch_add(1, std::memory_order_acq_rel);
    try {
        state->worker = std::thread([state] { state->run(); });
    } catch (const std::system_error& e) {
        state->finish(std::string("cannot start the download thread: ") + e.what(), {});
    }
    return request;
}

PictureRequest::PictureRequest(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PictureRequest::~PictureRequest() {
    cancel();
    if (impl_->worker.joinable()) {
        impl_->worker.join();
    }
}

bool PictureRequest::done() const { return impl_->done.load(std::memory_order_acquire); }

const std::string& PictureRequest::error() const { return done() ? impl_->error : noError; }

const Texture& PictureRequest::texture() const {
    return done() && impl_->error.empty() ? impl_->texture : noTexture;
}

void PictureRequest::cancel() {
    impl_->cancelled.store(true);
    impl_->fetch.wake();
}

const std::string& PictureRequest::url() const { return impl_->url; }

int PictureRequest::running() { return runningCount.load(std::memory_order_acquire); }

}  // namespace rd
