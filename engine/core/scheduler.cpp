// Timed routines and delayed calls by name.

#include "engine/core/engine_internal.h"

namespace rd {

// With no current engine the time reads as zero instead of failing; routineFrame below follows the
// same rule.
double detail::routineNow() {
    Engine* e = Engine::currentOrNull();
    return e ? e->clock().time : 0.0;
}
long detail::routineFrame() {
    Engine* e = Engine::currentOrNull();
    return e ? e->clock().frameCount : 0;
}

// Takes over the coroutine frame and registers it for runRoutines. From release() on, each early
// return has to destroy the frame itself. An empty id comes back when there is nothing left to
// run: an invalid routine, one already finished, or an owner that cannot run it.
RoutineId Engine::adoptRoutine(Component& owner, Routine routine, int nameId) {
    if (!routine.valid()) return {};
    Routine::Handle h = routine.release();
    auto& p = h.promise();
    if (h.done()) {
        // The promise lives inside the coroutine frame, so the error is copied out before
        // destroy() ends both.
        std::exception_ptr err = p.error;
        h.destroy();
        if (err) guarded(&owner, [&] { std::rethrow_exception(err); });
        return {};
    }
    if (!owner.object_->activeInHierarchy_ || owner.destroyPending_) {
        h.destroy();
        return {};
    }
    auto e = std::make_unique<RoutineEntry>();
    e->id = RoutineId{nextRoutineId_++};
    e->handle = h;
    e->owner = &owner;
    // The raw pointer serves for comparison and access, while the Ref tells whether the component
    // still exists. Check the Ref before going through the pointer.
    e->ownerRef = Ref<Component>(&owner);
    e->nameId = nameId;
    RoutineId id = e->id;
    routineById_[id.value] = e.get();
    routines_.push_back(std::move(e));
    ++owner.routineCount_;
    return id;
}

// Stopping only marks the entry and lowers the owner's count. The frame stays until the sweep at
// the end of runRoutines, so a routine may stop itself while it is running. An unknown or already
// finished id changes nothing.
void Engine::stopRoutine(RoutineId id) {
    auto it = routineById_.find(id.value);
    if (it == routineById_.end()) return;
    RoutineEntry* e = it->second;
    if (!e->finished) {
        e->finished = true;
        if (e->ownerRef) --e->owner->routineCount_;
    }
}

// A negative nameId matches every routine of the owner.
void Engine::stopRoutines(Component& owner, int nameId) {
    for (auto& e : routines_)
        if (!e->finished && e->owner == &owner && e->ownerRef && (nameId < 0 || e->nameId == nameId)) {
            e->finished = true;
            --owner.routineCount_;
        }
}

bool Engine::isRunning(RoutineId id) const {
    auto it = routineById_.find(id.value);
    return it != routineById_.end() && !it->second->finished;
}

// The end-of-frame pass resumes only EndOfFrame waits; the other pass handles Seconds, Frame and
// Until. In that pass a routine suspended in frame 10 is looked at from frame 11 on, so it cannot
// advance twice in one frame.
void Engine::runRoutines(bool endOfFramePass) {
    // The count is fixed up front: routines started during the pass are appended behind it and are
    // first considered in the next pass.
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry* e = routines_[i].get();
        if (e->finished) continue;
        if (!e->ownerRef) {
            e->finished = true;
            continue;
        }
        RoutineWait& w = e->handle.promise().wait;
        bool due = false;
        if (endOfFramePass) {
            due = w.kind == RoutineWait::Kind::EndOfFrame;
        } else if (clock_.frameCount > w.suspendFrame) {
            switch (w.kind) {
                case RoutineWait::Kind::Seconds:
                    // The small tolerance absorbs rounding in summed frame times: a wake time of
                    // 2.0 is met at 1.999995.
                    due = clock_.time >= w.wakeTime - 1e-5;
                    break;
                case RoutineWait::Kind::Frame:
                    due = true;
                    break;
                case RoutineWait::Kind::Until:
                    try {
                        // An empty condition counts as fulfilled. One that throws is reported and
                        // ends its routine.
                        due = !w.condition || w.condition();
                    } catch (const std::exception& ex) {
                        detail::reportError(nullptr, e->owner, {}, ex.what());
                        due = false;
                        e->finished = true;
                        --e->owner->routineCount_;
                        continue;
                    }
                    break;
                default:
                    break;
            }
        }
        if (!due) continue;
        e->running = true;
        e->handle.resume();
        // The resumed code may have started routines and grown the list, so the entry is fetched
        // again by index.
        e = routines_[i].get();
        e->running = false;
        if (e->handle.done()) {
            std::exception_ptr err = e->handle.promise().error;
            // The routine may have been stopped during its own resume, in which case the owner's
            // count is already lowered.
            if (!e->finished) {
                e->finished = true;
                if (e->ownerRef) --e->owner->routineCount_;
            }
            if (err && e->ownerRef) guarded(e->owner, [&] { std::rethrow_exception(err); });
        }
    }
    // Drop finished routines; a coroutine frame is only destroyed while it is not running.
    std::erase_if(routines_, [&](std::unique_ptr<RoutineEntry>& e) {
        if (!e->finished || e->running) return false;
        // The map holds raw pointers to the entries, so its key goes before the entry is freed.
        routineById_.erase(e->id.value);
        e->handle.destroy();
        return true;
    });
}

// Queues a single call. A negative delay counts as zero, and the recorded frame keeps even a zero
// delay from running before the next frame. The operation is held by address, so it must outlive
// the entry.
void Engine::invoke(Component& owner, const OperationInfo& op, float delay) {
    InvokeEntry e;
    e.owner = Ref<Component>(&owner);
    e.op = &op;
    e.due = clock_.time + std::max(0.0f, delay);
    e.frame = clock_.frameCount;
    invokes_.push_back(std::move(e));
}

void Engine::cancelInvoke(Component& owner, int nameId) {
    for (auto& e : invokes_)
        if (e.owner.get() == &owner && (nameId < 0 || e.op->nameId == nameId)) e.cancelled = true;
}

// Unlike cancelInvoke, a negative nameId is no wildcard here; the name has to match exactly.
bool Engine::isInvoking(const Component& owner, int nameId) const {
    for (auto& e : invokes_)
        if (!e.cancelled && e.owner.get() == &owner && e.op->nameId == nameId) return true;
    return false;
}

void Engine::runInvokes() {
    size_t n = invokes_.size();
    for (size_t i = 0; i < n; ++i) {
        if (invokes_[i].cancelled || clock_.frameCount <= invokes_[i].frame ||
            clock_.time < invokes_[i].due - 1e-5)
            continue;
        // Marked before the call, so it fires once and isInvoking no longer counts it while it
        // runs. Owner and operation are copied to locals because the call may queue more and
        // reallocate the list.
        invokes_[i].cancelled = true;
        Component* c = invokes_[i].owner.get();
        const OperationInfo* op = invokes_[i].op;
        // A call that falls due while its owner is inactive is dropped, not postponed.
        if (c && c->object_->activeInHierarchy_) callOperation(*c, *op, Value{});
    }
    std::erase_if(invokes_, [](const InvokeEntry& e) { return e.cancelled || !e.owner; });
}

}  // namespace rd
