#pragma once
// The AK-47: a firearm like the pistol and rifle with fixed clip names ("idle", "draw", "shoot",
// "reload") played at 0.6 speed, a spread scaled by `triggerTime`, a stronger recoil and a reload
// that always runs its full time. Drawn only on the switcher's "DrawWeapon".
#include <glm/glm.hpp>

#include "engine/animation.h"
#include "engine/audio.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "engine/ui.h"

class AKA47RedDragon : public rd::Component {
    RD_COMPONENT(AKA47RedDragon)
public:
    rd::Ref<rd::TouchControls> touchCtrl;
    rd::Ref<rd::SceneObject> weaponAnim;
    rd::Asset<rd::AudioClip> soundDraw;
    rd::Asset<rd::AudioClip> soundEmpty;
    rd::Asset<rd::AudioClip> soundFire;
    rd::Asset<rd::AudioClip> soundReload;
    rd::LayerMask layerMask;
    rd::Ref<rd::MeshRenderer> muzzleFlash;
    rd::Ref<rd::Light> muzzleLight;
    int damage = 50;
    int bulletsPerMag = 50;
    int magazines = 5;
    float fireRate = 0.1f;
    float reloadTime = 3;
    float reloadAnimSpeed = 1.2f;
    float drawTime = 1.5f;
    float range = 250;
    float force = 200;
    /// Spread multiplier.
    float triggerTime = 1.05f;
    bool aiming = false;
    glm::vec3 curVect{0.0f};
    float aimSpeed = 0.25f;
    int bulletsLeft = 0;
    int m_LastFrameShot = -10;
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

    static constexpr float RECOIL = 1.2f;
    static constexpr float RECOIL_DECAY = 10.1f;
    static constexpr float CLIP_SPEED = 0.6f;

    void DrawWeapon();
    void fireSemi();
    rd::Routine fireOneBullet();
    rd::Routine OutOfAmmo();
    rd::Routine Reload();
    rd::Routine DrawWeapon1();

    void onEnable() override;
    void onFirstFrame() override;
    void onFrame() override;
    void onLateFrame() override;

private:
    rd::Animation& anim() const;
    void showBullets();
};
