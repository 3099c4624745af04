#pragma once
// The static level geometry of a scene, as the navigation mesh is built from it.
#include "engine/engine.h"
#include "engine/navmesh/nav_geometry.h"

namespace rd {

/// World-space triangles of a scene's static colliders: every enabled BoxCollider, SphereCollider
/// and CapsuleCollider on an active object with no Rigidbody on it or an ancestor (a body, even a
/// kinematic one, moves), and every enabled MeshCollider (static even under a body). Shapes are
/// placed and scaled as the physics world places them; spheres and capsules are tessellated.
/// A MeshCollider with bad indices is left out (the physics world reports it).
nav::NavGeometry gatherStaticGeometry(const Scene& scene);

}  // namespace rd
