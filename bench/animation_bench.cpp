// Sampling clip players: 100 rigs of 20 bones, each with three layers playing (a full-body
// cycle, an upper-body clip restricted to the spine, a recoil restricted to the right arm).
// Target: at most 0.3 ms per frame for the first case (rotation keys on every bone, position keys
// on the clips' root bones, as clips usually have). The others add a running cross-fade on the
// base layer, and moving position keys on every bone (each written bone channel costs a walk
// over the bone's descendants in the transform hierarchy). `culled`: every bone carries a
// renderer segment and the players cull (no view draws here, as in a headless run), the muzzle
// under the right hand kept posed, as the enemies have it.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/animation.h"
#include "engine/animation/clip.h"
#include "engine/animation/rig.h"
#include "engine/engine.h"
#include "engine/render.h"

namespace {

// The humanoid of assets/rigs/humanoid.json, made in code so the benchmark needs no files.
rd::Rig humanoid() {
    struct B {
        const char* name;
        int parent;
        glm::vec3 p;
    };
    const B bones[] = {{"Hips", -1, {0, 1, 0}},
                       {"Spine", 0, {0, 0.1f, 0}},
                       {"Spine1", 1, {0, 0.15f, 0}},
                       {"Chest", 2, {0, 0.15f, 0}},
                       {"Neck", 3, {0, 0.2f, 0}},
                       {"Head", 4, {0, 0.1f, 0}},
                       {"LeftShoulder", 3, {-0.08f, 0.15f, 0}},
                       {"LeftArm", 6, {-0.12f, 0, 0}},
                       {"LeftForeArm", 7, {-0.26f, 0, 0}},
                       {"LeftHand", 8, {-0.24f, 0, 0}},
                       {"RightShoulder", 3, {0.08f, 0.15f, 0}},
                       {"RightArm", 10, {0.12f, 0, 0}},
                       {"RightForeArm", 11, {0.26f, 0, 0}},
                       {"RightHand", 12, {0.24f, 0, 0}},
                       {"LeftUpLeg", 0, {-0.1f, -0.05f, 0}},
                       {"LeftLeg", 14, {0, -0.45f, 0}},
                       {"LeftFoot", 15, {0, -0.45f, 0}},
                       {"RightUpLeg", 0, {0.1f, -0.05f, 0}},
                       {"RightLeg", 17, {0, -0.45f, 0}},
                       {"RightFoot", 18, {0, -0.45f, 0}}};
    rd::Rig rig;
    for (auto& b : bones) {
        rd::Rig::Bone bone;
        bone.name = b.name;
        bone.parent = b.parent;
        bone.path = b.parent < 0 ? b.name : rig.bones[b.parent].path + "/" + b.name;
        bone.position = b.p;
        rig.bones.push_back(bone);
    }
    return rig;
}

// A clip turning each bone of `rig` whose path starts with `under` (17 keys over `length`),
// moving the first of them (or, with allPositions, every one) as well.
std::shared_ptr<rd::AnimationClip> wave(const rd::Rig& rig, const std::string& name, const std::string& under,
                                        float length, float degrees, bool allPositions) {
    auto c = std::make_shared<rd::AnimationClip>();
    c->name = name;
    c->length = length;
    c->wrapMode = rd::WrapMode::Loop;
    int i = 0;
    for (auto& b : rig.bones) {
        if (!b.path.starts_with(under)) continue;
        rd::BoneCurve curve;
        curve.bone = b.path;
        for (int k = 0; k <= 16; ++k) {
            float t = length * static_cast<float>(k) / 16;
            float s = std::sin(6.2831853f * (static_cast<float>(k) / 16 + 0.1f * static_cast<float>(i)));
            curve.rotation.add(t, rd::eulerToQuat({degrees * s, 0.3f * degrees * s, 0}));
            if (i == 0 || allPositions) curve.position.add(t, b.position + glm::vec3(0, 0.02f * s, 0));
        }
        c->curves.push_back(std::move(curve));
        ++i;
    }
    return c;
}

void BM_Sample100Rigs3Layers(benchmark::State& state) {
    rd::Engine e(rd::EngineConfig{.logToStderr = false});
    rd::Rig rig = humanoid();
    bool fading = state.range(0) != 0;
    bool allPositions = state.range(1) != 0;
    bool culled = state.range(2) != 0;
    auto walk = wave(rig, "walk", "Hips", 1.0f, 30, allPositions);
    auto aim = wave(rig, "aim", "Hips/Spine/Spine1", 2.0f, 10, allPositions);
    auto recoil = wave(rig, "recoil", "Hips/Spine/Spine1/Chest/RightShoulder", 0.25f, 6, allPositions);
    auto run = wave(rig, "run", "Hips", 0.7f, 45, allPositions);
    for (int n = 0; n < 100; ++n) {
        auto& o = e.createObject("Rig" + std::to_string(n));
        std::vector<rd::Transform*> bones = rd::buildRig(o, rig);
        auto& anim = o.addComponent<rd::Animation>();
        if (culled) {
            for (rd::Transform* b : bones)
                e.createObject("Seg", &b->object()).addComponent<rd::MeshRenderer>();
            e.createObject("Muzzle",
                           &o.transform()
                                .find("Hips/Spine/Spine1/Chest/RightShoulder/RightArm/RightForeArm/RightHand")
                                ->object());
            anim.cullingMode = rd::AnimationCullingMode::CullUpdateTransforms;
            anim.alwaysPosed = {
                "Hips/Spine/Spine1/Chest/RightShoulder/RightArm/RightForeArm/RightHand/Muzzle"};
        }
        anim.addClip(walk);
        anim.addClip(run);
        anim.addClip(aim).layer = 1;
        anim.addClip(recoil).layer = 2;
        anim["aim"].addMixingTransform(*o.transform().find("Hips/Spine/Spine1"));
        anim["recoil"].addMixingTransform(*o.transform().find("Hips/Spine/Spine1/Chest/RightShoulder"));
        anim.play("walk");
        anim.blend("aim", 1, 0);
        anim.blend("recoil", 1, 0);
        anim["walk"].time = 0.01f * static_cast<float>(n);
    }
    e.runFrame(1 / 60.0f);
    long frames = 0;
    for (auto _ : state) {
        if (fading && frames % 30 == 0) {
            // Keep a cross-fade running on the base layer: four states sampled.
            for (auto* c : e.allOfType(rd::classInfoOf<rd::Animation>())) {
                auto& a = static_cast<rd::Animation&>(*c);
                a.crossFade(a.isPlaying("run") && !a["run"].isFading() ? "walk" : "run", 0.5f);
            }
        }
        e.runFrame(1 / 60.0f);
        ++frames;
    }
    state.counters["bones/frame"] = 100 * 20;
}
BENCHMARK(BM_Sample100Rigs3Layers)
    ->ArgNames({"crossFading", "allPositions", "culled"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
