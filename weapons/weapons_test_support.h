#pragma once
// Small fixtures for the weapons tests: an engine with the game's types and the project's layers,
// frames of a fixed time, a pool of effects built in code, and a component that records the
// named messages it receives.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/game_types.h"
#include "engine/engine.h"
#include "engine/physics.h"
#include "engine/scenes.h"
#include "game_state/ObjectPooler.h"
#include "tests/support/temp_dir.h"

namespace weapons_test {

/// Records "damage" and "ApplyDamage" as they arrive: the kind and the value as a float.
class Recorder : public rd::Component {
    RD_COMPONENT(Recorder)
public:
    struct Hit {
        std::string message;
        rd::ValueKind kind;
        float value;
    };
    std::vector<Hit> hits;
    void damage(const rd::Value& v) { hits.push_back({"damage", v.kind(), number(v)}); }
    void ApplyDamage(const rd::Value& v) { hits.push_back({"ApplyDamage", v.kind(), number(v)}); }

private:
    static float number(const rd::Value& v) {
        if (v.kind() == rd::ValueKind::Int) return static_cast<float>(v.asInt());
        if (v.kind() == rd::ValueKind::Float) return v.asFloat();
        return 0;
    }
};
inline void Recorder::describe(rd::Describe<Recorder>& d) {
    d.op("damage", &Recorder::damage).op("ApplyDamage", &Recorder::ApplyDamage);
}

/// An engine with the game's types, the project's layers and the layer matrix.
struct World {
    rd::test::DataDir data;
    std::unique_ptr<rd::Engine> e;
    static constexpr float DT = 1.0f / 60;

    World() {
        e = std::make_unique<rd::Engine>(rd::EngineConfig{.dataDir = data.path, .logToStderr = false});
        app::registerGame({.engine = e.get()});
        e->types().add<Recorder>();
        rd::loadProjectData(*e);
    }
    ~World() {
        e.reset();
        ObjectPooler::SharedInstance = {};
    }

    void frames(int n, float dt = DT) {
        for (int i = 0; i < n; ++i) e->runFrame(dt);
    }
    /// Runs frames until `seconds` of game time have passed.
    void run(float seconds, float dt = DT) { frames(static_cast<int>(seconds / dt + 0.5f), dt); }

    int layer(const char* name) { return rd::LayerMask::nameToLayer(name); }

    /// A static box collider (level geometry) of a tag at a place.
    rd::SceneObject& wall(const char* name, const char* tag, glm::vec3 at, glm::vec3 size = glm::vec3(1)) {
        auto& o = e->createObject(name);
        o.setTag(tag);
        o.transform().setPosition(at);
        o.addComponent<rd::BoxCollider>().size = size;
        o.addComponent<Recorder>();
        return o;
    }

    /// A prototype tagged `tag` for the pool, kept where templates are (it never runs).
    rd::SceneObject& prototype(const char* tag) {
        auto& o = e->createObjectIn(e->prototypes(), std::string(tag) + " prototype");
        o.setTag(tag);
        return o;
    }

    /// A pool holding `count` copies of each prototype.
    ObjectPooler& pool(const std::vector<rd::SceneObject*>& prototypes, int count = 2) {
        auto& o = e->createObject("ObjectPooler");
        auto& pool = o.addComponent<ObjectPooler>();
        for (auto* p : prototypes) {
            ObjectPoolItem item;
            item.amountToPool = count;
            item.objectToPool.prototype = rd::Ref<rd::SceneObject>(p);
            pool.itemsToPool.push_back(item);
        }
        return pool;
    }

    /// scene1 as the game loads it.
    bool loadScene(const char* name) { return rd::Scenes::loadNow(name); }
};

}  // namespace weapons_test
