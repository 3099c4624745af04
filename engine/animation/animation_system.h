#pragma once
// The service that runs every active and enabled Animator and Animation once per frame, in the
// animation phase, in creation order (animators first, so that a clip player on the same bones
// has the last word).
#include <vector>

#include "engine/animation.h"
#include "engine/engine.h"

namespace rd {

class AnimationSystem : public EngineService {
public:
    explicit AnimationSystem(Engine& engine);

    void animate(float dt) override;
    /// Early in the phase: agents, audio and the rest see this frame's poses.
    int order() const override { return -100; }

    void add(Animation& player);
    void remove(Animation& player);
    void add(Animator& animator);
    void remove(Animator& animator);

    Engine& engine() { return engine_; }

private:
    Engine& engine_;
    std::vector<Animator*> animators_;  // by creation serial
    std::vector<Animation*> players_;
    std::vector<Ref<Animator>> animatorSnapshot_;
    std::vector<Ref<Animation>> playerSnapshot_;
};

}  // namespace rd
