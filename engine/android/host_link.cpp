/*
 * Installs the host and brings its queued calls into the game. input() runs the host's frame step,
 * then takes the inbox once and handles each entry as a task or through deliver().
 */
#include "engine/android.h"

namespace rd {

HostLink::HostLink(Engine& engine) : engine_(engine), mainThread_(std::this_thread::get_id()) {}

HostLink::~HostLink() { install(nullptr); }

void HostLink::install(std::shared_ptr<HostActivity> host) {
    // host_ is empty while the old host detaches, so current() gives out no handle to it.
    std::shared_ptr<HostActivity> old = std::move(host_);
    host_.reset();
    if (old) old->detached();
    host_ = std::move(host);
    if (host_) host_->attached(*this);
}

void HostLink::input() {
    // This copy keeps the host alive even if its frame step installs another.
    if (std::shared_ptr<HostActivity> h = host_) {
        engine_.guarded(static_cast<SceneObject*>(nullptr), [&] { h->frame(engine_.clock().unscaledTime); });
    }
    for (HostInbox::Entry& e : inbox_->take()) {
        if (e.task)
            engine_.guarded(static_cast<SceneObject*>(nullptr), e.task);
        else
            deliver(e.object, e.method, e.arg);
    }
}

void HostLink::deliver(const std::string& object, const std::string& method, const Value& arg) {
    SceneObject* o = engine_.find(object);
    if (!o) {
        Log::error("host call " + object + "." + method + ": no active object named \"" + object + "\"");
        return;
    }
    // One offering component is enough here; sendMessage below addresses the whole object.
    bool offered = false;
    for (const auto& c : o->components())
        if (c && c->classInfo().operation(method)) {
            offered = true;
            break;
        }
    if (!offered) {
        Log::error("host call " + object + "." + method + ": no component of " + o->path() +
                   " has the method \"" + method + "\"");
        return;
    }
    o->sendMessage(method, arg);
}

}  // namespace rd
