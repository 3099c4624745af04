/*
 * Gives out counted handles to the host activity and turns what goes wrong in a host call into a
 * HostError. current() takes the host and the counter from the HostLink; a non-empty handle adds
 * one to that shared counter and takes it off on release. Named calls and UI-thread tasks both go
 * through callHost, and the Android short forms go through a temporary handle.
 */
#include "engine/android.h"

namespace rd {

AndroidActivity::AndroidActivity(std::shared_ptr<HostActivity> host, std::shared_ptr<std::atomic<int>> count)
    : host_(std::move(host)), count_(std::move(count)) {
    // An empty handle is not counted, so its count_ may be null.
    if (host_) ++*count_;
}

AndroidActivity::AndroidActivity(const AndroidActivity& o) : AndroidActivity(o.host_, o.count_) {}

AndroidActivity& AndroidActivity::operator=(const AndroidActivity& o) {
    if (this != &o) {
        // The copy is counted before the move below releases what this handle held.
        AndroidActivity copy(o);
        *this = std::move(copy);
    }
    return *this;
}

// The count passes over unchanged: o.host_ is null after the move, so o's destructor subtracts
// nothing.
AndroidActivity::AndroidActivity(AndroidActivity&& o) noexcept
    : host_(std::move(o.host_)), count_(std::move(o.count_)) {}

AndroidActivity& AndroidActivity::operator=(AndroidActivity&& o) noexcept {
    if (this != &o) {
        release();
        host_ = std::move(o.host_);
        count_ = std::move(o.count_);
    }
    return *this;
}

void AndroidActivity::release() {
    // host_ tells whether this handle is still counted, which makes a second release do nothing.
    if (host_) --*count_;
    host_.reset();
    count_.reset();
}

AndroidActivity AndroidActivity::current() {
    Engine* e = Engine::currentOrNull();
    if (!e) return {};
    HostLink* link = e->findService<HostLink>();
    if (!link || !link->host_ || std::this_thread::get_id() != link->mainThread_) return {};
    return AndroidActivity(link->host_, link->handles_);
}

namespace {

// Whatever the host throws reaches the caller as a HostError naming the method.
template <class F>
void callHost(const std::shared_ptr<HostActivity>& host, std::string_view method, F&& f) {
    if (!host) throw HostError(HostError::Kind::NoActivity, "no host activity for " + std::string(method));
    try {
        f(*host);
    } catch (const HostError&) {
        // Keeps the kind, such as MissingMethod; HostError is a std::exception, so the next
        // handler would turn it into Failed.
        throw;
    } catch (const std::exception& e) {
        throw HostError(HostError::Kind::Failed,
                        "host method " + std::string(method) + " failed: " + e.what());
    } catch (...) {
        throw HostError(HostError::Kind::Failed, "host method " + std::string(method) + " failed");
    }
}

}  // namespace

void AndroidActivity::call(std::string_view method, std::vector<std::string> args) const {
    callHost(host_, method, [&](HostActivity& h) { h.call(std::string(method), args); });
}

void AndroidActivity::runOnUiThread(std::function<void()> task) const {
    callHost(host_, "runOnUiThread", [&](HostActivity& h) { h.runOnUiThread(std::move(task)); });
}

void Android::call(std::string_view method, std::vector<std::string> args) {
    AndroidActivity activity = AndroidActivity::current();
    activity.call(method, std::move(args));
}

void Android::runOnUiThread(std::function<void()> task) {
    AndroidActivity activity = AndroidActivity::current();
    activity.runOnUiThread(std::move(task));
}

bool Android::hasActivity() { return static_cast<bool>(AndroidActivity::current()); }

}  // namespace rd
