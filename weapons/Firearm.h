#pragma once
// What the player's firearms (the pistol and rifle, the AK-47) share: their common fields and
// the firing itself — automatic fire at `fireRate` while "Fire" is held, one pooled "Bullet" per
// shot towards what the view's ray hits, a muzzle flash in the frame of each shot, recoil on the
// camera look, the magazine on the ammunition label and a dry click when empty. Each firearm adds
// its own clip set-up, draw and reload.
#include <glm/glm.hpp>

#include "engine/animation.h"
#include "engine/audio.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "engine/ui.h"

class Firearm : public rd::Component {
    RD_COMPONENT(Firearm)
public:
    rd::Ref<rd::TouchControls> touchCtrl;
    /// The model whose clip player plays the draw, shot, idle and reload clips.
    rd::Ref<rd::SceneObject> weaponAnim;
    rd::Asset<rd::AudioClip> soundDraw;
    rd::Asset<rd::AudioClip> soundEmpty;
    rd::Asset<rd::AudioClip> soundFire;
    rd::Asset<rd::AudioClip> soundReload;
    /// Layers the aim ray can hit.
    rd::LayerMask layerMask;
    /// The flash shape; its position is the launch point of projectiles.
    rd::Ref<rd::MeshRenderer> muzzleFlash;
    rd::Ref<rd::Light> muzzleLight;
    int damage = 50;
    int bulletsPerMag = 50;
    /// A reload happens only while above 0; never lowered.
    int magazines = 5;
    /// Least seconds between two shots.
    float fireRate = 0.1f;
    float reloadTime = 3;
    float reloadAnimSpeed = 1.2f;
    float drawTime = 1.5f;
    /// Length of the aim ray, scene units.
    float range = 250;
    float force = 200;
    bool aiming = false;
    glm::vec3 curVect{0.0f};
    float aimSpeed = 0.25f;
    int bulletsLeft = 0;
    int m_LastFrameShot = -10;
    /// Earliest game time of the next shot.
    float nextFireTime = 0;
    bool reloading = false;
    bool draw = false;
    bool playing = false;
    bool isFiring = false;
    float adjustMaxCroshairSize = 6;
    rd::Ref<rd::SceneObject> player;
    bool flag = false;
    static constexpr int ZONE_FIRE = 3;
    static constexpr int ZONE_RELOAD = 2;
    rd::Ref<rd::Text> textBullet;
    rd::Ref<rd::SceneObject> mainCamera;

    /// Recoil taken off per second by the firearm in hand.
    static constexpr float RECOIL_DECAY = 10.1f;

    void DrawWeapon();
    /// One firing attempt: fires at most once per frame, at `fireRate`.
    void fireSemi();
    rd::Routine fireOneBullet();
    rd::Routine OutOfAmmo();
    virtual rd::Routine Reload() = 0;
    virtual rd::Routine DrawWeapon1() = 0;

    void onEnable() override;
    void onFrame() override;
    void onLateFrame() override;

protected:
    /// `shootClip`: the clip of a shot and of the dry click; `recoil`: degrees added per shot.
    Firearm(const char* shootClip, float recoil) : shootClip_(shootClip), recoil_(recoil) {}
    /// Scales the random spread of the aim (1: ±0.01 in x and y of the view direction).
    virtual float shotSpread() const { return 1; }
    rd::Animation& anim() const;
    void showBullets();

private:
    const char* shootClip_;
    float recoil_;
};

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
