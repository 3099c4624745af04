/*
 * Runs a real engine frame by frame and checks how many trail points remain and where. A small
 * component moves the object in the onFrame phase, and the trail is advanced later in the same
 * frame, so a new point lands on the position just reached. The cases cover spacing, expiry,
 * clearing, paused time and switching emission off.
 */
#include <gtest/gtest.h>

#include "engine/render/render_service.h"
#include "engine/timing.h"

using namespace rd;

namespace {

// Moves its object along +x each frame, before the trails are laid.
struct Mover : Component {
    RD_COMPONENT(Mover)
public:
    float step = 0;
    void onFrame() override { transform().translate({step, 0, 0}); }
};
void Mover::describe(Describe<Mover>&) {}

struct TrailCase {
    const char* name;
    float step, minVertexDistance, lifetime;
    int frames;  // of 0.25 s
    int expectedPoints;
};

class TrailPoints : public ::testing::TestWithParam<TrailCase> {};

TEST_P(TrailPoints, AreLaidAlongThePathAndExpire) {
    const TrailCase& c = GetParam();
    Engine e;
    auto& o = e.createObject("bullet");
    o.addComponent<Mover>().step = c.step;
    auto& t = o.addComponent<TrailRenderer>();
    t.minVertexDistance = c.minVertexDistance;
    t.time = c.lifetime;
    // 0.25 is exact in binary, so an age can meet its lifetime exactly and expire on that very
    // frame.
    for (int f = 0; f < c.frames; ++f) e.runFrame(0.25f);
    EXPECT_EQ(t.positionCount(), c.expectedPoints) << c.name;
    ASSERT_GT(t.positionCount(), 0);
    // In the first case the object ends at 2.5 and the newest point is at 2.25: 0.25 behind, under
    // the spacing of 0.5.
    const float behind = o.transform().position().x - t.points().back().position.x;
    EXPECT_TRUE(behind >= 0 && behind < std::max(c.minVertexDistance, 1e-6f))
        << c.name << ": the newest point trails the object";
    for (size_t i = 1; i < t.points().size(); ++i)
        EXPECT_GE(t.points()[i].position.x - t.points()[i - 1].position.x, c.minVertexDistance) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Render, TrailPoints,
                         ::testing::Values(TrailCase{"a point every second frame", 0.25f, 0.5f, 10, 10, 5},
                                           TrailCase{"a point every frame, living one second", 0.5f, 0.5f, 1,
                                                     20, 4},
                                           TrailCase{"standing still keeps one point", 0, 0.1f, 1, 20, 1},
                                           TrailCase{"fast movement, long life", 4, 0.1f, 100, 12, 12}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(TrailRenderer, ClearErasesThePathAndTheNextPointStartsAtTheObject) {
    Engine e;
    auto& o = e.createObject("bullet");
    o.addComponent<Mover>().step = 1;
    auto& t = o.addComponent<TrailRenderer>();
    for (int f = 0; f < 5; ++f) e.runFrame(0.1f);
    EXPECT_EQ(t.positionCount(), 5);
    o.setActive(false);
    o.transform().setPosition({-50, 0, 0});
    o.setActive(true);
    // Deactivating only takes the trail out of the service and keeps its points; without this call
    // the old ones near x = 5 could remain beside the new one.
    t.clear();
    EXPECT_EQ(t.positionCount(), 0);
    e.runFrame(0.1f);
    ASSERT_EQ(t.positionCount(), 1);
    // One frame after the jump the object has moved from -50 by its step of 1.
    EXPECT_FLOAT_EQ(t.points()[0].position.x, -49) << "no segment back to the old flight";
}

TEST(TrailRenderer, PausedTimeKeepsPointsAndEmittingOffLaysNone) {
    Engine e;
    auto& o = e.createObject("bullet");
    auto& m = o.addComponent<Mover>();
    m.step = 1;
    auto& t = o.addComponent<TrailRenderer>();
    t.time = 0.5f;
    for (int f = 0; f < 3; ++f) e.runFrame(0.25f);
    // Three points were laid, but the first is 0.5 s old by the third frame and has expired.
    EXPECT_EQ(t.positionCount(), 2);
    Time::setTimeScale(0);
    // onFrame still runs while time is paused, so a moving object would go on laying points.
    m.step = 0;
    for (int f = 0; f < 10; ++f) e.runFrame(0.25f);
    EXPECT_EQ(t.positionCount(), 2);
    Time::setTimeScale(1);
    t.emitting = false;
    // Two frames bring the newest point to an age of 0.5 s, so both remaining points expire.
    for (int f = 0; f < 2; ++f) e.runFrame(0.25f);
    EXPECT_EQ(t.positionCount(), 0);
}

}  // namespace
