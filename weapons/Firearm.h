#pragma once
// Steps the two firearm components share: the aimed shot with its projectile and the muzzle
// flash shown only in the frames of a shot.
#include <glm/glm.hpp>

#include "engine/physics.h"
#include "engine/render.h"

namespace weapons {

/// Casts a ray from `from` along the camera's view tilted by a random spread (x and y of the
/// camera-local direction (x, y, 1), each in ±0.01 × `spreadScale`), at most `range` long
/// against `mask`, and launches
/// a pooled "Bullet" from the muzzle flash towards the hit point (or along the aim without a
/// hit). Returns the projectile, or null when the pool gave none.
rd::SceneObject* shoot(const glm::vec3& from, const rd::Transform& camera, float spreadScale, float range,
                       std::uint32_t mask, const rd::Ref<rd::MeshRenderer>& muzzleFlash);

/// Switches the flash's renderer and light (either may be unset).
void showFlash(const rd::Ref<rd::MeshRenderer>& flash, const rd::Ref<rd::Light>& light, bool on);

/// After all per-frame work: on at a random roll about the flash's forward axis in the frame of
/// a shot, off otherwise.
void flashInShotFrames(const rd::Ref<rd::MeshRenderer>& flash, const rd::Ref<rd::Light>& light,
                       int lastFrameShot);

}  // namespace weapons
