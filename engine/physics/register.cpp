/*
 * Adds the rigid body and collider components to an engine's types and the physics queries to a
 * scenario's steps, skipping whichever of the two is null.
 */
#include "engine/physics.h"

#include "engine/engine.h"
#include "engine/physics/scenario_steps.h"

namespace rd {

void registerPhysics(const Registration& r) {
    if (r.engine) {
        auto& t = r.engine->types();
        t.add<Rigidbody>();
        t.add<BoxCollider>();
        t.add<SphereCollider>();
        t.add<CapsuleCollider>();
        t.add<MeshCollider>();
    }
    if (r.steps) addPhysicsScenarioSteps(*r.steps);
}

}  // namespace rd
