#pragma once
// The service that runs every active and enabled Animator and Animation once per frame, in the
// animation phase, in creation order (animators first, so that a clip player on the same bones
// has the last word).
#include <cstdint>
#include <unordered_set>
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

    /// Counts the rigs' bones about to be destroyed: rigs look their bones over again only when
    /// the count moved. Bullets and effects come and go every frame; bones seldom do.
    void objectDestroyed(SceneObject& object) override;
    std::uint64_t bonesDestroyed() const { return destroyed_; }
    /// A rig found this object as one of its bones (kept until the object is destroyed).
    void noteBone(const SceneObject& bone) { bones_.insert(&bone); }

    /// The enabled components of one kind, by creation serial, and the pass over them.
    template <class T>
    struct Roster {
        std::vector<T*> live;
        // The pass walks a copy of plain pointers: a handle per entry would touch a separate
        // liveness block per component every frame. Only a component taken off the list
        // during the pass can be freed before its turn (destruction disables first), so only
        // those are kept as handles.
        std::vector<T*> walk;
        std::vector<std::pair<size_t, Ref<T>>> dropped;  // walk index, handle
        size_t next = 0;                                 // walk entries from here are still to come
        bool walking = false;

        void add(T& c);
        void remove(T& c);
        template <class F>
        void pass(F&& f);
    };

private:
    Engine& engine_;
    Roster<Animator> animators_;
    Roster<Animation> players_;
    std::unordered_set<const SceneObject*> bones_;
    std::uint64_t destroyed_ = 0;
};

}  // namespace rd
