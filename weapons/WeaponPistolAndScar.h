#pragma once
// The player's firearm (pistol and rifle): automatic fire at `fireRate` while "Fire" is held,
// one pooled "Bullet" per shot towards what the view's ray hits, a muzzle flash in the frame of
// each shot, recoil on the camera look, the magazine on the ammunition label, a timed reload on
// "Reload" and a dry click when empty. The shot itself does no damage: the projectile does.
#include <string>

#include <glm/glm.hpp>

#include "engine/animation.h"
#include "engine/audio.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "engine/ui.h"

class WeaponPistolAndScar : public rd::Component {
    RD_COMPONENT(WeaponPistolAndScar)
public:
    rd::Ref<rd::TouchControls> touchCtrl;
    /// The model whose clip player plays "mdraw", "shoot1" and the idle and reload clips.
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
    float fireRateFirstMode = 0.1f;
    float fireRateSecondMode = 0.1f;
    float reloadTime = 3;
    float reloadAnimSpeed = 1.2f;
    float drawTime = 1.5f;
    /// Length of the aim ray, scene units.
    float range = 250;
    float force = 200;
    float baseInaccuracy = 0;
    float baseInaccuracyAIM = 0.005f;
    float baseInaccuracyHIP = 1.5f;
    float inaccuracyIncreaseOverTime = 0.2f;
    float inaccuracyDecreaseOverTime = 0.5f;
    float maximumInaccuracy = 0;
    float maxInaccuracyHIP = 5;
    float maxInaccuracyAIM = 1;
    float triggerTime = 0.05f;
    bool aiming = false;
    glm::vec3 curVect{0.0f};
    float aimSpeed = 0.25f;
    float zoomSpeed = 0.5f;
    float FOV = 40;
    int bulletsLeft = 0;
    int m_LastFrameShot = -10;
    /// Earliest game time of the next shot.
    float nextFireTime = 0;
    bool reloading = false;
    bool draw = false;
    bool playing = false;
    bool selected = false;
    bool isFiring = false;
    float adjustMaxCroshairSize = 6;
    rd::Ref<rd::SceneObject> player;
    bool flag = false;
    static constexpr int ZONE_FIRE = 3;
    static constexpr int ZONE_RELOAD = 2;
    rd::Ref<rd::SceneObject> mainCamera;
    rd::Ref<rd::Text> textBullet;
    /// Clip names; before the first frame each takes the full name of the clip containing it.
    std::string shootAniName = "shoot";
    std::string walkAniName = "walk";
    std::string runAniName = "run";
    std::string idleAniName = "idle";
    std::string reloadAniName = "reload";

    static constexpr float RECOIL = 0.6f;
    /// Recoil taken off per second by the firearm in hand.
    static constexpr float RECOIL_DECAY = 10.1f;

    void DrawWeapon();
    /// One firing attempt: fires at most once per frame, at `fireRate`.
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
