#pragma once
// The melee enemy, a zombie: patrols and spots the player as the terrorist does, then walks at him
// with its navigation agent and strikes when close and facing him, for 10 of his health. Besides
// the clip player it drives a state-machine animator ("Speed", "Attack", "Die"); OnIdle, a hook
// on the animator's idle state, ends a strike. Its kill scores 100. Only its own creation,
// enabling, per-frame, damage, turn and strike run: none of the terrorist's.
// Main thread only.
#include "enemies/AITerroist.h"
#include "engine/animation.h"

class AIZombie : public AITerroist {
    RD_DERIVED_COMPONENT(AIZombie, AITerroist)
public:
    rd::Ref<rd::Animator> animator;

    void onCreate() override;
    void onEnable() override;
    void onFrame() override;
    void onLateFrame() override;

protected:
    /// The strike: immediate, not a timed routine. The ray from 3 above the zombie along its
    /// facing, 5 long, confirms it: whatever it hits, the player takes 10.
    void Shoot();
    /// Faces a point at once (yaw only), with the running clip.
    void RotateTowards(glm::vec3 position);

private:
    void damage(int dam);
    /// Started by the name "Shoot", as the terrorist's standing shot is: the zombie's strike.
    rd::Routine shootByName();
};
