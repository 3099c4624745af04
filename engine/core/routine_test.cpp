/*
 * Checks how a component's coroutines and delayed calls advance, wait and end, by stepping an
 * engine through frames and reading what the component recorded. The tests start work on the
 * fixture's one component, run frames of 0.1 s, then compare its step list or shot count.
 * Deactivating or destroying the object, stopping by name and throwing are the ways a routine is
 * cut short here.
 */
#include <gtest/gtest.h>

#include "engine/core/core_test_support.h"

using namespace rd;

namespace {

struct Sequencer : Component {
    RD_COMPONENT(Sequencer)
public:
    std::vector<std::string> steps;
    bool flag = false;
    int shots = 0;

    Routine timed() {
        steps.push_back("start");
        co_await waitSeconds(1.0);
        steps.push_back("after 1s");
        co_await nextFrame();
        steps.push_back("next frame");
        co_await waitUntil([this] { return flag; });
        steps.push_back("flag");
    }
    Routine loop() {
        for (;;) {
            ++shots;
            co_await waitSeconds(0.5);
        }
    }
    Routine failing() {
        co_await nextFrame();
        throw SetupError("missing \"Canvas\"");
    }
    void disableObject() { object().setActive(false); }
    void fire() { ++shots; }
};
void Sequencer::describe(Describe<Sequencer>& d) {
    // Only loop is registered, so startRoutine("loop") finds it by name; timed and failing are
    // started by passing the Routine itself.
    d.routine("loop", &Sequencer::loop);
    d.op("disableObject", &Sequencer::disableObject);
    d.op("fire", &Sequencer::fire);
}

struct RoutineTest : ::testing::Test {
    Engine engine;
    Sequencer& seq = engine.createObject("s").addComponent<Sequencer>();
    void frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) engine.runFrame(dt);
    }
};

TEST_F(RoutineTest, FirstStepRunsAtOnceThenEachWait) {
    seq.startRoutine(seq.timed());
    EXPECT_EQ(seq.steps, std::vector<std::string>{"start"});
    frames(9);
    EXPECT_EQ(seq.steps.size(), 1u);  // 0.9 s
    frames(1);
    EXPECT_EQ(seq.steps.back(), "after 1s");
    frames(1);
    EXPECT_EQ(seq.steps.back(), "next frame");
    // The condition is polled while flag is false, so three frames add no step and the list stays
    // at start, after 1s, next frame.
    frames(3);
    EXPECT_EQ(seq.steps.size(), 3u);
    seq.flag = true;
    frames(1);
    EXPECT_EQ(seq.steps.back(), "flag");
}

TEST_F(RoutineTest, SecondWaitsStandStillAtTimeScaleZero) {
    seq.startRoutine(seq.timed());
    Time::setTimeScale(0);
    frames(50);
    EXPECT_EQ(seq.steps.size(), 1u);
    Time::setTimeScale(1);
    frames(10);
    EXPECT_EQ(seq.steps.back(), "after 1s");
}

TEST_F(RoutineTest, DeactivatingCancelsDisablingDoesNot) {
    auto id = seq.startRoutine("loop");
    EXPECT_EQ(seq.shots, 1);
    seq.setEnabled(false);
    frames(5);  // 0.5 s
    // One shot came from startRoutine itself and one after 0.5 s, although the component was
    // disabled in between.
    EXPECT_EQ(seq.shots, 2);
    EXPECT_TRUE(seq.isRunning(id));
    seq.object().setActive(false);
    EXPECT_FALSE(seq.isRunning(id));
    seq.object().setActive(true);
    frames(20);
    EXPECT_EQ(seq.shots, 2);
}

TEST_F(RoutineTest, DestroyingCancelsAndUnknownNamesStartNothing) {
    EXPECT_FALSE(seq.startRoutine("noSuchRoutine"));
    auto id = seq.startRoutine("loop");
    // Destruction is carried out at the end of a frame, hence the one frame before the id is asked
    // about.
    engine.destroy(seq.object());
    frames(1);
    EXPECT_FALSE(engine.isRunning(id));
    frames(10);  // nothing resumes a destroyed owner
}

TEST_F(RoutineTest, ManyRunAtOnceAndStopByName) {
    seq.startRoutine("loop");
    seq.startRoutine("loop");
    EXPECT_EQ(seq.shots, 2);
    frames(5);
    EXPECT_EQ(seq.shots, 4);
    seq.stopRoutine("loop");
    frames(10);
    EXPECT_EQ(seq.shots, 4);
}

TEST_F(RoutineTest, AnErrorInAStepIsLoggedAndEndsOnlyThatRoutine) {
    RecordingLog log;
    // The throw comes after nextFrame, so it leaves during a frame rather than from startRoutine;
    // loop still gets its second shot at 0.5 s.
    seq.startRoutine(seq.failing());
    seq.startRoutine("loop");
    frames(5);
    EXPECT_TRUE(log.contains(LogLevel::Error, "s (Sequencer): missing \"Canvas\""));
    EXPECT_EQ(seq.shots, 2);
}

TEST_F(RoutineTest, DelayedCallsRunOnceAfterTheDelayAndStopWithTheObject) {
    seq.invoke("fire", 0.5f);
    EXPECT_TRUE(seq.isInvoking("fire"));
    frames(4);
    EXPECT_EQ(seq.shots, 0);
    frames(1);
    EXPECT_EQ(seq.shots, 1);
    frames(10);
    EXPECT_EQ(seq.shots, 1);
    EXPECT_FALSE(seq.isInvoking("fire"));

    // Deactivation drops the pending call and reactivating doesn't bring it back, so 0.5 s later
    // the count is still 1.
    seq.invoke("fire", 0.2f);
    seq.object().setActive(false);
    seq.object().setActive(true);
    frames(5);
    EXPECT_EQ(seq.shots, 1);

    seq.invoke("disableObject", 0.3f);
    frames(3);
    EXPECT_FALSE(seq.object().activeSelf());
}

TEST_F(RoutineTest, AnUnknownDelayedCallIsAnError) {
    RecordingLog log;
    seq.invoke("noSuchOp", 1);
    EXPECT_EQ(log.texts(LogLevel::Error).size(), 1u);
}

}  // namespace
