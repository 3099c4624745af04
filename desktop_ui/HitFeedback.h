#pragma once
// Hit feedback on the in-game canvas: a short white hit marker round the crosshair when one of
// the player's shots or the knife hits an enemy, a longer red kill marker when the blow kills,
// and a damage-direction mark on a ring round the centre, pointing where a wound came from
// (up: ahead), fading out. It listens to CombatEvents; the markers are scene data (children of
// this object, found by name).
#include "engine/scene.h"
#include "engine/ui.h"

namespace desktop_ui {

class HitFeedback : public rd::Component {
    RD_COMPONENT(HitFeedback)
public:
    /// Seconds each mark stays (scaled time: a paused game keeps them).
    float hitTime = 0.15f;
    float killTime = 0.45f;
    float damageTime = 1.2f;
    /// Canvas units from the centre to the damage-direction mark.
    float indicatorRadius = 170;

    /// Found by name among the children when not set: "HitMarker", "KillMarker",
    /// "DamageDirection".
    rd::Ref<rd::SceneObject> hitMarker;
    rd::Ref<rd::SceneObject> killMarker;
    rd::Ref<rd::RectTransform> damageDirection;

    /// Counts since the scene started, and the time left of each mark (for dumps and tests).
    int hits = 0;
    int kills = 0;
    int wounds = 0;
    float hitLeft = 0;
    float killLeft = 0;
    float damageLeft = 0;
    /// Degrees clockwise from ahead of the last wound's source; 0 without one.
    float damageAngle = 0;

    void onCreate() override;
    void onFrame() override;
    void onDestroy() override;

private:
    void show();
    int subscription_ = 0;
    int hurtSubscription_ = 0;
    float damageAlpha_ = 0.8f;
};

}  // namespace desktop_ui
