/*
 * Checks the game-to-host half of the bridge against a fake host, and the TaskThread that serves
 * as a host's UI thread. The bridge tests install the fake in a new Engine, call through Android
 * or an explicit handle, then read the calls the fake noted and the link's count of open handles.
 * That count must come back to zero, also after a failed call or a task on the other thread. The
 * TaskThread tests need no engine; they cover order, error texts, stopping, and when captures are
 * released.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "tests/support/fake_host.h"

using namespace rd;
using rd::test::FakeHost;
using rd::test::installFakeHost;

namespace {

// Bounds the wait for the UI thread, so a task that never runs fails an assertion instead of
// blocking the test.
constexpr auto kPatience = std::chrono::seconds(10);

// One row of the failure table: how the host is set up, and the kind and piece of text its
// HostError must carry.
struct FailureCase {
    const char* name;
    bool host;
    const char* missing;
    const char* failing;
    HostError::Kind kind;
    const char* fragment;
};

TEST(HostBridge, FailuresRaiseHostErrorAndTheActivityIsReleased) {
    const FailureCase cases[] = {
        {"no host", false, "", "", HostError::Kind::NoActivity, "no host activity"},
        {"missing method", true, "ADShowVideo", "", HostError::Kind::MissingMethod, "ADShowVideo"},
        {"failing host", true, "", "ADShowVideo", HostError::Kind::Failed, "boom in ADShowVideo"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own engine, so no host or open handle carries over from the row
        // before.
        Engine e;
        HostLink& link = e.service<HostLink>();
        if (c.host) {
            auto host = installFakeHost(e);
            host->missing.insert(c.missing);
            host->failing.insert(c.failing);
        }
        try {
            Android::call("ADShowVideo", {""});
            ADD_FAILURE() << "no error";
        } catch (const HostError& err) {
            EXPECT_EQ(err.kind(), c.kind);
            EXPECT_NE(std::string(err.what()).find(c.fragment), std::string::npos) << err.what();
        }
        EXPECT_EQ(link.openHandles(), 0);
        // The explicit form: a handle held in a scope is released when the call fails inside it.
        {
            AndroidActivity a = AndroidActivity::current();
            EXPECT_EQ(static_cast<bool>(a), c.host);
            EXPECT_THROW(a.call("ADShowVideo", {""}), HostError);
            // With a host the handle stays counted after the failed call, until its scope ends;
            // without one it is empty and never counted.
            EXPECT_EQ(link.openHandles(), c.host ? 1 : 0);
        }
        EXPECT_EQ(link.openHandles(), 0);
    }
}

TEST(HostBridge, PassesTheMethodAndItsTextsUnchangedOnTheMainThread) {
    Engine e;
    auto host = installFakeHost(e);
    Android::call("ADShowAward", {""});
    Android::call("ADShowAlert", {"广告获取错误！"});
    Android::call("ADCountDown");
    Android::call("twoArgs", {"a b", "c,d"});
    auto calls = host->calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].method, "ADShowAward");
    EXPECT_EQ(calls[0].args, std::vector<std::string>{""});
    EXPECT_EQ(calls[1].args, std::vector<std::string>{"广告获取错误！"});
    EXPECT_TRUE(calls[2].args.empty());
    EXPECT_EQ(calls[3].args, (std::vector<std::string>{"a b", "c,d"}));
    // A plain call runs synchronously on the caller's thread, which is why the list is complete
    // without waiting.
    for (auto& c : calls) EXPECT_EQ(c.thread, std::this_thread::get_id());
}

TEST(HostBridge, WithoutAnEngineThereIsNoActivity) {
    // A precondition: with an engine still alive, the checks below would test a missing host
    // instead of a missing engine.
    ASSERT_EQ(Engine::currentOrNull(), nullptr);
    EXPECT_FALSE(AndroidActivity::current());
    EXPECT_FALSE(Android::hasActivity());
    try {
        Android::call("ADShowQuit");
        ADD_FAILURE() << "no error";
    } catch (const HostError& err) {
        EXPECT_EQ(err.kind(), HostError::Kind::NoActivity);
    }
}

TEST(HostBridge, EveryHandleCopyIsReleasedOnItsOwn) {
    Engine e;
    installFakeHost(e);
    HostLink& link = e.service<HostLink>();
    {
        AndroidActivity a = AndroidActivity::current();
        AndroidActivity b = a;
        EXPECT_EQ(link.openHandles(), 2);
        // A move hands over b's share of the count, so it stays at 2, while the copy above raised
        // it from 1 to 2.
        AndroidActivity c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(link.openHandles(), 2);
        a.release();
        EXPECT_FALSE(a);
        EXPECT_EQ(link.openHandles(), 1);
        // The count goes from 1 to 2 for the new handle, then back to 1 as the assignment releases
        // the old one.
        c = AndroidActivity::current();  // replaces (and releases) what c held
        EXPECT_EQ(link.openHandles(), 1);
    }
    EXPECT_EQ(link.openHandles(), 0);
}

TEST(HostBridge, AUiThreadTaskRunsOffTheMainThreadAndReachesTheHostThroughItsHandle) {
    Engine e;
    auto host = installFakeHost(e);
    HostLink& link = e.service<HostLink>();
    std::promise<std::thread::id> ran;
    std::promise<bool> currentThere;
    // The handle `a` is taken here, on the main thread, because current() gives an empty one
    // inside the task.
    Android::runOnUiThread([&ran, &currentThere, a = AndroidActivity::current()] {
        ran.set_value(std::this_thread::get_id());
        currentThere.set_value(static_cast<bool>(AndroidActivity::current()));
        a.call("shareGame");
    });
    auto tid = ran.get_future();
    ASSERT_EQ(tid.wait_for(kPatience), std::future_status::ready);
    std::thread::id uiThread = tid.get();
    EXPECT_NE(uiThread, std::this_thread::get_id());
    EXPECT_EQ(uiThread, host->ui.id());
    EXPECT_FALSE(currentThere.get_future().get()) << "the current activity is the main thread's";
    // A later task runs only once the first one and what it captured are gone.
    EXPECT_EQ(host->ui.runAndWait([] {}), "");
    auto calls = host->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "shareGame");
    EXPECT_EQ(calls[0].thread, uiThread);
    EXPECT_EQ(link.openHandles(), 0);
}

TEST(HostBridge, InstallingAHostDetachesThePreviousOneAndTheEngineDetachesTheLast) {
    // Declared outside the engine's scope, so that the second host can still be examined after the
    // engine is gone.
    std::shared_ptr<FakeHost> first, second;
    {
        Engine e;
        first = installFakeHost(e);
        EXPECT_EQ(first->link, &e.service<HostLink>());
        second = installFakeHost(e);
        EXPECT_EQ(first->detachCount, 1);
        EXPECT_EQ(first->link, nullptr);
        EXPECT_FALSE(first->ui.post([] {})) << "its UI thread is stopped";
        EXPECT_EQ(second->detachCount, 0);
    }
    // The link's destructor installs nullptr, which detaches the last host exactly once.
    EXPECT_EQ(second->detachCount, 1);
}

TEST(TaskThread, RunsTasksInOrderReportsErrorsAndFinishesTheQueueOnStop) {
    std::mutex m;
    std::vector<std::string> errors;
    std::vector<int> order;
    // This callback runs on the task thread, as do the tasks that fill `order`; `m` guards both
    // lists.
    TaskThread t([&](const std::string& err) {
        std::lock_guard lock(m);
        errors.push_back(err);
    });
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    t.post([open] { open.wait(); });  // holds the queue until everything is posted
    for (int i = 0; i < 5; ++i)
        t.post([&, i] {
            // Task 2 throws before its push_back, so 2 is absent from `order`, while 3 and 4 show
            // that the thread goes on after an error.
            if (i == 2) throw std::runtime_error("task 2 failed");
            std::lock_guard lock(m);
            order.push_back(i);
        });
    // Must come before stop(): the first task waits for the gate, and stop() joins only after the
    // queue has run out.
    gate.set_value();
    t.stop();
    // Read without the lock, since the thread has been joined.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(errors, std::vector<std::string>{"task 2 failed"});
    EXPECT_FALSE(t.post([] {}));
    // With the thread ended nobody would fulfil a wait, so the refused task is reported as a text
    // instead.
    EXPECT_EQ(t.runAndWait([] {}), "stopped");
}

TEST(TaskThread, RunAndWaitReturnsWhatLeftTheTask) {
    TaskThread t;
    std::thread::id where;
    // `where` needs no lock: runAndWait returns only after the task has ended on the other thread.
    EXPECT_EQ(t.runAndWait([&] { where = std::this_thread::get_id(); }), "");
    EXPECT_EQ(where, t.id());
    EXPECT_EQ(t.runAndWait([] { throw std::runtime_error("no share object"); }), "no share object");
    // From the thread itself it runs in place instead of waiting for itself.
    std::string inner;
    // The outer result is "" because the nested call returns its error as text and nothing leaves
    // the outer task.
    EXPECT_EQ(t.runAndWait([&] { inner = t.runAndWait([] { throw std::runtime_error("nested"); }); }), "");
    EXPECT_EQ(inner, "nested");
}

TEST(TaskThread, RunAndWaitReturnsOnlyOnceWhatTheTaskCapturedIsReleased) {
    // A capture that takes a while to let go, as a handle released on the host's side might.
    struct SlowRelease {
        explicit SlowRelease(std::atomic<bool>& r) : released(r) {}
        ~SlowRelease() {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            released = true;
        }
        std::atomic<bool>& released;
    };
    TaskThread t;
    std::atomic<bool> released{false};
    // Held by shared_ptr, so copying or moving the task does not run the slow destructor early;
    // only the last reference does.
    auto capture = std::make_shared<SlowRelease>(released);
    // Moved in rather than copied: a reference left in this function would keep the object alive
    // past the call.
    EXPECT_EQ(t.runAndWait([c = std::move(capture)] {}), "");
    // Had the result been set before the capture was destroyed, the 30 ms sleep would most likely
    // leave this false.
    EXPECT_TRUE(released);
}

}  // namespace
