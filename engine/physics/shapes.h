#pragma once
// Bullet shapes for the collider components, with the object's scale baked in.
#include "engine/physics/records.h"

namespace rd::phys {

/// The parameters a collider's shape depends on now, for an object scale.
ShapeParams shapeParamsOf(ColliderShape kind, const Collider& c, const glm::vec3& scale);
/// Where the fields shapeParamsOf reads start in the component.
const void* shapeFieldsOf(const Collider& c);

/// (Re)builds rec.shape (and rec.mesh) from the parameters; bad mesh data is logged with the
/// object's path and leaves no shape.
void buildShape(ColliderRec& rec, const ShapeParams& params);

/// The pose of a collider's shape in world space: its object's placement and scaled centre.
btTransform shapeWorldPose(const ColliderRec& c);

}  // namespace rd::phys
