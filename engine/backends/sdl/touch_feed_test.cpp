/*
 * Plays short event sequences into a TouchFeed and checks the reports frame by frame. Each
 * takeFrame() call stands for one frame and ages the table, so the checks depend on the calls
 * before them.
 */
#include <gtest/gtest.h>

#include "engine/backends/sdl/touch_feed.h"

using namespace rd;

namespace {

TEST(TouchFeed, EventsOfAFrameAddUpAndLiftedFingersGo) {
    TouchFeed f;
    EXPECT_FALSE(f.takeFrame()) << "nothing to say without fingers";

    f.land(0, {10, 10});
    f.move(0, {14, 10});
    auto t = f.takeFrame();
    ASSERT_TRUE(t);
    ASSERT_EQ(t->size(), 1u);
    EXPECT_EQ((*t)[0].phase, TouchPhase::Began) << "landing and moving in one frame still began";
    EXPECT_EQ((*t)[0].position, glm::vec2(14, 10));
    EXPECT_EQ((*t)[0].raw, glm::vec2(10, 10));

    // The last report left the finger at (14, 10), so the two moves add (6, 0) and (5, 2).
    f.move(0, {20, 10});
    f.move(0, {25, 12});
    t = f.takeFrame();
    EXPECT_EQ((*t)[0].phase, TouchPhase::Moved);
    EXPECT_EQ((*t)[0].delta, glm::vec2(11, 2)) << "two moves add up";

    t = f.takeFrame();
    EXPECT_EQ((*t)[0].phase, TouchPhase::Stationary);
    EXPECT_EQ((*t)[0].delta, glm::vec2(0));

    // The position jumps to (0, 0), yet only the given movement may show in the delta.
    f.moveBy(0, {0, 0}, {3, 4});
    t = f.takeFrame();
    EXPECT_EQ((*t)[0].delta, glm::vec2(3, 4)) << "a look finger reports its own movement";

    f.land(1, {50, 50});
    f.lift(1, {52, 50});
    // Finger 0 landed first and keeps index 0, whatever the order of the lifts.
    f.lift(0, {0, 0});
    t = f.takeFrame();
    ASSERT_EQ(t->size(), 2u);
    EXPECT_EQ((*t)[0].phase, TouchPhase::Ended);
    EXPECT_EQ((*t)[1].phase, TouchPhase::Ended) << "landing and lifting in one frame reports the end";
    EXPECT_EQ((*t)[1].raw, glm::vec2(50, 50));
    t = f.takeFrame();
    ASSERT_TRUE(t) << "one empty report once the last finger left";
    EXPECT_TRUE(t->empty());
    EXPECT_FALSE(f.takeFrame());
}

// The move stands in for the missing landing, and a lift of an unknown id adds no entry: the last
// report still holds finger 3 alone.
TEST(TouchFeed, AMoveOfAnUnknownFingerLandsIt) {
    TouchFeed f;
    f.move(3, {5, 5});
    auto t = f.takeFrame();
    ASSERT_EQ(t->size(), 1u);
    EXPECT_EQ((*t)[0].phase, TouchPhase::Began);
    f.lift(7, {1, 1});  // never landed: ignored
    EXPECT_EQ(f.takeFrame()->size(), 1u);
}

}  // namespace
