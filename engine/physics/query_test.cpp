/*
 * Checks the static Physics queries (raycast, linecast, overlapSphere) and the loading of layer
 * masks from JSON against small scenes built in code. The two parameterized suites build a fresh
 * Level for each case and compare one query with a row of expected values. The later tests build
 * their own scene or change a Level between queries, to show when a change to an object becomes
 * visible to a query. The last test needs no table: it works out the expected hit by walking along
 * random segments with contains(), which computes the shapes separately from the physics engine.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

#include "engine/physics/physics_test_support.h"

using namespace rd;
using namespace rd::test;

namespace {

// Layer indices, not masks: a mask has the bit 1u << index set, so index 8 is the mask value 256.
constexpr int kEnemy = 8, kWall = 9, kIgnoreRaycast = 2;

// A small level: floor, a wall on its own layer, targets behind it, a body of two colliders,
// a mesh box and a collider that is switched off.
struct Level {
    // The Physics calls take no engine argument, so a Level has to stay alive for as long as a
    // test queries its objects.
    Engine e;
    Level() {
        e.setLayerName(kEnemy, "Enemy");
        e.setLayerName(kWall, "Wall");
        // Centred half a unit down and one unit thick, so the walking surface is at y = 0 and a
        // ray down from y = 1 travels exactly 1.
        staticBox(e, "Floor", {0, -0.5f, 0}, {20, 1, 20});
        staticBox(e, "Wall", {0, 1, 5}, {4, 2, 0.3f}, kWall);
        staticBox(e, "Target", {0, 1, 10}, {1, 1, 1});
        staticBox(e, "Hidden", {0, 1, 15}, {1, 1, 1}, kIgnoreRaycast);
        // The collider is built first and switched off afterwards, so the case that aims at it
        // also covers removal and not just a collider that never existed.
        staticBox(e, "Off", {5, 1, 0}, {1, 1, 1}).getComponent<BoxCollider>()->setEnabled(false);

        auto& enemy = staged(e, "Enemy", {-5, 1, 0}, kEnemy);
        enemy.addComponent<Rigidbody>().useGravity = false;
        enemy.addComponent<CapsuleCollider>();
        // The position is in world space although Head is a child of Enemy: the table expects a
        // ray along x = -5, y = 2.5 to meet it at z = -0.3.
        auto& head = staged(e, "Head", {-5, 2.5f, 0}, kEnemy, &enemy);
        head.setActive(true);
        head.addComponent<SphereCollider>().radius = 0.3f;
        enemy.setActive(true);

        auto& mesh = staged(e, "Crate", {0, 1, -10});
        // The box is 2 wide around z = -10, so its near face for a ray coming from the origin side
        // is at z = -9.
        mesh.addComponent<MeshCollider>().setBox({2, 2, 2});
        mesh.setActive(true);
    }
};

struct RayCase {
    const char* name;
    glm::vec3 from, dir;
    // Longest reach of the ray in world units, whatever the length of dir.
    float distance;
    std::uint32_t mask;
    const char* object;  // nullptr: no hit
    // This and the normal are read only when object is set; the rows that expect no hit fill them
    // with zeros.
    float hitDistance;
    glm::vec3 normal;
    // Object that carries the Rigidbody. Left null, it means the hit must report no rigidbody, as
    // for static colliders.
    const char* bodyObject = nullptr;
};

class Raycast : public ::testing::TestWithParam<RayCase> {};

TEST_P(Raycast, ClosestHitOnTheMask) {
    Level level;
    const RayCase& c = GetParam();
    auto hit = Physics::raycast(c.from, c.dir, c.distance, c.mask);
    // The rows without a hit must leave here, because the point check below normalizes dir and one
    // of those rows has a zero direction.
    if (!c.object) {
        // The streamed message is evaluated only when the expectation fails, so hit is
        // dereferenced only when it holds a value.
        EXPECT_FALSE(hit) << c.name << ": hit " << hit->object->name();
        return;
    }
    ASSERT_TRUE(hit) << c.name;
    EXPECT_EQ(hit->object->name(), c.object) << c.name;
    // For a compound body the hit names the object that owns the collider, such as Head, while
    // rigidbodyObject names the parent, Enemy.
    EXPECT_EQ(&hit->collider->object(), hit->object) << c.name;
    EXPECT_NEAR(hit->distance, c.hitDistance, 5e-3f) << c.name;  // convex casts are iterative
    EXPECT_NEAR(glm::length(hit->point - (c.from + glm::normalize(c.dir) * c.hitDistance)), 0, 5e-3f)
        << c.name;
    // A dot product of 1 within 0.001 allows two unit vectors to differ by about 2.5 degrees.
    EXPECT_NEAR(glm::dot(hit->normal, c.normal), 1, 1e-3f) << c.name;
    if (c.bodyObject) {
        ASSERT_TRUE(hit->rigidbodyObject) << c.name;
        EXPECT_EQ(hit->rigidbodyObject->name(), c.bodyObject) << c.name;
    } else {
        EXPECT_FALSE(hit->rigidbody) << c.name;
    }
}

// kRay includes the wall's layer but not layer 2, which is why Hidden can be reached only with
// kAll or with its own bit.
constexpr std::uint32_t kAll = LayerMask::everything, kRay = LayerMask::defaultRaycastLayers;
constexpr std::uint32_t kDefault = 1u << 0;

// Expected distances follow from centre minus half size. The wall's face is at 5 - 0.15 = 4.85, so
// a reach of 4.8 misses it; Target's is at 10 - 0.5 = 9.5; Hidden's is at 14.5, which is 2.5 from
// z = 12 and 4.5 from z = 10. A ray that starts inside Target or Crate passes out of it and
// reports the next collider, for Crate the wall at 10 + 4.85 = 14.85. The direction of length 3
// must still give distance 1, not a third of it.
INSTANTIATE_TEST_SUITE_P(
    Physics, Raycast,
    ::testing::Values(
        RayCase{"the wall is first", {0, 1, 0}, {0, 0, 1}, 1e6f, kRay, "Wall", 4.85f, {0, 0, -1}},
        RayCase{"a mask without the wall sees past it",
                {0, 1, 0},
                {0, 0, 1},
                1e6f,
                kDefault,
                "Target",
                9.5f,
                {0, 0, -1}},
        RayCase{"default layers skip Ignore Raycast", {0, 1, 12}, {0, 0, 1}, 1e6f, kRay, nullptr, 0, {}},
        RayCase{"an explicit mask reaches Ignore Raycast",
                {0, 1, 12},
                {0, 0, 1},
                1e6f,
                1u << kIgnoreRaycast,
                "Hidden",
                2.5f,
                {0, 0, -1}},
        RayCase{"too short", {0, 1, 0}, {0, 0, 1}, 4.8f, kRay, nullptr, 0, {}},
        RayCase{"starting inside a box does not hit it",
                {0, 1, 10},
                {0, 0, 1},
                1e6f,
                kAll,
                "Hidden",
                4.5f,
                {0, 0, -1}},
        RayCase{"a disabled collider is not there", {5, 1, -3}, {0, 0, 1}, 1e6f, kAll, nullptr, 0, {}},
        RayCase{"the child collider of a body",
                {-5, 2.5f, -5},
                {0, 0, 1},
                1e6f,
                kAll,
                "Head",
                4.7f,
                {0, 0, -1},
                "Enemy"},
        RayCase{
            "the body's own capsule", {-5, 1, -5}, {0, 0, 1}, 1e6f, kAll, "Enemy", 4.5f, {0, 0, -1}, "Enemy"},
        RayCase{"a body off the mask", {-5, 1, -5}, {0, 0, 1}, 1e6f, kDefault, nullptr, 0, {}},
        RayCase{"a mesh face", {0, 1, -5}, {0, 0, -1}, 1e6f, kAll, "Crate", 4, {0, 0, 1}},
        RayCase{
            "a mesh from inside is not hit", {0, 1, -10}, {0, 0, 1}, 1e6f, kAll, "Wall", 14.85f, {0, 0, -1}},
        RayCase{"the ground below", {0, 1, 0}, {0, -1, 0}, 1.1f, kRay, "Floor", 1, {0, 1, 0}},
        RayCase{"a direction that is not a unit vector",
                {0, 1, 0},
                {0, -3, 0},
                1.1f,
                kRay,
                "Floor",
                1,
                {0, 1, 0}},
        RayCase{"no direction", {0, 1, 0}, {0, 0, 0}, 10, kAll, nullptr, 0, {}}));

struct LineCase {
    const char* name;
    glm::vec3 from, to;
    std::uint32_t mask;
    // Null when nothing on the mask may be hit between the two ends.
    const char* object;
};

class Linecast : public ::testing::TestWithParam<LineCase> {};

TEST_P(Linecast, FirstColliderOnTheSegment) {
    Level level;
    const LineCase& c = GetParam();
    auto hit = Physics::linecast(c.from, c.to, c.mask);
    if (!c.object) {
        EXPECT_FALSE(hit) << c.name;
        return;
    }
    ASSERT_TRUE(hit) << c.name;
    EXPECT_EQ(hit->object->name(), c.object) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Physics, Linecast,
    ::testing::Values(LineCase{"ends before the wall", {0, 1, 0}, {0, 1, 4.8f}, kRay, nullptr},
                      LineCase{"crosses the wall", {0, 1, 0}, {0, 1, 6}, kRay, "Wall"},
                      LineCase{"the wall off the mask", {0, 1, 0}, {0, 1, 12}, kDefault, "Target"},
                      LineCase{"from the far side", {0, 1, 12}, {0, 1, 0}, kRay, "Target"},
                      LineCase{"to the enemy's head", {0, 2.5f, 0}, {-5, 2.5f, 0}, 1u << kEnemy, "Head"},
                      LineCase{"an empty mask", {0, 1, 0}, {0, 1, 12}, 0, nullptr}));

TEST(PhysicsQueries, DeactivatedAndDisabledCollidersLeaveAtOnce) {
    Level level;
    SceneObject& wall = *level.e.find("Wall");
    // No step and no syncTransforms runs between the changes in this test and the queries after
    // them, so each change has to reach the physics world by itself.
    wall.setActive(false);
    auto hit = Physics::raycast({0, 1, 0}, {0, 0, 1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Target");
    wall.setActive(true);
    hit = Physics::raycast({0, 1, 0}, {0, 0, 1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Wall");

    // The enemy's body switched off: its colliders stay, as static ones.
    Rigidbody& body = *level.e.find("Enemy")->getComponent<Rigidbody>();
    body.setEnabled(false);
    hit = Physics::raycast({-5, 2.5f, -5}, {0, 0, 1});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Head");
    // The collider is still found but no longer belongs to a body, so the hit must not hand out
    // the disabled Rigidbody.
    EXPECT_FALSE(hit->rigidbody);
    body.setEnabled(true);
    hit = Physics::raycast({-5, 2.5f, -5}, {0, 0, 1});
    ASSERT_TRUE(hit);
    // Enabling the body again must attach the child's collider to the very same component, hence
    // the pointer comparison.
    EXPECT_EQ(hit->rigidbody, &body);
}

// Gives one name per collider in the order received, so an object with two colliders appears
// twice.
std::vector<std::string> names(const std::vector<Collider*>& cs) {
    std::vector<std::string> v;
    for (auto* c : cs) v.push_back(c->object().name());
    return v;
}

TEST(PhysicsQueries, OverlapSphereListsEveryTouchingColliderInCreationOrder) {
    Engine e;
    e.setLayerName(kEnemy, "Enemy");
    // Made far-to-near and across layers, so neither distance nor layer can explain the order.
    staticBox(e, "Third", {2.4f, 0, 0}, {1, 1, 1});
    ball(e, "First", {-2, 0, 0});
    staticBox(e, "Outside", {3.52f, 0, 0}, {1, 1, 1});  // 0.02 beyond the sphere
    auto& twin = staged(e, "Twin", {0, 0, 1}, kEnemy);
    twin.addComponent<Rigidbody>().useGravity = false;
    twin.addComponent<SphereCollider>();
    auto& part = staged(e, "TwinPart", {0, 0, 2}, kEnemy, &twin);
    part.addComponent<BoxCollider>();
    part.setActive(true);
    twin.setActive(true);
    staticBox(e, "Off", {0, 1, 0}, {1, 1, 1}).getComponent<BoxCollider>()->setEnabled(false);
    // Both colliders sit on one object, and the result lists colliders rather than objects, so the
    // name is expected twice.
    auto& two = staticBox(e, "TwoColliders", {0, -1.5f, 0}, {1, 1, 1});
    two.addComponent<SphereCollider>();

    EXPECT_EQ(
        names(Physics::overlapSphere({0, 0, 0}, 3)),
        (std::vector<std::string>{"Third", "First", "Twin", "TwinPart", "TwoColliders", "TwoColliders"}));
    EXPECT_EQ(names(Physics::overlapSphere({0, 0, 0}, 3, LayerMask::getMask({"Enemy"}))),
              (std::vector<std::string>{"Twin", "TwinPart"}));
    // A mask of 0 selects no layer, so the result is empty even though colliders are in range.
    EXPECT_TRUE(Physics::overlapSphere({0, 0, 0}, 3, 0).empty());
    EXPECT_TRUE(Physics::overlapSphere({0, 30, 0}, 3).empty());
}

TEST(PhysicsQueries, QueriesSeeObjectsWhereTheLastStepLeftThem) {
    Engine e;
    auto& box = staticBox(e, "Box", {0, 0, 5}, {1, 1, 1});
    // Moving the transform alone does not move the collider in the physics world. The first ray
    // still meets the old face at 5 - 0.5 = 4.5, and only after syncTransforms the new one at 8 -
    // 0.5 = 7.5.
    box.transform().setPosition({0, 0, 8});
    auto hit = Physics::raycast({0, 0, 0}, {0, 0, 1});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 4.5f, 1e-3f);
    Physics::syncTransforms();
    hit = Physics::raycast({0, 0, 0}, {0, 0, 1});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 7.5f, 1e-3f);
}

TEST(PhysicsQueries, LayerMasksInDataAreNumbersOrLayerNames) {
    Engine e;
    e.setLayerName(kEnemy, "Enemy");
    LoadContext ctx;
    LayerMask m;
    FieldCodec<LayerMask>::load(m, json::parse(R"(["Default", "Enemy"])"), ctx);
    // Default is bit 0 and Enemy bit 8, so the mask is 1 + 256 = 257.
    EXPECT_EQ(m.value, 1u | 1u << kEnemy);
    EXPECT_EQ(m.value, LayerMask::getMask({"Default", "Enemy"}).value);
    // A plain number is taken as the bits themselves, and -1 stands for all 32 of them.
    FieldCodec<LayerMask>::load(m, -1, ctx);
    EXPECT_EQ(m.value, LayerMask::everything);
    EXPECT_THROW(FieldCodec<LayerMask>::load(m, json::parse(R"(["Nowhere"])"), ctx), DataError);
    // Names are accepted only inside an array; a bare string is refused even when the layer
    // exists.
    EXPECT_THROW(FieldCodec<LayerMask>::load(m, "Enemy", ctx), DataError);
    // Bit 40 does not fit the 32-bit mask, and it must raise an error instead of being cut down to
    // 0.
    EXPECT_THROW(FieldCodec<LayerMask>::load(m, 1LL << 40, ctx), DataError);
}

TEST(PhysicsQueries, BadMeshDataIsRefusedWithTheObjectsPath) {
    Engine e;
    // Created ahead of setMesh and setActive, so the error they lead to is recorded.
    RecordingLog log;
    auto& o = staged(e, "Broken", {0, 0, 0});
    auto& m = o.addComponent<MeshCollider>();
    // With three vertices the valid indices are 0 to 2, so 7 points outside the list.
    m.setMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 7});
    o.setActive(true);
    EXPECT_TRUE(log.contains(LogLevel::Error, "Broken"));
    EXPECT_FALSE(Physics::raycast({0.2f, 0.2f, -1}, {0, 0, 1}));
    steps(e, 2);  // nothing to step on, nothing breaks
    // The order 0, 2, 1 turns the triangle's right-hand normal to -z, towards the start of the
    // ray. The ray at (0.2, 0.2) lies within the triangle because 0.2 + 0.2 is below 1.
    m.setMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 2, 1});
    steps(e, 1);
    EXPECT_TRUE(Physics::raycast({0.2f, 0.2f, -1}, {0, 0, 1}));
}

// Whether a world point lies inside a collider (scale 1), from the collider's own fields.
bool contains(const Collider& c, const glm::vec3& world) {
    const Transform& t = c.transform();
    // Undoes the object's position and rotation, so the shapes below can be tested along their own
    // axes. The pose is read at each call and scale is left out.
    const glm::vec3 p = glm::inverse(t.rotation()) * (world - t.position());
    if (auto* b = dynamic_cast<const BoxCollider*>(&c)) {
        const glm::vec3 d = glm::abs(p - b->center);
        return d.x <= b->size.x / 2 && d.y <= b->size.y / 2 && d.z <= b->size.z / 2;
    }
    if (auto* s = dynamic_cast<const SphereCollider*>(&c)) return glm::distance(p, s->center) <= s->radius;
    if (auto* k = dynamic_cast<const CapsuleCollider*>(&c)) {
        // Distance from the centre to the middle of each round end: height 3 and radius 0.6 give
        // 0.9. A capsule shorter than its two ends becomes a sphere with half = 0, which also
        // keeps the bounds of the clamp below in order.
        const float half = std::max(0.0f, k->height / 2 - k->radius);
        glm::vec3 q = p - k->center;
        // Subtracts the nearest point of the capsule's inner segment. With half = 0.9, a point at
        // y = 1.4 on the axis leaves 0.5, which is within a radius of 0.6 and so inside.
        q.y -= std::clamp(q.y, -half, half);
        return glm::length(q) <= k->radius;
    }
    // Other collider types, mesh colliders among them, count as never containing a point, so they
    // cannot be used in the walk below.
    return false;
}

// Rays through turned and offset boxes, spheres, capsules, a body of one collider and a body of
// two: the first hit is where a fine walk along the segment first enters a collider (one the
// segment does not start inside), and a hit the walk steps over is on a collider's surface.
TEST(PhysicsQueries, RaysHitWhereTheSegmentFirstEntersACollider) {
    Engine e;
    std::vector<const Collider*> colliders;
    // Turns the object and enters its collider in the list that the walk tests; a collider left
    // out of it would make a correct hit look wrong.
    auto placed = [&](SceneObject& o, glm::vec3 euler, Collider& c) {
        o.transform().setEulerAngles(euler);
        colliders.push_back(&c);
    };
    auto& a = staged(e, "BoxA", {0, 0, 0});
    auto& ac = a.addComponent<BoxCollider>();
    ac.size = {4, 1, 2};
    placed(a, {20, 35, 0}, ac);
    a.setActive(true);
    auto& b = staged(e, "ThinBox", {5, 1, -3});
    auto& bc = b.addComponent<BoxCollider>();
    bc.size = {0.2f, 3, 3};
    bc.center = {0.5f, 0, 0};
    placed(b, {0, -60, 10}, bc);
    b.setActive(true);
    auto& s = staged(e, "Sphere", {-4, 1, 2});
    auto& sc = s.addComponent<SphereCollider>();
    sc.radius = 1.2f;
    sc.center = {0, 0.3f, 0};
    placed(s, {0, 0, 0}, sc);
    s.setActive(true);
    auto& c = staged(e, "Capsule", {2, 0, 5});
    auto& cc = c.addComponent<CapsuleCollider>();
    cc.radius = 0.6f;
    cc.height = 3;
    placed(c, {70, 10, 0}, cc);
    c.setActive(true);
    auto& body = staged(e, "Body", {-3, 0, -4});
    body.addComponent<Rigidbody>().useGravity = false;
    placed(body, {0, 40, 0}, body.addComponent<CapsuleCollider>());
    auto& head = staged(e, "Head", {-3, 1.6f, -3.6f}, 0, &body);
    placed(head, {0, 40, 0}, head.addComponent<SphereCollider>());
    // Works on the collider added last, so it has to follow placed(head, ...) directly. The cast
    // is valid because the collider itself was not created const.
    static_cast<SphereCollider*>(const_cast<Collider*>(colliders.back()))->radius = 0.4f;
    head.setActive(true);
    body.setActive(true);
    auto& single = staged(e, "Single", {4, 0, 1});
    single.addComponent<Rigidbody>().useGravity = false;
    auto& singleCollider = single.addComponent<SphereCollider>();
    singleCollider.radius = 0.7f;
    placed(single, {0, 0, 0}, singleCollider);
    single.setActive(true);

    // A fixed seed repeats the same rays from run to run with the same standard library, so a ray
    // number in a failure message can be looked up again.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-7, 7);
    constexpr float kStep = 0.004f;
    int hits = 0;
    for (int i = 0; i < 600; ++i) {
        glm::vec3 from, to;
        for (glm::vec3* v : {&from, &to}) {
            // Heights are squeezed to between -2.8 and 2.8, which keeps the rays near the
            // colliders.
            const float x = u(rng), y = u(rng) * 0.4f, z = u(rng);
            *v = {x, y, z};
        }
        const float length = glm::distance(from, to);
        const glm::vec3 dir = (to - from) / length;
        std::vector<const Collider*> candidates;
        for (const Collider* k : colliders)
            if (!contains(*k, from)) candidates.push_back(k);
        const Collider* first = nullptr;
        float at = 0;
        // Samples the segment every 0.004 units and stops at the first sample inside a candidate.
        for (float d = 0; d <= length && !first; d += kStep)
            for (const Collider* k : candidates)
                if (contains(*k, from + dir * d)) {
                    first = k;
                    at = d;
                    break;
                }
        auto hit = Physics::linecast(from, to, LayerMask::everything);
        if (first) {
            ASSERT_TRUE(hit) << "ray " << i << " misses " << first->object().name() << " at " << at;
            EXPECT_EQ(hit->collider, first) << "ray " << i;
            // The walk notices an entry up to one step late: a surface at 2.001 is found at the
            // sample 2.004. The tolerance is that step plus 0.001 for the cast itself.
            EXPECT_NEAR(hit->distance, at, kStep + 1e-3f) << "ray " << i;
            ++hits;
        } else if (hit) {
            // A sliver thinner than the walk's step: the hit must be on the collider's surface.
            const glm::vec3 p = hit->point;
            EXPECT_TRUE(contains(*hit->collider, p + dir * 2e-3f)) << "ray " << i;
            EXPECT_FALSE(contains(*hit->collider, p - dir * 2e-3f)) << "ray " << i;
        }
        if (hit) {
            EXPECT_NEAR(glm::length(hit->normal), 1, 1e-4f) << "ray " << i;
            EXPECT_LT(glm::dot(hit->normal, dir), 0) << "ray " << i;  // faces the ray
        }
    }
    EXPECT_GT(hits, 100);  // the rays do reach the colliders
}

}  // namespace
