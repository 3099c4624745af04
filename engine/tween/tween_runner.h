#pragma once
// The engine-owned list of running tweens, advanced in the animation phase.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/tween.h"

namespace rd {

class TweenRunner : public EngineService {
public:
    explicit TweenRunner(Engine& engine) : engine_(engine) {}

    /// After the clip animation and agents: tweens may move what they placed.
    int order() const override { return 50; }
    void animate(float dt) override;
    void objectDestroyed(SceneObject& o) override;

    struct Plan {
        SceneObject* owner = nullptr;  ///< none: runs until it ends
        float duration = 0;
        TweenSettings settings;
        std::function<void()> start;       ///< when the delay is over, before the first value
        std::function<void(float)> apply;  ///< the eased progress of the current cycle
    };
    TweenId add(Plan plan);
    void kill(TweenId id, bool complete);
    int killAll(const SceneObject& o);
    bool isPlaying(TweenId id) const;
    int countOn(const SceneObject& o) const;

    std::function<void(const std::string&)> sceneLoader;

private:
    struct Entry {
        std::uint64_t id = 0;
        Ref<SceneObject> owner;
        bool owned = false;
        Plan plan;
        double waited = 0;
        double elapsed = 0;
        bool started = false;
        bool dead = false;
    };
    void advance(Entry& e, double step);
    void finish(Entry& e);
    Entry* find(TweenId id) const;

    Engine& engine_;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::uint64_t nextId_ = 1;
};

}  // namespace rd
