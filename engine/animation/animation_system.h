#pragma once
// The service that runs every active and enabled Animator and Animation once per frame, in the
// animation phase, in creation order (animators first, so that a clip player on the same bones
// has the last word).
#include <cstdint>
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

    /// Counts the objects about to be destroyed: rigs look their bones over again only when
    /// the count moved (a bone may have been one of them, or below one detached first).
    void objectDestroyed(SceneObject& object) override;
    std::uint64_t objectsDestroyed() const { return destroyed_; }

private:
    Engine& engine_;
    std::vector<Animator*> animators_;  // by creation serial
    std::vector<Animation*> players_;
    std::vector<Ref<Animator>> animatorSnapshot_;
    std::vector<Ref<Animation>> playerSnapshot_;
    std::uint64_t destroyed_ = 0;
};

}  // namespace rd
