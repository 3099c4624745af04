#pragma once
// Timed routines: C++20 coroutines owned by a component. Starting one runs it at once up to its
// first wait; the engine resumes it in the routine phase of a later frame when its wait is over.
// Deactivating or destroying the owner's object cancels it; disabling the component does not.
//
//   rd::Routine Reload() {
//       co_await rd::waitSeconds(reloadTime);   // scaled seconds
//       bulletsLeft = clipSize;
//   }
//   ... startRoutine(Reload());
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

namespace rd {

/// What a suspended routine waits for.
struct RoutineWait {
    enum class Kind { None, Seconds, Frame, Until, EndOfFrame };
    Kind kind = Kind::None;
    double wakeTime = 0;              // Seconds: scaled game time to wake at
    long suspendFrame = 0;            // the frame it suspended in; no wait ends in that frame
    std::function<bool()> condition;  // Until
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        std::exception_ptr error;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = o.handle_;
            o.handle_ = {};
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const { return !handle_ || handle_.done(); }
    /// Hands the coroutine over (to the scheduler).
    Handle release() {
        Handle h = handle_;
        handle_ = {};
        return h;
    }

private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace detail {
double routineNow();
long routineFrame();

struct WaitAwaiter {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        wait.suspendFrame = routineFrame();
        h.promise().wait = std::move(wait);
    }
    void await_resume() const noexcept {}
};
}  // namespace detail

/// Waits this many seconds of scaled game time (never less than until the next frame).
inline detail::WaitAwaiter waitSeconds(double seconds) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Seconds;
    w.wakeTime = detail::routineNow() + seconds;
    return {std::move(w)};
}
/// Waits until the next frame's routine phase.
inline detail::WaitAwaiter nextFrame() {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Frame;
    return {std::move(w)};
}
/// Waits until the condition holds; checked once per frame from the next frame on.
inline detail::WaitAwaiter waitUntil(std::function<bool()> condition) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Until;
    w.condition = std::move(condition);
    return {std::move(w)};
}
/// Waits until the end of the current frame (after the late-frame hooks).
inline detail::WaitAwaiter endOfFrame() {
    RoutineWait w;
    w.kind = RoutineWait::Kind::EndOfFrame;
    return {std::move(w)};
}
/// Waits until an asynchronous operation (anything with `bool done() const`) has ended.
template <class Op>
detail::WaitAwaiter waitFor(std::shared_ptr<Op> op) {
    return waitUntil([op] { return op->done(); });
}

/// Identifies a started routine, to stop it or to test whether it still runs.
struct RoutineId {
    unsigned long long value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const RoutineId&) const = default;
};

}  // namespace rd
