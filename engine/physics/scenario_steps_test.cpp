/*
 * Runs the "raycast" and "overlap" steps against a small world of two boxes and compares the
 * emitted events with literal JSON. StepWorld builds the world and registers the steps; its run()
 * validates, runs and hands back the latest event that Captured stored. Malformed steps go to the
 * validator alone.
 */
#include "engine/physics/scenario_steps.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/physics/physics_test_support.h"

using namespace rd;
using namespace rd::test;

namespace {

struct Captured : ScenarioOutput {
    std::vector<json> events;
    void emit(const std::string& event, json fields) override {
        // The event name is folded into the fields, so that a test can compare name and payload as
        // one value.
        fields["event"] = event;
        events.push_back(std::move(fields));
    }
};

struct StepWorld {
    Engine e;
    ScenarioSteps steps;
    Captured out;
    StepWorld() {
        addPhysicsScenarioSteps(steps);
        e.setLayerName(8, "Enemy");
        auto& wall = staged(e, "Walls", {0, 0, 0});
        wall.setActive(true);
        auto& inner = staged(e, "North", {0, 1, 5}, 0, &wall);
        // One unit deep around z = 5, the box has its near face at z = 4.5.
        inner.addComponent<BoxCollider>().size = {4, 2, 1};
        inner.setActive(true);
        // Behind North on the same line, with its near face at z = 9.5, and on layer 8, so that a
        // mask can tell the two apart.
        staticBox(e, "Enemy", {0, 1, 10}, {1, 2, 1}, 8);
    }
    json run(const json& step) {
        const ScenarioStepDef* def = steps.find(step["step"].get<std::string>());
        EXPECT_TRUE(def);
        def->validate(step);
        def->run(step, out);
        return out.events.back();
    }
};

TEST(PhysicsScenarioSteps, RaycastPrintsTheHitOrNull) {
    StepWorld w;
    EXPECT_EQ(w.run({{"step", "raycast"}, {"from", {0, 1, 0}}, {"to", {0, 1, 20}}}),
              json::parse(R"({"event":"raycast","hit":{"point":[0,1,4.5],"normal":[0,0,-1],"distance":4.5,
                              "object":"Walls/North"}})"));
    // North is still in the way at 4.5, but the mask leaves it out and the ray goes on to the box
    // behind.
    EXPECT_EQ(w.run({{"step", "raycast"},
                     {"from", {0, 1, 0}},
                     {"direction", {0, 0, 1}},
                     {"distance", 20},
                     {"mask", {"Enemy"}}})["hit"]["object"],
              "Enemy");
    // A ray of length 4 ends before the face at 4.5.
    EXPECT_EQ(w.run({{"step", "raycast"}, {"from", {0, 1, 0}}, {"direction", {0, 0, 1}}, {"distance", 4}}),
              json::parse(R"({"event":"raycast","hit":null})"));
    // Rounded to four decimals.
    json hit = w.run({{"step", "raycast"}, {"from", {0.123456, 1, 0}}, {"to", {0.123456, 1, 20}}})["hit"];
    // 0.123456 becomes 1234.56 when scaled, rounds to 1235 and prints as 0.1235.
    EXPECT_EQ(hit["point"], json::parse("[0.1235,1,4.5]"));
}

TEST(PhysicsScenarioSteps, OverlapPrintsObjectPaths) {
    StepWorld w;
    // The sphere covers z 4.5 to 10.5 and so meets both boxes. JSON arrays compare in order, so
    // the order of the paths is checked too.
    EXPECT_EQ(w.run({{"step", "overlap"}, {"center", {0, 1, 7.5}}, {"radius", 3}}),
              json::parse(R"({"event":"overlap","objects":["Walls/North","Enemy"]})"));
    EXPECT_EQ(
        w.run(
            {{"step", "overlap"}, {"center", {0, 1, 7.5}}, {"radius", 3}, {"mask", {"Default"}}})["objects"],
        json::parse(R"(["Walls/North"])"));
    EXPECT_EQ(w.run({{"step", "overlap"}, {"center", {0, 50, 0}}, {"radius", 1}})["objects"], json::array());
}

TEST(PhysicsScenarioSteps, MalformedStepsAreRefusedWithTheReason) {
    StepWorld w;
    struct Bad {
        json step;
        const char* reason;
    };
    // Each reason is only the quoted key, so the wording of a message may change as long as it
    // still names that key.
    for (const Bad& b :
         {Bad{{{"step", "raycast"}, {"to", {0, 0, 1}}}, "\"from\""},
          Bad{{{"step", "raycast"}, {"from", {0, 0, 0}}}, "\"to\""},
          Bad{{{"step", "raycast"}, {"from", {0, 0, 0}}, {"direction", {0, 0, 1}}}, "\"distance\""},
          Bad{{{"step", "raycast"}, {"from", {0, 0, 0}}, {"to", {0, 0, 1}}, {"mask", "Enemy"}}, "\"mask\""},
          Bad{{{"step", "overlap"}, {"center", {0, 0, 0}}, {"radius", -1}}, "\"radius\""},
          Bad{{{"step", "overlap"}, {"center", {0, 0}}, {"radius", 1}}, "\"center\""}}) {
        const ScenarioStepDef* def = w.steps.find(b.step["step"].get<std::string>());
        try {
            def->validate(b.step);
            ADD_FAILURE() << b.step.dump() << " was accepted";
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find(b.reason), std::string::npos) << e.what();
        }
    }
    // A layer name unknown to the engine is found when the step runs.
    json step = {{"step", "overlap"}, {"center", {0, 0, 0}}, {"radius", 1}, {"mask", {"Nowhere"}}};
    // Calls run without validate, so the exception has to come from resolving the name.
    EXPECT_THROW(w.steps.find("overlap")->run(step, w.out), DataError);
}

}  // namespace
