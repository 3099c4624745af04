/*
 * Checks the host-to-game half of the bridge: calls put in the HostLink's inbox must reach
 * components in the input phase of a later frame. Receiver notes what arrives, and when, while
 * SendsDuringFrame queues a call from inside a frame. The tests queue calls, step the engine with
 * runFrame and compare the noted frame numbers, which start at 1. They also cover calls that
 * cannot be delivered, and a host that answers from its own frame step.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/timing.h"
#include "tests/support/fake_host.h"

using namespace rd;

namespace {

// Notes each host call with the frame it arrived in, whether this frame's onFrame had run yet
// (it must not have: calls arrive in the input phase), and the thread.
struct Receiver : Component {
    RD_COMPONENT(Receiver)
public:
    struct Got {
        std::string what;
        Value arg;
        long frame;
        bool beforeOnFrame;
        std::thread::id thread;
    };
    std::vector<Got> got;
    long lastOnFrame = 0;
    // Optional hook, run after each noted call; a test uses it to queue more calls during
    // delivery.
    std::function<void()> onCall;

    void onFrame() override { lastOnFrame = Time::frameCount(); }
    void callMsg(const std::string& info) { note("callMsg", Value(info)); }
    void callAbPath(const std::vector<std::string>& paths) { note("callAbPath", Value(paths)); }
    void hideNavite() { note("hideNavite", Value{}); }
    void note(const char* what, Value arg) {
        // lastOnFrame still holds the earlier frame during input: in frame 2 it is 1, so
        // beforeOnFrame is true until onFrame sets it to 2.
        got.push_back({what, std::move(arg), Time::frameCount(), lastOnFrame != Time::frameCount(),
                       std::this_thread::get_id()});
        if (onCall) onCall();
    }
};
// deliver() finds methods by the names given here, so they must match the names the tests send.
void Receiver::describe(Describe<Receiver>& d) {
    d.op("callMsg", &Receiver::callMsg);
    d.op("callAbPath", &Receiver::callAbPath);
    d.op("hideNavite", &Receiver::hideNavite);
}

// Sends a call into the game from its own onFrame, in a chosen frame.
struct SendsDuringFrame : Component {
    RD_COMPONENT(SendsDuringFrame)
public:
    long inFrame = 0;
    void onFrame() override {
        // Sends in one frame only, so that a single arrival can be expected.
        if (Time::frameCount() == inFrame)
            Engine::current().service<HostLink>().inbox().send("ClientIdeMessage", "callMsg", "from onFrame");
    }
};
void SendsDuringFrame::describe(Describe<SendsDuringFrame>&) {}

TEST(HostCalls, QueuedFromAnotherThreadArriveOnTheMainThreadInTheNextInputPhase) {
    Engine e;
    HostLink& link = e.service<HostLink>();
    auto& r = e.createObject("ClientIdeMessage").addComponent<Receiver>();
    // Uses up frame 1, so the calls queued below arrive in frame 2.
    e.runFrame(0.02f);
    std::thread hostThread([&] {
        link.inbox().send("ClientIdeMessage", "callMsg", "ok");
        link.inbox().send("ClientIdeMessage", "callAbPath", std::vector<std::string>{"a", "b/c"});
        link.inbox().send("ClientIdeMessage", "hideNavite");
    });
    // Joining first makes sure all three calls are queued before the next frame takes the inbox.
    hostThread.join();
    EXPECT_TRUE(r.got.empty()) << "nothing is delivered outside a frame";
    e.runFrame(0.02f);
    ASSERT_EQ(r.got.size(), 3u);
    EXPECT_EQ(r.got[0].what, "callMsg");
    EXPECT_EQ(r.got[0].arg.asText(), "ok");
    EXPECT_EQ(r.got[1].arg.asTextList(), (std::vector<std::string>{"a", "b/c"}));
    EXPECT_TRUE(r.got[2].arg.isNone());
    for (auto& g : r.got) {
        EXPECT_EQ(g.frame, 2);
        EXPECT_TRUE(g.beforeOnFrame);
        EXPECT_EQ(g.thread, std::this_thread::get_id());
    }
}

TEST(HostCalls, ACallMadeDuringAFrameWaitsForTheNextOne) {
    Engine e;
    auto& r = e.createObject("ClientIdeMessage").addComponent<Receiver>();
    // Frame 3 has already taken its inbox when onFrame sends, so the call is due in frame 4.
    e.createObject("sender").addComponent<SendsDuringFrame>().inFrame = 3;
    for (int i = 0; i < 3; ++i) e.runFrame(0.02f);
    EXPECT_TRUE(r.got.empty());
    e.runFrame(0.02f);
    ASSERT_EQ(r.got.size(), 1u);
    EXPECT_EQ(r.got[0].frame, 4);
    EXPECT_TRUE(r.got[0].beforeOnFrame);
}

TEST(HostCalls, CallsQueuedWhileDeliveringWaitAFrame) {
    Engine e;
    HostLink& link = e.service<HostLink>();
    auto& r = e.createObject("ClientIdeMessage").addComponent<Receiver>();
    int chained = 0;
    r.onCall = [&] {
        // The first two deliveries each queue one more, giving three calls in all; the limit then
        // ends the chain.
        if (chained++ < 2) link.inbox().send("ClientIdeMessage", "hideNavite");
    };
    link.inbox().send("ClientIdeMessage", "hideNavite");
    e.runFrame(0.02f);
    e.runFrame(0.02f);
    e.runFrame(0.02f);
    // Were the inbox read until empty, all three calls would arrive in frame 1 instead of frames
    // 1, 2 and 3.
    ASSERT_EQ(r.got.size(), 3u);
    EXPECT_EQ(r.got[0].frame, 1);
    EXPECT_EQ(r.got[1].frame, 2);
    EXPECT_EQ(r.got[2].frame, 3);
}

TEST(HostCalls, AMissingObjectOrMethodIsLoggedAndTheOtherCallsStillArrive) {
    Engine e;
    RecordingLog log;
    HostLink& link = e.service<HostLink>();
    auto& receiver = e.createObject("ClientIdeMessage");
    auto& r = receiver.addComponent<Receiver>();
    auto& second = receiver.addComponent<Receiver>();
    // This object exists but is inactive, which delivery treats the same as a missing one.
    e.createObject("asleep").setActive(false);
    link.inbox().send("NoSuchObject", "callMsg", "x");
    link.inbox().send("asleep", "callMsg", "x");
    link.inbox().send("ClientIdeMessage", "callNothing", "x");
    // Queued last, so its arrival shows that the three failures before it did not stop the batch.
    link.inbox().send("ClientIdeMessage", "callMsg", "still here");
    e.runFrame(0.02f);
    auto errors = log.texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("no active object named \"NoSuchObject\""), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("\"asleep\""), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("has the method \"callNothing\""), std::string::npos) << errors[2];
    // A message: every component that offers the method gets it.
    ASSERT_EQ(r.got.size(), 1u);
    EXPECT_EQ(r.got[0].arg.asText(), "still here");
    EXPECT_EQ(second.got.size(), 1u);
}

TEST(HostCalls, AnArgumentOfTheWrongKindIsLoggedWithTheObject) {
    Engine e;
    RecordingLog log;
    // Queued before the object exists, which is fine: the name is looked up only at delivery, in
    // the runFrame below.
    e.service<HostLink>().inbox().send("ClientIdeMessage", "callMsg");  // no text
    auto& r = e.createObject("ClientIdeMessage").addComponent<Receiver>();
    e.runFrame(0.02f);
    // The method's name is found, but callMsg takes a text and none was sent, so its body must not
    // run.
    EXPECT_TRUE(r.got.empty());
    EXPECT_TRUE(log.contains(LogLevel::Error, "ClientIdeMessage")) << "logged with the object's path";
}

TEST(HostCalls, AHostAnswersInItsFrameStepBeforeTheQueueIsDelivered) {
    struct Ticking : rd::test::FakeHost {
        std::vector<double> times;
        void frame(double t) override {
            times.push_back(t);
            // Sent in the second frame step and delivered in that same frame, because input()
            // calls frame() before it takes the inbox.
            if (times.size() == 2) link->inbox().send("ClientIdeMessage", "callMsg", "tick");
        }
    };
    Engine e;
    auto host = std::make_shared<Ticking>();
    e.service<HostLink>().install(host);
    auto& r = e.createObject("ClientIdeMessage").addComponent<Receiver>();
    // A host keyed to scaled time would stand still here.
    Time::setTimeScale(0);  // the host's clock is unscaled
    e.runFrame(0.25f);
    e.runFrame(0.25f);
    ASSERT_EQ(host->times.size(), 2u);
    // Two steps of 0.25 add up to 0.5 in spite of the zero time scale.
    EXPECT_DOUBLE_EQ(host->times[1], 0.5);
    ASSERT_EQ(r.got.size(), 1u);
    EXPECT_EQ(r.got[0].frame, 2);
}

}  // namespace
