#include <cmath>

#include <gtest/gtest.h>

#include "engine/navigation/navigation_test_support.h"

using namespace rd;
using namespace rd::test;

namespace {

const glm::vec3 kStart{-5, 0, 0};
const glm::vec3 kGoal{5, 0, 0};

float flat(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

struct ArrivalCase {
    const char* name;
    float speed;
    float stoppingDistance;
};

class Arrival : public ::testing::TestWithParam<ArrivalCase> {};

// The walk goes round the wall's end, the path is planned a frame after it is asked for, the
// distance left falls as the agent walks, and it comes to rest at its stopping distance.
TEST_P(Arrival, WalksRoundTheWallAndStopsAtItsStoppingDistance) {
    const ArrivalCase c = GetParam();
    NavWorld w;
    NavMeshAgent& a = w.agent("Enemy", kStart, [&](NavMeshAgent& ag) {
        ag.speed = c.speed;
        ag.stoppingDistance = c.stoppingDistance;
    });
    ASSERT_TRUE(a.isOnNavMesh());
    ASSERT_TRUE(a.setDestination(kGoal));
    EXPECT_TRUE(a.pathPending());
    EXPECT_EQ(a.destination(), kGoal);

    ASSERT_TRUE(w.runUntil([&] { return !a.pathPending(); }, 0.5f));
    EXPECT_TRUE(a.hasPath());
    const float first = a.remainingDistance();
    EXPECT_GT(first, 13.0f);  // round the wall's end at z = 4, not the straight 10

    float last = first;
    float topSpeed = 0;
    bool crossedAtTheGap = true;
    for (int second = 0; second < 30 && a.remainingDistance() > c.stoppingDistance + 0.05f; ++second) {
        for (int i = 0; i < 60; ++i) {
            w.frames(1);
            const glm::vec3 p = a.transform().position();
            if (std::fabs(p.x) < 0.5f && p.z < 4.0f) crossedAtTheGap = false;
            topSpeed = std::max(topSpeed, glm::length(a.velocity()));
        }
        if (last > c.stoppingDistance + 2 * c.speed) {  // well before braking
            EXPECT_LT(a.remainingDistance(), last - 0.8f * c.speed) << "second " << second;
        }
        last = a.remainingDistance();
    }
    w.frames(60);  // settle
    EXPECT_TRUE(crossedAtTheGap);
    EXPECT_LE(topSpeed, c.speed * 1.05f);
    EXPECT_LT(glm::length(a.velocity()), 0.05f);
    const float off = flat(a.transform().position(), kGoal);
    EXPECT_NEAR(off, c.stoppingDistance, 0.25f);
    EXPECT_NEAR(a.remainingDistance(), off, 0.05f);
    EXPECT_NEAR(a.transform().position().y, 0.0f, 0.15f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Arrival,
                         ::testing::Values(ArrivalCase{"default", 3.5f, 0.0f},
                                           ArrivalCase{"slow", 1.5f, 0.0f},
                                           ArrivalCase{"stopsShort", 3.5f, 2.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NavMeshAgent, StoppedAgentStandsStillKeepingItsDestinationAndResumes) {
    NavWorld w;
    NavMeshAgent& a = w.agent("Enemy", kStart);
    ASSERT_TRUE(a.setDestination(kGoal));
    w.frames(60);
    ASSERT_GT(glm::length(a.velocity()), 1.0f);

    a.stop();
    EXPECT_TRUE(a.isStopped());
    EXPECT_EQ(glm::length(a.velocity()), 0.0f);  // at once, not after braking
    const glm::vec3 held = a.transform().position();
    const float left = a.remainingDistance();
    w.frames(60);
    EXPECT_LT(glm::distance(a.transform().position(), held), 1e-3f);
    EXPECT_NEAR(a.remainingDistance(), left, 1e-3f);
    EXPECT_TRUE(a.hasPath());

    // A new destination while stopped is planned but not walked.
    ASSERT_TRUE(a.setDestination({-5, 0, 8}));
    w.frames(30);
    EXPECT_LT(glm::distance(a.transform().position(), held), 1e-3f);
    EXPECT_FALSE(a.pathPending());

    a.setIsStopped(false);
    EXPECT_FALSE(a.isStopped());
    EXPECT_TRUE(w.runUntil([&] { return flat(a.transform().position(), {-5, 0, 8}) < 0.2f; }, 10));
}

// The crowd steers at its own steady rate; in the frames between, the object still moves on at
// its speed, so a walk shows no standing frames and no jumps.
TEST(NavMeshAgent, MovesItsObjectEveryFrameAtItsSpeed) {
    for (const float frame : {kFrame, 1.0f / 144.0f, 1.0f / 45.0f}) {
        NavWorld w;
        NavMeshAgent& a = w.agent("Enemy", {-5, 0, -8});
        ASSERT_TRUE(a.setDestination({-5, 0, 8}));
        for (int i = 0; i < static_cast<int>(1.0f / frame); ++i) w.e.runFrame(frame);
        ASSERT_NEAR(glm::length(a.velocity()), a.speed, 0.05f);
        glm::vec3 last = a.transform().position();
        for (int i = 0; i < 30; ++i) {
            w.e.runFrame(frame);
            const glm::vec3 now = a.transform().position();
            EXPECT_NEAR(now.z - last.z, a.speed * frame, 0.15f * a.speed * frame)
                << "frame " << i << " of " << frame << " s";
            last = now;
        }
    }
}

// A pack of zombies chasing, every frame, a spot they cannot reach (the player behind a fence): they
// press against the fence where it is nearest the spot, but stay as far apart as they would if
// the crowd stepped every frame.
TEST(NavMeshAgent, APackChasingAnUnreachableSpotStaysApart) {
    NavWorld w;
    // A closed pen round x in [3, 7], z in [-7, -3].
    w.box("PenN", {5, 1, -2.9f}, {4.4f, 2, 0.2f});
    w.box("PenS", {5, 1, -7.1f}, {4.4f, 2, 0.2f});
    w.box("PenW", {2.9f, 1, -5}, {0.2f, 2, 4.4f});
    w.box("PenE", {7.1f, 1, -5}, {0.2f, 2, 4.4f});
    w.nav.build(*w.e.activeScene());
    std::vector<NavMeshAgent*> pack;
    for (int i = 0; i < 30; ++i)
        pack.push_back(&w.agent("Zombie" + std::to_string(i),
                                {1.0f + static_cast<float>(i % 6), 0, 2.0f + static_cast<float>(i / 6)},
                                [](NavMeshAgent& a) {
                                    a.radius = 0.45f;
                                    a.speed = 4.5f;
                                    a.acceleration = 16;
                                    a.angularSpeed = 360;
                                    a.stoppingDistance = 1.6f;
                                }));
    float closest = INFINITY;
    for (int frame = 0; frame < 600; ++frame) {
        const glm::vec3 spot{5.0f + 1.5f * std::sin(static_cast<float>(frame) * 0.01f), 0, -5};
        for (NavMeshAgent* a : pack) {
            const float left = a->remainingDistance() + glm::distance(a->destination(), spot);
            if (left <= a->stoppingDistance) {
                a->stop();
            } else {
                a->resume();
                a->setDestination(spot);
            }
        }
        w.frames(1);
        if (frame < 300) continue;
        for (size_t i = 0; i < pack.size(); ++i)
            for (size_t j = i + 1; j < pack.size(); ++j)
                closest =
                    std::min(closest, flat(pack[i]->transform().position(), pack[j]->transform().position()));
    }
    // Radii add up to 0.9; a crowd stepped every frame keeps them about 0.8 apart here, and one
    // stepped at 30 Hz with DetourCrowd's pushing apart alone squeezes pairs to about 0.5.
    EXPECT_GT(closest, 0.7f);
}

// The crowd makes room as agents come: those already walking keep their destinations and stops
// when it grows, and every one arrives.
TEST(NavMeshAgent, MoreAgentsThanTheCrowdFirstHoldsAllWalkAndArrive) {
    NavWorld w;
    std::vector<NavMeshAgent*> walkers;
    for (int i = 0; i < 150; ++i) {
        const int column = i % 14;  // either side of the wall at x = 0
        const glm::vec3 from{static_cast<float>(column < 7 ? column - 7 : column - 6), 0,
                             -8.0f + 0.5f * static_cast<float>(i / 14)};
        NavMeshAgent& a =
            w.agent("Walker" + std::to_string(i), from, [](NavMeshAgent& n) { n.radius = 0.2f; });
        ASSERT_TRUE(a.isOnNavMesh()) << i;
        if (i == 3) a.stop();
        ASSERT_TRUE(a.setDestination({from.x, 0, from.z + 10}));
        walkers.push_back(&a);
    }
    EXPECT_TRUE(w.runUntil(
        [&] {
            for (size_t i = 0; i < walkers.size(); ++i)
                if (i != 3 && walkers[i]->remainingDistance() > walkers[i]->stoppingDistance + 0.3f)
                    return false;
            return true;
        },
        20));
    EXPECT_TRUE(walkers[3]->isStopped());
    EXPECT_LT(flat(walkers[3]->transform().position(), {-4, 0, -8}), 0.3f) << "the stopped one stays";
    walkers[3]->resume();
    EXPECT_TRUE(w.runUntil([&] { return walkers[3]->transform().position().z > 1.5f; }, 10))
        << "and walks on to its destination when resumed";
}

TEST(NavMeshAgent, TurnsTowardsItsVelocityAtItsAngularSpeed) {
    NavWorld w;
    // Facing +z; the goal lies along -x, a quarter turn away.
    NavMeshAgent& a = w.agent("Enemy", {-5, 0, 0}, [](NavMeshAgent& ag) { ag.angularSpeed = 90; });
    ASSERT_TRUE(a.setDestination({-9, 0, 0}));
    auto yaw = [&] {
        const glm::vec3 f = a.transform().forward();
        return glm::degrees(std::atan2(f.x, f.z));
    };
    float before = yaw();
    for (int i = 0; i < 60; ++i) {
        w.frames(1);
        float step = std::fabs(yaw() - before);
        if (step > 180) step = 360 - step;
        EXPECT_LE(step, 90 * kFrame + 1e-3f) << "frame " << i;
        before = yaw();
    }
    // Upright, facing its way after the turn.
    EXPECT_NEAR(a.transform().up().y, 1.0f, 1e-4f);
    const glm::vec3 v = a.velocity();
    ASSERT_GT(glm::length(v), 0.1f);
    EXPECT_GT(glm::dot(glm::normalize(v), a.transform().forward()), 0.99f);
    EXPECT_NEAR(yaw(), -90.0f, 3.0f);
}

struct DisableCase {
    const char* name;
    bool viaObject;  // deactivate the object instead of disabling the component
};

class Disabling : public ::testing::TestWithParam<DisableCase> {};

// Off, the agent leaves its object where code puts it and leaves the crowd; on again, it starts
// from there and still heads for its destination.
TEST_P(Disabling, LeavesItsObjectAloneAndContinuesFromWhereItStands) {
    const DisableCase c = GetParam();
    NavWorld w;
    NavMeshAgent& a = w.agent("Enemy", kStart);
    NavMeshAgent& other = w.agent("Other", {-5, 0, -6});
    ASSERT_TRUE(a.setDestination(kGoal));
    w.frames(30);
    ASSERT_EQ(w.nav.crowd()->agentCount(), 2);

    auto setOn = [&](bool on) {
        if (c.viaObject)
            a.object().setActive(on);
        else
            a.setEnabled(on);
    };
    setOn(false);
    EXPECT_FALSE(a.isOnNavMesh());
    EXPECT_EQ(w.nav.crowd()->agentCount(), 1);
    const glm::vec3 placed{2, 0, 7};  // across the wall's end from where it walked
    a.transform().setPosition(placed);
    w.frames(30);
    EXPECT_EQ(a.transform().position(), placed);
    EXPECT_EQ(glm::length(a.velocity()), 0.0f);
    EXPECT_TRUE(other.isOnNavMesh());

    setOn(true);
    EXPECT_TRUE(a.isOnNavMesh());
    EXPECT_LT(flat(a.transform().position(), placed), 0.05f);
    EXPECT_EQ(a.destination(), kGoal);
    w.frames(1);
    EXPECT_LT(flat(a.transform().position(), placed), 0.1f);  // no jump back to where it was
    EXPECT_TRUE(w.runUntil([&] { return flat(a.transform().position(), kGoal) < 0.2f; }, 10));
}

INSTANTIATE_TEST_SUITE_P(Cases, Disabling,
                         ::testing::Values(DisableCase{"component", false}, DisableCase{"object", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct MoveCase {
    const char* name;
    glm::vec3 offset;
    bool teleports;
};

class CodeMoves : public ::testing::TestWithParam<MoveCase> {};

// Code moving an enabled agent's object far teleports the agent; a nudge (physics contacts) is
// overridden by the agent.
TEST_P(CodeMoves, TeleportOrOverride) {
    const MoveCase c = GetParam();
    NavWorld w;
    NavMeshAgent& a = w.agent("Enemy", {-5, 0, -5});
    w.frames(2);
    const glm::vec3 before = a.transform().position();
    a.transform().setPosition(before + c.offset);
    // Every frame, whether the crowd steps in it or not.
    for (int i = 0; i < 4; ++i) {
        w.frames(1);
        const glm::vec3 now = a.transform().position();
        if (c.teleports)
            EXPECT_LT(flat(now, before + c.offset), 0.05f) << "frame " << i;
        else
            EXPECT_LT(flat(now, before), 0.05f) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CodeMoves,
                         ::testing::Values(MoveCase{"nudge", {0.3f, 0, 0}, false},
                                           MoveCase{"teleport", {3, 0, 4}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NavMeshAgent, FieldChangesApplyAtTheNextMoveAndBadOnesAreRefused) {
    NavWorld w;
    RecordingLog log;
    NavMeshAgent& a = w.agent("Enemy", {-5, 0, -8});
    ASSERT_TRUE(a.setDestination({-5, 0, 8}));
    w.frames(90);
    EXPECT_GT(glm::length(a.velocity()), 3.0f);
    a.speed = 1;
    w.frames(90);
    EXPECT_NEAR(glm::length(a.velocity()), 1.0f, 0.05f);

    a.speed = -2;  // refused once, the last good speed stays
    w.frames(30);
    EXPECT_NEAR(glm::length(a.velocity()), 1.0f, 0.05f);
    EXPECT_EQ(log.texts(LogLevel::Error).size(), 1u);
    EXPECT_TRUE(log.contains(LogLevel::Error, "NavMeshAgent on Enemy"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "speed"));
}

TEST(NavMeshAgent, BaseOffsetRaisesTheObjectAboveTheMesh) {
    NavWorld w;
    NavMeshAgent& a = w.agent("Enemy", {-5, 1, 0}, [](NavMeshAgent& ag) { ag.baseOffset = 1; });
    ASSERT_TRUE(a.setDestination({-5, 0, 5}));
    w.frames(60);
    EXPECT_NEAR(a.transform().position().y, 1.0f, 0.15f);
    EXPECT_GT(a.transform().position().z, 1.0f);
}

TEST(NavMeshAgent, WithoutAMeshDestinationsFailWithOneWarning) {
    NavWorld w(false);
    RecordingLog log;
    NavMeshAgent& a = w.agent("Enemy", kStart);
    EXPECT_FALSE(a.isOnNavMesh());
    EXPECT_FALSE(a.setDestination(kGoal));
    EXPECT_FALSE(a.setDestination(kGoal));
    w.frames(10);
    EXPECT_EQ(a.transform().position(), kStart);
    EXPECT_EQ(a.remainingDistance(), 0.0f);
    EXPECT_FALSE(a.pathPending());
    a.stop();  // harmless
    EXPECT_EQ(
        log.texts(LogLevel::Warning),
        std::vector<std::string>{
            "NavMeshAgent on Enemy cannot take a destination: there is no navigation mesh in the scene"});
}

TEST(NavMeshAgent, OffTheMeshItIsNotPlacedAndSaysWhy) {
    NavWorld w;
    RecordingLog log;
    NavMeshAgent& a = w.agent("Lost", {40, 0, 40});
    EXPECT_FALSE(a.isOnNavMesh());
    EXPECT_TRUE(log.contains(LogLevel::Warning, "NavMeshAgent on Lost: navigation agent position is off"));
    EXPECT_FALSE(a.setDestination(kGoal));
    EXPECT_FALSE(a.warp(kGoal));
    // A destination off the mesh is refused and the previous one stands.
    NavMeshAgent& b = w.agent("Found", kStart);
    ASSERT_TRUE(b.setDestination(kGoal));
    EXPECT_FALSE(b.setDestination({40, 0, 40}));
    EXPECT_EQ(b.destination(), kGoal);
}

TEST(NavMeshAgent, WarpMovesAgentAndObjectAtOnceAndReplans) {
    NavWorld w;
    NavMeshAgent& a = w.agent("Enemy", kStart);
    ASSERT_TRUE(a.setDestination(kGoal));
    w.frames(30);
    ASSERT_TRUE(a.warp({5, 0, -6}));
    EXPECT_LT(flat(a.transform().position(), {5, 0, -6}), 0.05f);
    EXPECT_EQ(glm::length(a.velocity()), 0.0f);
    EXPECT_TRUE(w.runUntil([&] { return flat(a.transform().position(), kGoal) < 0.2f; }, 5));
}

// Sets a destination in its own onEnable, which runs before the agent's when it comes first on
// the object (as an enemy's brain does each time it is brought into play).
class Chaser : public Component {
    RD_COMPONENT(Chaser)
public:
    bool accepted = false;
    void onEnable() override { accepted = requireComponent<NavMeshAgent>().setDestination(kGoal); }
};
void Chaser::describe(Describe<Chaser>&) {}

TEST(NavMeshAgent, TakesADestinationFromAComponentEnabledBeforeIt) {
    NavWorld w;
    SceneObject& o = w.e.createObject("Enemy");
    o.setActive(false);
    o.transform().setPosition(kStart);
    Chaser& brain = o.addComponent<Chaser>();
    NavMeshAgent& a = o.addComponent<NavMeshAgent>();
    RecordingLog log;
    o.setActive(true);
    EXPECT_TRUE(brain.accepted);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(w.nav.crowd()->agentCount(), 1);
    EXPECT_TRUE(w.runUntil([&] { return flat(a.transform().position(), kGoal) < 0.2f; }, 10));
}

TEST(NavMeshAgent, DestroyedAgentsLeaveTheCrowd) {
    NavWorld w;
    NavMeshAgent& a = w.agent("Enemy", kStart);
    ASSERT_TRUE(a.setDestination(kGoal));
    w.e.destroy(a.object());
    w.frames(2);
    EXPECT_EQ(w.nav.crowd()->agentCount(), 0);
}

}  // namespace

// An enemy is a gravity body with an agent. While the agent drives, the body's velocity is the
// agent's (gravity builds nothing up); switched off, the body rests where it stood instead of
// sinking into the ground and climbing back out.
TEST(NavMeshAgent, OwnsTheVelocityOfABodyAndLeavesItAtRestWhenOff) {
    NavWorld w;
    NavMeshAgent& a = w.agent("Enemy", kStart, [](NavMeshAgent& agent) {
        SceneObject& o = agent.object();
        auto& capsule = o.addComponent<CapsuleCollider>();
        capsule.center = {0, 1, 0};
        capsule.radius = 0.4f;
        o.addComponent<Rigidbody>().freezeRotation = true;
    });
    Rigidbody& body = a.object().requireComponent<Rigidbody>();
    ASSERT_TRUE(a.setDestination(kGoal));
    float lowestVy = 0;
    for (int i = 0; i < 90; ++i) {
        w.frames(1);
        lowestVy = std::min(lowestVy, body.velocity().y);
    }
    EXPECT_GT(lowestVy, -1.0f);
    EXPECT_NEAR(glm::length(body.velocity()), glm::length(a.velocity()), 0.3f);

    a.setEnabled(false);
    EXPECT_EQ(body.velocity(), glm::vec3(0.0f));
    const glm::vec3 stood = a.transform().position();
    float lowest = stood.y, highest = stood.y;
    for (int i = 0; i < 120; ++i) {
        w.frames(1);
        lowest = std::min(lowest, a.transform().position().y);
        highest = std::max(highest, a.transform().position().y);
    }
    // It settles from the mesh surface onto the ground below it (a voxel's height at most), and
    // no further.
    EXPECT_GT(lowest, stood.y - 0.2f);
    EXPECT_LT(highest, stood.y + 0.05f);
    EXPECT_LT(glm::length(body.velocity()), 0.05f);
    EXPECT_LT(flat(a.transform().position(), stood), 0.1f);
}

// The agent keeps the body it drives between frames: a body added later is found, one destroyed
// is let go of (nothing left pointing at it), and its replacement is driven in turn.
TEST(NavMeshAgent, DrivesABodyAddedOrReplacedWhileItWalks) {
    NavWorld w;
    NavMeshAgent& a = w.agent("Enemy", kStart, [](NavMeshAgent& agent) {
        auto& capsule = agent.object().addComponent<CapsuleCollider>();
        capsule.center = {0, 1, 0};
        capsule.radius = 0.4f;
    });
    ASSERT_TRUE(a.setDestination(kGoal));
    w.frames(30);
    SceneObject& o = a.object();
    auto addBody = [&]() -> Rigidbody& {
        Rigidbody& b = o.addComponent<Rigidbody>();
        b.freezeRotation = true;
        return b;
    };
    Rigidbody* body = &addBody();
    w.frames(10);
    ASSERT_GT(glm::length(a.velocity()), 0.5f);
    EXPECT_NEAR(glm::length(body->velocity()), glm::length(a.velocity()), 0.3f);

    w.e.destroy(*body);
    w.frames(3);
    EXPECT_EQ(o.getComponent<Rigidbody>(), nullptr);
    body = &addBody();
    w.frames(10);
    ASSERT_GT(glm::length(a.velocity()), 0.5f);
    EXPECT_NEAR(glm::length(body->velocity()), glm::length(a.velocity()), 0.3f);
}
