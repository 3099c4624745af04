/*
 * Exercises a Crowd on a real navigation mesh built from the slalom map: walking round walls,
 * stopping, warping, chasing, avoidance, stale ids and refused input. The mesh is built once for
 * the suite, while each test gets its own crowd, so agents and ids never carry over. A test adds
 * agents, sets destinations and steps the crowd through run(), because planning and walking both
 * happen in update(): a new destination reads as pending until some steps have passed. The mesh's
 * own findPath is the yardstick for the distances the crowd reports.
 */
#include "engine/navmesh/crowd.h"

#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "engine/navmesh/nav_test_maps.h"

namespace rd::nav {
namespace {

using testmaps::distanceToWalls;

// Length of one step, 50 to the second. Step counts in the tests rest on it: 50 steps are one
// second and 5 steps are 0.1 s.
constexpr float kDt = 0.02f;

// The mesh surface sits up to a voxel above the floor it was built from, so compare across.
float across(glm::vec3 a, glm::vec3 b) { return glm::distance(glm::vec2(a.x, a.z), glm::vec2(b.x, b.z)); }

class CrowdTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        // release() takes the mesh out of its unique_ptr because it must outlive this function;
        // TearDownTestSuite deletes it.
        mesh_ = NavMesh::build(testmaps::slalom(), NavSettings{}, &error).release();
        ASSERT_NE(mesh_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete mesh_;
        mesh_ = nullptr;
    }
    void SetUp() override {
        std::string error;
        // GoogleTest makes a new fixture object for each test, so this crowd is destroyed with its
        // test, before the mesh it was created on.
        crowd_ = Crowd::create(*mesh_, CrowdSettings{}, &error);
        ASSERT_NE(crowd_, nullptr) << error;
    }

    // Steps the crowd for up to `seconds`; `each` runs after every step and may end the run early.
    int run(
        float seconds, const std::function<bool()>& each = [] { return true; }) {
        // Rounded, not truncated, so a quotient that lands just under a whole number does not lose
        // a step: 0.2 s gives 10 steps.
        const int steps = static_cast<int>(std::lround(seconds / kDt));
        for (int i = 0; i < steps; ++i) {
            crowd_->update(kDt);
            // Counts the step just taken, so stopping at the first call returns 1. The full count
            // comes back both when the condition never ended the run and when it did so on the
            // last step, which is why callers check the agent's state afterwards.
            if (!each()) return i + 1;
        }
        return steps;
    }

