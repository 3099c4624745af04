#pragma once
// The melee weapon: while "Fire" is held it swings once a second, playing one of six slash clips;
// half a second in it plays the slash and tests with a ray along the view whether something lies
// within reach. A hit pushes the struck body, shows dust on the ground or blood on an enemy,
// and sends an enemy "ApplyDamage" with `meleeDamage` as a float (see KnifeDamageReceiver).
// The knife uses no ammunition: the label shows "00".
#include <string>
#include <vector>

#include "engine/animation.h"
#include "engine/audio.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "engine/ui.h"

class Knife : public rd::Component {
    RD_COMPONENT(Knife)
public:
    rd::Ref<rd::TouchControls> touchCtrl;
    rd::Ref<rd::SceneObject> weaponAnim;
    /// Cross-faded to after each swing.
    std::string idleAnim = "idle";
    /// Reach: a hit counts only when nearer than this.
    float meleeAttackRange = 3;
    float meleeDamage = 300;
    rd::TemplateRef meleeHitUntagged;
    rd::TemplateRef meleeHitEnemy;
    bool inAttack = false;
    std::vector<std::string> axeHit{"stabmiss", "stab", "midslash", "midslash2", "slash1", "slash2"};
    std::string DrawAnimation = "draw";
    rd::Asset<rd::AudioClip> soundAxeSlash;
    /// Push given to a struck rigid body.
    float force = 400;
    rd::Ref<rd::SceneObject> mainCamera;
    rd::LayerMask layerMask;
    rd::Ref<rd::Text> textBullet;

    static constexpr float RAY_LENGTH = 1000;

    void DrawWeapon();
    rd::Routine MeleeAttack();
    rd::Routine MeleeAttackHit();
    rd::Routine DrawWeapon1();

    void onEnable() override;
    void onFirstFrame() override;
    void onFrame() override;

private:
    rd::Animation& anim() const;
};
