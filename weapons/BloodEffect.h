#pragma once
// The pooled impact effect (blood, dust, explosion): each activation plays its particle systems
// from the start, and 1.2 seconds later the effect goes back to the pool by deactivating.
#include "engine/scene.h"

class BloodEffect : public rd::Component {
    RD_COMPONENT(BloodEffect)
public:
    static constexpr float LIFETIME = 1.2f;

    rd::Routine deActiveLifeTime();

    void onEnable() override;
    void onFirstFrame() override;
};
