/*
 * Every frame the look axes are scaled by sensitivity and field of view and added to a wanted
 * angle, and the resulting rotation is written to the target, always built from the rotation
 * stored at activation, so rounding errors do not pile up in the transform. The combined mode
 * applies the wanted angles directly; the single-axis modes ease a second angle towards them.
 * onFirstFrame must run first, as it supplies the camera, the gains and the default target.
 */
#include "player/CNMouseLook.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/physics.h"
#include "engine/timing.h"
#include "game_state/Static.h"

namespace {

const glm::vec3 kUp{0.0f, 1.0f, 0.0f};
const glm::vec3 kLeft{-1.0f, 0.0f, 0.0f};
// How fast the single-axis modes ease towards the wanted angle, per second; not clamped, so a
// frame longer than 1/10.5 s overshoots.
constexpr float kEase = 10.5f;

glm::quat about(const glm::vec3& axis, float degrees) { return glm::angleAxis(glm::radians(degrees), axis); }

}  // namespace

void CNMouseLook::describe(rd::Describe<CNMouseLook>& d) {
    d.field("touchCtrl", &CNMouseLook::touchCtrl)
        .field("axes", &CNMouseLook::axes)
        .field("sensitivityX", &CNMouseLook::sensitivityX)
        .field("sensitivityY", &CNMouseLook::sensitivityY)
        .field("minimumX", &CNMouseLook::minimumX)
        .field("maximumX", &CNMouseLook::maximumX)
        .field("minimumY", &CNMouseLook::minimumY)
        .field("maximumY", &CNMouseLook::maximumY)
        .field("offsetY", &CNMouseLook::offsetY)
        .field("offsetX", &CNMouseLook::offsetX)
        .field("currentRotationX", &CNMouseLook::currentRotationX)
        .field("currentRotationY", &CNMouseLook::currentRotationY)
        .field("rotationX", &CNMouseLook::rotationX)
        .field("mainCam", &CNMouseLook::mainCam)
        .field("rotationY", &CNMouseLook::rotationY)
        .field("originalRotation", &CNMouseLook::originalRotation)
        .field("targetTrans", &CNMouseLook::targetTrans)
        .field("fireRateRotate", &CNMouseLook::fireRateRotate)
        .staticField("fireRateValue", &CNMouseLook::fireRateValue);
}

// With limits of -60 and 60, 400 wraps to 40 and is kept, while 800 wraps once to 440 and is cut
// to 60. Exactly 360 is not wrapped and also ends at 60. min must not exceed max, or std::clamp is
// undefined.
float CNMouseLook::ClampAngle(float angle, float min, float max) {
    if (angle < -360.0f) angle += 360.0f;
    if (angle > 360.0f) angle -= 360.0f;
    return std::clamp(angle, min, max);
}

void CNMouseLook::onFirstFrame() {
    rd::Engine& e = object().engine();
    if (!touchCtrl)
        touchCtrl =
            rd::Ref<rd::TouchControls>(&e.require("TouchControls").requireComponent<rd::TouchControls>());
    mainCam = rd::Ref<rd::SceneObject>(&e.requireWithTag("MainCamera"));
    fireRateRotate = about(kLeft, 0.0f);
    // Read once, so a later change of Static::sensitivity does not reach a component that has
    // already started.
    sensitivityX = sensitivityY = Static::sensitivity * 56.0f;
    if (auto* body = getComponent<rd::Rigidbody>()) body->freezeRotation = true;
    originalRotation = transform().localRotation();
    // Has to follow the camera lookup, whose result is the default.
    if (!targetTrans) targetTrans = mainCam;
}

float CNMouseLook::fieldOfView() {
    rd::SceneObject* cam = mainCam.checked("CNMouseLook.mainCam");
    // The camera component is looked up again only when mainCam names another object. The field of
    // view itself is read on each call, so a narrower view slows the turning at once.
    if (!camera_ || &camera_->object() != cam)
        camera_ = rd::Ref<rd::Camera>(&cam->requireComponent<rd::Camera>());
    return camera_->fieldOfView;
}

void CNMouseLook::onFrame() {
    const float mx = rd::Input::getAxis("Mouse X");
    const float my = rd::Input::getAxis("Mouse Y");
    const float dt = rd::Time::deltaTime();
    switch (axes) {
        case RotationAxes::MouseXAndY: {
            // At a gain of 56 and a field of view of 60, an axis value of 0.1 adds 0.1 * 56 / 30 *
            // 60 = 11.2 degrees. The single-axis modes divide by 60 and add 5.6.
            rotationX += (mx * sensitivityX / 30.0f) * fieldOfView() + offsetX;
            rotationY += (my * sensitivityY / 30.0f) * fieldOfView() + offsetY;
            rotationX = ClampAngle(rotationX, minimumX, maximumX);
            rotationY = ClampAngle(rotationY, minimumY, maximumY);
            // Yaw stands before pitch in the product, so the pitch turns about the sideways axis
            // that the yaw has already carried round, and no roll creeps in.
            targetTrans.checked("CNMouseLook.targetTrans")
                ->transform()
                .setLocalRotation(originalRotation * about(kUp, rotationX) * about(kLeft, rotationY));
            break;
        }
        case RotationAxes::MouseX: {
            // No limits apply in this mode, so the yaw can go round without end.
            rotationX += (mx * sensitivityX / 60.0f) * fieldOfView() + offsetX;
            // Closes a share of the remaining gap: at 0.02 s per frame, 0.02 * 10.5 = 21 percent.
            currentRotationX += (rotationX - currentRotationX) * dt * kEase;
            targetTrans.checked("CNMouseLook.targetTrans")
                ->transform()
                .setLocalRotation(originalRotation * about(kUp, currentRotationX));
            break;
        }
        // Takes MouseY and any value outside the enum. offsetY lies inside the subtraction, so a
        // positive one lowers the angle here but raises it in MouseXAndY.
        default: {
            // Pitch: a positive "Mouse Y" lowers the angle here; the recoil comes after the limits,
            // so it can carry the view past maximumY.
            rotationY -= (my * sensitivityY / 60.0f) * fieldOfView() + offsetY;
            rotationY = ClampAngle(rotationY, minimumY, maximumY);
            currentRotationY += (rotationY - currentRotationY) * dt * kEase;
            fireRateRotate = about(kLeft, fireRateValue);
            targetTrans.checked("CNMouseLook.targetTrans")
                ->transform()
                .setLocalRotation(originalRotation * about(kLeft, currentRotationY) * fireRateRotate);
            break;
        }
    }
    // Cleared in every mode, including the offset that the mode did not use, so nothing is left
    // over for a later frame.
    offsetX = 0;
    offsetY = 0;
}
