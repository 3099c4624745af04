#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/physics/physics_test_support.h"

using namespace rd;
using namespace rd::test;

namespace {

constexpr int kPlayerLayer = 8, kEnemyLayer = 9, kWallLayer = 10;
constexpr std::uint32_t kAllLayers = LayerMask::everything;

// What the closest hit says about the target: the rule a sight line must keep.
SightLine byClosestHit(const glm::vec3& from, const glm::vec3& to, const SceneObject& target,
                       std::uint32_t mask, bool withDescendants) {
    auto hit = Physics::linecast(from, to, mask);
    if (!hit) return SightLine::Clear;
    const SceneObject& o = *hit->object;
    const bool own = &o == &target || (withDescendants && o.transform().isChildOf(target.transform()));
    return own ? SightLine::Target : SightLine::Blocked;
}

const char* nameOf(SightLine s) {
    return s == SightLine::Clear ? "clear" : s == SightLine::Target ? "target" : "blocked";
}

// A player in a pack: a capsule body with a sphere and a box of child objects in it, a drone of
// its own body below it in the hierarchy, enemies around it (some with heads), walls, a crate
// mesh and a slab beside the player's box.
struct Crowd {
    Engine e;
    SceneObject* player = nullptr;
    std::vector<SceneObject*> enemies;

    explicit Crowd(int pack = 14) {
        e.setLayerName(kPlayerLayer, "Player");
        e.setLayerName(kEnemyLayer, "Enemy");
        e.setLayerName(kWallLayer, "Wall");
        staticBox(e, "Floor", {0, -0.5f, 0}, {40, 1, 40});
        staticBox(e, "Wall", {4, 1.5f, -3}, {0.3f, 3, 4}, kWallLayer);
        staticBox(e, "Pillar", {-2.5f, 1.5f, 2.5f}, {0.6f, 3, 0.6f});
        // The player's box spans z 0.5..1.5 at x -0.5..0.5, y 0.5..1.5; the slab's face is at
        // z = 1.5 too, from x = 0.5.
        staticBox(e, "Slab", {1, 1, 1}, {1, 1, 1});

        player = &staged(e, "Player", {0, 1, 0}, kPlayerLayer);
        auto& rb = player->addComponent<Rigidbody>();
        rb.useGravity = false;
        rb.freezeRotation = true;
        player->addComponent<CapsuleCollider>();
        auto& visor = staged(e, "Visor", {0, 1.8f, 0.3f}, kPlayerLayer, player);
        visor.addComponent<SphereCollider>().radius = 0.3f;
        visor.setActive(true);
        auto& plate = staged(e, "Plate", {0, 1, 1}, kPlayerLayer, player);
        plate.addComponent<BoxCollider>();
        plate.setActive(true);
        auto& drone = staged(e, "Drone", {0, 3, 0}, kPlayerLayer, player);
        drone.addComponent<Rigidbody>().useGravity = false;
        drone.addComponent<SphereCollider>().radius = 0.4f;
        drone.setActive(true);
        player->setActive(true);

        auto& crate = staged(e, "Crate", {-4, 1, -3});
        crate.addComponent<MeshCollider>().setBox({2, 2, 2});
        crate.setActive(true);

        std::mt19937 rng(18);
        std::uniform_real_distribution<float> angle(0, 6.2831853f), radius(1.6f, 5.0f);
        for (int i = 0; i < pack; ++i) {
            const float a = angle(rng), r = radius(rng);
            // Every third enemy on the default layer, so that masks without the enemy layer
            // still meet some bodies.
            auto& en = staged(e, "Enemy" + std::to_string(i), {r * std::cos(a), 1, r * std::sin(a)},
                              i % 3 == 0 ? 0 : kEnemyLayer);
            auto& erb = en.addComponent<Rigidbody>();
            erb.useGravity = false;
            erb.freezeRotation = true;
            en.addComponent<CapsuleCollider>().radius = 0.4f;
            if (i % 2 == 0) {
                auto& head =
                    staged(e, "Head", en.transform().position() + glm::vec3(0, 1.2f, 0), en.layer(), &en);
                head.addComponent<SphereCollider>().radius = 0.25f;
                head.setActive(true);
            }
            en.setActive(true);
            enemies.push_back(&en);
        }
    }

