#pragma once
// The first-person controller on the player object: moves the body from the movement axes
// relative to where the camera looks, jumps, plays footsteps and the weapon holder's idle and
// run clips, keeps health with its bar and blood overlay, and runs the game over.
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/input.h"
#include "engine/scene.h"
#include "engine/ui.h"

class CNController : public rd::Component {
    RD_COMPONENT(CNController)
public:
    static constexpr float ROTATE_SPEED = 15;
    float movementSpeed = 5;
    rd::Ref<rd::TouchControls> touchCtrl;
    float inAirControl = 0.1f;
    float maxVelocityChange = 10;
    rd::Ref<rd::SceneObject> mainCameraGO;
    float jumpHeight = 2;
    float gravity = 20;
    bool grounded = false;
    bool sliding = false;
    float speed = 10;
    float walkSpeed = 8;
    bool limitDiagonalSpeed = true;
    float rayDistance = 0;
    rd::Ref<rd::SceneObject> playerWeapons;
    std::vector<rd::Asset<rd::AudioClip>> concrete;
    int hp = 0;
    int hp0 = 2000;
    rd::Ref<rd::SceneObject> hpBar;
    static constexpr int ZONE_JUMP = 1;
    static constexpr int ZONE_RELOAD = 2;
    static constexpr int ZONE_FIRE = 3;
    rd::Ref<rd::SceneObject> transformCam;
    rd::Ref<rd::SceneObject> deadPlayer;
    rd::Ref<rd::Image> imgBlood;
    float timeDamage = 0;
    bool isMoving = false;
    bool step = true;
    float audioStepLengthWalk = 1;

    void ApplyDamage(int dam);
    void incHP();
    void HitJumpPad(float velocity);
    float CalculateJumpVerticalSpeed();
    static void showToast(const std::string& text);

    rd::Routine WalkOnCMap();
    rd::Routine showGameOver();
    rd::Routine showQC();
    rd::Routine showT();

    void onFirstFrame() override;
    void onPhysicsStep() override;
    void onFrame() override;
    void onCollisionEnter(const rd::Collision&) override { touching(); }
    void onCollisionStay(const rd::Collision&) override { touching(); }

private:
    void touching();
    void setBar(float fraction);
    void showBlood(bool on);
    void showToastOp(const std::string& text) { showToast(text); }
};
