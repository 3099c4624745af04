#pragma once
// The host bridge: the game's way to the mobile host activity (advertisements, channel commands,
// sharing) and the host's way back into the game.
//
// Game to host: a handle to the current activity is obtained for each call and released after
// it; the call names a host method and passes texts, and runs synchronously on the main thread.
// No host, a method the host lacks and a failure inside the host all raise HostError.
// The hosts offer the sharing methods ("shareGame", "rate", "moreGame", "shareFB") on the
// activity itself, so the activity handle also serves as the sharing object.
//
// Host to game: the host names an active scene object (by name or path) and a method, with no
// argument, one text or a list of texts. Such calls are queued from any thread and delivered on
// the main thread in the input phase of the next frame, as a named message: every component of
// the object that offers the operation receives it, in component order. A missing object or a
// method no component offers is logged at error level; the other calls go on.
//
// Which host answers is the app's choice: the desktop simulator, the scripted host of scenario
// runs, a test's fake, or none (every game-to-host call then raises HostError).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/engine.h"

namespace rd {

/// A host call that did not happen or did not succeed.
class HostError : public std::runtime_error {
public:
    enum class Kind {
        NoActivity,     ///< no host is present
        MissingMethod,  ///< the host has no method of that name
        Failed,         ///< the host raised an error while running the method
    };
    HostError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class HostLink;

/// The host activity, implemented by the hosts (hosts/desktop, hosts/scripted) and by tests.
/// Owned by the HostLink it is installed in (shared with the handles given out for calls).
class HostActivity {
public:
    virtual ~HostActivity() = default;
    /// Runs the method `method` with text arguments and returns when it is done. Throws
    /// HostError (MissingMethod) for a method it lacks; any other exception is a host failure.
    /// Called on the main thread, or on the host's UI thread by a task handed to runOnUiThread:
    /// a host guards what both may touch.
    virtual void call(const std::string& method, const std::vector<std::string>& args) = 0;
    /// Runs `task` on the host's UI thread, never on the main thread, either returning at once or
    /// once the task has ended. An exception leaving the task is the host's to report (on the
    /// main thread's log). May throw as call does.
    virtual void runOnUiThread(std::function<void()> task) = 0;
    /// Now installed in `link`; the host keeps `link.inbox()` to call into the game. Main thread.
    virtual void attached(HostLink& link) { (void)link; }
    /// Once per frame in the input phase, before the queued calls into the game are delivered:
    /// a host answering after a delay sends its due answers here. Main thread.
    virtual void frame(double unscaledTime) { (void)unscaledTime; }
    /// Removed from its link, or the engine closes: the host stops and joins its UI thread and
    /// forgets the link. Later calls through handles still held should raise HostError. Main thread.
    virtual void detached() {}
};

/// A thread that runs tasks one at a time, in the order handed over: a host's UI thread.
/// Every member may be called from any thread; stop() and the destructor not from the thread
/// itself (the destructor then lets the thread finish on its own).
class TaskThread {
public:
    /// `onError` gets the text of an exception that left a posted task, on this thread.
    explicit TaskThread(std::function<void(const std::string&)> onError = {});
    ~TaskThread();
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    /// Queues a task; false (and the task dropped) once stopped.
    bool post(std::function<void()> task);
    /// Runs the task on this thread and waits until it has ended and what it captured is gone.
    /// Returns the text of an exception that left it, "" when none, or "stopped" when the thread
    /// no longer runs tasks.
    std::string runAndWait(std::function<void()> task);
    /// Runs the tasks already queued, then ends and joins the thread. Idempotent.
    void stop();
    std::thread::id id() const { return id_; }

private:
    struct State;
    static void run(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
    std::thread thread_;
    std::thread::id id_;
};

/// Calls from the host into the game, queued from any thread and taken by the HostLink on the
/// main thread.
class HostInbox {
public:
    /// One queued call into the game, or (with `task` set) a host's own main-thread work.
    struct Entry {
        std::string object;
        std::string method;
        Value arg;  // none, a text or a list of texts
        std::function<void()> task;
    };
    /// The host calls `method` of the active scene object `object` (a name or a path).
    void send(std::string object, std::string method);
    void send(std::string object, std::string method, std::string arg);
    void send(std::string object, std::string method, std::vector<std::string> args);
    /// Queues work of the host's own for the main thread, run in order with the calls.
    void post(std::function<void()> task);
    /// Everything queued so far, in order, leaving the inbox empty.
    std::vector<Entry> take();
    size_t pending() const;

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

/// The engine's link to the host: holds the installed host and delivers the host's calls into
/// the game. Created on first use through `engine.service<HostLink>()`; the app installs the
/// host. Main thread only, except inbox(), sharedInbox() and openHandles().
class HostLink : public EngineService {
public:
    explicit HostLink(Engine& engine);
    ~HostLink() override;

