#pragma once
// Contacts of a step: read from Bullet after the step into a buffer, compared with the pairs
// of the step before (new: enter, persisting: stay), then delivered to the components. Hooks
// run after Bullet is done, from the buffer and through weak handles, so they may deactivate
// or destroy anything.
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/physics.h"
#include "engine/physics/records.h"

namespace rd::phys {

class PhysicsWorld;

/// Closer than this (scene units) counts as touching.
inline constexpr float kContactDistance = 0.01f;

class ContactTracker {
public:
    /// Reads the touching points of every pair from Bullet and buffers the deliveries.
    void collect(PhysicsWorld& world);
    /// Calls onCollisionEnter / onCollisionStay for what collect buffered.
    void deliver(Engine& engine);
    /// A collider left the world: a later contact of it is new again.
    void forget(std::uint64_t serial);

private:
    using PairKey = std::pair<std::uint64_t, std::uint64_t>;
    struct Raw {
        ColliderRec* a;
        ColliderRec* b;
        std::uint32_t order;  // as found, to keep the points of a pair in Bullet's order
        ContactPoint point;   // normal toward a
    };
    struct Side {
        Ref<Collider> collider;
        Ref<Rigidbody> body;
        glm::vec3 velocity{0.0f};
    };
    struct Delivery {
        bool enter = false;
        Side a, b;
        size_t first = 0, count = 0;  // in points_, normals toward a
    };
    void addManifold(PhysicsWorld& world, const btPersistentManifold& m, bool predictive);
    void deliverSide(Engine& engine, const Delivery& d, bool sideA);

    std::vector<Raw> raw_;
    std::vector<PairKey> previous_, current_;
    std::vector<Delivery> pending_;
    std::vector<ContactPoint> points_;
    Collision scratch_;  // reused so that delivering allocates nothing once warm
};

}  // namespace rd::phys
