/*
 * Checks the collider gathering and the settings reader through real engine objects. Each
 * gathering case builds a small scene in a fresh engine, then compares the world bounds of the
 * resulting triangles with corners worked out by hand, or expects no triangles. Bounds can't show
 * which way a face points, so a separate test checks the winding of round shapes. The settings
 * cases feed JSON text through a scene and compare two fields and the reported problem.
 */
#include "engine/navigation/static_geometry.h"

#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/navigation/scene_nav_settings.h"
#include "engine/physics.h"

using namespace rd;

namespace {

// Starts inside out, so the first vertex replaces both corners. With no vertices it stays that
// way, which is why the tests check the triangle count before using bounds.
struct Bounds {
    glm::vec3 lo{1e9f}, hi{-1e9f};
};

Bounds boundsOf(const nav::NavGeometry& g) {
    Bounds b;
    for (const glm::vec3& v : g.vertices) {
        b.lo = glm::min(b.lo, v);
        b.hi = glm::max(b.hi, v);
    }
    return b;
}

// Compares by distance between the points, leaving a thousandth of a unit for rounding in
// rotations and sines.
void expectNear(const glm::vec3& a, const glm::vec3& b, const char* what) {
    EXPECT_LT(glm::distance(a, b), 1e-3f) << what << ": (" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                          << b.x << ", " << b.y << ", " << b.z << ")";
}

// One scene and its expected outcome. When counted is false the corners are not read and stay
// empty.
struct ShapeCase {
    const char* name;
    std::function<void(Engine&)> make;
    bool counted;
    glm::vec3 lo, hi;  // expected world bounds when counted
};

// Adds nothing to the fixture; it exists to carry the case as a parameter.
class Gathering : public ::testing::TestWithParam<ShapeCase> {};

// What counts as static level geometry, placed and scaled as the physics world places it.
TEST_P(Gathering, CollectsStaticCollidersWhereThePhysicsWorldHasThem) {
    const ShapeCase& c = GetParam();
    // A new engine per case keeps colliders from one case out of the bounds of the next.
    Engine e(EngineConfig{.logToStderr = false});
    c.make(e);
    const nav::NavGeometry g = gatherStaticGeometry(*e.activeScene());
    // Runs for uncounted cases as well, so an empty geometry must also validate.
    EXPECT_TRUE(g.validate().empty());
    if (!c.counted) {
        EXPECT_EQ(g.triangleCount(), 0u);
        return;
    }
    // Stops the case here when nothing was gathered, before the inside-out bounds give misleading
    // corner failures.
    ASSERT_GT(g.triangleCount(), 0u);
    const Bounds b = boundsOf(g);
    expectNear(b.lo, c.lo, "low corner");
    expectNear(b.hi, c.hi, "high corner");
}

// The position is local to the parent, so it equals the world position only for a root or under an
// unmoved, unscaled parent.
SceneObject& at(Engine& e, const char* name, glm::vec3 pos, SceneObject* parent = nullptr) {
    SceneObject& o = e.createObject(name, parent);
    o.transform().setLocalPosition(pos);
    return o;
}

// The corners follow from centre plus or minus half the scaled size: the first box, 2 x 4 x 6 at
// (1, 2, 3), spans the origin to (2, 4, 6). The last lambda makes the case name part of the test
// name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, Gathering,
    ::testing::Values(
        ShapeCase{"box",
                  [](Engine& e) {
                      at(e, "B", {1, 2, 3}).addComponent<BoxCollider>().size = {2, 4, 6};
                  },
                  true,
                  {0, 0, 0},
                  {2, 4, 6}},
        ShapeCase{"boxCentreScaleAndTurn",
                  [](Engine& e) {
                      // The scaled box is 2 long and centred 2 from the object. After the turn
                      // that length lies along z, giving z from -3 to -1 while x keeps its width
                      // of 1.
                      SceneObject& o = at(e, "B", {10, 0, 0});
                      o.transform().setLocalScale({2, 1, 1});
                      o.transform().setLocalEulerAngles({0, 90, 0});
                      auto& b = o.addComponent<BoxCollider>();
                      b.size = {1, 1, 1};
                      b.center = {1, 0, 0};  // 2 along local x after scaling, world -z after the turn
                  },
                  true,
                  {9.5f, -0.5f, -3},
                  {10.5f, 0.5f, -1}},
        ShapeCase{"childOfScaledParent",
                  [](Engine& e) {
                      // The parent's scale moves the child from x = 1 to x = 3 and makes its
                      // default unit box 3 wide, hence 1.5 to 4.5.
                      SceneObject& p = at(e, "P", {0, 0, 0});
                      p.transform().setLocalScale({3, 3, 3});
                      at(e, "C", {1, 0, 0}, &p).addComponent<BoxCollider>();
                  },
                  true,
                  {1.5f, -1.5f, -1.5f},
                  {4.5f, 1.5f, 1.5f}},
        ShapeCase{"sphereTakesLargestScale",
                  [](Engine& e) {
                      // Only y is scaled, yet the radius becomes 0.5 * 3 = 1.5 in every direction,
                      // around y = 1.
                      SceneObject& o = at(e, "S", {0, 1, 0});
                      o.transform().setLocalScale({1, 3, 1});
                      o.addComponent<SphereCollider>().radius = 0.5f;
                  },
                  true,
                  {-1.5f, -0.5f, -1.5f},
                  {1.5f, 2.5f, 1.5f}},
        ShapeCase{"capsuleAlongY",
                  [](Engine& e) {
                      // Total height 3 centred at 1.5 puts the lower pole at y = 0. The x and z
                      // extents are met closely because 16 slices place vertices on both axes.
                      auto& c = at(e, "C", {0, 0, 0}).addComponent<CapsuleCollider>();
                      c.radius = 0.5f;
                      c.height = 3;
                      c.center = {0, 1.5f, 0};
                  },
                  true,
                  {-0.5f, 0, -0.5f},
                  {0.5f, 3, 0.5f}},
        ShapeCase{"meshUnderABodyIsStatic",
                  [](Engine& e) {
                      // Pairs with the two body cases below: a body excludes a box but not a mesh
                      // collider.
                      SceneObject& o = at(e, "M", {0, 5, 0});
                      o.addComponent<Rigidbody>();
                      o.addComponent<MeshCollider>().setBox({2, 2, 2});
                  },
                  true,
                  {-1, 4, -1},
                  {1, 6, 1}},
        ShapeCase{"boxWithABody",
                  [](Engine& e) {
                      // Kinematic is set to show that such a body still excludes its collider.
                      SceneObject& o = at(e, "B", {0, 0, 0});
                      o.addComponent<Rigidbody>().isKinematic = true;
                      o.addComponent<BoxCollider>();
                  },
                  false,
                  {},
                  {}},
        ShapeCase{"boxUnderABody",
                  [](Engine& e) {
                      // The body sits on the parent, so this fails if only the collider's own
                      // object is searched.
                      SceneObject& p = at(e, "P", {0, 0, 0});
                      p.addComponent<Rigidbody>();
                      at(e, "C", {0, 0, 0}, &p).addComponent<BoxCollider>();
                  },
                  false,
                  {},
                  {}},
        ShapeCase{"disabledCollider",
                  [](Engine& e) {
                      at(e, "B", {0, 0, 0}).addComponent<BoxCollider>().setEnabled(false);
                  },
                  false,
                  {},
                  {}},
        ShapeCase{"inactiveParent",
                  [](Engine& e) {
                      // The child itself is never deactivated; it drops out through its parent.
                      SceneObject& p = at(e, "P", {0, 0, 0});
                      at(e, "C", {0, 0, 0}, &p).addComponent<BoxCollider>();
                      p.setActive(false);
                  },
                  false,
                  {},
                  {}},
        ShapeCase{
            "meshWithBadIndex",
            [](Engine& e) {
                // Three indices pass the multiple-of-three check, so it is index 2 with only two
                // vertices that rejects the mesh.
                at(e, "M", {0, 0, 0}).addComponent<MeshCollider>().setMesh({{0, 0, 0}, {1, 0, 0}}, {0, 1, 2});
            },
            false,
            {},
            {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Tops of round shapes must face up (walkable) and sides outwards: a mesh facing inwards would
// leave walkable floor inside pillars and none on them.
TEST(StaticGeometry, RoundShapesFaceOutwards) {
    // The sphere covers x from -1 to 1 and the capsule 4 to 6, so a triangle's x tells which shape
    // it belongs to.
    Engine e(EngineConfig{.logToStderr = false});
    auto& s = at(e, "S", {0, 0, 0}).addComponent<SphereCollider>();
    s.radius = 1;
    auto& c = at(e, "C", {5, 0, 0}).addComponent<CapsuleCollider>();
    c.radius = 1;
    c.height = 6;
    const nav::NavGeometry g = gatherStaticGeometry(*e.activeScene());
    ASSERT_GT(g.triangleCount(), 0u);
    int upward = 0;
    for (size_t t = 0; t < g.triangleCount(); ++t) {
        const glm::vec3 a = g.vertices[g.indices[t * 3]], b = g.vertices[g.indices[t * 3 + 1]],
                        d = g.vertices[g.indices[t * 3 + 2]];
        const glm::vec3 n = glm::cross(b - a, d - a);
        const glm::vec3 mid = (a + b + d) / 3.0f;
        // The capsule's straight half is 6 / 2 - 1 = 2, hence the clamp. Measuring from its centre
        // instead would be a weaker check on the long sides.
        const glm::vec3 axis = mid.x < 2.5f ? glm::vec3(0) : glm::vec3(5, glm::clamp(mid.y, -2.0f, 2.0f), 0);
        EXPECT_GT(glm::dot(n, mid - axis), 0.0f) << "triangle " << t;
        // Counts faces within about 26 degrees of straight up, so that the test also proves there
        // is a top to stand on.
        if (n.y > 0.9f * glm::length(n)) ++upward;
    }
    EXPECT_GT(upward, 0);
}

// The two numbers are the expected results, not inputs; the other settings are not compared.
struct SettingsCase {
    const char* name;
    const char* navigation;  // JSON of settings["navigation"], or null for none
    float agentRadius, maxSlope;
    const char* problem;  // a fragment of the one problem reported, or null for none
};

class SettingsRead : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsRead, ReadsTheSceneSettingsOrSaysWhatIsWrong) {
    const SettingsCase& c = GetParam();
    Engine e(EngineConfig{.logToStderr = false});
    Scene& scene = e.createScene("Level");
    // A null case leaves the navigation key out altogether, which differs from giving it a value
    // of the wrong type.
    if (c.navigation) scene.setSettings({{"navigation", json::parse(c.navigation)}});
    std::vector<std::string> problems;
    const nav::NavSettings s = sceneNavSettings(scene, problems);
    EXPECT_FLOAT_EQ(s.agentRadius, c.agentRadius);
    EXPECT_FLOAT_EQ(s.maxSlope, c.maxSlope);
    if (!c.problem) {
        // The message is evaluated only when the expectation fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(problems.empty()) << problems.front();
    } else {
        // Must be an ASSERT, as the next line reads the first element.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    }
}

// Radius 0.5 and slope 45 are the defaults. An unknown key or a wrong type leaves the other given
// values in force, whereas slope 95 also discards the valid radius 0.3.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsRead,
    ::testing::Values(
        SettingsCase{"absent", nullptr, 0.5f, 45, nullptr},
        SettingsCase{"given", R"({"agentRadius": 0.3, "agentHeight": 1.8, "maxClimb": 0.5, "maxSlope": 30})",
                     0.3f, 30, nullptr},
        SettingsCase{"unknownKeyIgnored", R"({"agentRadius": 0.3, "agentRadus": 1})", 0.3f, 45,
                     "unknown key \"agentRadus\""},
        SettingsCase{"notANumberKeepsDefault", R"({"agentRadius": "wide", "maxSlope": 30})", 0.5f, 30,
                     "\"agentRadius\": expected a number"},
        SettingsCase{"outOfRangeUsesDefaults", R"({"agentRadius": 0.3, "maxSlope": 95})", 0.5f, 45,
                     "maxSlope"},
        SettingsCase{"notAnObject", "3", 0.5f, 45, "expected an object"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
