/*
 * Starts two endless shakes with different durations, the second slightly delayed, so that the two
 * axes do not move in step.
 */
#include "weapons/ExampleCameraShake.h"

#include "engine/tween.h"

void ExampleCameraShake::describe(rd::Describe<ExampleCameraShake>&) {}

void ExampleCameraShake::onFirstFrame() {
    rd::TweenSettings yaw{.ease = rd::Ease::Shake, .loops = -1};
    rd::Tween::rotateAround(object(), glm::vec3(0, 1, 0), 1, 0.2f, yaw);
    rd::TweenSettings pitch{.ease = rd::Ease::Shake, .loops = -1, .delay = 0.05f};
    rd::Tween::rotateAround(object(), glm::vec3(1, 0, 0), 1, 0.25f, pitch);
}
