#include "weapons/Firearm.h"

#include "engine/random.h"
#include "engine/timing.h"
#include "weapons/MyBullet.h"

namespace weapons {

rd::SceneObject* shoot(const glm::vec3& from, const rd::Transform& camera, float spreadScale, float range,
                       std::uint32_t mask, const rd::Ref<rd::MeshRenderer>& muzzleFlash) {
    float x = rd::Random::range(-0.01f, 0.01f) * spreadScale;
    float y = rd::Random::range(-0.01f, 0.01f) * spreadScale;
    glm::vec3 aim = camera.transformDirection(glm::vec3(x, y, 1));
    glm::vec3 muzzle = muzzleFlash->transform().position();
    glm::vec3 dir = aim;
    if (auto hit = rd::Physics::raycast(from, aim, range, mask)) {
        glm::vec3 d = hit->point - muzzle;
        float len = glm::length(d);
        // A hit at the muzzle itself has no direction: keep the aim.
        if (len > 1e-6f) dir = d / len;
    }
    return MyBullet::launch("Bullet", muzzle, dir);
}

void showFlash(const rd::Ref<rd::MeshRenderer>& flash, const rd::Ref<rd::Light>& light, bool on) {
    if (auto* f = flash.get()) f->setEnabled(on);
    if (auto* l = light.get()) l->setEnabled(on);
}

void flashInShotFrames(const rd::Ref<rd::MeshRenderer>& flash, const rd::Ref<rd::Light>& light,
                       int lastFrameShot) {
    bool on = lastFrameShot == static_cast<int>(rd::Time::frameCount());
    if (on) {
        if (auto* f = flash.get())
            f->transform().setLocalRotation(rd::eulerToQuat({0, 0, rd::Random::range(0.0f, 360.0f)}));
    }
    showFlash(flash, light, on);
}

}  // namespace weapons
