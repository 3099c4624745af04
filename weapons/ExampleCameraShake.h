#pragma once
// Keeps its object (a camera) shaking: two endless small rotations about up and right.
#include "engine/scene.h"

class ExampleCameraShake : public rd::Component {
    RD_COMPONENT(ExampleCameraShake)
public:
    void onFirstFrame() override;
};
