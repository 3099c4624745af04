#pragma once
// The one projectile launch, shared by the player's firearms and the terrorists. It sits here
// because both build on this folder and neither may depend on the other.
#include <string>

#include <glm/glm.hpp>

#include "engine/scene.h"

/// The push a launch gives, one physics step's worth: mass 0.8 flies at about 150 units a
/// second, mass 2 at about 60.
inline constexpr float PROJECTILE_LAUNCH_FORCE = 6000;

/// An inactive projectile of that pool tag is activated, put at `muzzle` with identity rotation,
/// stopped, and pushed once with PROJECTILE_LAUNCH_FORCE × direction. Null when there is no pool
/// or it gives nothing.
rd::SceneObject* launchProjectile(const std::string& tag, const glm::vec3& muzzle,
                                  const glm::vec3& direction);
