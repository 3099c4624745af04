#pragma once
// Small fixtures for the animation tests: clips made in code and a chain of bones.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/animation.h"
#include "engine/animation/clip.h"
#include "engine/engine.h"

namespace rd::test {

/// A clip that moves `bone` along x from x0 to x1 over `length` seconds (linear keys).
inline std::shared_ptr<AnimationClip> slideClip(std::string name, std::string bone, float x0, float x1,
                                                float length, WrapMode mode = WrapMode::Once) {
    auto c = std::make_shared<AnimationClip>();
    c->name = std::move(name);
    c->length = length;
    c->wrapMode = mode;
    BoneCurve curve;
    curve.bone = std::move(bone);
    curve.position.add(0, {x0, 0, 0});
    curve.position.add(length, {x1, 0, 0});
    c->curves.push_back(std::move(curve));
    return c;
}

/// A clip holding each listed bone at a fixed x.
inline std::shared_ptr<AnimationClip> poseClip(std::string name, const std::vector<std::string>& bones,
                                               float x, float length = 1) {
    auto c = std::make_shared<AnimationClip>();
    c->name = std::move(name);
    c->length = length;
    c->wrapMode = WrapMode::Loop;
    for (auto& b : bones) {
        BoneCurve curve;
        curve.bone = b;
        curve.position.add(0, {x, 0, 0});
        c->curves.push_back(std::move(curve));
    }
    return c;
}

/// root "Body" with the chain Hips / Spine / Arm.
struct Body {
    Engine engine;
    SceneObject& root = engine.createObject("Body");
    SceneObject& hips = engine.createObject("Hips", &root);
    SceneObject& spine = engine.createObject("Spine", &hips);
    SceneObject& arm = engine.createObject("Arm", &spine);
    Animation& anim = root.addComponent<Animation>();

    float x(SceneObject& o) const { return o.transform().localPosition().x; }
    void frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) engine.runFrame(dt);
    }
};

}  // namespace rd::test