    static NavMesh* mesh_;
    std::unique_ptr<Crowd> crowd_;
};
NavMesh* CrowdTest::mesh_ = nullptr;

TEST_F(CrowdTest, WalksRoundTheWallsAndComesToRestAtItsStoppingDistance) {
    AgentParams params;
    params.stoppingDistance = 0.5f;
    const AgentId id = crowd_->addAgent({-10, 0, 0}, params);
    ASSERT_TRUE(id);
    EXPECT_EQ(crowd_->pathStatus(id), PathStatus::None);
    EXPECT_EQ(crowd_->remainingDistance(id), 0.0f);

    const glm::vec3 goal{10, 0, 0};
    ASSERT_TRUE(crowd_->setDestination(id, goal));
    EXPECT_TRUE(crowd_->pathPending(id));
    EXPECT_EQ(crowd_->pathStatus(id), PathStatus::Pending);
    // The callback keeps the run going while the path is pending, so the result is the number of
    // steps planning took. A path that never came would give 50 and fail the limit of 5.
    const int planned = run(1.0f, [&] { return crowd_->pathPending(id); });
    EXPECT_LE(planned, 5);
    ASSERT_EQ(crowd_->pathStatus(id), PathStatus::Complete);
    EXPECT_TRUE(crowd_->hasPath(id));

    // The whole way round, not only the few corners the crowd looks ahead to.
    const auto path = mesh_->findPath(crowd_->position(id), goal);
    ASSERT_TRUE(path.has_value());
    // Start, goal and a single turn at each of the three walls would make 5 points; more means the
    // path bends round both corners of some wall's end.
    ASSERT_GT(path->size(), 5u);
    EXPECT_NEAR(crowd_->remainingDistance(id), testmaps::length(*path), 0.5f);

    const auto walls = testmaps::slalomWalls();
    float lastRemaining = crowd_->remainingDistance(id);
    int step = 0;
    float walked = 0.0f;
    glm::vec3 was = crowd_->position(id);
    // The checks in this callback are EXPECT, not ASSERT: a failing ASSERT returns without a
    // value, which a lambda returning bool cannot do.
    run(30.0f, [&] {
        const glm::vec3 p = crowd_->position(id);
        walked += across(p, was);
        was = p;
        // The mesh keeps its edge 0.5, the default agentRadius, away from walls. The bound of 0.3
        // leaves slack for voxel rounding and steering.
        EXPECT_GT(distanceToWalls(p, walls), 0.3f) << "at " << p.x << ", " << p.z;
        EXPECT_LE(glm::length(crowd_->velocity(id)), params.speed + 0.01f);
        // Progress is sampled once a second and must exceed 0.5 each time, so an agent stuck at a
        // corner fails here. `++step` stands first in the condition so that it counts every call.
        if (++step % 50 == 0 && !crowd_->arrived(id)) {
            const float remaining = crowd_->remainingDistance(id);
            EXPECT_LT(remaining, lastRemaining - 0.5f) << "after " << step << " steps";
            lastRemaining = remaining;
        }
        return !crowd_->arrived(id);
    });
    ASSERT_TRUE(crowd_->arrived(id));
    EXPECT_LT(walked, testmaps::length(*path) * 1.05f) << "it kept to the shortest way round";
    // Arrival may be reported while the agent is still braking, so one more second lets it settle
    // before the gap is measured.
    run(1.0f);
    const float gap = across(crowd_->position(id), goal);
    // With a stopping distance of 0.5 the gap must lie between 0.2 and 0.55. The lower bound
    // catches an agent that ignores the setting and walks right up to the goal.
    EXPECT_GT(gap, params.stoppingDistance - 0.3f) << "it braked for the stopping distance";
    EXPECT_LT(gap, params.stoppingDistance + 0.05f);
    EXPECT_LE(crowd_->remainingDistance(id), params.stoppingDistance);
    EXPECT_LT(glm::length(crowd_->velocity(id)), 0.05f);
}

TEST_F(CrowdTest, StopHoldsItInPlaceAndResumeGoesOn) {
    const AgentId id = crowd_->addAgent({-10, 0, 0}, AgentParams{});
    ASSERT_TRUE(crowd_->setDestination(id, {10, 0, 0}));
    run(1.0f);
    ASSERT_GT(glm::length(crowd_->velocity(id)), 1.0f);
    // No update runs between these reads, so the combined placement must match the separate
    // getters exactly, without a tolerance.
    const Crowd::Placement moving = crowd_->placement(id);
    EXPECT_EQ(moving.position, crowd_->position(id));
    EXPECT_EQ(moving.velocity, crowd_->velocity(id));
    EXPECT_EQ(moving.motion, crowd_->motion(id));
    EXPECT_GT(glm::length(moving.motion), 1.0f);

    crowd_->stop(id);
    EXPECT_TRUE(crowd_->isStopped(id));
    // Checked before the next update: stop() itself clears the velocity and motion rather than
    // leaving the agent to brake.
    EXPECT_EQ(crowd_->velocity(id), glm::vec3(0.0f));
    EXPECT_EQ(crowd_->placement(id).velocity, glm::vec3(0.0f));
    EXPECT_EQ(crowd_->placement(id).motion, glm::vec3(0.0f));
    const glm::vec3 held = crowd_->position(id);
    const float remaining = crowd_->remainingDistance(id);
    run(2.0f);
    EXPECT_LT(glm::distance(crowd_->position(id), held), 1e-3f);
    EXPECT_EQ(crowd_->velocity(id), glm::vec3(0.0f));
    EXPECT_NEAR(crowd_->remainingDistance(id), remaining, 1e-3f);
    EXPECT_EQ(crowd_->pathStatus(id), PathStatus::Complete);

    // While stopped it still plans towards a new destination, without moving.
    const glm::vec3 goal{-10, 0, 6};
    ASSERT_TRUE(crowd_->setDestination(id, goal));
    run(0.5f);
    EXPECT_FALSE(crowd_->pathPending(id));
    EXPECT_LT(glm::distance(crowd_->position(id), held), 1e-3f);
    // The goal lies on the near side of the first wall, as the start does, so the path is a
    // straight line and its length can be compared with the direct distance.
    EXPECT_NEAR(crowd_->remainingDistance(id), glm::distance(held, goal), 0.2f);

    crowd_->resume(id);
    EXPECT_FALSE(crowd_->isStopped(id));
    run(10.0f, [&] { return !crowd_->arrived(id); });
    EXPECT_TRUE(crowd_->arrived(id));
    EXPECT_LT(across(crowd_->position(id), goal), 0.05f);
}

TEST_F(CrowdTest, AStoppedAgentHoldsItsGroundWhileOthersWalkRoundIt) {
    const AgentId post = crowd_->addAgent({-3, 0, 0}, AgentParams{});
    ASSERT_TRUE(crowd_->setDestination(post, {-3, 0, 3}));
    // Stopped after it was given a destination, so it has a path to keep while it stands; the ten
    // steps that follow let that path be planned.
    crowd_->stop(post);
    run(0.2f);
    const glm::vec3 held = crowd_->position(post);
    std::vector<AgentId> walkers;
    // All three walk up the corridor between the first two walls, x from -5.75 to -0.25. The
    // middle one starts in line with the post at x = -3 and has to step aside; the others pass 1.2
    // to either side.
    for (const float x : {-4.2f, -3.0f, -1.8f}) {
        walkers.push_back(crowd_->addAgent({x, 0, -6}, AgentParams{}));
        ASSERT_TRUE(crowd_->setDestination(walkers.back(), {x, 0, 6}));
    }
    // Starts at infinity so that the first sample replaces it.
    float closest = INFINITY;
    run(15.0f, [&] {
        bool all = true;
        for (const AgentId w : walkers) {
            closest = std::min(closest, across(crowd_->position(w), crowd_->position(post)));
            // Gathered over the whole loop instead of leaving at the first walker still under way,
            // since `closest` needs a sample from every walker on every step.
            all = all && crowd_->arrived(w);
        }
        return !all;
    });
    for (const AgentId w : walkers) EXPECT_TRUE(crowd_->arrived(w)) << crowd_->position(w).z;
    EXPECT_GT(closest, 0.8f) << "radii add up to 1";
    EXPECT_LT(across(crowd_->position(post), held), 1e-3f);
    EXPECT_EQ(crowd_->velocity(post), glm::vec3(0.0f));

    // Resumed, it walks on along the path it kept.
    crowd_->resume(post);
    run(5.0f, [&] { return !crowd_->arrived(post); });
    EXPECT_TRUE(crowd_->arrived(post));
}

TEST_F(CrowdTest, UnreachableDestinationIsPartialAndNeverArrives) {
    AgentParams params;
    params.stoppingDistance = 1.0f;
    const AgentId id = crowd_->addAgent({8, 0, 6}, params);
    const glm::vec3 room = testmaps::slalomRoomCentre();
    // Accepted because the room has floor of its own in the mesh: 3.6 wide inside, less 0.5 at
    // each wall, leaves about 2.6 x 2.6 = 6.8 square units, above the minRegionArea of 4. Only the
    // way in is missing.
    ASSERT_TRUE(crowd_->setDestination(id, room));
    run(15.0f);
    EXPECT_EQ(crowd_->pathStatus(id), PathStatus::Partial);
    EXPECT_TRUE(crowd_->hasPath(id));
    EXPECT_FALSE(crowd_->arrived(id));
    // What remains is measured to the requested point, not to the end of the partial path, so it
    // cannot be less than the straight line to the room. Otherwise an agent waiting at the wall
    // would count as arrived.
    EXPECT_GT(crowd_->remainingDistance(id), glm::distance(crowd_->position(id), room) - 0.01f);
    // The outer faces of the room's walls are 2.0 from its centre, so 1.9 or less would put the
    // agent inside a wall or the room.
    EXPECT_GT(glm::distance(crowd_->position(id), room), 1.9f) << "it stays outside the room";

    // Off the mesh: refused, the old destination stands.
    EXPECT_FALSE(crowd_->setDestination(id, {40, 0, 0}));
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(crowd_->destination(id).has_value());
    EXPECT_EQ(*crowd_->destination(id), room);
}

TEST_F(CrowdTest, ChasedDestinationIsFollowedRoundTheWalls) {
    // The game sets a chasing enemy's destination to the player every frame.
    AgentParams params;
    params.stoppingDistance = 1.0f;
    const AgentId id = crowd_->addAgent({-10, 0, 0}, params);
    float t = 0.0f;
    // Captures t by reference, so each call gives the target's place at the current time. It
    // swings between z = -2 and 2 at no more than 2 units a second, or 0.04 a step.
    auto target = [&t] { return glm::vec3(10.0f, 0.0f, 2.0f * std::sin(t)); };
    int pendingSteps = 0;
    int steps = 0;
    ASSERT_TRUE(crowd_->setDestination(id, target()));
    run(40.0f, [&] {
        t += kDt;
        ++steps;
        if (crowd_->pathPending(id)) ++pendingSteps;
        // The distance counts only once no plan is pending, so a value read during planning cannot
        // end the chase early.
        if (crowd_->remainingDistance(id) <= params.stoppingDistance && !crowd_->pathPending(id))
            return false;
        EXPECT_TRUE(crowd_->setDestination(id, target()));
        return true;
    });
    EXPECT_LT(glm::distance(crowd_->position(id), target()), params.stoppingDistance + 0.5f)
        << "stuck at " << crowd_->position(id).x << ", " << crowd_->position(id).z;
    // 40 s are 2000 steps; fewer means the chase ended by catching up and not by running out of
    // time.
    EXPECT_LT(steps, 40 * 50);
    // Setting a slightly moved destination on every step must not put the agent back to pending
    // each time, or it would hardly ever have a path to follow.
    EXPECT_LT(pendingSteps, steps / 10);
}

TEST_F(CrowdTest, OneSpotAskedInTurnPlansEveryAgentAndAnOffMeshSpotIsRefusedEachTime) {
    // The same point asked by one agent after another (a pack chasing the player), with an
    // off-mesh point and another spot in between.
    const AgentId a = crowd_->addAgent({-10, 0, 0}, AgentParams{});
    const AgentId b = crowd_->addAgent({-10, 0, 2}, AgentParams{});
    const glm::vec3 goal{10, 0, 0};
    for (AgentId id : {a, b}) {
        EXPECT_FALSE(crowd_->setDestination(id, {40, 0, 0}));
        // The same refused point twice in a row: the second answer must be a refusal too, whatever
        // was remembered from the first.
        EXPECT_FALSE(crowd_->setDestination(id, {40, 0, 0}));
        EXPECT_TRUE(crowd_->setDestination(id, goal));
        EXPECT_TRUE(crowd_->pathPending(id));
    }
    run(1.0f, [&] { return crowd_->pathPending(a) || crowd_->pathPending(b); });
    for (AgentId id : {a, b}) {
        EXPECT_EQ(crowd_->pathStatus(id), PathStatus::Complete);
        // The goal is 20 away even in a straight line, so over 15 shows that each agent holds a
        // path of its own and not a leftover zero.
        EXPECT_GT(crowd_->remainingDistance(id), 15.0f);
    }
    EXPECT_TRUE(crowd_->setDestination(b, {-10, 0, 2}));
    EXPECT_FALSE(crowd_->setDestination(b, {40, 0, 0}));
    EXPECT_EQ(*crowd_->destination(b), glm::vec3(-10, 0, 2));
}

TEST_F(CrowdTest, WarpMovesItAndItReplansFromThere) {
    const AgentId id = crowd_->addAgent({-10, 0, 0}, AgentParams{});
    const glm::vec3 goal{10, 0, 0};
    crowd_->setDestination(id, goal);
    run(1.0f);
    // Asked for 0.5 above the ground, between the second and third walls; the checks below expect
    // the agent on the mesh surface under that point.
    ASSERT_TRUE(crowd_->warp(id, {3, 0.5f, 6}));
    EXPECT_LT(across(crowd_->position(id), glm::vec3(3, 0, 6)), 0.01f);
    EXPECT_NEAR(crowd_->position(id).y, 0.0f, 0.15f);
    EXPECT_EQ(crowd_->velocity(id), glm::vec3(0.0f));
    EXPECT_TRUE(crowd_->pathPending(id));
    run(0.2f);
    // Planned from where the agent is now, since it may have walked on during those ten steps.
    const auto path = mesh_->findPath(crowd_->position(id), goal);
    ASSERT_TRUE(path.has_value());
    EXPECT_NEAR(crowd_->remainingDistance(id), testmaps::length(*path), 0.5f);
    run(15.0f, [&] { return !crowd_->arrived(id); });
    EXPECT_TRUE(crowd_->arrived(id));

    const glm::vec3 here = crowd_->position(id);
    EXPECT_FALSE(crowd_->warp(id, {40, 0, 0}));
    // Exact equality: a refused warp must not move the agent at all.
    EXPECT_EQ(crowd_->position(id), here);
}

TEST_F(CrowdTest, RemovedAgentsIdIsUnknownEvenWhenItsSlotIsReused) {
    const AgentId first = crowd_->addAgent({-10, 0, 0}, AgentParams{});
    crowd_->removeAgent(first);
    EXPECT_FALSE(crowd_->contains(first));
    EXPECT_EQ(crowd_->agentCount(), 0);
    const AgentId second = crowd_->addAgent({-9, 0, 1}, AgentParams{});
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_FALSE(crowd_->setDestination(first, {10, 0, 0}));
    // Second removal through a stale id. If only the slot were compared, this would delete the
    // agent that took it over.
    crowd_->removeAgent(first);  // ignored
    EXPECT_TRUE(crowd_->contains(second));
    // An unknown id reads as the zero vector. The live agent stands at (-9, 0, 1), so its position
    // cannot be mistaken for that answer.
    EXPECT_EQ(crowd_->position(first), glm::vec3(0.0f));
    EXPECT_LT(across(crowd_->position(second), glm::vec3(-9, 0, 1)), 0.01f);
    // The per-frame read of a placement checks the handle too.
    EXPECT_EQ(crowd_->placement(first).position, glm::vec3(0.0f));
    EXPECT_EQ(crowd_->placement(second).position, crowd_->position(second));
    // A default id, the one just past the live agent's and an arbitrary one; none was handed out
    // by this crowd.
    for (const AgentId unknown : {AgentId{}, AgentId{second.value + 1}, AgentId{0xffffu}})
        EXPECT_EQ(crowd_->placement(unknown).position, glm::vec3(0.0f)) << unknown.value;
    crowd_->removeAgent(second);
    EXPECT_EQ(crowd_->placement(second).position, glm::vec3(0.0f));
}

TEST_F(CrowdTest, AgentsThatMustPassEachOtherDoNotOverlap) {
    const AgentId a = crowd_->addAgent({-11, 0, 0}, AgentParams{});
    const AgentId b = crowd_->addAgent({-7.5f, 0, 0}, AgentParams{});
    // Each is sent to the other's starting point along the same line, so without avoidance the
    // distance between them would fall to about zero.
    crowd_->setDestination(a, {-7.5f, 0, 0});
    crowd_->setDestination(b, {-11, 0, 0});
    float closest = INFINITY;
    run(10.0f, [&] {
        closest = std::min(closest, glm::distance(crowd_->position(a), crowd_->position(b)));
        return !(crowd_->arrived(a) && crowd_->arrived(b));
    });
    EXPECT_TRUE(crowd_->arrived(a)) << crowd_->position(a).x << ", " << crowd_->position(a).z << " left "
                                    << crowd_->remainingDistance(a);
    EXPECT_TRUE(crowd_->arrived(b)) << crowd_->position(b).x << ", " << crowd_->position(b).z << " left "
                                    << crowd_->remainingDistance(b);
    EXPECT_GT(closest, 0.8f) << "radii add up to 1";
}

TEST_F(CrowdTest, BadAgentsAreRefusedWithTheReason) {
    // Starts from the defaults and changes one field, so each case can be refused only for the
    // reason it names.
    auto with = [](auto change) {
        AgentParams p;
        change(p);
        return p;
    };
    struct Case {
        const char* name;
        glm::vec3 at;
        AgentParams params;
        const char* mentions;
    } cases[] = {
        {"zero radius", {-10, 0, 0}, with([](AgentParams& p) { p.radius = 0; }), "radius"},
        {"no acceleration", {-10, 0, 0}, with([](AgentParams& p) { p.acceleration = 0; }), "acceleration"},
        {"negative speed", {-10, 0, 0}, with([](AgentParams& p) { p.speed = -1; }), "speed"},
        {"NaN stopping distance",
         {-10, 0, 0},
         with([](AgentParams& p) { p.stoppingDistance = NAN; }),
         "stoppingDistance"},
        {"off the mesh", {40, 0, 0}, AgentParams{}, "off the navigation mesh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(crowd_->addAgent(c.at, c.params, &error));
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
    // A refused agent must not take up a place in the crowd.
    EXPECT_EQ(crowd_->agentCount(), 0);

    CrowdSettings two;
    two.maxAgents = 2;
    auto small = Crowd::create(*mesh_, two, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(small->addAgent({-10, 0, 0}, AgentParams{}));
    EXPECT_TRUE(small->addAgent({-10, 0, 2}, AgentParams{}));
    std::string error;
    // The spot and parameters are valid, so only the limit of two agents can refuse this one.
    EXPECT_FALSE(small->addAgent({-10, 0, 4}, AgentParams{}, &error));
    EXPECT_NE(error.find("full"), std::string::npos);
}

}  // namespace
}  // namespace rd::nav