    // The pack closes in: bodies move, so that the queries see bounds from before the move.
    void closeIn() {
        for (SceneObject* en : enemies) {
            glm::vec3 d = player->transform().position() - en->transform().position();
            d.y = 0;
            en->getComponent<Rigidbody>()->setVelocity(glm::length(d) > 0 ? glm::normalize(d) * 3.0f : d);
        }
        player->getComponent<Rigidbody>()->setVelocity({0.7f, 0, -0.4f});
        steps(e, 3);
    }
};

TEST(SightLine, AgreesWithTheClosestHitOverRandomSegmentsInACrowd) {
    Crowd crowd;
    const SceneObject& target = *crowd.player;
    const std::uint32_t masks[] = {
        kAllLayers,
        LayerMask::defaultRaycastLayers,
        kAllLayers & ~(1u << kEnemyLayer),   // what an enemy looks through
        kAllLayers & ~(1u << kPlayerLayer),  // the target cannot be seen at all
        1u << kPlayerLayer,
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> wide(-9, 9), high(0.1f, 4.5f), near(-1.5f, 1.5f);
    std::map<SightLine, int> seen;
    for (int round = 0; round < 6; ++round) {
        crowd.closeIn();
        const glm::vec3 at = target.transform().position();
        for (int i = 0; i < 400; ++i) {
            const glm::vec3 from(wide(rng), high(rng), wide(rng));
            // Mostly at the player (often into it), sometimes anywhere.
            const glm::vec3 to = i % 4 == 3 ? glm::vec3(wide(rng), high(rng), wide(rng))
                                            : at + glm::vec3(near(rng), near(rng) + 0.5f, near(rng));
            for (std::uint32_t mask : masks)
                for (bool descendants : {false, true}) {
                    const SightLine want = byClosestHit(from, to, target, mask, descendants);
                    const SightLine got = Physics::sightLine(from, to, target, mask, descendants);
                    ++seen[got];
                    if (!descendants) {
                        ASSERT_EQ(Physics::linecastReaches(from, to, target, mask),
                                  want == SightLine::Target);
                    }
                    ASSERT_EQ(got, want)
                        << "round " << round << " segment " << i << " mask " << mask
                        << (descendants ? " with descendants" : "") << ": " << nameOf(got) << " instead of "
                        << nameOf(want) << " from (" << from.x << ", " << from.y << ", " << from.z << ") to ("
                        << to.x << ", " << to.y << ", " << to.z << ")";
                }
        }
    }
    // The fixture is only a proof when every answer comes up often.
    for (SightLine s : {SightLine::Clear, SightLine::Target, SightLine::Blocked})
        EXPECT_GT(seen[s], 500) << nameOf(s);
}

struct SightCase {
    const char* name;
    glm::vec3 from, to;
    std::uint32_t mask;
    bool withDescendants;
    SightLine want;
};

class Sight : public ::testing::TestWithParam<SightCase> {};

TEST_P(Sight, FirstThingOnTheSegment) {
    Crowd level(0);
    const SightCase& c = GetParam();
    const SceneObject& target = *level.player;
    EXPECT_EQ(Physics::sightLine(c.from, c.to, target, c.mask, c.withDescendants), c.want) << c.name;
    EXPECT_EQ(byClosestHit(c.from, c.to, target, c.mask, c.withDescendants), c.want) << c.name;
}

constexpr std::uint32_t kNoEnemies = kAllLayers & ~(1u << kEnemyLayer);

INSTANTIATE_TEST_SUITE_P(
    Physics, Sight,
    ::testing::Values(
        SightCase{"straight at the capsule", {-8, 1, 0}, {0, 1, 0}, kNoEnemies, false, SightLine::Target},
        SightCase{"the wall in between", {8, 1, -3}, {0, 1, 0}, kAllLayers, false, SightLine::Blocked},
        SightCase{"the wall off the mask",
                  {8, 1, -3},
                  {0, 1, 0},
                  kNoEnemies & ~(1u << kWallLayer),
                  false,
                  SightLine::Target},
        SightCase{"the player's child box comes first",
                  {0, 1, 6},
                  {0, 1, 0},
                  kNoEnemies,
                  false,
                  SightLine::Blocked},
        SightCase{"which is the player's with its descendants",
                  {0, 1, 6},
                  {0, 1, 0},
                  kNoEnemies,
                  true,
                  SightLine::Target},
        SightCase{"the drone of its own body", {0, 3, 8}, {0, 3, 0}, kNoEnemies, true, SightLine::Target},
        SightCase{"the player off the mask",
                  {-8, 1, 0},
                  {0, 1, 0},
                  kNoEnemies & ~(1u << kPlayerLayer),
                  false,
                  SightLine::Clear},
        SightCase{"short of the player", {-8, 1, 0}, {-6, 1, 0}, kNoEnemies, false, SightLine::Clear},
        SightCase{"from inside the player", {0, 1, 0}, {0, 1, -8}, kNoEnemies, false, SightLine::Clear},
        SightCase{"nothing in the mask", {-8, 1, 0}, {0, 1, 0}, 0, false, SightLine::Clear}));

// Statics that coincide with the player's capsule and with its child box: the segment meets
// each pair at the same point, and which of the two is the closest hit is the closest hit's own
// choice (the order of its walk). The sight line must make the same one.
TEST(SightLine, TiesAtTheTargetsSurfaceGoAsTheClosestHitGoes) {
    Crowd level(0);
    const SceneObject& target = *level.player;
    staticBox(level.e, "OnThePlate", {0, 1, 1}, {1, 1, 1});
    auto& ghost = staged(level.e, "OnTheCapsule", {0, 1, 0});
    ghost.addComponent<CapsuleCollider>();
    ghost.setActive(true);
    // A body whose child's box was made before its own, in the same place: the child is the
    // compound's first part, so the closest hit keeps it.
    auto& twin = staged(level.e, "Twin", {6, 1, 6});
    twin.addComponent<Rigidbody>().useGravity = false;
    auto& inner = staged(level.e, "Inner", {6, 1, 6}, 0, &twin);
    inner.addComponent<BoxCollider>();
    inner.setActive(true);
    twin.addComponent<BoxCollider>();
    twin.setActive(true);
    struct Tie {
        const SceneObject* target;
        glm::vec3 from, to;
        float distance;
    };
    const Tie ties[] = {
        {&target, {0.2f, 1, 6}, {0.2f, 1, 0}, 4.5f},
        {&target, {-0.3f, 0.75f, 6}, {-0.3f, 0.75f, 0}, 4.5f},
        {&target, {-8, 1, 0}, {0, 1, 0}, 7.5f},
        {&target, {0, 1, -8}, {0, 1, 0}, 7.5f},
        {&twin, {6.1f, 1.2f, 12}, {6.1f, 1.2f, 6}, 5.5f},
    };
    int othersFirst = 0;
    for (const Tie& t : ties) {
        auto hit = Physics::linecast(t.from, t.to, kAllLayers);
        ASSERT_TRUE(hit);
        ASSERT_FLOAT_EQ(hit->distance, t.distance) << hit->object->name();
        for (bool descendants : {false, true}) {
            const SightLine want = byClosestHit(t.from, t.to, *t.target, kAllLayers, descendants);
            othersFirst += want == SightLine::Blocked;
            EXPECT_EQ(Physics::sightLine(t.from, t.to, *t.target, kAllLayers, descendants), want)
                << t.target->name() << " from (" << t.from.x << ", " << t.from.y << ", " << t.from.z << ")"
                << (descendants ? " with descendants" : "");
        }
    }
    EXPECT_GT(othersFirst, 0) << "no tie that the closest hit gives to the other collider";
}

}  // namespace
