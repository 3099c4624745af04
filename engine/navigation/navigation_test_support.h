#pragma once
// Small levels for the navigation tests: a ground box and a wall, built from physics colliders,
// in an engine whose data folder is a throwaway one (the mesh cache lands there).
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/engine.h"
#include "engine/navigation.h"
#include "engine/navigation/navigation_system.h"
#include "engine/physics.h"
#include "tests/support/temp_dir.h"

namespace rd::test {

constexpr float kFrame = 1.0f / 60.0f;

/// The level: ground 20 x 20 (x, z in [-10, 10], top at y = 0) and a wall 2 high along z from
/// -10 to 4 at x = 0, so a walk from x = -5 to x = 5 at z = 0 goes round its end at z = 4.
struct NavWorld {
    TempDir data;
    Engine e;
    NavigationSystem& nav;

    explicit NavWorld(bool withLevel = true)
        : e(EngineConfig{.seed = 1, .assetsDir = {}, .dataDir = data.path, .logToStderr = false}),
          nav(e.service<NavigationSystem>()) {
        if (withLevel) {
            box("Ground", {0, -0.5f, 0}, {20, 1, 20});
            box("Wall", {0, 1, -3}, {0.5f, 2, 14});
        } else {
            e.createScene("Empty");
        }
        nav.build(*e.activeScene());
    }

    SceneObject& box(const std::string& name, const glm::vec3& pos, const glm::vec3& size) {
        SceneObject& o = e.createObject(name);
        o.transform().setPosition(pos);
        o.addComponent<BoxCollider>().size = size;
        return o;
    }

    /// An agent standing at pos; configure() runs before it is enabled.
    template <class F>
    NavMeshAgent& agent(const std::string& name, const glm::vec3& pos, F configure) {
        SceneObject& o = e.createObject(name);
        o.setActive(false);
        o.transform().setPosition(pos);
        NavMeshAgent& a = o.addComponent<NavMeshAgent>();
        configure(a);
        o.setActive(true);
        return a;
    }
    NavMeshAgent& agent(const std::string& name, const glm::vec3& pos) {
        return agent(name, pos, [](NavMeshAgent&) {});
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) e.runFrame(kFrame);
    }
    /// Runs frames until pred holds or `seconds` have passed; whether it held.
    template <class P>
    bool runUntil(P pred, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
            if (pred()) return true;
            e.runFrame(kFrame);
        }
        return pred();
    }
};

}  // namespace rd::test
