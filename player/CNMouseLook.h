#pragma once
// Camera look: turns the look axes "Mouse X" and "Mouse Y" into the local rotation of a target
// object: yaw about up, pitch about left, or both. A first-person rig uses two components: one
// turns the body (yaw), the other the camera (pitch, with the weapons' recoil). Turning speed
// scales with the main camera's field of view. Angles in degrees. Main thread only.
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/input.h"
#include "engine/render.h"

class CNMouseLook : public rd::Component {
    RD_COMPONENT(CNMouseLook)
public:
    enum class RotationAxes : std::int32_t { MouseXAndY = 0, MouseX = 1, MouseY = 2 };

    /// The touch-control rig's controller; looked up by the name "TouchControls" when unset.
    rd::Ref<rd::TouchControls> touchCtrl;
    RotationAxes axes = RotationAxes::MouseXAndY;
    /// Gains; both overwritten with Static.sensitivity * 56 at activation.
    float sensitivityX = 56;
    float sensitivityY = 56;
    /// Yaw limits (MouseXAndY only).
    float minimumX = -60;
    float maximumX = 60;
    /// Pitch limits.
    float minimumY = -60;
    float maximumY = 60;
    /// One-shot additions, consumed and reset to 0 every frame.
    float offsetY = 0;
    float offsetX = 0;
    /// Eased yaw (MouseX) and pitch (MouseY).
    float currentRotationX = 0;
    float currentRotationY = 0;
    /// Wanted yaw.
    float rotationX = 0;
    /// The object tagged "MainCamera"; its camera's field of view scales the turning.
    rd::Ref<rd::SceneObject> mainCam;
    /// Wanted pitch.
    float rotationY = 0;
    /// This object's local rotation at activation; every result is relative to it.
    glm::quat originalRotation{1.0f, 0.0f, 0.0f, 0.0f};
    /// The object whose local rotation is written; mainCam when unset.
    rd::Ref<rd::SceneObject> targetTrans;
    /// Index of the look zone on the touch-control rig.
    static constexpr int ZONE_ROTATE = 0;
    /// Recoil rotation of the last pitch frame.
    glm::quat fireRateRotate{1.0f, 0.0f, 0.0f, 0.0f};
    /// Recoil angle shared by every instance: the firearms add to it per shot and decay it.
    static inline float fireRateValue = 0;

    /// angle (after one wrap of 360 towards the range) clamped to [min, max].
    static float ClampAngle(float angle, float min, float max);

    void onFirstFrame() override;
    void onFrame() override;

private:
    /// The field of view of the camera on mainCam, read afresh.
    float fieldOfView();
    rd::Ref<rd::Camera> camera_;
};

RD_ENUM_NAMES(CNMouseLook::RotationAxes, {CNMouseLook::RotationAxes::MouseXAndY, "MouseXAndY"},
              {CNMouseLook::RotationAxes::MouseX, "MouseX"}, {CNMouseLook::RotationAxes::MouseY, "MouseY"})