    /// Installs the host, detaching the previous one; nullptr leaves no host.
    void install(std::shared_ptr<HostActivity> host);
    /// The installed host, or nullptr.
    HostActivity* host() const { return host_.get(); }

    /// Where hosts, scenario steps and tests queue calls into the game (thread-safe).
    HostInbox& inbox() { return *inbox_; }
    /// The same inbox, for a host that outlives its link or posts from its own threads.
    std::shared_ptr<HostInbox> sharedInbox() const { return inbox_; }

    /// Calls `method` on the active object `object` now, as a named message (see the top of this
    /// header); logs at error level when the object or the method is missing.
    void deliver(const std::string& object, const std::string& method, const Value& arg);

    /// Handles to the current activity not yet released, on every thread.
    int openHandles() const { return handles_->load(); }
    /// The thread the engine runs on.
    std::thread::id mainThread() const { return mainThread_; }
    Engine& engine() const { return engine_; }

    /// Lets the host answer (frame), then delivers what the inbox holds at this point; calls queued
    /// while delivering wait for the next frame.
    void input() override;
    /// After the scenario's steps (-1000), so a step's host call reaches the game in its frame.
    int order() const override { return 50; }

private:
    friend class AndroidActivity;
    Engine& engine_;
    std::shared_ptr<HostActivity> host_;
    std::shared_ptr<HostInbox> inbox_ = std::make_shared<HostInbox>();
    std::shared_ptr<std::atomic<int>> handles_ = std::make_shared<std::atomic<int>>(0);
    std::thread::id mainThread_;
};

/// A handle to the current host activity, obtained for one use and released when it goes out of
/// scope (or by release()). Copies are further handles, each released on its own; a copy may be
/// handed to a task for the host's UI thread. Empty when no host is present.
class AndroidActivity {
public:
    AndroidActivity() = default;
    /// The current engine's host activity. Empty when no engine runs, no host is installed, or
    /// when asked off the main thread (a UI-thread task uses a handle taken before).
    static AndroidActivity current();

    ~AndroidActivity() { release(); }
    AndroidActivity(const AndroidActivity& o);
    AndroidActivity& operator=(const AndroidActivity& o);
    AndroidActivity(AndroidActivity&& o) noexcept;
    AndroidActivity& operator=(AndroidActivity&& o) noexcept;

    explicit operator bool() const { return static_cast<bool>(host_); }
    /// Calls the host method by name with text arguments and waits for it. Throws HostError:
    /// NoActivity for an empty handle, MissingMethod, or Failed with the host's own text.
    /// On the main thread, or on the host's UI thread inside a task.
    void call(std::string_view method, std::vector<std::string> args = {}) const;
    /// Hands a task to the host's UI thread. Throws HostError as call does.
    void runOnUiThread(std::function<void()> task) const;
    /// Releases the activity now; the handle becomes empty.
    void release();

private:
    AndroidActivity(std::shared_ptr<HostActivity> host, std::shared_ptr<std::atomic<int>> count);
    std::shared_ptr<HostActivity> host_;
    std::shared_ptr<std::atomic<int>> count_;
};

/// Short forms: obtain the current activity, use it, release it (also when the call fails).
class Android {
public:
    /// Calls a host method by name; throws HostError (see AndroidActivity::call). Main thread.
    static void call(std::string_view method, std::vector<std::string> args = {});
    /// Hands a task to the host's UI thread; throws HostError. Main thread.
    static void runOnUiThread(std::function<void()> task);
    /// Whether a host activity is present. Main thread.
    static bool hasActivity();
};

}  // namespace rd
